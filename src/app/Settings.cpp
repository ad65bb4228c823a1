/*
 * Turns each stored setting's text into the program's value, and writes the flags switched from
 * the menus back. Each SettingRules reader parses one key's text with the shared text rules and
 * repairs it to a range or a default. ReadSettings fetches every key with its fallback, stores the
 * reader's result on the Program and calls the optional hooks at fixed points in between.
 * FlipSetting and ChoosePreviewType write back under the same keys that ReadSettings reads.
 */
#include "app/Settings.h"

#include "app/TextRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace muralo {

namespace {
bool isWord(const QString& text, const char* word) {
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
} // namespace

namespace SettingRules {

float TimerTime(const QString& text) {
    float v = static_cast<float>(NumericValue(text));
    // Clamped into 0.1..999.9; text that is not a number parses as 0 and so becomes 0.1.
    if (v < 0.1f) v = 0.1f;
    if (v > 999.9f) v = 999.9f;
    return v;
}

float GammaCorrection(const QString& text) {
    const float v = static_cast<float>(NumericValue(text));
    // Out-of-range values are replaced, not clamped: "3" and "" (which parses as 0) both give 1.0,
    // while "2" is kept.
    return (v < 0.01f || v > 2.0f) ? 1.0f : v;
}

bool ChangeAtStart(const QString& text) {
    if (isWord(text, "FALSE") || isWord(text, "NO")) return false;
    if (isWord(text, "TRUE") || isWord(text, "YES")) return true;
    // Any other text counts by its rounded integer: "0.6" gives 1 and true, while "0.5" rounds to
    // the even 0 and gives false.
    return IntegerValue(text) != 0;
}

bool ShowFileErrors(const QString& text) {
    // Only the exact text "0" is treated as a number here, so "0.0" or "00" leave errors shown.
    return !(isWord(text, "FALSE") || isWord(text, "NO") || text == u"0");
}

bool ClearAtExit(const QString& text) {
    return !(isWord(text, "FALSE") || isWord(text, "NO"));
}

PreviewKind PreviewType(const QString& text) {
    return isWord(text, "IMAGE") ? PreviewKind::Image : PreviewKind::Screen;
}

std::pair<int, int> OnHotCorner(const QString& text, int screenWidth, int screenHeight) {
    const int space = text.indexOf(u' ');
    int x = space < 0 ? 0 : IntegerValue(text.left(space));
    int y = IntegerValue(space < 0 ? text : text.mid(space + 1));
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // Each coordinate only chooses a side. 0 or less keeps the left or top edge, and anything
    // above 0 moves to the far pixel, so the default "100 100" gives (screenWidth - 1,
    // screenHeight - 1). Text without a space is read whole as y, with x 0.
    if (x > 0) x = screenWidth - 1;
    if (y > 0) y = screenHeight - 1;
    return {x, y};
}

int DefaultOrigin(const QString& text, int screenExtent) {
    int v = IntegerValue(text);
    if (v < 0) v = 0;
    if (v > screenExtent) v = screenExtent;
    return v;
}

Rgb Background(const QString& text) {
    // Split at the first space, then the rest at its first space.
    const int s1 = text.indexOf(u' ');
    const QString first = s1 < 0 ? text : text.left(s1);
    const QString rest = s1 < 0 ? QString() : text.mid(s1 + 1);
    const int s2 = rest.indexOf(u' ');
    const QString second = s2 < 0 ? rest : rest.left(s2);
    const QString third = s2 < 0 ? QString() : rest.mid(s2 + 1);
    // Missing parts are empty and give 0. A double space leaves an empty middle part, so "10  20"
    // yields 10, 0, 20. The third part keeps any further spaces, which NumericValue skips, so "10
    // 20 30 40" reads 3040 and clamps to 255.
    auto channel = [](const QString& t) { return std::clamp(IntegerValue(t), 0, 255); };
    return Rgb{channel(first), channel(second), channel(third)};
}

} // namespace SettingRules

QString DefaultOnHotCorner() {
    return QStringLiteral("100 100");
}

QString TrueFalse(bool v) {
    return v ? QStringLiteral("True") : QStringLiteral("False");
}
QString YesNo(bool v) {
    return v ? QStringLiteral("Yes") : QStringLiteral("No");
}

bool FlipSetting(Program& p, SettingsStore& store, SettingSwitch which) {
    struct Row {
        bool Program::*flag;
        const char* key;
        QString (*text)(bool);
    };
    // Picks the field, the key and the spelling for the switch; ClearAtExit breaks out to the
    // shared last row.
    auto row = [which]() -> Row {
        switch (which) {
        case SettingSwitch::SmartCaptions:
            return {&Program::SmartCaptions, "SmartCaptions", &YesNo};
        case SettingSwitch::ShowFileErrors:
            return {&Program::ShowFileErrorsFlag, "ShowFileErrors", &TrueFalse};
        case SettingSwitch::ChangeAtStart:
            return {&Program::ChangeAtStart, "ChangeAtStart", &TrueFalse};
        case SettingSwitch::ClearAtExit:
            break;
        }
        return {&Program::ClearAtExit, "ClearAtExit", &TrueFalse};
    }();
    // The pointer to member lets one flip-and-save path serve all four switches. The saved text
    // spells the new value in a form that the key's reader in ReadSettings accepts.
    bool& flag = p.*row.flag;
    flag = !flag;
    store.Write(p.SettingsSection, QLatin1String(row.key), row.text(flag));
    return flag;
}

void ChoosePreviewType(Program& p, SettingsStore& store, PreviewKind kind) {
    p.PreviewMode = kind;
    store.Write(p.SettingsSection, QStringLiteral("PreviewType"),
                kind == PreviewKind::Image ? QStringLiteral("Image") : QStringLiteral("Screen"));
}

QString CompanionViewerPath(const SettingsStore& store) {
    return store.Read(QStringLiteral("Lantern32"), QStringLiteral("ProgramPath"), {}) +
           QStringLiteral("/lantern32");
}

void ReadDoubleClickTime(Program& p, const RegistryStore& registry) {
    const QString text =
        registry.ReadText(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Mouse"),
                          QStringLiteral("DoubleClickSpeed"));
    // Missing or empty text is 0 seconds; only a value that cannot be held
    // falls back to half a second. A negative time waits not at all.
    const double ms = NumericValue(text);
    // NumericValue returns only finite values, so this test alone decides the fallback; anything
    // in range is rounded half to even, e.g. "250.5" gives 250.
    if (std::abs(ms) > std::numeric_limits<int32_t>::max()) {
        p.DoubleClickTime = 500;
        return;
    }
    p.DoubleClickTime = std::max(0, RoundHalfEven(ms));
}

void ReadSettings(Program& p, const SettingsStore& store, const RegistryStore& registry,
                  const SettingsHooks& hooks) {
    const QString& sec = p.SettingsSection;
    auto get = [&](const char* key, const char* fallback) {
        return store.Read(sec, QLatin1String(key), QLatin1String(fallback));
    };
    using namespace SettingRules;
    // SwitchTimer gets the TimerOnFlag just read, ApplyTooltips runs after SmartCaptions, and
    // ReadDoubleClickTime runs after both default origins, so moving these lines changes which
    // fields are already set when each hook runs.
    p.ChangeInterval = TimerTime(get("TimerTime", "5"));
    p.GammaValue = GammaCorrection(get("GammaCorrection", "1.0"));
    p.ChangeAtStart = ChangeAtStart(get("ChangeAtStart", "0"));
    p.ShowFileErrorsFlag = ShowFileErrors(get("ShowFileErrors", "True"));
    p.ClearAtExit = ClearAtExit(get("ClearAtExit", "FALSE"));
    p.PreviewMode = PreviewType(get("PreviewType", "Screen"));
    // The flag keys use different rules: AutoPreview also accepts "1" and "ON", SCTrayIcon accepts
    // only "-1" exactly, and UseHotCorner accepts any numeric -1.
    p.AutoPreview = RuleB(get("AutoPreview", "FALSE"));
    p.SCTrayIcon = RuleA(get("SCTrayIcon", "False"));
    p.UseHotCorner = RuleD(get("UseHotCorner", "No"));
    std::tie(p.HotCornerX, p.HotCornerY) =
        OnHotCorner(store.Read(sec, QStringLiteral("OnHotCorner"), DefaultOnHotCorner()),
                    p.ScreenWidth, p.ScreenHeight);
    p.FileNameOnly = RuleD(get("TruncateFileName", "False"));
    p.TimerOnFlag = RuleA(get("TimerOn", "False"));
    if (hooks.SwitchTimer) hooks.SwitchTimer(p.TimerOnFlag);
    p.Use95Tray = RuleA(get("Use95Tray", "False"));
    p.WPTimerIcon = RuleA(get("WPTimerIcon", "False"));
    p.NewPaperIcon = RuleA(get("NewPaperIcon", "False"));
    p.CLSIcon = RuleA(get("CLSIcon", "False"));
    p.SmartCaptions = RuleC(get("SmartCaptions", "Yes"));
    if (hooks.ApplyTooltips) hooks.ApplyTooltips();
    p.DefaultOriginY = DefaultOrigin(get("DefaultWallpaperOriginY", "0"), p.ScreenHeight);
    p.DefaultOriginX = DefaultOrigin(get("DefaultWallpaperOriginX", "0"), p.ScreenWidth);
    // A set hook replaces the registry read entirely rather than running after it.
    if (hooks.ReadDoubleClickTime)
        hooks.ReadDoubleClickTime();
    else
        ReadDoubleClickTime(p, registry);
    p.DesktopColor = Background(registry.ReadProfileText(
        QStringLiteral("Colors"), QStringLiteral("Background"), QStringLiteral("192 192 192"), 80));
    p.DefaultSoundFile = get("DefaultSoundFile", "");
    // SoundPath falls back to p.ProgramFolder, so that field must already be set.
    p.SoundPath = store.Read(sec, QStringLiteral("SoundPath"), p.ProgramFolder);
    // Which desktop shows the wallpaper ("auto" chooses the running one);
    // the command line's --desktop overrides it.
    const QString backend = get("DesktopBackend", "auto").trimmed().toLower();
    // Text of only blanks trims to empty and becomes "auto"; any other text is kept lowercased,
    // unchecked.
    p.DesktopBackend = backend.isEmpty() ? QStringLiteral("auto") : backend;
}

} // namespace muralo
