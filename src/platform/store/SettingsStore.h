#pragma once
// The per-user settings store: text values by section and key, kept in an
// INI file named after the application ("Northfen.ini") in the user's config
// folder. Every value is stored and returned as text.

#include "platform/store/IniText.h"

#include <QString>
#include <functional>
#include <optional>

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
    // Writes at once, replacing the whole file with its other keys as they
    // are on the disk now; false when it cannot be written (the file is
    // then as it was, and the failure handler told).
    bool Write(const QString& section, const QString& key, const QString& text);

    // Told of every write that failed: the file and the errno value.
    using FailureHandler = std::function<void(const QString& path, int error)>;
    void SetFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }

private:
    // The values as the file holds them now; read again when it changed.
    const IniValues& current() const;
    void readFile() const;

    QString path_;
    FailureHandler onFailure_;
    mutable IniValues values_;
    mutable QByteArray stamp_;
};

} // namespace muralo
