/*
 * Keeps registry-style values and profile sections in one JSON file, with one object per group and
 * case-insensitive lookups of group and name. Every read loads the file again. store writes only
 * when a value really changes, and then reloads and reapplies the change under a ReplaceLock
 * before ReplaceFile. Registry values carry an "sz:" or "dword:" prefix, while profile values are
 * stored bare under "profile:" groups. Functions registered with SetLiveValue take the place of
 * stored values in ReadText.
 */
#include "platform/store/RegistryStore.h"

#include "platform/store/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace muralo {

namespace {

// Only the seven values from 0x80000000 to 0x80000006 are accepted as roots.
bool predefined(uint32_t root) {
    return root >= 0x80000000u && root <= 0x80000006u;
}

// Example: root 0x80000001 and subkey "A/B" give "80000001\A\B".
QString groupName(uint32_t root, const QString& subkey) {
    QString key = subkey;
    key.replace(u'/', u'\\');
    return QString::number(root, 16).toUpper() + u'\\' + key;
}

QString profileGroup(const QString& section) {
    return QStringLiteral("profile:") + section;
}

// The stored spelling of a name that matches without regard to case.
QString matchKey(const QJsonObject& obj, const QString& name) {
    // Returns the first key, in the object's order, that equals name ignoring case.
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
    return {};
}

// Counts the terminator, so text can have at most 254 UTF-8 bytes.
constexpr int kReadBufferBytes = 255;

} // namespace

QString RegistryStore::DefaultPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Northfen/registry.json");
}

// An empty path means DefaultPath.
RegistryStore::RegistryStore(const QString& path) : path_(path.isEmpty() ? DefaultPath() : path) {}

RegistryStore::~RegistryStore() = default;

QJsonObject RegistryStore::load() const {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A missing file, an unreadable file or text that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(f.readAll()).object();
}

QString RegistryStore::stored(const QString& group, const QString& name) const {
    const QJsonObject all = load();
    const QString g = matchKey(all, group);
    if (g.isEmpty()) return {};
    const QJsonObject values = all.value(g).toObject();
    const QString n = matchKey(values, name);
    return n.isEmpty() ? QString() : values.value(n).toString();
}

bool RegistryStore::store(const QString& group, const QString& name, const QString& value) {
    // The value into the document; false when it holds it already.
    auto put = [&](QJsonObject& all) {
        QString g = matchKey(all, group);
        if (g.isEmpty()) g = group; // a missing key is created
        QJsonObject values = all.value(g).toObject();
        QString n = matchKey(values, name);
        if (n.isEmpty()) n = name;
        // The value is kept under the group's and name's existing spelling, so a write in another
        // case replaces it.
        if (values.value(n) == QJsonValue(value)) return false;
        values.insert(n, value);
        all.insert(g, values);
        return true;
    };
    // Every change of wallpaper stores the same few values again; the file
    // is only rewritten (and synced to disk) when one really changes.
    QJsonObject all = load();
    // This first pass runs without the lock; an unchanged value skips the lock and the write.
    if (!put(all)) return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    int error = 0;
    {
        // Read again, changed and written under the lock: a value another
        // process wrote meanwhile is kept.
        ReplaceLock lock(path_);
        all = load();
        // If the value is already there after the reload, nothing is written. Otherwise the result
        // is ReplaceFile's success, and error receives its code.
        if (!put(all) || ReplaceFile(path_, QJsonDocument(all).toJson(), &error)) return true;
    }
    // Told once the lock is let go: a message's event loop may write too.
    if (onFailure_) onFailure_(path_, error);
    return false;
}

QString RegistryStore::ReadText(uint32_t root, const QString& subkey, const QString& name) const {
    if (!predefined(root)) return {};
    const QString group = groupName(root, subkey);
    QString text;
    std::optional<QString> live;
    // The key is built exactly as in SetLiveValue, lowercased, so a live value matches in any
    // case.
    if (auto it = live_.find(group.toLower() + u'|' + name.toLower()); it != live_.end())
        live = it->second();
    if (live) {
        // The desktop's own value is always a string.
        text = *live;
    } else {
        const QString raw = stored(group, name);
        if (raw.startsWith(QStringLiteral("dword:"))) {
            bool ok = false;
            const uint32_t n = raw.mid(6).toUInt(&ok);
            // A stored number comes back as decimal, zero-padded to at least three digits: 5 gives
            // "005" and 1234 gives "1234". A number that does not parse gives empty text.
            return ok ? QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) : QString();
        }
        // Text without the "sz:" prefix is returned as stored.
        text = raw.startsWith(QStringLiteral("sz:")) ? raw.mid(3) : raw;
    }
    // The value and its terminator must fit the read buffer.
    if (text.toUtf8().size() + 1 > kReadBufferBytes) return {};
    return text;
}

bool RegistryStore::WriteText(uint32_t root, const QString& subkey, const QString& name,
                              const QString& text) {
    if (!predefined(root)) return false;
    return store(groupName(root, subkey), name, QStringLiteral("sz:") + text);
}

bool RegistryStore::WriteNumber(uint32_t root, const QString& subkey, const QString& name,
                                uint32_t value) {
    if (!predefined(root)) return false;
    return store(groupName(root, subkey), name, QStringLiteral("dword:") + QString::number(value));
}

QString RegistryStore::ReadProfileText(const QString& section, const QString& key,
                                       const QString& fallback, int maxChars) const {
    const QJsonObject all = load();
    const QString g = matchKey(all, profileGroup(section));
    const QJsonObject values = all.value(g).toObject();
    const QString n = matchKey(values, key);
    // The fallback is used only when the key is missing; a stored value that is not a string reads
    // as empty text.
    const QString text = n.isEmpty() ? fallback : values.value(n).toString();
    // Cut to maxChars UTF-16 units.
    return text.left(maxChars);
}

bool RegistryStore::WriteProfileText(const QString& section, const QString& key,
                                     const QString& text) {
    // Profile text is stored without a type prefix.
    return store(profileGroup(section), key, text);
}

void RegistryStore::SetLiveValue(uint32_t root, const QString& subkey, const QString& name,
                                 LiveValue fn) {
    const QString key = groupName(root, subkey).toLower() + u'|' + name.toLower();
    // An empty function removes the live value, so reads fall back to the file.
    if (fn)
        live_[key] = std::move(fn);
    else
        live_.erase(key);
}

QString ReadRegistryText(const RegistryStore& store, uint32_t root, const QString& subkey,
                         const QString& name) {
    return store.ReadText(root, subkey, name);
}

void WriteRegistryText(RegistryStore& store, uint32_t root, const QString& subkey,
                       const QString& name, const QString& text) {
    // The write's result is dropped.
    store.WriteText(root, subkey, name, text);
}

} // namespace muralo
