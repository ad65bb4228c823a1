// The setting DesktopBackend: which desktop shows the wallpaper.
#include "app/Settings.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace muralo;
using muralo::test::TempFolder;

// Each case starts from "kde", so a result of "auto" shows the read replaced the old value.
// Absent, empty or blank text becomes "auto", and other text is trimmed and lowercased.
TEST(DesktopBackendSetting, ReadAtStartWithAutoAsDefault) {
    struct Case {
        const char* stored; // nullptr: absent
        const char* expected;
    };
    const Case cases[] = {{nullptr, "auto"}, {"", "auto"},         {"  ", "auto"},
                          {"x11", "x11"},    {" GNOME ", "gnome"}, {"file", "file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        // A fresh folder per case keeps one case's stored text from reaching the next.
        TempFolder tmp;
        SettingsStore store(tmp.file("Northfen.ini"));
        RegistryStore registry(tmp.file("registry.json"));
        Program p;
        p.DesktopBackend = QStringLiteral("kde"); // whatever was there before
        if (c.stored)
            store.Write(p.SettingsSection, QStringLiteral("DesktopBackend"),
                        QLatin1String(c.stored));
        ReadSettings(p, store, registry);
        EXPECT_EQ(p.DesktopBackend, QLatin1String(c.expected));
    }
}
