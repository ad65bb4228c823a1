// The thumbnail window inside the running program: opened from the main
// window's "View Image &Thumbnails", the main window hidden meanwhile and
// shown again when it closes.

#include "window_fixture.h"

#include "app/Program.h"
#include "ui/main/Application.h"
#include "ui/main/MainWindow.h"
#include "ui/windows/ThumbnailWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

using namespace muralo;

TEST(ThumbnailWiring, OpensFromTheMenuAndHidesTheMainWindow) {
    test::ScratchHome home;
    const auto app = home.program();
    ASSERT_TRUE(app->Start());
    MainWindow& w = app->window();
    w.show();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(app->thumbnailWindow(), nullptr);

    w.MenuItem(QStringLiteral("menuPrev"))->trigger();
    ThumbnailWindow* t = app->thumbnailWindow();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->objectName(), "ThumNail");
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(app->program().ThumbnailWindowOpen);
    EXPECT_FALSE(w.isVisible());

    // Activated meanwhile, the main window hides again.
    w.show();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w, &activate);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(t->isVisible());

    // E&xit: the main window comes back.
    t->MenuItem(QStringLiteral("MenuExit"))->trigger();
    EXPECT_FALSE(t->isVisible());
    EXPECT_FALSE(app->program().ThumbnailWindowOpen);
    EXPECT_TRUE(w.isVisible());
    w.show();
    QCoreApplication::sendEvent(&w, &activate);
    EXPECT_TRUE(w.isVisible());
    app->Close();
}
