#pragma once
// Start at login: the XDG autostart entry ($XDG_CONFIG_HOME/autostart/
// muralo32.desktop) that the desktop session reads when the user logs in.
// The program changes the wallpaper at start and minimises itself when its
// queue has images, so starting it at login is all a user has to set up.

#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

namespace muralo {

// The entry's file name; the same desktop file id as the menu entry, so a
// session shows the autostart item with the program's name and icon.
inline const QString kAutostartFileName = QStringLiteral("muralo32.desktop");

// The autostart folder under a config folder.
QString AutostartFolder(const QString& configHome);

// The entry's text for the given executable. The path is quoted as desktop
// entries want when it holds spaces or other reserved characters.
QString AutostartEntryText(const QString& executable);

// Writes the entry into folder (created when missing), replacing any entry
// there in one step: a failure leaves the old file, or none, never a part
// of one. False with the reason in error when it could not be written.
bool WriteAutostartEntry(const QString& folder, const QString& executable, QString& error);

// Removes the entry; true when none is left (also when there was none).
bool RemoveAutostartEntry(const QString& folder, QString& error);

// `muralo32 --autostart on|off`: the exit code (0 done, 1 failed with the
// reason on errors). The entry starts executable; the folder is configHome's.
int RunAutostart(bool on, const QString& configHome, const QString& executable,
                 QTextStream& errors);

} // namespace muralo
