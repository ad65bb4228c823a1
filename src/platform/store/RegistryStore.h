#pragma once
// A per-user store standing for the values the program reads and writes in
// the current user's part of the system registry and profile ("Control
// Panel\Desktop", "Control Panel\Mouse", profile "Colors"). Keys and value
// names are matched without regard to case. Where the desktop has a real
// value of its own (the double-click interval, the current wallpaper), a live
// provider answers instead of the stored text.

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace muralo {

enum RegistryRoot : uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
    HKEY_PERFORMANCE_DATA = 0x80000004u,
    HKEY_CURRENT_CONFIG = 0x80000005u,
    HKEY_DYN_DATA = 0x80000006u,
};

class RegistryStore {
public:
    // An empty path means the user's own store.
    explicit RegistryStore(const QString& iniPath = {});
    ~RegistryStore();

    static QString DefaultPath();

    // Empty text for a root that is not predefined, a missing key or value,
    // or a value that does not fit 255 bytes with its terminator. A number
    // comes back as its decimal text of at least three digits.
    QString ReadText(uint32_t root, const QString& subkey, const QString& name) const;
    // Creates a missing key; stores the text. False when nothing was written.
    bool WriteText(uint32_t root, const QString& subkey, const QString& name, const QString& text);
    bool WriteNumber(uint32_t root, const QString& subkey, const QString& name, uint32_t value);

    // The profile's initialisation settings ("Colors"/"Background").
    QString ReadProfileText(const QString& section, const QString& key, const QString& fallback,
                            int maxChars) const;
    bool WriteProfileText(const QString& section, const QString& key, const QString& text);

    using LiveValue = std::function<std::optional<QString>()>;
    // A provider for a value the desktop itself owns; nullopt falls back to
    // the stored text. An empty function removes the provider.
    void SetLiveValue(uint32_t root, const QString& subkey, const QString& name, LiveValue fn);

    // Told of every write that failed: the file and the errno value.
    using FailureHandler = std::function<void(const QString& path, int error)>;
    void SetFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }

private:
    QJsonObject load() const;
    QString stored(const QString& group, const QString& name) const;
    bool store(const QString& group, const QString& name, const QString& value);

    QString path_;
    std::map<QString, LiveValue> live_;
    FailureHandler onFailure_;
};

// The program-wide helpers with the program's own names.
QString ReadRegistryText(const RegistryStore& store, uint32_t root, const QString& subkey,
                         const QString& name);
void WriteRegistryText(RegistryStore& store, uint32_t root, const QString& subkey,
                       const QString& name, const QString& text);

} // namespace muralo
