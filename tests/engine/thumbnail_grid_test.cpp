// The thumbnail window's logic without the window: the grid's geometry and
// palettes, the refresh rule, cell pictures and their stored thumbnails,
// the scroll bar as images come and go, and the commands.

#include "../queue/QueueTestKit.h"
#include "engine/ImageOps.h"
#include "engine/ThumbnailGrid.h"
#include "queue/ListOperations.h"
#include "queue/QueueEditing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace muralo;
using namespace muralo::test;

namespace {

class GridUi : public ChooserUi {
public:
    std::deque<DeleteChoice> deleteChoices;
    bool mainVisible = true;
    DeleteChoice AskDeleteChoice(bool) override {
        if (deleteChoices.empty()) return DeleteChoice::Cancelled;
        const DeleteChoice v = deleteChoices.front();
        deleteChoices.pop_front();
        return v;
    }
    bool IsMainWindowVisible() const override { return mainVisible; }

    // The person takes a while over each message; events run meanwhile.
    std::function<void()> whileShown;
    int shownNow = 0, mostShownAtOnce = 0;
    MsgAnswer MessageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                         const QString& title) override {
        mostShownAtOnce = std::max(mostShownAtOnce, ++shownNow);
        if (whileShown) whileShown();
        --shownNow;
        return ChooserUi::MessageBox(text, buttons, icon, title);
    }
};

// A queue of generated pictures, its list filled, and the grid over it.
struct GridWorld {
    TempFolder dir;
    Program p;
    SettingsStore settings{dir.file("Northfen.ini")};
    RegistryStore registry{dir.file("registry.json")};
    GridUi ui;
    Queue queue{p};
    QueueList list;
    QueueViewState view;
    QueueContext c{p, settings, registry, ui, queue, list, view, {}};
    std::vector<int> wallpaperSlots;
    int mainShown = 0, mainHidden = 0;
    ThumbnailGrid grid{c, ThumbnailHooks{[this](int slot) {
                                             wallpaperSlots.push_back(slot);
                                             return true;
                                         },
                                         [this] {
                                             ++mainShown;
                                             ui.mainVisible = true;
                                         },
                                         [this] {
                                             ++mainHidden;
                                             ui.mainVisible = false;
                                         },
                                         {}}};

    GridWorld() {
        p.ProgramFolder = dir.path();
        p.ScreenWidth = 1024;
        p.ScreenHeight = 768;
        view.ListWidth = 500 * 15;
        p.QueueName = dir.file("grid.qu2");
        queue.ResetHeader();
        queue.SaveHeader(p.QueueName, queue.Header);
    }

    QString picture(const QString& name, QColor colour, QSize size = {40, 30}) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = dir.file(name);
        img.save(path);
        return path;
    }

    int addRecord(const QString& path) {
        queue.Header.ImageCount = int16_t(queue.Header.ImageCount + 1);
        queue.CurrentEntry = ImageEntry{};
        queue.CurrentEntry.Path = path;
        const int slot = queue.TakeFreeRecord(queue.Header, queue.Header.ImageCount, p.QueueName);
        EXPECT_TRUE(queue.WriteEntry(p.QueueName, slot));
        return slot;
    }

    // n images, one shared picture file per colour so the grid has real work.
    void fill(int n) {
        const QString shared = picture("shared.png", Qt::darkCyan);
        for (int i = 0; i < n; ++i)
            addRecord(i < 3 ? picture(QString("img%1.png").arg(i), Qt::red) : shared);
        FillQueueList(c, 0);
    }

    void openAndLoad() {
        grid.Open();
        grid.TimerTick();
        grid.WaitForPictures();
    }

    int visibleCells() const {
        int n = 0;
        for (int i = 1; i <= kGridCells; ++i)
            n += grid.Cell(i).Visible ? 1 : 0;
        return n;
    }
};

bool Near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 10 && std::abs(a.green() - b.green()) < 10 &&
           std::abs(a.blue() - b.blue()) < 10;
}

} // namespace

TEST(ThumbnailGeometry, CellsPicturesAndMarker) {
    struct Case {
        QSize thumb, cell;
    } cases[] = {{{152, 114}, {74, 55}},
                 {{85, 114}, {55, 74}},
                 {{114, 114}, {74, 74}},
                 {{152, 1}, {74, 1}},
                 {{20, 10}, {74, 37}}};
    for (const auto& k : cases)
        EXPECT_EQ(CellPictureSize(k.thumb), k.cell) << k.thumb.width() << "x" << k.thumb.height();

    EXPECT_EQ(CellPictureArea(1), QRect(5, 5, 78, 78));
    EXPECT_EQ(CellPictureArea(7), QRect(93, 105, 78, 78));
    EXPECT_EQ(CellPictureArea(20), QRect(357, 305, 78, 78));
    EXPECT_EQ(CellLabelRect(20), QRect(357, 384, 81, 15));
    // A 74 x 55 picture with its border, centred in cell 7's area.
    EXPECT_EQ(CellPictureRect(7, {74, 55}), QRect(94, 115, 76, 57));
    EXPECT_EQ(SelectionMarkerRect(7, {74, 55}), QRect(92, 113, 80, 61));
    EXPECT_EQ(GridScrollMaximum(21), 4);
    EXPECT_EQ(GridScrollMaximum(20), 3);
}

TEST(ThumbnailGeometry, Palettes) {
    const auto& p256 = ThumbnailPalette256();
    ASSERT_EQ(p256.size(), 256u);
    EXPECT_EQ(p256[9], qRgb(166, 202, 240));
    EXPECT_EQ(p256[10], qRgb(0, 0, 40));       // the cube without black
    EXPECT_EQ(p256[217], qRgb(255, 255, 197)); // and without white
    EXPECT_EQ(p256[218], qRgb(17, 17, 17));
    EXPECT_EQ(p256[231], qRgb(238, 238, 238));
    EXPECT_EQ(p256[232], qRgb(24, 0, 8));
    EXPECT_EQ(p256[245], qRgb(16, 49, 57));
    EXPECT_EQ(p256[246], qRgb(255, 251, 240));
    EXPECT_EQ(p256[255], qRgb(255, 255, 255));
    const auto& p16 = ThumbnailPalette16();
    ASSERT_EQ(p16.size(), 16u);
    EXPECT_EQ(p16[7], qRgb(128, 128, 128));
    EXPECT_EQ(p16[8], qRgb(192, 192, 192));
}

TEST(ThumbnailRefresh, PlanForEachScroll) {
    struct Case {
        int v, shown, count;
        bool rebuild;
        size_t moves;
        int first, firstCell, lastCell, hideFrom;
    } cases[] = {
        {0, 0, 30, true, 0, 1, 1, 20, 21},     // same row: the whole page
        {0, 0, 7, true, 0, 1, 1, 7, 8},        // short queue
        {1, 0, 30, false, 15, 21, 16, 20, 21}, // down one row: 15 moved, 5 built
        {3, 1, 30, false, 10, 26, 11, 20, 21}, // down two: positions 26 to 35 asked for
        {0, 2, 30, false, 10, 1, 1, 10, 21},   // up two: 10 moved, 10 built
        {6, 0, 60, true, 0, 31, 1, 20, 21},    // a jump of more than four rows
        {0, 6, 60, true, 0, 1, 1, 20, 21},
        // Four rows is the farthest move: nothing left to move, all built.
        {3, 0, 60, false, 5, 21, 6, 20, 21}, // down three: 5 moved
        {4, 0, 60, false, 0, 21, 1, 20, 21}, // down four
        {5, 0, 60, true, 0, 26, 1, 20, 21},  // down five: rebuilt
        {0, 3, 60, false, 5, 1, 1, 15, 21},  // up three: 5 moved
        {1, 5, 60, false, 0, 6, 1, 20, 21},  // up four
        {1, 6, 60, true, 0, 6, 1, 20, 21},   // up five: rebuilt
        {5, 5, 24, true, 0, 26, 1, -1, 1},   // a page past the last image
    };
    for (const auto& k : cases) {
        const RefreshPlan plan = PlanRefresh(k.v, k.shown, k.count);
        SCOPED_TRACE(testing::Message() << k.v << " from " << k.shown << " of " << k.count);
        EXPECT_EQ(plan.Rebuild, k.rebuild);
        EXPECT_EQ(plan.Moves.size(), k.moves);
        EXPECT_EQ(plan.FirstPosition, k.first);
        EXPECT_EQ(plan.FirstCell, k.firstCell);
        EXPECT_EQ(plan.LastCell, k.lastCell);
        EXPECT_EQ(plan.HideFrom, k.hideFrom);
    }
    // Down one row: cell 1 takes cell 6's picture, first.
    const RefreshPlan down = PlanRefresh(1, 0, 30);
    EXPECT_EQ(down.Moves.front(), std::make_pair(1, 6));
    // Up one row: filled from the bottom, cell 20 from cell 15.
    const RefreshPlan up = PlanRefresh(0, 1, 30);
    EXPECT_EQ(up.Moves.front(), std::make_pair(20, 15));
}

TEST(ThumbnailCells, StaleThumbnailIsRemadeAndWrittenBack) {
    GridWorld w;
    const QString path = w.picture("photo.jpg", Qt::red, {304, 228});
    const int slot = w.addRecord(path);

    // No thumbnail yet: one is made, 152 x 114, shown at 74 x 55.
    QImage cell = MakeCellPicture(w.p, w.ui, w.queue, 1);
    EXPECT_EQ(cell.size(), QSize(74, 55));
    EXPECT_TRUE(Near(cell.pixelColor(37, 27), Qt::red));
    Queue reread(w.p);
    ASSERT_TRUE(reread.ReadEntry(slot));
    EXPECT_EQ(reread.CurrentEntry.HasThumbnail, -1);
    EXPECT_EQ(reread.CurrentEntry.ImageWidth, 304);
    Picbuf thumb;
    ASSERT_TRUE(LoadThumbnail(w.p, reread.CurrentEntry, thumb));
    EXPECT_EQ(thumb.Image().size(), QSize(152, 114));

    // The picture changes on disk (portrait now): the record follows.
    {
        QImage img(85, 114, QImage::Format_RGB32);
        img.fill(Qt::blue);
        ASSERT_TRUE(img.save(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                      QFileDevice::FileModificationTime);
    }
    cell = MakeCellPicture(w.p, w.ui, w.queue, 1);
    EXPECT_EQ(cell.size(), QSize(55, 74));
    EXPECT_TRUE(Near(cell.pixelColor(27, 37), Qt::blue));
    ASSERT_TRUE(reread.ReadEntry(slot));
    EXPECT_EQ(reread.CurrentEntry.ImageWidth, 85);
    EXPECT_EQ(reread.CurrentEntry.ImageHeight, 114);
    QDateTime modified;
    ASSERT_EQ(FileModifiedTime(path, modified), 0);
    EXPECT_TRUE(FileDateMatches(reread.CurrentEntry.FileDate, modified));
    ASSERT_TRUE(LoadThumbnail(w.p, reread.CurrentEntry, thumb));
    EXPECT_EQ(thumb.Image().size(), QSize(85, 114));
    EXPECT_TRUE(Near(thumb.Image().pixelColor(40, 57), Qt::blue));

    // Up to date now: the stored thumbnail is used, the record left alone.
    const QByteArray before = QueueKit::ReadAll(w.p.QueueName);
    cell = MakeCellPicture(w.p, w.ui, w.queue, 1);
    EXPECT_EQ(cell.size(), QSize(55, 74));
    EXPECT_EQ(QueueKit::ReadAll(w.p.QueueName), before);
    EXPECT_TRUE(w.ui.messages.empty());
}

TEST(ThumbnailCells, AStoredThumbnailThatDoesNotDecodeIsMadeAgain) {
    GridWorld w;
    const QString path = w.picture("photo.jpg", Qt::red, {304, 228});
    const int slot = w.addRecord(path);
    ASSERT_EQ(MakeCellPicture(w.p, w.ui, w.queue, 1).size(), QSize(74, 55));
    ASSERT_TRUE(w.queue.ReadEntry(slot));
    ASSERT_TRUE(StoredThumbnailReadable(w.queue.CurrentEntry));
    // Cut short, as a record could be stored: up to date, but unreadable.
    // The record's field is padded after the picture's end.
    const QByteArray whole = w.queue.CurrentEntry.Thumbnail;
    const qsizetype end = whole.lastIndexOf("\xFF\xD9") + 2;
    ASSERT_GT(end, 100);
    w.queue.CurrentEntry.Thumbnail = whole.left(end / 2);
    ASSERT_TRUE(w.queue.WriteEntry(w.p.QueueName, slot));
    ASSERT_FALSE(StoredThumbnailReadable(w.queue.CurrentEntry));

    const QImage cell = MakeCellPicture(w.p, w.ui, w.queue, 1);
    EXPECT_TRUE(w.ui.messages.empty());
    EXPECT_EQ(cell.size(), QSize(74, 55));
    EXPECT_TRUE(Near(cell.pixelColor(37, 27), Qt::red));
    Queue reread(w.p);
    ASSERT_TRUE(reread.ReadEntry(slot));
    EXPECT_TRUE(StoredThumbnailReadable(reread.CurrentEntry));
}

TEST(ThumbnailCells, BlankUnknownAndBrokenImages) {
    GridWorld w;
    w.addRecord(w.dir.file("gone.png"));
    const QString odd = w.dir.write("notes.xyz", "text");
    w.addRecord(odd);
    const QString broken = w.dir.write("broken.jpg", "not a jpeg at all");
    w.addRecord(broken);

    // Missing file, no position, a busy queue file: a black picture.
    for (int position : {1, 0, -3}) {
        const QImage blank = MakeCellPicture(w.p, w.ui, w.queue, position);
        EXPECT_EQ(blank.size(), QSize(74, 74));
        EXPECT_EQ(blank.pixelColor(10, 10), QColor(Qt::black));
    }
    w.p.FileBusy = true;
    EXPECT_EQ(MakeCellPicture(w.p, w.ui, w.queue, 3).size(), QSize(74, 74));
    w.p.FileBusy = false;
    EXPECT_TRUE(w.ui.messages.empty());

    // An unknown type is said, and the cell has no picture.
    EXPECT_TRUE(MakeCellPicture(w.p, w.ui, w.queue, 2).isNull());
    ASSERT_EQ(w.ui.messages.size(), 1u);
    EXPECT_EQ(w.ui.messages[0].text, odd + " is not a recognized file type.");

    // A file that does not decode: the file-error message, a black picture.
    EXPECT_EQ(MakeCellPicture(w.p, w.ui, w.queue, 3).size(), QSize(74, 74));
    ASSERT_EQ(w.ui.messages.size(), 2u);
    EXPECT_TRUE(w.ui.messages[1].text.contains(broken)) << w.ui.messages[1].text.toStdString();
}

TEST(ThumbnailGrid, OneMessageAtATimeAndBlackCellsForPicturesThatCannotBeRead) {
    GridWorld w;
    for (int i = 0; i < 4; ++i)
        w.addRecord(w.dir.write(QString("broken%1.jpg").arg(i), "not a jpeg at all"));
    w.addRecord(w.picture("fine.png", Qt::red));
    w.addRecord(w.dir.write("notes.xyz", "text"));
    FillQueueList(w.c, 0);
    std::vector<std::pair<int, int>> cellsAroundMessage;
    auto cellsShown = [&w] {
        int n = 0;
        for (int i = 1; i <= kGridCells; ++i)
            n += w.grid.Cell(i).Visible ? 1 : 0;
        return n;
    };
    w.ui.whileShown = [&] {
        const int before = cellsShown();
        QEventLoop reading;
        QTimer::singleShot(150, &reading, &QEventLoop::quit);
        reading.exec();
        cellsAroundMessage.emplace_back(before, cellsShown());
    };
    w.openAndLoad();

    EXPECT_EQ(w.ui.mostShownAtOnce, 1);
    ASSERT_EQ(w.ui.messages.size(), 5u);
    // The grid waits for each answer before it shows the next picture.
    for (const auto& [before, after] : cellsAroundMessage)
        EXPECT_EQ(before, after);
    for (int cell = 1; cell <= 4; ++cell) {
        SCOPED_TRACE(cell);
        const ThumbnailCell& c = w.grid.Cell(cell);
        EXPECT_TRUE(c.Visible);
        ASSERT_TRUE(c.HasPicture);
        EXPECT_EQ(c.Picture.size(), QSize(74, 74));
        EXPECT_EQ(c.Picture.pixelColor(37, 37), QColor(Qt::black));
    }
    EXPECT_TRUE(Near(w.grid.Cell(5).Picture.pixelColor(37, 27), Qt::red));
    EXPECT_FALSE(w.grid.Cell(6).HasPicture); // a type the program does not know
    EXPECT_FALSE(w.grid.ThumbnailLoading());
}

TEST(ThumbnailGrid, OpeningLoadsThePageAndStoresThumbnails) {
    GridWorld w;
    w.fill(7);
    // Records without facts: the main list cannot tell how they will show.
    for (int row = 1; row <= 7; ++row)
        ASSERT_EQ(w.list.Row(row).Icon, IconUnknown) << row;
    w.grid.Open();
    EXPECT_TRUE(w.p.ThumbnailWindowOpen);
    EXPECT_EQ(w.mainHidden, 1);
    EXPECT_EQ(w.grid.Caption(), "Wallpaper Queue");
    EXPECT_TRUE(w.grid.Timer1().isActive());
    EXPECT_EQ(w.grid.Timer1().interval(), 500);
    EXPECT_FALSE(w.grid.ScrollVisible());

    w.grid.TimerTick();
    EXPECT_FALSE(w.grid.Timer1().isActive());
    EXPECT_TRUE(w.grid.ThumbnailLoading());
    EXPECT_TRUE(w.grid.CancelLoadShown());
    EXPECT_FALSE(w.grid.MenusEnabled());
    EXPECT_EQ(w.grid.Caption(), "Updating images");
    w.grid.WaitForPictures();
    EXPECT_EQ(w.grid.Caption(), "Wallpaper Thumbnails");
    EXPECT_FALSE(w.grid.CancelLoadShown());
    EXPECT_TRUE(w.grid.MenusEnabled());
    EXPECT_EQ(w.visibleCells(), 7);
    EXPECT_EQ(w.grid.Cell(1).Name, "img0.png");
    EXPECT_EQ(w.grid.Cell(1).Picture.size(), QSize(74, 55));
    EXPECT_TRUE(Near(w.grid.Cell(1).Picture.pixelColor(30, 30), Qt::red));
    EXPECT_TRUE(Near(w.grid.Cell(7).Picture.pixelColor(30, 30), Qt::darkCyan));
    EXPECT_FALSE(w.grid.Cell(8).Visible);
    // Every record now carries its thumbnail.
    Queue reread(w.p);
    for (int pos = 1; pos <= 7; ++pos) {
        ASSERT_TRUE(reread.ReadEntry(w.queue.RecordOf(pos)));
        EXPECT_EQ(reread.CurrentEntry.HasThumbnail, -1) << pos;
        // ... and the main list shows its status from the new facts.
        const int row = w.list.RowOfPosition(pos);
        EXPECT_EQ(w.list.Row(row).Icon, ImageStatusIcon(reread.CurrentEntry, w.queue.Header))
            << pos;
        EXPECT_NE(w.list.Row(row).Icon, IconUnknown) << pos;
    }
}

TEST(ThumbnailGrid, ScrollBarComesAndGoesWithTheTwentyFirstImage) {
    GridWorld w;
    w.fill(20);
    w.openAndLoad();
    EXPECT_FALSE(w.grid.ScrollVisible());
    EXPECT_EQ(w.visibleCells(), 20);

    // The 21st image shows the bar.
    w.ui.chosen.push_back(w.picture("added.png", Qt::yellow));
    w.grid.AddWallpaper();
    w.grid.WaitForPictures();
    EXPECT_EQ(w.queue.Header.ImageCount, 21);
    EXPECT_TRUE(w.grid.ScrollVisible());
    EXPECT_EQ(w.grid.ScrollMaximum(), 4);
    EXPECT_EQ(w.ui.chooserModes.back(), 1);

    // Scrolled to the last row: one image and nineteen empty cells.
    w.grid.ScrollChanged(4);
    w.grid.TimerTick();
    w.grid.WaitForPictures();
    EXPECT_EQ(w.visibleCells(), 1);
    EXPECT_EQ(w.grid.Cell(1).Name, "added.png");

    // Deleting back to twenty hides the bar and returns to page one.
    w.grid.CellPressed(1);
    w.grid.CellReleased();
    EXPECT_EQ(w.grid.SelectedCell(), 1);
    w.ui.deleteChoices.push_back(DeleteChoice::FromQueue);
    w.grid.DeleteWallpaper();
    w.grid.WaitForPictures();
    EXPECT_EQ(w.queue.Header.ImageCount, 20);
    EXPECT_FALSE(w.grid.ScrollVisible());
    EXPECT_EQ(w.grid.ScrollValue(), 0);
    EXPECT_EQ(w.grid.ShownRow(), 0);
    EXPECT_EQ(w.visibleCells(), 20);
    EXPECT_EQ(w.grid.Cell(1).Name, "img0.png");
    // Every refresh clears the selection.
    EXPECT_EQ(w.grid.SelectedCell(), 0);
    EXPECT_FALSE(w.grid.MarkerVisible());
}

TEST(ThumbnailGrid, ScrollingMovesPicturesAndBuildsOnlyWhatIsNew) {
    GridWorld w;
    w.fill(60);
    w.openAndLoad();
    EXPECT_EQ(w.grid.PicturesBuilt(), 20);
    const QImage cell6 = w.grid.Cell(6).Picture;

    // One row down: 15 pictures move up a row, 5 are built.
    w.grid.ScrollChanged(1);
    w.grid.TimerTick();
    w.grid.WaitForPictures();
    EXPECT_EQ(w.grid.PicturesBuilt(), 25);
    EXPECT_EQ(w.grid.Cell(1).Picture.cacheKey(), cell6.cacheKey());
    EXPECT_EQ(w.grid.Cell(1).GridPosition, 6);
    EXPECT_EQ(w.grid.Cell(20).GridPosition, 25);

    // A burst of scrolling gives one refresh, of the row it stops on.
    for (int v = 2; v <= 11; ++v)
        w.grid.ScrollChanged(v);
    EXPECT_TRUE(w.grid.Timer1().isActive());
    w.grid.TimerTick();
    w.grid.WaitForPictures();
    EXPECT_EQ(w.grid.PicturesBuilt(), 30); // the last row's five
    EXPECT_EQ(w.grid.Cell(1).GridPosition, 56);
    EXPECT_EQ(w.visibleCells(), 5);

    // "&Refresh display" rebuilds the page.
    w.grid.RefreshThumbnails();
    w.grid.WaitForPictures();
    EXPECT_EQ(w.grid.PicturesBuilt(), 35);
}

TEST(ThumbnailGrid, RowsScrolledAwayWhileLoadingAreNotBuilt) {
    GridWorld w;
    w.fill(60);
    w.grid.SetWorkers(1);
    w.grid.Open();
    w.grid.TimerTick();
    // Before the first page is done, far down the queue.
    w.grid.ScrollChanged(8);
    w.grid.TimerTick();
    w.grid.WaitForPictures();
    // At most the one picture already being decoded was built for page one.
    EXPECT_LE(w.grid.PicturesBuilt(), 21);
    EXPECT_EQ(w.grid.Cell(1).GridPosition, 41);
    EXPECT_EQ(w.visibleCells(), 20);
}

TEST(ThumbnailGrid, EscWhileLoadingClosesAndShowsTheMainWindow) {
    GridWorld w;
    w.fill(20);
    w.grid.Open();
    EXPECT_FALSE(w.ui.mainVisible);
    w.grid.TimerTick();
    ASSERT_TRUE(w.grid.ThumbnailLoading());
    int cellsAfterClose = 0;
    QObject::connect(&w.grid, &ThumbnailGrid::cellChanged, [&] {
        if (!w.grid.IsOpen()) ++cellsAfterClose;
    });
    w.grid.CancelLoad();
    EXPECT_FALSE(w.grid.IsOpen());
    EXPECT_FALSE(w.p.ThumbnailWindowOpen);
    EXPECT_FALSE(w.grid.ThumbnailLoading());
    EXPECT_FALSE(w.grid.CancelLoadFlag());
    EXPECT_FALSE(w.grid.Timer1().isActive());
    EXPECT_EQ(w.mainShown, 1);
    EXPECT_TRUE(w.ui.mainVisible);
    // Pictures still on their way change nothing.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(cellsAfterClose, 0);
}

TEST(ThumbnailGrid, SortedListGivesASortedGridAndTheWallpaperShown) {
    GridWorld w;
    const int cherry = w.addRecord(w.picture("Cherry.png", Qt::red));
    const int apple = w.addRecord(w.picture("apple.png", Qt::green));
    w.addRecord(w.picture("banana.png", Qt::yellow));
    w.queue.Header.SortByName = -1;
    w.list.SetSorted(true);
    FillQueueList(w.c, 0);
    w.openAndLoad();
    EXPECT_EQ(w.grid.Cell(1).Name, "apple.png");
    EXPECT_EQ(w.grid.Cell(2).Name, "banana.png");
    EXPECT_EQ(w.grid.Cell(3).Name, "Cherry.png"); // names shown as they are

    w.grid.CellPressed(1);
    EXPECT_EQ(w.grid.Caption(), w.dir.file("apple.png"));
    w.grid.CellReleased();
    EXPECT_EQ(w.grid.Caption(), "Wallpaper Thumbnails");
    w.grid.WallpaperFromThumbnail(w.grid.SelectedCell());
    ASSERT_EQ(w.wallpaperSlots.size(), 1u);
    EXPECT_EQ(w.wallpaperSlots[0], apple);
    EXPECT_EQ(w.p.CurrentPosition, 2);
    w.grid.CellDoubleClicked(3);
    ASSERT_EQ(w.wallpaperSlots.size(), 2u);
    EXPECT_EQ(w.wallpaperSlots[1], cherry);

    // Empty cells and a missing file.
    w.grid.WallpaperFromThumbnail(4);
    w.grid.WallpaperFromThumbnail(0);
    EXPECT_EQ(w.wallpaperSlots.size(), 2u);
    QFile::remove(w.dir.file("banana.png"));
    w.grid.WallpaperFromThumbnail(2);
    EXPECT_EQ(w.wallpaperSlots.size(), 2u);
    ASSERT_EQ(w.ui.messages.size(), 1u);
    EXPECT_TRUE(w.ui.messages[0].text.contains(w.dir.file("banana.png")));
}

TEST(ThumbnailGrid, DeleteNeedsASelectionAndACompleteAnswer) {
    GridWorld w;
    w.fill(3);
    w.openAndLoad();
    w.grid.DeleteWallpaper();
    ASSERT_EQ(w.ui.messages.size(), 1u);
    EXPECT_EQ(w.ui.messages[0].text, "Select an image first.");

    // Cancelled dialog: nothing changes.
    w.grid.CellPressed(2);
    w.grid.CellReleased();
    w.grid.DeleteWallpaper();
    EXPECT_EQ(w.queue.Header.ImageCount, 3);
    EXPECT_EQ(w.list.Count(), 3);

    // Clicks are ignored while pictures load.
    w.grid.RefreshThumbnails();
    ASSERT_TRUE(w.grid.ThumbnailLoading());
    w.grid.CellPressed(1);
    EXPECT_EQ(w.grid.SelectedCell(), 0);
    w.grid.CellDoubleClicked(1);
    EXPECT_TRUE(w.wallpaperSlots.empty());
    w.grid.WaitForPictures();

    // Removing from the queue only keeps the file.
    w.grid.CellPressed(2);
    w.grid.CellReleased();
    w.ui.deleteChoices.push_back(DeleteChoice::FromQueue);
    w.grid.DeleteWallpaper();
    w.grid.WaitForPictures();
    EXPECT_EQ(w.queue.Header.ImageCount, 2);
    EXPECT_EQ(w.list.Count(), 2);
    EXPECT_TRUE(QFile::exists(w.dir.file("img1.png")));
    EXPECT_EQ(w.visibleCells(), 2);
    EXPECT_EQ(w.grid.Cell(2).Name, "img2.png");
}

TEST(ThumbnailGrid, APagePastTheLastImageShowsEmptyCells) {
    GridWorld w;
    w.fill(30);
    w.openAndLoad();
    w.grid.ScrollChanged(5);
    w.grid.TimerTick();
    w.grid.WaitForPictures();
    EXPECT_EQ(w.visibleCells(), 5);
    // Images removed elsewhere; the bar keeps its place.
    for (int i = 0; i < 6; ++i)
        RemoveImage(w.c, 1, DeleteChoice::FromQueue);
    EXPECT_EQ(w.queue.Header.ImageCount, 24);
    w.grid.RefreshThumbnails();
    w.grid.WaitForPictures();
    EXPECT_EQ(w.visibleCells(), 0);
    EXPECT_EQ(w.grid.Caption(), "Wallpaper Thumbnails");
}

TEST(ThumbnailCells, PaletteScreensShowPicturesInTheThumbnailPalette) {
    GridWorld w;
    // A colourful picture: a gradient has far more colours than a palette.
    QImage img(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            img.setPixel(x, y, qRgb(x * 255 / 159, y * 255 / 119, 128));
    const QString path = w.dir.file("gradient.png");
    ASSERT_TRUE(img.save(path));
    w.addRecord(path);
    struct Case {
        int depth;
        const std::vector<QRgb>& palette;
    } cases[] = {{8, ThumbnailPalette256()}, {4, ThumbnailPalette16()}};
    for (const auto& k : cases) {
        w.p.ScreenDepth = k.depth;
        const QImage cell = MakeCellPicture(w.p, w.ui, w.queue, 1);
        ASSERT_EQ(cell.size(), QSize(74, 55));
        int outside = 0;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                if (std::find(k.palette.begin(), k.palette.end(), cell.pixel(x, y) | 0xff000000u) ==
                    k.palette.end())
                    ++outside;
        EXPECT_EQ(outside, 0) << "depth " << k.depth;
    }
    // A true-colour screen keeps the picture's own colours.
    w.p.ScreenDepth = 24;
    const QImage cell = MakeCellPicture(w.p, w.ui, w.queue, 1);
    EXPECT_NE(cell.format(), QImage::Format_Indexed8);
    EXPECT_TRUE(Near(cell.pixelColor(37, 27), QColor(128, 128, 128)));
}
