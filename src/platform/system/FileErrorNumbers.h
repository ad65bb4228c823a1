#pragma once

#include <QString>

namespace muralo {

// The file system's error numbers the program reports (53 file not found,
// 61 disk full, 70 permission denied, ...) for a failed system call's errno.
// 0 for an errno that has no number of its own.
int FileErrorFromErrno(int err, const QString& path);

} // namespace muralo
