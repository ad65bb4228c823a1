#pragma once
// The program's settings: how each key's text becomes a value, with its
// default and repair, and the start-up read in its fixed order.

#include "app/Program.h"
#include "platform/store/RegistryStore.h"
#include "platform/store/SettingsStore.h"

#include <functional>
#include <utility>

namespace muralo {

// Readers for each key's text. Each takes the stored text (or the default
// when absent) and returns the value after its repair.
namespace SettingRules {
float TimerTime(const QString& text);
float GammaCorrection(const QString& text);
bool ChangeAtStart(const QString& text);
bool ShowFileErrors(const QString& text);
bool ClearAtExit(const QString& text);
PreviewKind PreviewType(const QString& text);
std::pair<int, int> OnHotCorner(const QString& text, int screenWidth, int screenHeight);
int DefaultOrigin(const QString& text, int screenExtent);
Rgb Background(const QString& text);
} // namespace SettingRules

// Defaults of the keys that have one.
QString DefaultOnHotCorner();

// What the start-up read calls in other parts of the program, in order.
struct SettingsHooks {
    std::function<void(bool)> SwitchTimer;     // after TimerOn
    std::function<void()> ApplyTooltips;       // after SmartCaptions
    std::function<void()> ReadDoubleClickTime; // after the default origins
};

// Reads every start-up setting into the program's mirrors.
void ReadSettings(Program& p, const SettingsStore& store, const RegistryStore& registry,
                  const SettingsHooks& hooks = {});

// Reads "Control Panel\Mouse" "DoubleClickSpeed" into p.DoubleClickTime;
// empty text is 0 ms, a value beyond holding gives 500 ms.
void ReadDoubleClickTime(Program& p, const RegistryStore& registry);

// Writing helpers: flags as the program spells them.
QString TrueFalse(bool v);
QString YesNo(bool v);

// The settings the person switches from the main window's menus. Each flips
// its mirror in the program's state and saves the key's text ("Yes"/"No"
// for SmartCaptions, "True"/"False" for the others); the new value is
// returned.
enum class SettingSwitch { SmartCaptions, ShowFileErrors, ChangeAtStart, ClearAtExit };
bool FlipSetting(Program& p, SettingsStore& store, SettingSwitch which);

// The preview type chosen: the mirror, and "PreviewType" "Image" or "Screen".
void ChoosePreviewType(Program& p, SettingsStore& store, PreviewKind kind);

// The companion viewer's program: "lantern32" in the folder its own settings
// ("Lantern32" "ProgramPath") name.
QString CompanionViewerPath(const SettingsStore& store);

} // namespace muralo
