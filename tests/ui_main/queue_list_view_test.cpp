// The queue list on screen and the pictures of ImageList1.

#include "queue/ListOperations.h"
#include "queue/QueueEditing.h"
#include "queue/QueueFiles.h"
#include "queue/QueueTestKit.h"
#include "ui/main/ImageList.h"
#include "ui/main/QueueListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <set>

using namespace muralo;

namespace {

// Counts the pixels of one exact colour that are also fully opaque. QColor::rgb() always reports
// alpha as opaque, so the separate alpha test is what keeps transparent pixels out of the count.
int CountColour(const QImage& img, QColor want) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).rgb() == want.rgb() && img.pixelColor(x, y).alpha() == 255)
                ++n;
    return n;
}

} // namespace

// Pictures 1 to 11 must all exist, and no two may share pixel bytes: the set keys on each image's
// raw bits, so 11 entries mean 11 different pictures. Number 1 is 16 pixels wide and the rest 32.
// A second argument of 16 brings any of them to 16x16.
TEST(ImageListPictures, ElevenDistinctPicturesAtTheirSizes) {
    std::set<QByteArray> seen;
    for (int n = 1; n <= 11; ++n) {
        const QPixmap pm = ImageListPicture(n);
        ASSERT_FALSE(pm.isNull()) << n;
        EXPECT_EQ(pm.width(), n == 1 ? 16 : 32) << n;
        const QImage img = pm.toImage();
        seen.insert(
            QByteArray(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes())));
        EXPECT_EQ(ImageListPicture(n, 16).size(), QSize(16, 16)) << n;
    }
    EXPECT_EQ(seen.size(), 11u);
    EXPECT_TRUE(ImageListPicture(0).isNull());
    EXPECT_TRUE(ImageListPicture(12).isNull());

    const QImage tiled = ImageListPicture(1).toImage();
    // Picture 1 is 16x16, which is 256 pixels, and 128 blue plus 128 magenta uses every one of
    // them. So the tiled picture holds exactly these two colours in equal parts.
    EXPECT_EQ(CountColour(tiled, Qt::blue), 128);
    EXPECT_EQ(CountColour(tiled, Qt::magenta), 128);
    const QImage tiledResized = ImageListPicture(11, 16).toImage();
    // The 16-pixel copy of picture 11 is likewise split 128/128 between this green and magenta,
    // with no third colour.
    EXPECT_EQ(CountColour(tiledResized, QColor(0, 192, 0)), 128);
    EXPECT_EQ(CountColour(tiledResized, Qt::magenta), 128);
    // Pictures 3 and 4 get only loose lower bounds on their main colour rather than exact counts.
    EXPECT_GT(CountColour(ImageListPicture(4).toImage(), Qt::yellow), 30);
    EXPECT_GT(CountColour(ImageListPicture(3).toImage(), Qt::black), 60);
}

TEST(ImageListPictures, MoveArrowsRedWhenActiveGreyWhenNot) {
    QWidget parent;
    const auto arrows = MakeMoveArrows(&parent);
    for (int i = 0; i < 4; ++i) {
        // Arrows 0 and 1 are red in the middle pixel and arrows 2 and 3 are grey. At the start
        // only arrow 0 is checked hidden and arrow 2 shown. After ShowMoveArrows(true), arrow 1
        // shows and arrow 3 hides.
        EXPECT_EQ(arrows[size_t(i)]->objectName(), QString("Image19(%1)").arg(i));
        const QImage img = MoveArrowPicture(i).toImage();
        EXPECT_EQ(img.size(), QSize(24, 22));
        const QColor mid = img.pixelColor(12, 11);
        if (i < 2)
            EXPECT_EQ(mid, QColor(220, 0, 0)) << i;
        else
            EXPECT_EQ(mid, QColor(160, 160, 160)) << i;
    }
    // The up arrow's wide head is at the top, the down arrow's at the bottom.
    EXPECT_EQ(MoveArrowPicture(0).toImage().pixelColor(5, 8).alpha(), 255);
    EXPECT_EQ(MoveArrowPicture(0).toImage().pixelColor(5, 14).alpha(), 0);
    EXPECT_EQ(MoveArrowPicture(1).toImage().pixelColor(5, 7).alpha(), 0);
    EXPECT_EQ(MoveArrowPicture(1).toImage().pixelColor(5, 13).alpha(), 255);
    EXPECT_TRUE(arrows[0]->isHidden());
    EXPECT_FALSE(arrows[2]->isHidden());
    ShowMoveArrows(arrows, true);
    EXPECT_FALSE(arrows[1]->isHidden());
    EXPECT_TRUE(arrows[3]->isHidden());
}

namespace {

// Members used here without a declaration, such as c, list, p, queue, file() and makeChangeCalls,
// come from test::QueueKit.
struct ListView : ::testing::Test, test::QueueKit {
    std::unique_ptr<QueueListView> view_;

    void SetUp() override {
        // The view is made before OpenQueue runs, so the four rows checked later must reach it
        // through the list after it already exists.
        view_ = std::make_unique<QueueListView>(c);
        view_->resize(400, 300);
        view_->show();
        // The file order c, B, a, d is unsorted and mixes case. A sort that ignores case gives a,
        // B, c, d, which is what the sorted tests rely on.
        MakeQueue(file("q.qu2"), {"/p/c.bmp", "/p/B.bmp", "/p/a.bmp", "/p/d.bmp"});
        ASSERT_TRUE(OpenQueue(c));
    }

    // Rows are counted from 1, as the list counts them, while model indexes start at 0.
    QPoint RowPoint(int row) {
        return view_->visualRect(view_->model()->index(row - 1, 0)).center();
    }
    void Mouse(QEvent::Type type, int row, Qt::MouseButton button,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QPoint at = RowPoint(row);
        // A press or double-click reports its own button as held. A release reports no buttons
        // held, as a real release would.
        QMouseEvent e(type, at, view_->viewport()->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      mods);
        // Item views take mouse input on their viewport, not on the view widget itself.
        QApplication::sendEvent(view_->viewport(), &e);
    }
    void Click(int row, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, row, button, mods);
        Mouse(QEvent::MouseButtonRelease, row, button, mods);
    }
    void Key(int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &up);
    }
    // Returns the view's selected rows counted from 1 and sorted, so they compare directly against
    // the list's row numbers.
    std::vector<int> ViewSelectedRows() {
        std::vector<int> rows;
        for (const QModelIndex& i : view_->selectionModel()->selectedRows())
            rows.push_back(i.row() + 1);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

} // namespace

TEST_F(ListView, ShowsReportViewWithPictures) {
    EXPECT_EQ(view_->objectName(), "lstQueue");
    EXPECT_EQ(view_->model()->columnCount(), 1);
    EXPECT_EQ(view_->model()->headerData(0, Qt::Horizontal).toString(), "File Name");
    EXPECT_EQ(view_->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view_->model()->rowCount(), 4);
    const QVariant pic = view_->model()->index(0, 0).data(Qt::DecorationRole);
    ASSERT_TRUE(pic.canConvert<QPixmap>());
    EXPECT_EQ(pic.value<QPixmap>().size(), QSize(16, 16));
    // Tag "0001" belongs to the first record and is carried on the model item, apart from its
    // text.
    EXPECT_EQ(view_->model()->index(0, 0).data(QueueList::TagRole).toString(), "0001");
    // The column holds the widest text and, besides it, the row's picture.
    EXPECT_GE(view_->columnWidth(0), list.ColumnWidth() / p.TwipsPerPixelX + 16);
    EXPECT_LE(view_->columnWidth(0), list.ColumnWidth() / p.TwipsPerPixelX + 40);
}

TEST_F(ListView, ClickInSortedListReadsTheTaggedRecord) {
    // Once sorted, row 1 holds a.bmp, which is third in the file. Reading a.bmp on the click
    // therefore shows the record is found by the row's tag and not by its position.
    list.SetSorted(true);
    Click(1);
    EXPECT_EQ(queue.CurrentEntry.Path, "/p/a.bmp");
    EXPECT_EQ(p.CurrentRow, 1);
    EXPECT_EQ(p.SelectionState, Selection::One);
    EXPECT_TRUE(list.Row(1).Selected);

    // A Ctrl-click adds B.bmp to the selection, making it Several. That switches "menupos" off
    // while delete stays on.
    Click(2, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(p.SelectionState, Selection::Several);
    EXPECT_EQ(queue.CurrentEntry.Path, "/p/B.bmp");
    EXPECT_FALSE(c.view.CommandEnabled["menupos"]);
    EXPECT_TRUE(c.view.CommandEnabled["MenuDelt"]);
}

TEST_F(ListView, DownKeyLeavesOnlyTheReachedRowSelected) {
    Click(1);
    Click(2, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(list.SelectedCount(), 2);
    // With rows 1 and 2 selected, Down lands on row 3, a.bmp in file order. It also drops the
    // earlier selection in both the view and the list.
    Key(Qt::Key_Down);
    EXPECT_EQ(ViewSelectedRows(), std::vector<int>({3}));
    EXPECT_EQ(list.FirstSelectedRow(1), 3);
    EXPECT_EQ(list.SelectedCount(), 1);
    EXPECT_EQ(queue.CurrentEntry.Path, "/p/a.bmp");
    EXPECT_EQ(p.SelectionState, Selection::One);
}

TEST_F(ListView, LogicSelectionChangesReachTheView) {
    list.SetSelected(2, true);
    list.SetSelected(4, true);
    EXPECT_EQ(ViewSelectedRows(), std::vector<int>({2, 4}));
    // A clear made through the queue logic also empties the view's selection.
    ClearSelection(c);
    EXPECT_TRUE(ViewSelectedRows().empty());
}

TEST_F(ListView, RightButtonOpensThePopupWithItsDefault) {
    Click(3, Qt::RightButton);
    QMenu* menu = view_->popupMenu();
    EXPECT_EQ(menu->objectName(), "mnuQuePopup");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->defaultAction()->objectName(), "mnuPopWallpaper");
    QStringList names;
    for (QAction* a : menu->actions())
        names << a->objectName();
    EXPECT_EQ(names,
              QStringList({"mnuPopWallpaper", "mnuSelectNone", "mnuPopEdit", "mnuPopDelete"}));
    EXPECT_FALSE(view_->editAction()->isVisible()) << "no companion viewer";
    // The menu is hidden first so that triggering the actions is not left waiting on a visible
    // popup.
    menu->hide();
    view_->selectNoneAction()->trigger();
    EXPECT_EQ(list.SelectedCount(), 0);
    view_->wallpaperNowAction()->trigger();
    EXPECT_EQ(makeChangeCalls, 1);
}

TEST_F(ListView, DoubleClickAndEnterMakeTheSelectedImageWallpaper) {
    Click(2);
    Mouse(QEvent::MouseButtonDblClick, 2, Qt::LeftButton);
    // The double-click and Return each make the wallpaper change once, so the count steps from 1
    // to 2.
    EXPECT_EQ(makeChangeCalls, 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(makeChangeCalls, 2);
}

TEST_F(ListView, SortingKeepsTheCurrentAndSelectedRows) {
    // After sorting, c.bmp sits at row 3 with tag 0001. The current index and the selection both
    // follow it there.
    Click(1); // "/p/c.bmp", position 1
    list.SetSorted(true);
    EXPECT_EQ(view_->currentIndex().row() + 1, 3);
    EXPECT_EQ(view_->currentIndex().data().toString(), "/p/c.bmp");
    EXPECT_EQ(ViewSelectedRows(), std::vector<int>({3}));
    EXPECT_EQ(list.Row(3).Tag, "0001");
}

TEST_F(ListView, TheFocusMovesWithTheMovedImage) {
    Click(3); // "/p/a.bmp"
    // Moving a.bmp up turns c, B, a, d into c, a, B, d. So the Down from row 2 reaches B.bmp at
    // row 3.
    ASSERT_TRUE(MoveSelected(c, MoveArrow::Up));
    EXPECT_EQ(ViewSelectedRows(), std::vector<int>({2}));
    EXPECT_EQ(view_->currentIndex().row() + 1, 2);
    EXPECT_EQ(view_->currentIndex().data().toString(), "/p/a.bmp");
    EXPECT_EQ(p.CurrentRow, 2);
    // The next Down goes on from the moved image.
    Key(Qt::Key_Down);
    EXPECT_EQ(ViewSelectedRows(), std::vector<int>({3}));
    EXPECT_EQ(queue.CurrentEntry.Path, "/p/B.bmp");
}

TEST_F(ListView, AnEmptiedListLeavesNoHorizontalScrollBar) {
    // The list width is given in twips, so it is view pixels times TwipsPerPixelX.
    c.view.ListWidth = view_->width() * p.TwipsPerPixelX;
    const QString longName = dir.write(QString(120, u'w') + ".bmp", "x");
    auto scrollRange = [this] {
        // Events are processed first so that the scroll bar's range reflects the column's new
        // width before it is read.
        QApplication::processEvents();
        return view_->horizontalScrollBar()->maximum();
    };
    ASSERT_EQ(AddImage(c, SplitPath(longName)), AddResult::Added);
    ASSERT_GT(scrollRange(), 0);

    // Every row removed: the long one's width goes with it.
    for (int pos = list.Count(); pos >= 1; --pos)
        RemoveImage(c, pos, DeleteChoice::FromQueue);
    ASSERT_EQ(list.Count(), 0);
    EXPECT_EQ(scrollRange(), 0);

    // A long row widens the column again; clearing the queue empties it.
    ASSERT_EQ(AddImage(c, SplitPath(longName)), AddResult::Added);
    EXPECT_GT(scrollRange(), 0);
    list.Clear();
    EXPECT_EQ(scrollRange(), 0);
}
