/*
 * Checks MainWindowHook through a table of callbacks that each append a label to done, so a test
 * sees which handlers ran and in what order. Messages reach the table only between
 * InstallMessageHook and RemoveMessageHook. While installed, DisplayChange writes the screen size
 * and a normalised depth into Program, window moves store the last normal position in twips, and a
 * change to the toolkit's double-click interval runs ReadDoubleClickTime.
 */
#include "desktop/MainWindowHook.h"

#include <QApplication>
#include <QStyleHints>
#include <QWidget>
#include <gtest/gtest.h>

namespace muralo::test {
namespace {

struct HookFixture : ::testing::Test {
    Program p;
    QStringList done;
    QWidget window;
    std::unique_ptr<MainWindowHook> hook;

    HookFixture() {
        MainWindowHook::Table t;
        // note returns a handler that appends its label. The label must be a string literal,
        // because the inner lambda keeps only the pointer.
        auto note = [this](const char* what) {
            return [this, what] { done << QString::fromLatin1(what); };
        };
        t.ReadCurrentWallpaperName = note("wallpaper name");
        t.ReadDoubleClickTime = note("double click");
        t.UpdatePaperStatus = note("status line");
        t.RefreshScreenSaverStatus = note("screen saver");
        t.RedrawPreview = note("preview");
        t.FilesDropped = [this](const QStringList& f) { done << "drop " + f.join(','); };
        t.TrayMouse = [this](int id, TrayMouse, QPoint) {
            done << QStringLiteral("tray %1").arg(id);
            return true;
        };
        t.CloseMainWindow = note("close");
        hook = std::make_unique<MainWindowHook>(p, t);
    }
    // Every message once.
    void sendAll() {
        hook->SettingsChange();
        hook->DisplayChange(800, 600, 16);
        hook->FilesDropped({"/a.bmp"});
        hook->TrayMessage(3, TrayMouse::LeftDown, {});
        hook->CloseRequest();
    }
};

TEST_F(HookFixture, MessagesGoNowhereWhileNotInstalled) {
    // Setting depth 8 first shows that an unhandled DisplayChange leaves it alone, and ScreenWidth
    // staying 0 shows the width 800 never landed.
    p.ScreenDepth = 8;
    sendAll();
    EXPECT_TRUE(done.isEmpty());
    EXPECT_EQ(p.ScreenDepth, 8);
    EXPECT_EQ(p.ScreenWidth, 0);

    hook->InstallMessageHook(&window);
    sendAll();
    // The first five labels come from SettingsChange and DisplayChange together, and the
    // comparison checks their exact order as well as the drop, tray and close that follow.
    EXPECT_EQ(done, QStringList({"wallpaper name", "double click", "status line", "screen saver",
                                 "preview", "drop /a.bmp", "tray 3", "close"}));
    done.clear();
    hook->RemoveMessageHook();
    sendAll();
    EXPECT_TRUE(done.isEmpty());
}

TEST_F(HookFixture, DisplayChangeNormalisesTheDepth) {
    hook->InstallMessageHook(&window);
    // Pairs of reported depth and stored depth: 15, 16 and 32 become 24, 12 and 8 become 8, 6
    // becomes 4, while 4 and 1 stay as they are.
    const int cases[][2] = {{16, 24}, {15, 24}, {32, 24}, {8, 8}, {12, 8}, {6, 4}, {4, 4}, {1, 1}};
    for (const auto& c : cases) {
        hook->DisplayChange(1280, 1024, c[0]);
        EXPECT_EQ(p.ScreenDepth, c[1]) << c[0];
    }
    EXPECT_EQ(p.ScreenWidth, 1280);
    EXPECT_EQ(p.ScreenHeight, 1024);
}

TEST_F(HookFixture, WindowMovesKeepTheLastNormalPosition) {
    // Different factors per axis show x is scaled by TwipsPerPixelX and y by TwipsPerPixelY. For
    // example, a frame at x 100 would store 1500.
    p.TwipsPerPixelX = 15;
    p.TwipsPerPixelY = 12;
    window.move(40, 30); // before the hook: not seen
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(p.LastLeft, 0);
    hook->InstallMessageHook(&window);
    window.move(100, 50);
    QApplication::processEvents();
    EXPECT_EQ(p.LastLeft, window.frameGeometry().x() * 15);
    EXPECT_EQ(p.LastTop, window.frameGeometry().y() * 12);
    EXPECT_NE(p.LastLeft, 0);
    // A minimised or maximised window's place is not its normal position.
    const int left = p.LastLeft;
    for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        window.setWindowState(state);
        QApplication::processEvents();
        // LastLeft is put back before each call, so only this WindowMoved is checked and not any
        // move event caused by the state change.
        p.LastLeft = left;
        hook->WindowMoved();
        EXPECT_EQ(p.LastLeft, left) << state;
    }
}

TEST_F(HookFixture, TheToolkitsSettingsChangesArrive) {
    hook->InstallMessageHook(&window);
    const int before = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(before + 123);
    // Exactly one change has arrived so far, so the handler runs once per interval change.
    EXPECT_EQ(done.count("double click"), 1);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(before);
    hook->RemoveMessageHook();
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(before + 5);
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(before);
    // The restore made before RemoveMessageHook is the second change; neither change made after
    // removal arrives.
    EXPECT_EQ(done.count("double click"), 2);
}

} // namespace
} // namespace muralo::test
