/*
 * Writes or removes the XDG autostart desktop entry that starts the program at login. RunAutostart
 * finds the autostart folder under the config folder, then calls either the writer or the remover;
 * on failure it prints the reason and returns exit code 1, otherwise 0. The writer refuses a path
 * with a line break, creates the folder, builds the entry text with the executable escaped by
 * ExecArgument, and replaces the file through ReplaceFile. The remover counts a missing entry as
 * success and refuses to remove a folder.
 */
#include "app/Autostart.h"

#include "platform/store/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace muralo {

namespace {

// One argument of an Exec line: quoted when it holds a reserved character,
// with the characters that stay special inside quotes escaped; then the
// string-value escape of the backslash and the field-code escape of %.
QString ExecArgument(const QString& argument) {
    // An empty argument is quoted too, and so is any argument holding one of these characters.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar ch : argument)
        quote = quote || reserved.contains(ch);
    QString out;
    if (quote) out += u'"';
    for (const QChar ch : argument) {
        // Inside double quotes only these four characters keep a special meaning, so only they get
        // a backslash.
        if (quote && (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\')) out += u'\\';
        out += ch;
    }
    if (quote) out += u'"';
    // This runs after quoting, so every backslash is doubled, including the escapes just added.
    // For example, /a b\c has a space, so it becomes "/a b\\c" after the loop and "/a b\\\\c"
    // here; a % becomes %%.
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'%', QStringLiteral("%%"));
    return out;
}

QString EntryPath(const QString& folder) {
    return QDir(folder).filePath(kAutostartFileName);
}

} // namespace

QString AutostartFolder(const QString& configHome) {
    return QDir(configHome).filePath(QStringLiteral("autostart"));
}

QString AutostartEntryText(const QString& executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Muralo32 Wallpaper Manager\n"
                          "Comment=Starts the wallpaper queue and its timer when you log in\n"
                          "Exec=%1\n"
                          "Icon=muralo32\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(ExecArgument(executable));
}

bool WriteAutostartEntry(const QString& folder, const QString& executable, QString& error) {
    // A line break cannot be written into a desktop entry's value.
    if (executable.contains(u'\n') || executable.contains(u'\r')) {
        error = QStringLiteral("the program's path holds a line break: ") + executable;
        return false;
    }
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    const QString path = EntryPath(folder);
    int failure = 0;
    // ReplaceFile fills failure with a code, and WriteFailureReason turns that code into the
    // message.
    if (!ReplaceFile(path, AutostartEntryText(executable).toUtf8(), &failure)) {
        error = path + QStringLiteral(": ") + WriteFailureReason(failure);
        return false;
    }
    return true;
}

bool RemoveAutostartEntry(const QString& folder, QString& error) {
    const QString path = EntryPath(folder);
    const QFileInfo info(path);
    // A dangling symlink fails exists() but still passes isSymLink(), so it is removed rather than
    // taken as absent.
    if (!info.exists() && !info.isSymLink()) return true;
    QFile file(path);
    // A folder with the entry's name is reported and left in place, never removed.
    if (info.isDir() || !file.remove()) {
        error = path + QStringLiteral(": ") +
                (info.isDir() ? QStringLiteral("is a folder") : file.errorString());
        return false;
    }
    return true;
}

int RunAutostart(bool on, const QString& configHome, const QString& executable,
                 QTextStream& errors) {
    const QString folder = AutostartFolder(configHome);
    QString error;
    const bool done =
        on ? WriteAutostartEntry(folder, executable, error) : RemoveAutostartEntry(folder, error);
    if (!done) {
        // Gives, for example, "muralo32: start at login not set: <reason>", flushed at once
        // because the caller exits right after.
        errors << "muralo32: start at login not " << (on ? "set" : "removed") << ": " << error
               << '\n';
        errors.flush();
        return 1;
    }
    return 0;
}

} // namespace muralo
