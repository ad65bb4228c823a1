// The thumbnail window as the person sees it: its menus, the grid's
// controls where the geometry puts them, the scroll bar, the caption while
// loading, and a screenshot from a real X server checked line by line.

#include "../queue/QueueTestKit.h"
#include "engine/ThumbnailGrid.h"
#include "queue/ListOperations.h"
#include "support/XRootLock.h"
#include "ui/windows/ThumbnailWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace muralo;
using namespace muralo::test;

namespace {

// Each test gets its own world on temporary files. Members are built in declaration order, so the
// context is built after the stores and queue it refers to, and the grid and window come last
// because they take the context and the grid. The window's services record what the help and about
// actions report.
struct WindowWorld {
    TempFolder dir;
    Program p;
    SettingsStore settings{dir.file("Northfen.ini")};
    RegistryStore registry{dir.file("registry.json")};
    ChooserUi ui;
    Queue queue{p};
    QueueList list;
    QueueViewState view;
    QueueContext c{p, settings, registry, ui, queue, list, view, {}};
    // Every number the help service receives is appended here, and each about request adds one to
    // abouts; MenusCaptionsAndShortcuts checks both.
    std::vector<int> helps;
    int abouts = 0;
    ThumbnailGrid grid{c, ThumbnailHooks{}};
    ThumbnailWindow w{
        p, grid,
        ThumbnailWindowServices{[this](int n) { helps.push_back(n); }, [this] { ++abouts; }}};

    // The screen is fixed at 1024 x 768 and an empty queue header is saved before any image is
    // added, so the queue file exists when the first record is taken.
    explicit WindowWorld(int images) {
        p.ProgramFolder = dir.path();
        p.ScreenWidth = 1024;
        p.ScreenHeight = 768;
        view.ListWidth = 500 * 15;
        p.QueueName = dir.file("grid.qu2");
        queue.ResetHeader();
        queue.SaveHeader(p.QueueName, queue.Header);
        // The two shapes are what CellsSitWhereTheGeometrySays expects as 74 x 55 and 55 x 74
        // pictures.
        QImage wide(304, 228, QImage::Format_RGB32), tall(170, 228, QImage::Format_RGB32);
        wide.fill(Qt::red);
        tall.fill(Qt::blue);
        wide.save(dir.file("Wide.png"));
        // The ampersand in this name is later compared verbatim with the cell's label text.
        tall.save(dir.file("tall&thin.png"));
        // Images alternate, starting with Wide.png at i = 0, so the grid's odd cells hold the wide
        // picture and its even cells the tall one.
        for (int i = 0; i < images; ++i) {
            // The count is raised before the record is taken, and TakeFreeRecord receives the new
            // count; the slot it returns is where the current entry is written.
            queue.Header.ImageCount = int16_t(queue.Header.ImageCount + 1);
            queue.CurrentEntry = ImageEntry{};
            queue.CurrentEntry.Path = dir.file(i % 2 ? "tall&thin.png" : "Wide.png");
            const int slot =
                queue.TakeFreeRecord(queue.Header, queue.Header.ImageCount, p.QueueName);
            queue.WriteEntry(p.QueueName, slot);
        }
        // The list is filled only after every entry is on disk, so it sees all of them.
        FillQueueList(c, 0);
    }

    // Opening alone does not load anything. The first TimerTick starts the load, which
    // CaptionAndCancelLoadFollowTheLoading shows by the caption, and WaitForPictures lets it
    // finish.
    void openAndLoad() {
        w.OpenWindow();
        grid.TimerTick();
        grid.WaitForPictures();
    }
    // Looks a child up by object name; like findChild, it gives null when there is none.
    template <typename T = QWidget> T* child(const QString& name) const {
        return w.findChild<T*>(name);
    }
};

} // namespace

// The table pairs each action's object name with its caption and shortcut; an empty QKeySequence
// means the item has no shortcut.
TEST(ThumbnailWindow, MenusCaptionsAndShortcuts) {
    WindowWorld ww(3);
    struct Item {
        const char* name;
        const char* caption;
        QKeySequence key;
    } items[] = {
        {"menuMakeCurrent", "&Make Current Wallpaper", QKeySequence("Ctrl+M")},
        {"MenuAdd", "&Add Wallpaper", QKeySequence("Ctrl+A")},
        {"MenuDelt", "&Delete Wallpaper", QKeySequence("Ctrl+D")},
        {"menubild", "&Refresh display", QKeySequence("Ctrl+B")},
        {"MenuExit", "E&xit", QKeySequence()},
        {"menucanc", "&Cancel Load", QKeySequence()},
        {"menuhlp", "&Help", QKeySequence("F1")},
        {"menuabou", "&About", QKeySequence("Shift+F1")},
    };
    for (const auto& i : items) {
        QAction* a = ww.w.MenuItem(i.name);
        // ASSERT ends the test on a missing action before it is dereferenced below.
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), i.caption) << i.name;
        EXPECT_EQ(a->shortcut(), i.key) << i.name;
    }
    EXPECT_EQ(ww.child<QMenu>("menuFile")->title(), "&File");
    EXPECT_TRUE(ww.w.MenuItem("menusep")->isSeparator());
    // Help sits at the right end of the menu bar.
    auto* right = ww.w.menuBar()->cornerWidget(Qt::TopRightCorner);
    ASSERT_NE(right, nullptr);
    EXPECT_NE(right->findChild<QMenu*>("menuhelp"), nullptr);

    // The help action reports the number 12 once, and the about action is counted once.
    ww.w.MenuItem("menuhlp")->trigger();
    ww.w.MenuItem("menuabou")->trigger();
    EXPECT_EQ(ww.helps, std::vector<int>{12});
    EXPECT_EQ(ww.abouts, 1);
}

TEST(ThumbnailWindow, CaptionAndCancelLoadFollowTheLoading) {
    WindowWorld ww(20);
    // Before the first tick the caption is "Wallpaper Queue" and Cancel Load is hidden. During
    // loading, the File menu and Delete are disabled and Cancel Load is shown. When loading ends,
    // these are reversed and the caption changes.
    ww.w.OpenWindow();
    EXPECT_EQ(ww.w.windowTitle(), "Wallpaper Queue");
    EXPECT_FALSE(ww.w.MenuItem("menucanc")->isVisible());
    ww.grid.TimerTick();
    EXPECT_EQ(ww.w.windowTitle(), "Updating images");
    EXPECT_TRUE(ww.w.MenuItem("menucanc")->isVisible());
    EXPECT_FALSE(ww.child<QMenu>("menuFile")->menuAction()->isEnabled());
    EXPECT_FALSE(ww.w.MenuItem("MenuDelt")->isEnabled());
    ww.grid.WaitForPictures();
    EXPECT_EQ(ww.w.windowTitle(), "Wallpaper Thumbnails");
    EXPECT_FALSE(ww.w.MenuItem("menucanc")->isVisible());
    EXPECT_TRUE(ww.w.MenuItem("MenuDelt")->isEnabled());

    // Esc while loading closes the window.
    ww.grid.RefreshThumbnails();
    // The assertion makes sure Esc below is tested while a load is running.
    ASSERT_TRUE(ww.grid.ThumbnailLoading());
    QTest::keyClick(&ww.w, Qt::Key_Escape);
    EXPECT_FALSE(ww.w.isVisible());
    // Closing also clears the program's record that the window is open.
    EXPECT_FALSE(ww.p.ThumbnailWindowOpen);
}

// Seven images fit on one page, so no scroll bar appears.
TEST(ThumbnailWindow, CellsSitWhereTheGeometrySays) {
    WindowWorld ww(7);
    ww.openAndLoad();
    // A 440 x 400 grid holds 5 columns of 88 and 4 rows of 100, which are the cell sizes the
    // screenshot test uses.
    EXPECT_EQ(ww.w.Grid()->size(), QSize(440, 400));
    EXPECT_EQ(ww.w.centralWidget()->geometry().height(), 400);
    // Cells are numbered from 1. Cell c shows image c, so an odd c gets the wide picture and an
    // even c the tall one.
    for (int c = 1; c <= 7; ++c) {
        auto* picture = ww.child<QLabel>(QString("Image1(%1)").arg(c));
        auto* name = ww.child<QLabel>(QString("Label1(%1)").arg(c));
        ASSERT_TRUE(picture && name);
        const QSize inside = c % 2 ? QSize(74, 55) : QSize(55, 74);
        EXPECT_EQ(picture->geometry(), CellPictureRect(c, inside)) << c;
        EXPECT_TRUE(picture->isVisible());
        EXPECT_EQ(name->geometry(), CellLabelRect(c));
        EXPECT_EQ(name->text(), c % 2 ? "Wide.png" : "tall&thin.png");
    }
    // Cell 8 exists even with only seven images, but it is hidden.
    EXPECT_FALSE(ww.child<QLabel>("Image1(8)")->isVisible());
    EXPECT_FALSE(ww.child<QLabel>("Label1(8)")->isVisible());
    EXPECT_FALSE(ww.child<QScrollBar>("Scroll1")->isVisible());
    EXPECT_EQ(ww.child<QLabel>("Label2")->width(), 363);

    // Pressing a picture selects it: the marker grows it by 2, the caption
    // shows the path while the button is held.
    auto* picture = ww.child<QLabel>("Image1(2)");
    // Pressing cell 2 puts the full path of its image in the caption. Marker Image3 frames the
    // picture with 2 pixels spare on every side, and releasing the button restores the caption.
    QTest::mousePress(picture, Qt::LeftButton);
    EXPECT_EQ(ww.w.windowTitle(), ww.dir.file("tall&thin.png"));
    auto* marker = ww.child<QLabel>("Image3");
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->geometry(), picture->geometry().adjusted(-2, -2, 2, 2));
    QTest::mouseRelease(picture, Qt::LeftButton);
    EXPECT_EQ(ww.w.windowTitle(), "Wallpaper Thumbnails");
}

TEST(ThumbnailWindow, ScrollBarOfALargeQueue) {
    // 47 images make ceil(47 / 5) = 10 rows, and the bar counts rows from 0 to 9. The first cell
    // shows image 1 + 5 x value.
    WindowWorld ww(47);
    ww.openAndLoad();
    // A full page: every cell shows its picture and name, the last included.
    for (int c = 1; c <= kGridCells; ++c) {
        EXPECT_TRUE(ww.child<QLabel>(QString("Image1(%1)").arg(c))->isVisible()) << c;
        EXPECT_TRUE(ww.child<QLabel>(QString("Label1(%1)").arg(c))->isVisible()) << c;
    }
    auto* bar = ww.child<QScrollBar>("Scroll1");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 9);
    EXPECT_EQ(bar->singleStep(), 1);
    EXPECT_EQ(bar->pageStep(), 4);
    // The bar sits right of the 440-pixel cells over the full height, and the grid widens by the
    // bar's width to hold it.
    EXPECT_EQ(bar->geometry(), QRect(440, 0, bar->width(), 400));
    EXPECT_EQ(ww.w.Grid()->width(), 440 + bar->width());

    // A step of one row, acted on by the timer.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(ww.grid.Timer1().isActive());
    ww.grid.TimerTick();
    ww.grid.WaitForPictures();
    EXPECT_EQ(ww.grid.Cell(1).GridPosition, 6);
    // A page step adds 4 rows, giving value 5, so the first cell shows 1 + 25 = 26.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ww.grid.TimerTick();
    ww.grid.WaitForPictures();
    EXPECT_EQ(ww.grid.Cell(1).GridPosition, 26);
}

// Each step checks the bar and the grid's ScrollValue together, so the two stay equal after every
// input.
TEST(ThumbnailWindow, WheelAndKeysScrollTheGridByTheBarsSteps) {
    WindowWorld ww(47);
    ww.openAndLoad();
    auto* bar = ww.child<QScrollBar>("Scroll1");
    ASSERT_TRUE(bar->isVisible());
    auto* picture = ww.child<QLabel>("Image1(7)");
    // One notch is an angle delta of 120. The event goes to a cell's picture rather than to the
    // window, so wheel input over a cell must reach the bar. A negative delta scrolls down one row
    // per notch.
    const auto wheel = [&](int notches) {
        const QPointF at(picture->rect().center());
        QWheelEvent e(at, picture->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picture, &e);
    };
    const struct {
        const char* what;
        std::function<void()> act;
        int row;
    } steps[] = {
        {"the wheel turned towards the person over a picture", [&] { wheel(-1); }, 1},
        {"two notches more", [&] { wheel(-2); }, 3},
        {"a notch away", [&] { wheel(1); }, 2},
        {"Page Down", [&] { QTest::keyClick(&ww.w, Qt::Key_PageDown); }, 6},
        {"End", [&] { QTest::keyClick(&ww.w, Qt::Key_End); }, 9},
        {"Page Up", [&] { QTest::keyClick(&ww.w, Qt::Key_PageUp); }, 5},
        {"Up", [&] { QTest::keyClick(&ww.w, Qt::Key_Up); }, 4},
        {"Down", [&] { QTest::keyClick(&ww.w, Qt::Key_Down); }, 5},
        {"Home", [&] { QTest::keyClick(&ww.w, Qt::Key_Home); }, 0},
        {"Up at the top", [&] { QTest::keyClick(&ww.w, Qt::Key_Up); }, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(bar->value(), s.row);
        EXPECT_EQ(ww.grid.ScrollValue(), s.row);
    }
    // The grid follows at the timer's tick.
    QTest::keyClick(&ww.w, Qt::Key_PageDown);
    EXPECT_TRUE(ww.grid.Timer1().isActive());
    ww.grid.TimerTick();
    ww.grid.WaitForPictures();
    // From Home, Page Down gives value 4, so the first cell shows 1 + 4 x 5 = 21.
    EXPECT_EQ(ww.grid.Cell(1).GridPosition, 21);
}

// With no bar, Page Down and a notch down change nothing: ScrollValue stays 0, no timer starts,
// and the first cell keeps image 1.
TEST(ThumbnailWindow, WithoutAScrollBarTheWheelAndKeysMoveNothing) {
    WindowWorld ww(7);
    ww.openAndLoad();
    QTest::keyClick(&ww.w, Qt::Key_PageDown);
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(ww.child<QLabel>("Image1(1)"), &e);
    EXPECT_EQ(ww.grid.ScrollValue(), 0);
    EXPECT_FALSE(ww.grid.Timer1().isActive());
    EXPECT_EQ(ww.grid.Cell(1).GridPosition, 1);
}

// Run under the X server by the test below: the window really shown, and
// the screen's own pixels compared with the grid's lines.
TEST(ThumbnailScreenshot, ShownOnTheXServer) {
    // Runs only as the child that ThumbnailScreenshot.Xvfb starts, with an output path set and the
    // xcb platform in use; anywhere else it skips.
    const QString out = qEnvironmentVariable("MURALO_SCREENSHOT");
    if (out.isEmpty() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "runs on an X server, started by ThumbnailScreenshot.Xvfb";
    WindowWorld ww(7);
    ww.openAndLoad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ww.w));
    // A short wait after exposure gives the window time to be painted before its pixels are
    // grabbed.
    QTest::qWait(300);
    QWidget* grid = ww.w.Grid();
    const QPoint at = grid->mapToGlobal(QPoint(0, 0));
    // grabWindow(0, ...) reads the root window at the grid's global position, so these are the
    // screen's own pixels, not the widget's rendering.
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 440, 400).toImage();
    ASSERT_EQ(shot.size(), QSize(440, 400));
    ASSERT_TRUE(shot.save(out));

    const QPalette pal = ww.w.palette();
    const QRgb light = pal.color(QPalette::Light).rgb();
    const QRgb mid = pal.color(QPalette::Mid).rgb();
    const QRgb dark = pal.color(QPalette::Shadow).rgb();
    // The grab's alpha byte is forced to opaque so that pixels compare equal to the opaque palette
    // colours returned by rgb().
    auto px = [&](int x, int y) { return shot.pixel(x, y) | 0xff000000u; };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column) {
            SCOPED_TRACE(testing::Message() << "cell row " << row << " column " << column);
            // Cell origins step 88 across and 100 down; row 1, column 2 starts at (176, 100).
            const int x = 88 * column, y = 100 * row;
            // Highlight along the top and left, shadow along the right; the
            // bottom's shadow line lies under the next band.
            EXPECT_EQ(px(x + 40, y + 1), light);
            EXPECT_EQ(px(x + 1, y + 50), light);
            // The rightmost two pixels of each cell differ: the one at x + 86 is Mid, and the one
            // at x + 85 is still the button face.
            EXPECT_EQ(px(x + 86, y + 50), mid);
            EXPECT_EQ(px(x + 85, y + 50), pal.color(QPalette::Button).rgb());
            EXPECT_EQ(px(x + 40, y + 99), dark);
            // The dark bands, two pixels on each boundary.
            if (row > 0) {
                EXPECT_EQ(px(x + 40, y - 1), dark);
                EXPECT_EQ(px(x + 40, y), dark);
            }
            if (column > 0) {
                EXPECT_EQ(px(x - 1, y + 50), dark);
                EXPECT_EQ(px(x, y + 50), dark);
            }
        }
    EXPECT_EQ(px(439, 50), dark); // the bands on the outer edges
    EXPECT_EQ(px(50, 0), dark);
    EXPECT_EQ(px(0, 50), dark);
    // Cell 1: a 74 x 55 red picture in its border, centred at (6..81, 15..71).
    const QRect r = CellPictureRect(1, {74, 55});
    // The 74 x 55 picture plus a one-pixel border is 76 x 57 at (6, 15), so it ends at 6 + 76 - 1
    // = 81 and 15 + 57 - 1 = 71.
    EXPECT_EQ(r, QRect(6, 15, 76, 57));
    const QColor inside = shot.pixelColor(r.center());
    // The centre pixel only has to be mostly red, not exactly Qt::red.
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.blue(), 60);
    EXPECT_NE(px(r.left(), r.center().y()), px(r.left() - 1, r.center().y())); // the border
    // Cell 8 onwards is empty: the cell's face colour in the picture area.
    EXPECT_EQ(px(CellPictureArea(8).center().x(), CellPictureArea(8).center().y()),
              pal.color(QPalette::Button).rgb());
}

// Runs this same executable again on the given display, filtered to the screenshot test, and with
// the xcb platform and output path set in its environment. It waits up to 120000 ms, which is two
// minutes.
TEST(ThumbnailScreenshot, Xvfb) {
    const QString display = qEnvironmentVariable("MURALO_X_DISPLAY");
    if (display.isEmpty()) GTEST_SKIP() << "MURALO_X_DISPLAY is not set";
    // The window covers part of the root, which other tests read back.
    XRootLock root(display);
    // The root lock is taken before the child shows any window.
    ASSERT_TRUE(root.lock());
    TempFolder dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", display);
    env.insert("MURALO_SCREENSHOT", dir.file("thumbnails.png"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ThumbnailScreenshot.ShownOnTheXServer"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString log = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
    // A test that skips still exits 0, so the merged log is searched for SKIPPED as well.
    EXPECT_FALSE(log.contains("SKIPPED")) << log.toStdString();
    // The parent reads back the file the child wrote and checks its size.
    const QImage shot(dir.file("thumbnails.png"));
    EXPECT_EQ(shot.size(), QSize(440, 400));
    // Kept for a person to look at.
    if (const QString keep = qEnvironmentVariable("MURALO_KEEP_SCREENSHOT"); !keep.isEmpty())
        shot.save(keep);
}
