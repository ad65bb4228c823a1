// The settings' text rules: every key's reading of any text.
#include "FuzzSupport.h"
#include "app/Settings.h"
#include "app/TextRules.h"

#include <cmath>
#include <cstdio>

using namespace muralo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::Bytes(data, size));
    const double v = NumericValue(text);
    // The parse must give a number, never NaN, for any text.
    FUZZ_CHECK(!std::isnan(v));
    (void)IntegerValue(text);
    (void)RoundHalfEven(v);
    (void)RuleA(text), (void)RuleB(text), (void)RuleC(text), (void)RuleD(text);
    const float timer = SettingRules::TimerTime(text);
    // Whatever the text, the timer and gamma values stay inside these bounds.
    FUZZ_CHECK(timer >= 0.1f && timer <= 999.9f);
    const float gamma = SettingRules::GammaCorrection(text);
    FUZZ_CHECK(gamma >= 0.01f && gamma <= 2.0f);
    (void)SettingRules::ChangeAtStart(text), (void)SettingRules::ShowFileErrors(text);
    (void)SettingRules::ClearAtExit(text), (void)SettingRules::PreviewType(text);
    const auto corner = SettingRules::OnHotCorner(text, 1024, 768);
    // With a 1024 x 768 screen, the corner must be a pixel on the screen.
    FUZZ_CHECK(corner.first >= 0 && corner.first <= 1023);
    FUZZ_CHECK(corner.second >= 0 && corner.second <= 767);
    const int origin = SettingRules::DefaultOrigin(text, 1024);
    // The origin may equal the width 1024 itself, so the upper bound is inclusive.
    FUZZ_CHECK(origin >= 0 && origin <= 1024);
    (void)SettingRules::Background(text);
    (void)PlainDecimal(v), (void)PlainDecimal(float(v));
    // The byte limit is 0..299. The cut must never be longer than the limit, even when the text
    // holds multi-byte characters.
    const QByteArray cut = CutUtf8(text.toUtf8(), int(size % 300));
    FUZZ_CHECK(cut.size() <= qsizetype(size % 300));
    return 0;
}
