// The help window and whom it belongs to.
#include "ui/windows/HelpViewer.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <gtest/gtest.h>

using namespace muralo;

namespace {

TEST(HelpViewer, HelpFromAModalWindowBelongsToItAndIsNotShutOut) {
    QWidget main;
    main.show();
    HelpViewer help;
    // Opened from the main window first: it is the main window's.
    ASSERT_TRUE(help.WinHelp(&main, {}, HELP_TAB, 0));
    EXPECT_EQ(help.window()->parentWidget(), &main);

    {
        QDialog chooser(&main);
        chooser.setModal(true);
        chooser.show();
        ASSERT_EQ(QApplication::activeModalWidget(), &chooser);
        // The chooser's Help button asks on behalf of the main window.
        ASSERT_TRUE(help.WinHelp(&main, {}, HELP_CONTEXT, 13));
        HelpWindow* w = help.window();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isWindow());
        EXPECT_EQ(w->parentWidget(), &chooser);
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), chooser.windowHandle());
        EXPECT_EQ(w->currentTitle(), "Adding images");
    }
    // The chooser has gone, and its help with it; help asked for now is
    // the main window's again.
    EXPECT_EQ(help.window(), nullptr);
    ASSERT_TRUE(help.WinHelp(&main, {}, HELP_CONTEXT, 13));
    EXPECT_EQ(help.window()->parentWidget(), &main);
    EXPECT_TRUE(help.window()->isVisible());
    help.WinHelp(&main, {}, HELP_QUIT, 0);
}

} // namespace
