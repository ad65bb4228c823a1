#include "platform/store/SettingsStore.h"

#include "platform/store/IniText.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace muralo {

QString SettingsStore::DefaultPath(const QString& application) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + u'/' + application + QStringLiteral(".ini");
}

SettingsStore::SettingsStore(const QString& iniPath, const QString& application) {
    const QString file = iniPath.isEmpty() ? DefaultPath(application) : iniPath;
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Read and written as plain text: the toolkit's own INI reader would take
    // a hand-edited "@Variant(...)" for a serialised object and trust the
    // counts inside it.
    settings_ = std::make_unique<QSettings>(file, PlainIniFormat());
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::path() const {
    return settings_->fileName();
}

std::optional<QString> SettingsStore::Read(const QString& section, const QString& key) const {
    settings_->sync();
    const QString full = section + u'/' + key;
    if (!settings_->contains(full)) return std::nullopt;
    return settings_->value(full).toString();
}

QString SettingsStore::Read(const QString& section, const QString& key,
                            const QString& fallback) const {
    return Read(section, key).value_or(fallback);
}

bool SettingsStore::Write(const QString& section, const QString& key, const QString& text) {
    // The same text again leaves the file alone: each change of wallpaper
    // stores its name, most often the one already there.
    if (Read(section, key) == text) return settings_->status() == QSettings::NoError;
    settings_->setValue(section + u'/' + key, text);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

} // namespace muralo
