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

const IniValues& SettingsStore::current() const {
    // Read as plain text: the toolkit's own INI reader would take a
    // hand-edited "@Variant(...)" for a serialised object and trust the
    // counts inside it.
    const QByteArray stamp = fileStamp(path_);
    if (stamp != stamp_) {
        QFile f(path_);
        values_ = f.open(QIODevice::ReadOnly) ? ParseIniText(f.readAll()) : IniValues();
        stamp_ = stamp;
    }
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
    IniValues values = current();
    values.insert(section + u'/' + key, text);
    int error = 0;
    if (!ReplaceFile(path_, FormatIniText(values), &error)) {
        stamp_.clear(); // read the file again next time
        if (onFailure_) onFailure_(path_, error);
        return false;
    }
    values_ = values;
    stamp_ = fileStamp(path_);
    return true;
}

} // namespace muralo
