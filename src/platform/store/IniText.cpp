#include "platform/store/IniText.h"

namespace muralo {

namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Appends a code point, U+FFFD for anything that is not one. A value up
// to 0xFFFF is taken as the UTF-16 unit the writer escaped, so the two
// halves of a pair come back together.
void appendEscaped(QString& out, uint32_t cp) {
    if (cp <= 0xFFFF) {
        out += QChar(char16_t(cp));
        return;
    }
    if (cp > 0x10FFFF) cp = 0xFFFD;
    const char32_t c = cp;
    out += QString::fromUcs4(&c, 1);
}

void appendCodePoint(QString& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    const char32_t c = cp;
    out += QString::fromUcs4(&c, 1);
}

// Section names and keys: %XX and %UXXXX escapes, a backslash for a slash.
QString unescapeKey(QByteArrayView raw) {
    QString out;
    QByteArray pending;
    auto flush = [&] {
        out += QString::fromUtf8(pending);
        pending.clear();
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\') {
            pending += '/';
        } else if (c == '%' && i + 5 < raw.size() && raw[i + 1] == 'U' && isHex(raw[i + 2]) &&
                   isHex(raw[i + 3]) && isHex(raw[i + 4]) && isHex(raw[i + 5])) {
            flush();
            // One UTF-16 unit: the two halves of a pair come one after the
            // other.
            uint32_t unit = 0;
            for (int k = 2; k < 6; ++k)
                unit = unit * 16 + uint32_t(hexValue(raw[i + k]));
            out += QChar(char16_t(unit));
            i += 5;
        } else if (c == '%' && i + 2 < raw.size() && isHex(raw[i + 1]) && isHex(raw[i + 2])) {
            flush();
            appendCodePoint(out, uint32_t(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2])));
            i += 2;
        } else {
            pending += c;
        }
    }
    flush();
    return out;
}

QByteArray escapeKey(const QString& key) {
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += digits[(c >> shift) & 15];
        }
    }
    return out;
}

// A value: quotes, backslash escapes, a comment after an unquoted ';'.
QString unescapeValue(QByteArrayView raw) {
    QString out;
    QByteArray pending;
    auto flush = [&] {
        out += QString::fromUtf8(pending);
        pending.clear();
    };
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == ';' && !quoted) break;
        if (c != '\\' || i + 1 >= raw.size()) {
            pending += c;
            continue;
        }
        const char e = raw[++i];
        switch (e) {
        case 'a':
            pending += '\a';
            break;
        case 'b':
            pending += '\b';
            break;
        case 'f':
            pending += '\f';
            break;
        case 'n':
            pending += '\n';
            break;
        case 'r':
            pending += '\r';
            break;
        case 't':
            pending += '\t';
            break;
        case 'v':
            pending += '\v';
            break;
        case 'x': {
            uint32_t cp = 0;
            while (i + 1 < raw.size() && isHex(raw[i + 1])) {
                cp = std::min<uint32_t>(cp * 16 + uint32_t(hexValue(raw[++i])), 0x110000);
            }
            flush();
            appendEscaped(out, cp);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                uint32_t cp = uint32_t(e - '0');
                while (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7')
                    cp = std::min<uint32_t>(cp * 8 + uint32_t(raw[++i] - '0'), 0x110000);
                flush();
                appendEscaped(out, cp);
            } else {
                // \\, \", \' and anything unknown stand for the character.
                pending += e;
            }
        }
    }
    flush();
    // A value the writer began with "@@" had a leading "@" of its own; the
    // toolkit writes a text holding a NUL as "@String(...)". Any other "@"
    // notation is kept as the text it is.
    if (out.startsWith(QLatin1String("@@")))
        out.remove(0, 1);
    else if (out.startsWith(QLatin1String("@String(")) && out.endsWith(u')'))
        out = out.mid(8, out.size() - 9);
    return out;
}

QByteArray escapeValue(const QString& text) {
    static const char digits[] = "0123456789abcdef";
    // A leading "@" is doubled only where a reader would take the text for
    // something else ("@@", "@String("). Toolkit notation read from the
    // file as text ("@Variant(...)") goes back as it was.
    const QString s =
        text.startsWith(QLatin1String("@@")) || text.startsWith(QLatin1String("@String("))
            ? u'@' + text
            : text;
    // Serialised-object notation keeps its bytes as escapes, as the toolkit
    // writes it.
    const bool raw8 =
        s.startsWith(QLatin1String("@ByteArray(")) || s.startsWith(QLatin1String("@Variant("));
    QByteArray out;
    bool quotes = false;
    bool escapeNextIfHex = false;
    auto hexEscape = [&](uint32_t c) {
        QByteArray h;
        do {
            h.prepend(digits[c & 15]);
            c >>= 4;
        } while (c);
        out += "\\x" + h;
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar qc = s[i];
        const char16_t c = qc.unicode();
        if (c == ';' || c == ',' || c == '=') quotes = true;
        if (escapeNextIfHex && c < 0x80 && isHex(char(c))) {
            hexEscape(c);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case 0:
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && raw8)) {
                hexEscape(c);
                escapeNextIfHex = true;
            } else if (c >= 0x80) {
                // A surrogate pair is one character in UTF-8.
                const bool pair =
                    qc.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
                if (qc.isSurrogate() && !pair) {
                    // Half a pair has no UTF-8 form: kept as its unit.
                    hexEscape(c);
                    escapeNextIfHex = true;
                    continue;
                }
                out += s.mid(i, pair ? 2 : 1).toUtf8();
                if (pair) ++i;
            } else {
                out += char(c);
            }
        }
    }
    if (quotes || out.startsWith(' ') || out.endsWith(' ')) out = '"' + out + '"';
    return out;
}

} // namespace

IniValues ParseIniText(const QByteArray& bytes) {
    IniValues values;
    QString section;
    qsizetype pos = 0;
    const qsizetype n = bytes.size();
    while (pos < n) {
        // One logical line: a backslash before the line break continues it.
        QByteArray line;
        while (pos < n && bytes[pos] != '\n' && bytes[pos] != '\r') {
            if (bytes[pos] == '\\' && pos + 1 < n) {
                if (bytes[pos + 1] == '\n' || bytes[pos + 1] == '\r') {
                    pos += bytes[pos + 1] == '\r' && pos + 2 < n && bytes[pos + 2] == '\n' ? 3 : 2;
                    continue;
                }
                // An escaped character, a backslash included, stays with
                // its backslash.
                line += bytes[pos++];
            }
            line += bytes[pos++];
        }
        while (pos < n && (bytes[pos] == '\n' || bytes[pos] == '\r'))
            ++pos;
        const QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';') || t.startsWith('#')) continue;
        if (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            const QByteArray name = t.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // [General] holds the keys of no section; [%General] is a
            // section of that name.
            section = name == "General"    ? QString()
                      : name == "%General" ? QStringLiteral("General")
                                           : unescapeKey(name);
            continue;
        }
        const qsizetype eq = t.indexOf('=');
        if (eq <= 0) continue;
        const QString key = unescapeKey(t.left(eq).trimmed());
        if (key.isEmpty()) continue;
        const QByteArray value = t.mid(eq + 1).trimmed();
        // As the toolkit names keys: no empty parts between slashes.
        const QString full = (section + u'/' + key).split(u'/', Qt::SkipEmptyParts).join(u'/');
        if (full.isEmpty()) continue;
        values.insert(full, unescapeValue(value));
    }
    return values;
}

QByteArray FormatIniText(const IniValues& values) {
    // Keys grouped by their section, the sections and keys in name order.
    QMap<QString, QList<QPair<QString, QString>>> sections;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        sections[section].append({key, it.value()});
    }
    QByteArray out;
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        if (!out.isEmpty()) out += '\n';
        const QByteArray name = it.key().isEmpty()                     ? QByteArray("General")
                                : it.key() == QLatin1String("General") ? QByteArray("%General")
                                                                       : escapeKey(it.key());
        out += '[' + name + "]\n";
        for (const auto& [key, text] : it.value())
            out += escapeKey(key) + '=' + escapeValue(text) + '\n';
    }
    return out;
}

} // namespace muralo
