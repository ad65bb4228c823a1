#pragma once
// The per-user settings store: text values by section and key, kept in an
// INI file named after the application ("Northfen.ini") in the user's config
// folder. Every value is stored and returned as text.

#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace muralo {

class SettingsStore {
public:
    // An empty path means the user's own file for the application.
    explicit SettingsStore(const QString& iniPath = {},
                           const QString& application = QStringLiteral("Northfen"));
    ~SettingsStore();

    static QString DefaultPath(const QString& application);
    QString path() const;

    std::optional<QString> Read(const QString& section, const QString& key) const;
    QString Read(const QString& section, const QString& key, const QString& fallback) const;
    // Writes at once; false when the file cannot be written.
    bool Write(const QString& section, const QString& key, const QString& text);

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace muralo
