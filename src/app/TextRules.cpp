/*
 * Parses numbers and flags from free text and formats numbers back into text. NumericValue does
 * the scanning, and RoundHalfEven turns its result into a 32-bit integer for IntegerValue. The
 * Rule functions match fixed word lists, while PlainDecimal and CutUtf8 prepare text for writing.
 */
#include "app/TextRules.h"

#include <cmath>
#include <limits>

namespace muralo {

double NumericValue(const QString& text) {
    QByteArray number;
    bool digits = false;
    bool point = false;
    for (QChar c : text) {
        if (c == u' ' || c == u'\t') continue;
        // A sign counts only as the first kept character: "--5" keeps just "-", has no digits and
        // gives 0.
        if ((c == u'-' || c == u'+') && number.isEmpty()) {
            number.append(char(c.unicode()));
        } else if (c >= u'0' && c <= u'9') {
            number.append(char(c.unicode()));
            digits = true;
        } else if (c == u'.' && !point) {
            number.append('.');
            point = true;
        } else {
            // Any other character ends the scan, so "1.2.3" gives 1.2, "5 min" gives 5 and "1e3"
            // gives 1.
            break;
        }
    }
    if (!digits) return 0.0;
    bool ok = false;
    const double v = number.toDouble(&ok);
    // Too many digits for a finite double give 0 rather than infinity.
    return ok && std::isfinite(v) ? v : 0.0;
}

int32_t RoundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    if (value <= lo) return std::numeric_limits<int32_t>::min();
    if (value >= hi) return std::numeric_limits<int32_t>::max();
    const double floor = std::floor(value);
    const double diff = value - floor;
    double r = floor;
    if (diff > 0.5) {
        r = floor + 1;
    } else if (diff == 0.5) {
        // fmod keeps the sign, so for -2.5 the floor -3 gives -1, which is not even, and the
        // result is -2.
        r = std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1;
    }
    return static_cast<int32_t>(r);
}

int32_t IntegerValue(const QString& text) {
    return RoundHalfEven(NumericValue(text));
}

static bool isAnyOf(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool RuleA(const QString& text) {
    // RuleA matches "-1" exactly, while RuleD takes any text whose value is -1, such as " -1.0".
    return isAnyOf(text, {"TRUE", "YES"}) || text == u"-1";
}
bool RuleB(const QString& text) {
    return isAnyOf(text, {"TRUE", "YES", "1", "-1", "ON"});
}
bool RuleC(const QString& text) {
    return !isAnyOf(text, {"NO", "OFF", "0", "FALSE"});
}
bool RuleD(const QString& text) {
    return isAnyOf(text, {"TRUE", "YES"}) || NumericValue(text) == -1.0;
}

static QString plain(double value, int significant) {
    QString s = QString::number(value, 'g', significant);
    // Exponent forms become six fixed decimals, so 1e-7 prints as "0" after trimming. Zeros are
    // trimmed only after a point, so "100" keeps its zeros.
    if (s.contains(u'e')) s = QString::number(value, 'f', 6);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    if (s == u"-0") s = QStringLiteral("0");
    return s;
}

QString PlainDecimal(double value) {
    return plain(value, 15);
}
QString PlainDecimal(float value) {
    return plain(value, 7);
}

QByteArray CutUtf8(const QByteArray& utf8, int maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    int n = std::max(0, maxBytes);
    // Step back over continuation bytes so the cut lands between characters.
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n;
    return utf8.left(n);
}

} // namespace muralo
