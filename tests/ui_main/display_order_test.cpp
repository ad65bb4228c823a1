// The display order as the person sees it in the running program: the check
// mark in "&Display Order" and the order picture of the toolbar, after a
// choice from the menu, from the picture itself and from the keys.

#include "window_fixture.h"

#include "ui/main/Application.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace muralo;

namespace {

struct OrderSeen {
    bool randomChecked, sequentialChecked, randomPicture, sequentialPicture;
    bool operator==(const OrderSeen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const OrderSeen& o) {
    return os << "menurand " << o.randomChecked << ", menuseq " << o.sequentialChecked
              << ", Image21(0) " << o.randomPicture << ", Image21(1) " << o.sequentialPicture;
}

OrderSeen Seen(MainWindow& w) {
    return {w.MenuItem("menurand")->isChecked(), w.MenuItem("menuseq")->isChecked(),
            w.findChild<QWidget*>("Image21(0)")->isVisibleTo(&w),
            w.findChild<QWidget*>("Image21(1)")->isVisibleTo(&w)};
}

constexpr OrderSeen kRandom{true, false, true, false};
constexpr OrderSeen kSequential{false, true, false, true};

void Click(QWidget* picture) {
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, picture->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, picture->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &release);
}

} // namespace

TEST(DisplayOrder, TheCheckMarkAndThePictureFollowTheChosenOrder) {
    test::ScratchHome home;
    const auto app = home.program();
    ASSERT_TRUE(app->Start());
    MainWindow& w = app->window();
    w.show();

    w.MenuItem("menurand")->trigger();
    EXPECT_EQ(Seen(w), kRandom);
    // Only one of the two ever carries the mark, however often it is chosen.
    w.MenuItem("menurand")->trigger();
    EXPECT_EQ(Seen(w), kRandom);
    w.MenuItem("menuseq")->trigger();
    EXPECT_EQ(Seen(w), kSequential);
    w.MenuItem("menuseq")->trigger();
    EXPECT_EQ(Seen(w), kSequential);

    // The picture shown names the order now and a click on it chooses the other.
    Click(w.findChild<QWidget*>("Image21(1)"));
    EXPECT_EQ(Seen(w), kRandom);
    Click(w.findChild<QWidget*>("Image21(0)"));
    EXPECT_EQ(Seen(w), kSequential);
    app->Close();
}
