/*
 * Tests ReadSettings and the calls that write settings back, against an INI SettingsStore and a
 * RegistryStore kept in a temporary folder. The fixture fixes a 1024 by 768 screen, which gives
 * origin clamps and hot-corner positions known limits. Cases cover the defaults, the loose reading
 * of each key's stored text, the desktop colour and double-click time taken from the registry
 * store, and the order of the read's hooks. They also check that every text FlipSetting and
 * ChoosePreviewType writes reads back as the same value.
 */
#include "app/Settings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace muralo;

namespace {

struct SettingsFixture : ::testing::Test {
    test::TempFolder tmp;
    SettingsStore store{tmp.file("Northfen.ini")};
    RegistryStore registry{tmp.file("registry.json")};
    Program p;
    // The screen size feeds the read. Origins clamp to 1024 and 768, and the default hot corner
    // lands on pixel 1023, 767.
    SettingsFixture() {
        p.ScreenWidth = 1024;
        p.ScreenHeight = 768;
        p.ProgramFolder = "/opt/prog";
    }
    // Every key goes into the "Muralo32" section, the one ReadSettings reads from here.
    void set(const char* key, const char* text) { store.Write("Muralo32", key, text); }
    void read() { ReadSettings(p, store, registry); }
};

} // namespace

TEST_F(SettingsFixture, DefaultsWhenNothingIsStored) {
    read();
    EXPECT_FLOAT_EQ(p.ChangeInterval, 5.0f);
    EXPECT_FLOAT_EQ(p.GammaValue, 1.0f);
    EXPECT_FALSE(p.ChangeAtStart);
    EXPECT_TRUE(p.ShowFileErrorsFlag);
    EXPECT_FALSE(p.ClearAtExit);
    EXPECT_EQ(p.PreviewMode, PreviewKind::Screen);
    EXPECT_FALSE(p.AutoPreview);
    EXPECT_FALSE(p.UseHotCorner);
    EXPECT_EQ(p.HotCornerX, 1023); // "100 100": the lower right corner
    EXPECT_EQ(p.HotCornerY, 767);
    EXPECT_FALSE(p.FileNameOnly);
    EXPECT_FALSE(p.TimerOnFlag);
    EXPECT_TRUE(p.SmartCaptions);
    EXPECT_EQ(p.DefaultOriginX, 0);
    EXPECT_EQ(p.DesktopColor, (Rgb{192, 192, 192}));
    EXPECT_EQ(p.DefaultSoundFile, "");
    // With no sound path stored, SoundPath falls back to the program folder set in the fixture.
    EXPECT_EQ(p.SoundPath, "/opt/prog");
}

// The tolerant readings of stored texts, key by key.
TEST_F(SettingsFixture, EachKeyReadsItsTextByItsRule) {
    // Booleans do not share one rule. "0" is false for ShowFileErrors but true for ClearAtExit,
    // and "0.0" is true. "on" and "-1.0" are false for SCTrayIcon, and SmartCaptions takes unknown
    // or empty text as true. Numbers round: 0.5 reads false and 0.6 true. TimerTime clamps to 0.1
    // through 999.9, with unreadable text giving 0.1. Gamma outside its range resets to 1.0 while
    // 2.0 stays.
    const struct {
        const char* key;
        const char* text;
        std::function<bool(const Program&)> holds;
        const char* what;
    } cases[] = {
        {"ChangeAtStart", "yes", [](auto& p) { return p.ChangeAtStart; }, "yes is true"},
        {"ChangeAtStart", "2", [](auto& p) { return p.ChangeAtStart; }, "2 is true"},
        {"ChangeAtStart", "0.4", [](auto& p) { return !p.ChangeAtStart; }, "0.4 is false"},
        {"ChangeAtStart", "0.6", [](auto& p) { return p.ChangeAtStart; }, "0.6 is true"},
        {"ChangeAtStart", "0.5", [](auto& p) { return !p.ChangeAtStart; }, "0.5 rounds to 0"},
        {"ShowFileErrors", "0", [](auto& p) { return !p.ShowFileErrorsFlag; }, "0 is false"},
        {"ShowFileErrors", "0.0", [](auto& p) { return p.ShowFileErrorsFlag; }, "0.0 is true"},
        {"ClearAtExit", "0", [](auto& p) { return p.ClearAtExit; }, "0 is true"},
        {"ClearAtExit", "no", [](auto& p) { return !p.ClearAtExit; }, "no is false"},
        {"AutoPreview", "on", [](auto& p) { return p.AutoPreview; }, "on is true"},
        {"SCTrayIcon", "on", [](auto& p) { return !p.SCTrayIcon; }, "on is false"},
        {"UseHotCorner", "-1.0", [](auto& p) { return p.UseHotCorner; }, "-1.0 is true"},
        {"SCTrayIcon", "-1.0", [](auto& p) { return !p.SCTrayIcon; }, "-1.0 is false"},
        {"SmartCaptions", "off", [](auto& p) { return !p.SmartCaptions; }, "off is false"},
        {"SmartCaptions", "", [](auto& p) { return p.SmartCaptions; }, "empty is true"},
        {"SmartCaptions", "nope", [](auto& p) { return p.SmartCaptions; }, "nope is true"},
        {"PreviewType", "image", [](auto& p) { return p.PreviewMode == PreviewKind::Image; },
         "image"},
        {"TruncateFileName", "-1", [](auto& p) { return p.FileNameOnly; }, "-1 is true"},
        {"TimerOn", "TRUE", [](auto& p) { return p.TimerOnFlag; }, "TRUE is true"},
        {"TimerTime", "0.05", [](auto& p) { return p.ChangeInterval == 0.1f; }, "0.05 -> 0.1"},
        {"TimerTime", "1000", [](auto& p) { return p.ChangeInterval == 999.9f; }, "1000 -> 999.9"},
        {"TimerTime", "abc", [](auto& p) { return p.ChangeInterval == 0.1f; }, "abc -> 0.1"},
        {"TimerTime", "12.34", [](auto& p) { return p.ChangeInterval == 12.34f; }, "12.34 kept"},
        {"GammaCorrection", "2.0", [](auto& p) { return p.GammaValue == 2.0f; }, "2.0 stays"},
        {"GammaCorrection", "2.01", [](auto& p) { return p.GammaValue == 1.0f; }, "2.01 -> 1"},
        {"GammaCorrection", "0.001", [](auto& p) { return p.GammaValue == 1.0f; }, "0.001 -> 1"},
        {"DefaultWallpaperOriginX", "-5", [](auto& p) { return p.DefaultOriginX == 0; }, "-5 -> 0"},
        {"DefaultWallpaperOriginX", "5000", [](auto& p) { return p.DefaultOriginX == 1024; },
         "5000 -> width"},
        {"DefaultWallpaperOriginY", "5000", [](auto& p) { return p.DefaultOriginY == 768; },
         "5000 -> height"},
        {"OnHotCorner", "0 0", [](auto& p) { return p.HotCornerX == 0 && p.HotCornerY == 0; },
         "upper left"},
        {"OnHotCorner", "5 0", [](auto& p) { return p.HotCornerX == 1023 && p.HotCornerY == 0; },
         "upper right"},
        {"OnHotCorner", "0 5", [](auto& p) { return p.HotCornerX == 0 && p.HotCornerY == 767; },
         "lower left"},
        {"OnHotCorner", "7", [](auto& p) { return p.HotCornerX == 0 && p.HotCornerY == 767; },
         "no space: x 0, y from the whole text"},
        {"OnHotCorner", "-3 -3", [](auto& p) { return p.HotCornerX == 0 && p.HotCornerY == 0; },
         "negatives -> 0"},
    };
    // Each case starts from a fresh Program that has the fixture's screen size, so values from
    // earlier cases cannot carry over and the clamps still have their limits.
    for (const auto& c : cases) {
        Program fresh;
        fresh.ScreenWidth = 1024;
        fresh.ScreenHeight = 768;
        p = fresh;
        set(c.key, c.text);
        read();
        EXPECT_TRUE(c.holds(p)) << c.key << ": " << c.what;
        // Empty text overwrites the key so the next case's read does not see it.
        store.Write("Muralo32", c.key, QString()); // neutralise for the next case
    }
}

// The read calls its hooks in this order: the timer switch with the TimerOn value it read ("True"
// here), then the tooltips, then the double-click time.
TEST_F(SettingsFixture, ReadRunsItsHooksInOrder) {
    set("TimerOn", "True");
    std::vector<std::string> calls;
    SettingsHooks hooks;
    hooks.SwitchTimer = [&](bool on) { calls.push_back(on ? "timer on" : "timer off"); };
    hooks.ApplyTooltips = [&] { calls.push_back("tooltips"); };
    hooks.ReadDoubleClickTime = [&] { calls.push_back("double click"); };
    ReadSettings(p, store, registry, hooks);
    EXPECT_EQ(calls, (std::vector<std::string>{"timer on", "tooltips", "double click"}));
}

TEST_F(SettingsFixture, DesktopColourFromTheProfile) {
    const struct {
        const char* text;
        Rgb rgb;
    } cases[] = {
        {"0 128 255", {0, 128, 255}},
        {"10 20", {10, 20, 0}},
        {"garbage", {0, 0, 0}},
        {"12.5 13.5 300", {12, 14, 255}},
    };
    // The text splits on spaces. Missing parts are 0 and garbage gives black. The rounding takes
    // 12.5 to 12 and 13.5 to 14, half to even, and 300 caps at 255.
    for (const auto& c : cases) {
        registry.WriteProfileText("Colors", "Background", c.text);
        read();
        EXPECT_EQ(p.DesktopColor, c.rgb) << c.text;
    }
}

TEST_F(SettingsFixture, GarbageNeverStopsTheRead) {
    // An unquoted comma makes the INI reader see a list; it is still text.
    QFile f(store.path());
    // The file is written by hand so the raw INI text holds the unquoted commas. The timer text
    // "3,5" reads as 3, while the sound file name keeps its comma.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Muralo32]\nTimerTime=3,5\nOnHotCorner=\\x01\\x02\nDefaultSoundFile=a,b.wav\n");
    f.close();
    // A new store is opened on the rewritten file so it reads the new text.
    SettingsStore again(tmp.file("Northfen.ini"));
    ReadSettings(p, again, registry);
    EXPECT_FLOAT_EQ(p.ChangeInterval, 3.0f);
    EXPECT_EQ(p.DefaultSoundFile, "a,b.wav");
}

TEST_F(SettingsFixture, DoubleClickTimeComesFromTheStore) {
    registry.WriteText(HKEY_CURRENT_USER, "Control Panel\\Mouse", "DoubleClickSpeed", "640");
    read();
    EXPECT_EQ(p.DoubleClickTime, 640);
    registry.SetLiveValue(HKEY_CURRENT_USER, "control panel\\mouse", "doubleclickspeed",
                          [] { return std::optional<QString>("333"); });
    // The later read gives 333. The live value wins over the stored 640, and the lowercase names
    // still reach the key.
    read();
    EXPECT_EQ(p.DoubleClickTime, 333);
    // Empty text is no wait at all; only a value beyond holding is half a second.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"abc", 0}, {"-40", 0}, {"250", 250}, {"99999999999999", 500}};
    for (const auto& [text, ms] : cases) {
        const QString t = text;
        registry.SetLiveValue(HKEY_CURRENT_USER, "Control Panel\\Mouse", "DoubleClickSpeed",
                              [t] { return std::optional<QString>(t); });
        read();
        EXPECT_EQ(p.DoubleClickTime, ms) << text;
    }
}

TEST_F(SettingsFixture, MenuSwitchesFlipTheirFlagAndSaveTextTheReadUnderstands) {
    struct Case {
        SettingSwitch which;
        bool Program::*flag;
        const char* key;
        const char* on;
        const char* off;
    };
    // The on and off texts differ by key: SmartCaptions writes Yes and No, the others True and
    // False. FlipSetting returns the new value.
    const Case cases[] = {
        {SettingSwitch::SmartCaptions, &Program::SmartCaptions, "SmartCaptions", "Yes", "No"},
        {SettingSwitch::ShowFileErrors, &Program::ShowFileErrorsFlag, "ShowFileErrors", "True",
         "False"},
        {SettingSwitch::ChangeAtStart, &Program::ChangeAtStart, "ChangeAtStart", "True", "False"},
        {SettingSwitch::ClearAtExit, &Program::ClearAtExit, "ClearAtExit", "True", "False"},
    };
    for (const Case& c : cases) {
        // Each case works through a pointer to a Program member, so one loop checks four different
        // flags.
        p.*c.flag = false;
        EXPECT_TRUE(FlipSetting(p, store, c.which)) << c.key;
        EXPECT_TRUE(p.*c.flag) << c.key;
        EXPECT_EQ(store.Read("Muralo32", c.key, {}), c.on);
        // The text written reads back as the same value.
        Program fresh;
        ReadSettings(fresh, store, registry);
        EXPECT_TRUE(fresh.*c.flag) << c.key;
        EXPECT_FALSE(FlipSetting(p, store, c.which)) << c.key;
        EXPECT_EQ(store.Read("Muralo32", c.key, {}), c.off);
        ReadSettings(fresh, store, registry);
        EXPECT_FALSE(fresh.*c.flag) << c.key;
    }
}

TEST_F(SettingsFixture, PreviewTypeAndViewerPath) {
    // Sets the mode and saves its name capitalised, as "Image" or "Screen".
    ChoosePreviewType(p, store, PreviewKind::Image);
    EXPECT_EQ(p.PreviewMode, PreviewKind::Image);
    EXPECT_EQ(store.Read("Muralo32", "PreviewType", {}), "Image");
    ChoosePreviewType(p, store, PreviewKind::Screen);
    EXPECT_EQ(store.Read("Muralo32", "PreviewType", {}), "Screen");
    // The viewer's folder is the viewer's own setting.
    store.Write("Lantern32", "ProgramPath", "/opt/lantern");
    // The path is the Lantern32 section's ProgramPath with "/lantern32" added.
    EXPECT_EQ(CompanionViewerPath(store), "/opt/lantern/lantern32");
}
