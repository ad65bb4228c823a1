/*
 * Tests the text conversions: reading a leading number, rounding halves to the even neighbour,
 * four rules for reading a flag, writing a number with the fewest digits, and cutting UTF-8 bytes
 * at a character boundary. Each test runs a table of inputs and prints the input with any failure.
 */
#include "app/TextRules.h"

#include <gtest/gtest.h>

using namespace muralo;

// Spaces are skipped inside the number ("1 2 3" is 123, "- 4" is -4). Reading stops at a second
// point or any other character, an exponent is not read, and text with no number gives 0.
TEST(NumericValue, ReadsTheLeadingNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"5", 5},        {"  12.34", 12.34}, {"1 2 3", 123}, {"-1.0", -1}, {"+7x", 7}, {"abc", 0},
        {"", 0},         {"3.5.1", 3.5},     {"0.05", 0.05}, {"- 4", -4},  {"1e5", 1}, {".5", 0.5},
        {"12abc34", 12}, {"--1", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NumericValue(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    const struct {
        double in;
        int out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.4, 0}, {0.6, 1}, {-0.6, -1}, {1e12, INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

// A and D refuse "on" and "1", which B and C accept. Only C and D accept "-1.0". Only C treats ""
// and "maybe" as true, so it is false just for the explicit false words.
TEST(FlagRules, EachRuleHasItsOwnWords) {
    const struct {
        const char* text;
        bool a, b, c, d;
    } cases[] = {
        // text      A      B      C      D
        {"True", true, true, true, true},     {"yes", true, true, true, true},
        {"on", false, true, true, false},     {"-1", true, true, true, true},
        {"-1.0", false, false, true, true},   {"1", false, true, true, false},
        {"off", false, false, false, false},  {"0", false, false, false, false},
        {"No", false, false, false, false},   {"", false, false, true, false},
        {"maybe", false, false, true, false}, {"FALSE", false, false, false, false},
    };
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(RuleA(t), c.a) << "A " << c.text;
        EXPECT_EQ(RuleB(t), c.b) << "B " << c.text;
        EXPECT_EQ(RuleC(t), c.c) << "C " << c.text;
        EXPECT_EQ(RuleD(t), c.d) << "D " << c.text;
    }
}

TEST(PlainDecimal, WritesFewestDigits) {
    EXPECT_EQ(PlainDecimal(5.0), "5");
    EXPECT_EQ(PlainDecimal(123456.25), "123456.25");
    // Float arguments print as their shortest decimal, 12.34, rather than the longer digits of the
    // widened double.
    EXPECT_EQ(PlainDecimal(12.34f), "12.34");
    EXPECT_EQ(PlainDecimal(999.9f), "999.9");
    EXPECT_EQ(PlainDecimal(0.1f), "0.1");
}

TEST(CutUtf8, NeverSplitsACharacter) {
    const QByteArray text = QString::fromUtf8("ab\u00e9\u20ac").toUtf8(); // 2 + 2 + 3 bytes
    // The é takes bytes 3 and 4 and the € takes bytes 5 to 7, so a 3-byte limit drops the é, and
    // limits of 4 to 6 keep "abé".
    EXPECT_EQ(CutUtf8(text, 3), QByteArray("ab"));
    EXPECT_EQ(CutUtf8(text, 4), QString::fromUtf8("ab\u00e9").toUtf8());
    EXPECT_EQ(CutUtf8(text, 6), QString::fromUtf8("ab\u00e9").toUtf8());
    EXPECT_EQ(CutUtf8(text, 7), text);
}
