// The desktop integration inside the real main window, on a platform with
// no tray at all.

#include "desktop/DesktopIntegration.h"

#include "desktop/DesktopFakes.h"
#include "platform/store/RegistryStore.h"
#include "platform/store/SettingsStore.h"
#include "support/TempFolder.h"
#include "ui/main/MainWindow.h"

#include <QAction>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace muralo::test {
namespace {

TEST(DesktopIntegration, NoTrayHostMeansNoIconsAndNoTrayMenuItem) {
    TempFolder dir;
    SettingsStore settings(dir.file("Northfen.ini"));
    RegistryStore registry(dir.file("registry.json"));
    FakeSession session;
    Program p;
    p.Use95Tray = p.SCTrayIcon = p.WPTimerIcon = p.NewPaperIcon = p.CLSIcon = true;
    MainWindow w(p);
    w.AttachStores(&settings, &registry);
    DesktopIntegration desktop(p, settings, registry, session, &w, {});
    desktop.FindTaskbar();
    EXPECT_FALSE(p.TaskbarPresent);
    w.LayOutMainWindow();
    w.ShowSettingMarks();
    EXPECT_FALSE(w.MenuItem("mnuIcon")->isVisible());
    desktop.InstallMessageHook();
    desktop.BuildTrayIcons();
    EXPECT_TRUE(w.findChildren<QSystemTrayIcon*>().isEmpty());
    EXPECT_TRUE(desktop.Corner().Timer2().isActive());
    // The popup is there for the tray, reachable by name like every menu item.
    EXPECT_TRUE(w.MenuItem("mnuRestore"));
    EXPECT_TRUE(w.MenuItem("mnuExitMuralo"));
    desktop.StopTimer();
    desktop.DeleteTrayIcons();
    desktop.RemoveMessageHook();
    EXPECT_FALSE(desktop.Hook().Installed());
}

} // namespace
} // namespace muralo::test
