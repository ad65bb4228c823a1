#pragma once
// The messages for failed file and image operations: an error number (the
// file system's 7 and 52 to 76, or the imaging component's 20100 and up)
// turned into a sentence naming the file.

#include "app/UserInterface.h"

#include <QString>

namespace muralo {

// The message for an error number, with the file name inserted unchanged.
QString FileErrorMessage(int number, const QString& fileName);

// Shows that message in a box with an OK button and no icon, after putting
// the normal pointer back. Always shows it: callers decide whether to call.
void ShowFileError(UserInterface& ui, int number, const QString& fileName);

// The error number for a failed system call's errno on a path (53 missing
// file, 76 missing folder, 70 permission, 61 disk full, ...); 0 when errno
// names no file-system failure.
int FileErrorNumber(int err, const QString& path);

} // namespace muralo
