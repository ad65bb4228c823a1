#include "platform/store/SettingsStore.h"

#include "platform/store/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace muralo {

namespace {

// What tells a changed file: its identity, size and time of change.
QByteArray fileStamp(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QByteArray("none");
    return QByteArray::number(qulonglong(st.st_dev)) + ':' +
           QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_size)) + ':' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec)) + ':' +
           QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}

} // namespace

QString SettingsStore::DefaultPath(const QString& application) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + u'/' + application + QStringLiteral(".ini");
}

SettingsStore::SettingsStore(const QString& iniPath, const QString& application)
    : path_(QFileInfo(iniPath.isEmpty() ? DefaultPath(application) : iniPath).absoluteFilePath()) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::path() const {
    return path_;
}

void SettingsStore::readFile() const {
    // Read as plain text: the toolkit's own INI reader would take a
    // hand-edited "@Variant(...)" for a serialised object and trust the
    // counts inside it.
    stamp_ = fileStamp(path_);
    QFile f(path_);
    values_ = f.open(QIODevice::ReadOnly) ? ParseIniText(f.readAll()) : IniValues();
}

const IniValues& SettingsStore::current() const {
    if (fileStamp(path_) != stamp_) readFile();
    return values_;
}

std::optional<QString> SettingsStore::Read(const QString& section, const QString& key) const {
    const IniValues& values = current();
    const auto it = values.constFind(section + u'/' + key);
    if (it == values.constEnd()) return std::nullopt;
    return *it;
}

QString SettingsStore::Read(const QString& section, const QString& key,
                            const QString& fallback) const {
    return Read(section, key).value_or(fallback);
}

bool SettingsStore::Write(const QString& section, const QString& key, const QString& text) {
    // The same text again leaves the file alone: each change of wallpaper
    // stores its name, most often the one already there.
    if (Read(section, key) == text) return true;
    int error = 0;
    {
        // Another process may have written the file since it was read:
        // under the lock it is read again and only this key changes, so
        // its keys stay.
        ReplaceLock lock(path_);
        readFile();
        IniValues values = values_;
        values.insert(section + u'/' + key, text);
        if (values == values_ || ReplaceFile(path_, FormatIniText(values), &error)) {
            values_ = values;
            stamp_ = fileStamp(path_);
            return true;
        }
        stamp_.clear(); // read the file again next time
    }
    // Told once the lock is let go: a message's event loop may write too.
    if (onFailure_) onFailure_(path_, error);
    return false;
}

} // namespace muralo
