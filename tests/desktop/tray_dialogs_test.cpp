/*
 * Tests the tray options dialog and the hot corner dialog by finding their widgets by object name,
 * clicking them, and reading back what each wrote to a settings file in a temporary folder under
 * the Muralo32 section. The tray options tests check that the icon boxes are saved only on OK,
 * while the hot corner box is saved at once and survives Cancel. The hot corner dialog test checks
 * that a click on a corner label moves the "+" there, and that only OK stores the position.
 */
#include "desktop/TrayDialogs.h"

#include "platform/store/SettingsStore.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

namespace muralo::test {
namespace {

struct DialogFixture : ::testing::Test {
    TempFolder dir;
    SettingsStore settings{dir.file("Northfen.ini")};
    Program p;
    // Returns "(unset)" for a key never written, so a test can tell an unsaved value from "False".
    QString get(const char* key) { return settings.Read("Muralo32", key, "(unset)"); }
    // Sends only a press, with no release; the hot corner labels are expected to react to the
    // press alone.
    static void click(QWidget* w) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    template <class T> static T* find(QWidget& w, const QString& name) {
        return w.findChild<T*>(name);
    }
};

TEST_F(DialogFixture, TrayOptionsSaveOnOk) {
    struct Case {
        bool boxes[4];
        const char* button; // Command1(0) OK, Command1(1) Cancel
        const char* use95;
        const char* icons[4];
    };
    // The third case ticks every box but presses Cancel, so nothing reaches the store.
    const Case cases[] = {
        {{true, false, true, false}, "Command1(0)", "True", {"True", "False", "True", "False"}},
        {{false, false, false, false},
         "Command1(0)",
         "False",
         {"False", "False", "False", "False"}},
        {{true, true, true, true},
         "Command1(1)",
         "(unset)",
         {"(unset)", "(unset)", "(unset)", "(unset)"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and store, so values from an earlier case cannot show up
        // in the next.
        TempFolder fresh;
        SettingsStore store(fresh.file("Northfen.ini"));
        Program q;
        // Box 1 pairs with WPTimerIcon in the keys below, so it starts checked from this flag.
        q.WPTimerIcon = true; // the boxes start from the flags
        TrayOptionsDialog d(q, store, {});
        EXPECT_TRUE(find<QCheckBox>(d, "Check1(1)")->isChecked());
        for (int i = 0; i < 4; ++i)
            find<QCheckBox>(d, QStringLiteral("Check1(%1)").arg(i))->setChecked(c.boxes[i]);
        find<QPushButton>(d, c.button)->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(store.Read("Muralo32", "Use95Tray", "(unset)"), c.use95) << c.button;
        const char* keys[4] = {"SCTrayIcon", "WPTimerIcon", "NewPaperIcon", "CLSIcon"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(store.Read("Muralo32", keys[i], "(unset)"), c.icons[i]) << keys[i];
        // After Cancel the program's flags also stay as they were.
        if (QString(c.button) == "Command1(1)") {
            EXPECT_TRUE(q.WPTimerIcon);
        }
    }
}

TEST_F(DialogFixture, HotCornerBoxCountsEvenOnCancel) {
    int helped = 0, configured = 0;
    TrayOptionsDialog::Services s;
    s.Help = [&](int context) { helped = context; };
    s.ConfigureHotCorner = [&] { ++configured; };
    TrayOptionsDialog d(p, settings, s);
    EXPECT_EQ(d.windowTitle(), "Taskbar Tray Options");
    // The hot corner box sets the flag and writes "Yes" as soon as it is clicked, before any
    // button is pressed.
    find<QCheckBox>(d, "Check1(4)")->click();
    EXPECT_TRUE(p.UseHotCorner);
    EXPECT_EQ(get("UseHotCorner"), "Yes");
    find<QPushButton>(d, "Command1(2)")->click();
    // The Help button hands its context number to the Help service.
    EXPECT_EQ(helped, 27);
    find<QPushButton>(d, "Command2")->click();
    EXPECT_EQ(configured, 1);
    find<QPushButton>(d, "Command1(1)")->click();
    EXPECT_TRUE(p.UseHotCorner);
    EXPECT_EQ(get("UseHotCorner"), "Yes");
    // Cancel left the other settings unwritten.
    EXPECT_EQ(get("Use95Tray"), "(unset)");
}

TEST_F(DialogFixture, WithoutAPointerToReadTheHotCornerIsNotOffered) {
    TrayOptionsDialog::Services s;
    s.HotCornerPossible = false; // Wayland
    TrayOptionsDialog d(p, settings, s);
    EXPECT_FALSE(find<QCheckBox>(d, "Check1(4)")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(d, "Command2")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>(d, "Check1(0)")->isEnabled());
}

TEST_F(DialogFixture, HotCornerDialogMovesThePlus) {
    p.ScreenWidth = 1024;
    p.ScreenHeight = 768;
    // (1023, 0) is the top-right corner, which the dialog shows as the plus in Label5(1).
    p.HotCornerX = 1023;
    p.HotCornerY = 0;
    int helped = 0;
    HotCornerDialog d(p, settings, [&](int n) { helped = n; });
    EXPECT_EQ(d.windowTitle(), "Hot Corner Configuration");
    auto text = [&](int i) { return find<QLabel>(d, QStringLiteral("Label5(%1)").arg(i))->text(); };
    EXPECT_EQ(text(1), "+");
    EXPECT_EQ(text(0) + text(2) + text(3), "");
    // Label5(3) is the bottom-right corner, so OK stores (ScreenWidth-1, ScreenHeight-1) = (1023,
    // 767) as the text "1023 767".
    click(find<QLabel>(d, "Label5(3)"));
    EXPECT_EQ(text(3), "+");
    EXPECT_EQ(text(0) + text(1) + text(2), "");
    find<QPushButton>(d, "Command3")->click();
    EXPECT_EQ(helped, 25);
    find<QPushButton>(d, "Command1")->click();
    EXPECT_EQ(get("OnHotCorner"), "1023 767");
    EXPECT_EQ(QPoint(p.HotCornerX, p.HotCornerY), QPoint(1023, 767));

    // Closed by its close box: the corner stays.
    HotCornerDialog again(p, settings, {});
    click(find<QLabel>(again, "Label5(0)"));
    // reject closes the dialog as its close box would; the newly clicked corner is dropped.
    again.reject();
    EXPECT_EQ(get("OnHotCorner"), "1023 767");
    EXPECT_EQ(QPoint(p.HotCornerX, p.HotCornerY), QPoint(1023, 767));
}

} // namespace
} // namespace muralo::test
