#pragma once
// How texts typed by people or found in setting files become numbers and
// flags. Every text yields a value; nothing here fails.

#include <QString>
#include <cstdint>

namespace muralo {

// The decimal number a text begins with: leading blanks skipped, blanks
// inside ignored, optional sign, digits, optional point and fraction.
// A text that does not begin with a number gives 0.
double NumericValue(const QString& text);

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Values beyond the 32-bit range are clamped to it.
int32_t RoundHalfEven(double value);

// The integer value of a text: NumericValue rounded half to even.
int32_t IntegerValue(const QString& text);

// The flag rules of the settings store.
bool RuleA(const QString& text); // "TRUE"/"YES" any case, or exactly "-1"
bool RuleB(const QString& text); // "TRUE", "YES", "1", "-1", "ON" any case
bool RuleC(const QString& text); // false only for "NO", "OFF", "0", "FALSE"
bool RuleD(const QString& text); // "TRUE"/"YES" any case, or numeric value -1

// The numeric value printed in plain decimal with a point, as few digits as
// needed (5 -> "5", 12.34 -> "12.34").
// A float is printed with single precision's digits (999.9f -> "999.9").
QString PlainDecimal(double value);
QString PlainDecimal(float value);

// Cuts a UTF-8 text to at most maxBytes bytes without splitting a character.
QByteArray CutUtf8(const QByteArray& utf8, int maxBytes);

} // namespace muralo
