// The main window's shape: where every control sits, the menu bar's items,
// the drawn monitor, tooltips, keys, help, the about box, the message
// window, the queue popup, minimize and restore, and the companion viewer.

#include "window_fixture.h"

#include "ui/main/MainLayout.h"
#include "ui/main/PreviewBox.h"
#include "ui/main/WindowService.h"
#include "ui/windows/HelpViewer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace muralo;
using namespace muralo::test;

// The fixed places are constants of the table; what can go wrong is a
// control placed on top of its neighbour or outside the panel it belongs to.
TEST(MainWindowLayout, FixedPlacesStayApartAndInsideThePanel) {
    WindowFixture f;
    // The geometry checks below read the places that layOut assigns.
    f.layOut();
    // The preview is drawn for exactly this size; the two timer pictures
    // take turns in one place.
    EXPECT_EQ(f.widget("Picture1")->geometry(), QRect(37, 58, 152, 114));
    // Both order pictures share one rectangle, so a change of order only swaps which of the two is
    // visible, as display_order_test shows.
    EXPECT_EQ(f.widget("Image21(0)")->geometry(), f.widget("Image21(1)")->geometry());
    // The toolbar is one row, left to right, above the monitor.
    const char* const toolbar[] = {"Image9", "Image21(0)", "Image18", "Image8",
                                   "Image1", "Label12",    "Image20"};
    // Starts at 1 so each control is compared with its left neighbour. QRect::right() is left +
    // width - 1, so a control at x 10 and 24 px wide has right() 33, and the next control may
    // start at 34 but not at 33.
    for (size_t i = 1; i < std::size(toolbar); ++i) {
        const QRect left = f.widget(toolbar[i - 1])->geometry();
        const QRect right = f.widget(toolbar[i])->geometry();
        EXPECT_LT(left.right(), right.left()) << toolbar[i];
        // The strict less-than keeps each control's last row above the monitor's first row, which
        // is y 58 in the preview rectangle above.
        EXPECT_LT(right.bottom(), f.widget("Picture1")->geometry().top()) << toolbar[i];
    }
    // Every control of the properties panel lies inside it.
    QWidget* frame = f.widget("Frame1");
    // The panel is expressed in Frame1's own coordinates, so each child is mapped into the frame
    // rather than into the window; this also places children nested deeper inside it.
    const QRect panel(QPoint(0, 0), frame->size());
    for (const char* name : {"Label3", "lblImageSize", "Label11", "Command1", "Image3", "Label2",
                             "Label7", "Label5", "Option1(0)", "Option1(1)", "Label8", "Command3",
                             "Label10", "Image5", "Label13", "Label9(0)", "Label9(1)"}) {
        QWidget* c = f.widget(QLatin1String(name));
        ASSERT_NE(c, nullptr) << name;
        // QWidget::mapTo needs the frame to be one of the child's ancestors, so this is asserted
        // before mapping; a control parented elsewhere fails here instead of being mapped wrongly.
        ASSERT_TRUE(frame->isAncestorOf(c)) << name;
        EXPECT_TRUE(panel.contains(QRect(c->mapTo(frame, QPoint(0, 0)), c->size())))
            << name << " outside the panel";
    }
}

TEST(MainWindowLayout, SizeDependentPlacesFollowTheWindow) {
    // The full width and a screen narrower than 560 pixels.
    for (int screen : {1024, 480}) {
        WindowFixture f(screen, 400);
        f.layOut();
        // The width is capped at 560. At 1024 the frame is 560 - 228 = 332 wide; at 480 it is 480
        // - 228 = 252.
        const int W = std::min(560, screen);
        const int inner = f.innerHeight();
        // The status line is 20 px high and sits 3 px above the bottom of the inner height; for an
        // inner height of 374, statusTop is 351.
        const int statusTop = inner - 20 - 3;
        EXPECT_EQ(f.widget("Frame1")->geometry(), QRect(220, 3, W - 228, 211)) << screen;
        EXPECT_EQ(f.widget("Label3")->geometry(), QRect(10, 18, W - 228 - 20, 17));
        EXPECT_EQ(f.widget("lblImageSize")->geometry(), QRect(10, 41, W - 228 - 20, 17));
        EXPECT_EQ(f.widget("Image4")->geometry(), QRect(1, statusTop, 16, 16));
        EXPECT_EQ(f.widget("Label1")->geometry(), QRect(21, statusTop, 220, 20));
        EXPECT_EQ(f.widget("Label4")->geometry(), QRect(247, statusTop, W - 247 - 4, 20));
        // At width 560 the list is 560 - 48 - 18 = 494 wide. With statusTop 351 it is 351 - 222 =
        // 129 high, running from y 216 down to 8 px above the status line.
        const QRect list(36, 216, W - 2 * 24 - 18, statusTop - 8 - 214);
        EXPECT_EQ(f.widget("lstQueue")->geometry(), list);
        // Both up arrows line up with the list's top. Index 2 is the grey copy of index 0, and
        // they share the same place.
        for (const char* up : {"Image19(0)", "Image19(2)"})
            EXPECT_EQ(f.widget(up)->geometry(), QRect(5, list.top(), 24, 22)) << up;
        // list.bottom() + 1 is one past the list's last row, so subtracting the 22 px height gives
        // the top at which a down arrow ends exactly on that row.
        for (const char* down : {"Image19(1)", "Image19(3)"})
            EXPECT_EQ(f.widget(down)->geometry(), QRect(5, list.bottom() + 1 - 22, 24, 22));
        // The toolbar and the monitor keep their places on a narrow screen.
        EXPECT_EQ(f.widget("Image20")->geometry(), QRect(174, 2, 24, 24));
        EXPECT_EQ(f.widget("Picture1")->geometry(), QRect(37, 58, 152, 114));
    }
}

TEST(MainWindowLayout, MonitorAndToolbarLinesAreDrawnOnTheBackground) {
    WindowFixture f;
    f.layOut();
    // The monitor and toolbar lines are painted into a background image rather than drawn by child
    // widgets, so they are checked pixel by pixel.
    const QImage& bg = f.w->background();
    ASSERT_FALSE(bg.isNull());
    // Coordinates are relative to the monitor's origin at (20, 41) in the background. The mask
    // drops the alpha byte so plain RGB values can be compared.
    auto at = [&](int x, int y) { return bg.pixel(20 + x, 41 + y) & 0xFFFFFF; };
    EXPECT_EQ(at(5, 60), 0xC0C0C0u);    // body
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);     // highlight
    EXPECT_EQ(at(184, 100), 0x808080u); // shadow
    EXPECT_EQ(at(100, 147), 0x000000u); // bottom line
    EXPECT_EQ(at(3, 2), 0xFFFFFFu);     // bevel dot
    // The bevel is dotted: a light pixel at x 3 is followed by body colour at x 4.
    EXPECT_EQ(at(4, 2), 0xC0C0C0u);     // and the pixel between dots
    EXPECT_EQ(at(100, 100), 0x000000u); // the black screen
    EXPECT_EQ(at(15, 15), 0x808080u);   // screen recess
    EXPECT_EQ(at(105, 150), 0x00FF00u); // power light
    EXPECT_EQ(at(106, 151), 0x00FF00u);
    EXPECT_EQ(at(40, 167), 0xC0C0C0u); // foot
    // The toolbar's frame lines, left of Frame1.
    EXPECT_EQ(bg.pixel(100, 27), f.w->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(bg.pixel(100, 28), f.w->palette().color(QPalette::Shadow).rgb());
    EXPECT_EQ(bg.pixel(215, 10), f.w->palette().color(QPalette::Shadow).rgb());
    EXPECT_EQ(bg.pixel(400, 0), f.w->palette().color(QPalette::Light).rgb());
}

namespace {

// One menu item: its object name and its exact caption, where & marks the mnemonic letter.
struct MenuEntry {
    const char* name;
    const char* caption;
};

// Every item reachable through MenuItem, in menu order; entries whose name has a number in
// brackets are one item of an indexed group.
const MenuEntry kMenu[] = {
    {"mnuqueue", "&File"},
    {"menuadd", "&Add Image File"},
    {"menuedit", "&Edit Image"},
    {"mnuReLink", "ReLink Image File"},
    {"menuPrev", "View Image &Thumbnails"},
    {"MenuDelt", "&Delete Image File"},
    {"mnuSort", "&Sort Image Files"},
    {"mnuNameSort", "&Sort by Name"},
    {"mnuUnSort", "&UnSorted"},
    {"mnuListType", "&List Details"},
    {"mnuFileName", "File &Name Only"},
    {"mnuFullPath", "Full &Path and File Name"},
    {"mnuQueStart", "Start new Queue File"},
    {"mnuChangeQueue", "Change Queue File"},
    {"mnuClearQueue", "Clear Queue File"},
    {"mnuQueSaveAs", "Save Queue File As"},
    {"mnuQueDelete", "Delete Queue File"},
    {"menuexit", "E&xit"},
    {"menufile", "&Wallpaper"},
    {"menucurr", "&Make Change"},
    {"mnuChangeTime", "Wallpaper Change &Time"},
    {"menuremv", "&Clear Screen"},
    {"mnuShowErrors", "Show File Errors"},
    {"mnuTiling", "Tiling"},
    {"mnuTileOn", "&Tiled"},
    {"mnuTileOff", "&Single Image"},
    {"mnuDoChange", "Change Wallpaper at Startup"},
    {"mnuCleanScreen", "Remove Wallpaper at e&Xit"},
    {"mnuPref", "&Preferences"},
    {"mnuDefaultResize", "Default Resize Options"},
    {"mnuResiz", "&Resize Selected Images"},
    {"mnuDefSound", "Default Sound"},
    {"mnuSound", "Sounds for Selected Images"},
    {"menudisp", "&Display Order"},
    {"menurand", "&Random"},
    {"menuseq", "&Sequential"},
    {"mnuStartFirst", "Start With First Image"},
    {"menuOrig", "Set Default &Origins"},
    {"menupos", "Position Selected Image"},
    {"mnuIcon", "TaskBar Tray Icons"},
    {"mnuGamma", "Correct Screen Gamma"},
    {"mnuPrevType", "Preview Type"},
    {"mnuPrevuTyp(0)", "Screen Preview"},
    {"mnuPrevuTyp(1)", "Image Preview"},
    {"mnuWallFolder", "Temporary Wallpaper Folder"},
    {"mnuSmartCaptions", "Use Tooltips"},
    {"helpmenu", "&Help"},
    {"mnuHelpContents", "&Muralo32 Help Topics"},
    {"aboutwc", "&About"},
};

// The items of a menu in order, separators as "-", submenus by name.
QStringList Items(QMenu* m) {
    // Separators have no useful object name, so they become "-" to keep their place in the list.
    QStringList out;
    for (QAction* a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return out;
}

} // namespace

// Items are found by object name alone; the first missing one stops the test, because its caption
// could not be read.
TEST(MainWindowMenus, EveryItemHasItsCaption) {
    WindowFixture f;
    for (const MenuEntry& e : kMenu) {
        QAction* a = f.w->MenuItem(QLatin1String(e.name));
        ASSERT_NE(a, nullptr) << e.name;
        EXPECT_EQ(a->text(), QLatin1String(e.caption)) << e.name;
    }
}

// A key pressed in the window runs its item, and only its item; no other
// item answers to a key.
TEST(MainWindowMenus, EachKeyRunsItsItem) {
    WindowFixture f;
    // "&Edit Image" is there only with the companion viewer.
    QDir().mkpath(f.dir.file("viewer"));
    f.dir.write("viewer/lantern32", "#!/bin/sh\n");
    f.settings->Write("Lantern32", "ProgramPath", f.dir.file("viewer"));
    // With a taskbar present the tray icon item is shown too, so every item that has a key is
    // reachable.
    f.p.TaskbarPresent = true;
    f.layOut();
    f.w->ShowSettingMarks();
    f.w->show();
    f.w->activateWindow();
    // Window shortcuts only fire while the window is active, so each key press waits for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.w.get()));

    const std::pair<QKeyCombination, const char*> keys[] = {
        {Qt::CTRL | Qt::Key_A, "menuadd"},        {Qt::CTRL | Qt::Key_E, "menuedit"},
        {Qt::CTRL | Qt::Key_T, "menuPrev"},       {Qt::CTRL | Qt::Key_D, "MenuDelt"},
        {Qt::CTRL | Qt::Key_Q, "mnuChangeQueue"}, {Qt::CTRL | Qt::Key_M, "menucurr"},
        {Qt::CTRL | Qt::Key_C, "menuremv"},       {Qt::CTRL | Qt::Key_R, "menurand"},
        {Qt::CTRL | Qt::Key_S, "menuseq"},        {Qt::CTRL | Qt::Key_O, "menuOrig"},
        {Qt::CTRL | Qt::Key_W, "menupos"},        {QKeyCombination(Qt::Key_F1), "mnuHelpContents"},
        {Qt::SHIFT | Qt::Key_F1, "aboutwc"},
    };
    QStringList ran;
    QStringList withKeys;
    // Every QAction in the window gets a recorder, so a key that also ran some other item shows up
    // in ran. Each action with any shortcut is collected so that the set of keyed items can be
    // compared as a whole.
    for (QAction* a : f.w->findChildren<QAction*>()) {
        QObject::connect(a, &QAction::triggered, a, [&ran, a] { ran << a->objectName(); });
        if (!a->shortcut().isEmpty()) withKeys << a->objectName();
    }
    QStringList expectedWithKeys;
    for (const auto& [key, name] : keys) {
        expectedWithKeys << QLatin1String(name);
        // Items that need a selection are greyed without one; a greyed item
        // takes no key.
        f.w->MenuItem(QLatin1String(name))->setEnabled(true);
        ran.clear();
        // The about box is modal: closed as soon as it shows.
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        // The QKeyCombination is split, because keyClick takes the key and its modifiers
        // separately.
        QTest::keyClick(f.w.get(), key.key(), key.keyboardModifiers());
        EXPECT_EQ(ran, QStringList{QLatin1String(name)}) << name;
        // A help window or a dialog may have taken activation, so the main window is made active
        // again before the next key.
        f.w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.w.get())) << name;
    }
    withKeys.sort();
    expectedWithKeys.sort();
    // Both lists are sorted because findChildren gives no particular order. Equality means no item
    // outside the table has a key.
    EXPECT_EQ(withKeys, expectedWithKeys);
}

TEST(MainWindowMenus, MenusHoldTheirItemsInOrder) {
    WindowFixture f;
    EXPECT_EQ(Items(f.w->Menu("mnuqueue")),
              QStringList({"menuadd", "menuedit", "mnuReLink", "menuPrev", "MenuDelt", "mnuSort",
                           "mnuListType", "mnuQueStart", "mnuChangeQueue", "mnuClearQueue",
                           "mnuQueSaveAs", "mnuQueDelete", "-", "menuexit"}));
    EXPECT_EQ(Items(f.w->Menu("menufile")),
              QStringList({"menucurr", "mnuChangeTime", "menuremv", "mnuShowErrors", "mnuTiling",
                           "mnuDoChange", "mnuCleanScreen"}));
    EXPECT_EQ(Items(f.w->Menu("mnuPref")),
              QStringList({"mnuDefaultResize", "mnuResiz", "mnuDefSound", "mnuSound", "menudisp",
                           "mnuStartFirst", "menuOrig", "menupos", "mnuIcon", "mnuGamma",
                           "mnuPrevType", "mnuWallFolder", "mnuSmartCaptions"}));
    // Help contains two items with a separator between them.
    EXPECT_EQ(Items(f.w->Menu("helpmenu")), QStringList({"mnuHelpContents", "-", "aboutwc"}));
    EXPECT_EQ(Items(f.w->Menu("mnuPrevType")), QStringList({"mnuPrevuTyp(0)", "mnuPrevuTyp(1)"}));
    // The bar shows exactly the four menus; the queue popup stays hidden.
    QStringList bar;
    for (QAction* a : f.w->menuBar()->actions())
        bar << a->objectName();
    // Only these four menus are on the bar; mnuQueueList is built but never added to it.
    EXPECT_EQ(bar, QStringList({"mnuqueue", "menufile", "mnuPref", "helpmenu"}));
    // The first queue popup item exists before any popup is shown, with the caption "QList".
    ASSERT_NE(f.w->findChild<QAction*>("mnuQLst(0)"), nullptr);
    EXPECT_EQ(f.w->findChild<QAction*>("mnuQLst(0)")->text(), "QList");
}

TEST(MainWindowMenus, CommandsConnectByNameAndAMisspeltNameFailsLoudly) {
    WindowFixture f;
    int runs = 0;
    // OnCommand connects a handler by the item's object name, and one trigger runs it exactly
    // once.
    f.w->OnCommand("mnuWallFolder", [&runs] { ++runs; });
    f.w->MenuItem("mnuWallFolder")->trigger();
    EXPECT_EQ(runs, 1);
    // OnCommand rejects an unknown name with std::invalid_argument, so a misspelt name cannot
    // silently leave a command unconnected.
    EXPECT_THROW(f.w->OnCommand("mnuWalFolder", [] {}), std::invalid_argument);
    // Looking up stays quiet: other windows ask for items that may be absent.
    EXPECT_EQ(f.w->MenuItem("mnuWalFolder"), nullptr);
}

TEST(MainWindowCountdown, ShowsTheSchedulersTextAndTheProgramsState) {
    WindowFixture f;
    // ShowCountdownText puts the given text into Label12 as it is.
    f.w->ShowCountdownText("4.9");
    EXPECT_EQ(f.w->findChild<QLabel*>("Label12")->text(), "4.9");
    f.p.TimerOnFlag = false;
    // ShowCountdown works from the program's own state, and with the timer off Label12 reads
    // "Off".
    f.w->ShowCountdown();
    EXPECT_EQ(f.w->findChild<QLabel*>("Label12")->text(), "Off");
}

TEST(MainWindowMenus, VisibilityFollowsViewerAndTaskBar) {
    {
        WindowFixture f;
        // With no taskbar, neither the tray icon item nor the edit item is shown, because no
        // viewer is set up here.
        f.p.TaskbarPresent = false;
        f.layOut();
        f.w->ShowSettingMarks();
        EXPECT_FALSE(f.w->MenuItem("menuedit")->isVisible());
        EXPECT_FALSE(f.w->MenuItem("mnuIcon")->isVisible());
        // The timer button is the only switch in the window where no tray exists.
        EXPECT_TRUE(f.widget("Image1")->isVisibleTo(f.w.get()));
    }
    {
        WindowFixture f;
        const QString folder = f.dir.file("viewer");
        QDir().mkpath(folder);
        f.dir.write("viewer/lantern32", "#!/bin/sh\n");
        // The setting holds the folder, and the viewer path is built from it by adding
        // "/lantern32".
        f.settings->Write("Lantern32", "ProgramPath", folder);
        f.p.TaskbarPresent = true;
        f.layOut();
        f.w->ShowSettingMarks();
        EXPECT_TRUE(f.w->MenuItem("menuedit")->isVisible());
        EXPECT_EQ(f.w->ViewerPath(), folder + "/lantern32");
        EXPECT_TRUE(f.w->MenuItem("mnuIcon")->isVisible());
        EXPECT_TRUE(f.widget("Image1")->isVisibleTo(f.w.get()));
    }
}

TEST(MainWindowMenus, SettingMarksAndSwitchesAreSaved) {
    WindowFixture f;
    // The menu marks come from the Program fields only when ShowSettingMarks runs, so the fields
    // are set first.
    f.p.PreviewMode = PreviewKind::Image;
    f.p.ChangeAtStart = true;
    f.p.ShowFileErrorsFlag = false;
    f.w->ShowSettingMarks();
    EXPECT_FALSE(f.w->MenuItem("mnuPrevuTyp(0)")->isChecked());
    EXPECT_TRUE(f.w->MenuItem("mnuPrevuTyp(1)")->isChecked());
    EXPECT_TRUE(f.w->MenuItem("mnuDoChange")->isChecked());
    EXPECT_FALSE(f.w->MenuItem("mnuShowErrors")->isChecked());

    // Choosing a preview type moves the mark to that item, sets PreviewMode, and saves the mode's
    // name under Muralo32/PreviewType.
    f.w->MenuItem("mnuPrevuTyp(0)")->trigger();
    EXPECT_EQ(f.p.PreviewMode, PreviewKind::Screen);
    EXPECT_TRUE(f.w->MenuItem("mnuPrevuTyp(0)")->isChecked());
    EXPECT_FALSE(f.w->MenuItem("mnuPrevuTyp(1)")->isChecked());
    EXPECT_EQ(f.settings->Read("Muralo32", "PreviewType", {}), "Screen");
    f.w->MenuItem("mnuPrevuTyp(1)")->trigger();
    EXPECT_EQ(f.settings->Read("Muralo32", "PreviewType", {}), "Image");

    // Each switch flips its field and saves it in its own spelling: ChangeAtStart as "False",
    // ShowFileErrors as "True", and SmartCaptions (below) as "No".
    f.w->MenuItem("mnuDoChange")->trigger();
    EXPECT_FALSE(f.p.ChangeAtStart);
    EXPECT_EQ(f.settings->Read("Muralo32", "ChangeAtStart", {}), "False");
    f.w->MenuItem("mnuShowErrors")->trigger();
    EXPECT_TRUE(f.w->MenuItem("mnuShowErrors")->isChecked());
    EXPECT_EQ(f.settings->Read("Muralo32", "ShowFileErrors", {}), "True");
}

TEST(MainWindowTooltips, FollowTheFlagAndTheTimer) {
    WindowFixture f;
    f.p.SmartCaptions = true;
    f.p.TimerOnFlag = true;
    // ApplyTooltips reads SmartCaptions and TimerOnFlag; only Image1's tip depends on the timer.
    f.w->ApplyTooltips();
    const std::pair<const char*, const char*> tips[] = {
        {"Image9", "Add an image"},          {"Image21(0)", "RANDOM/Sequential"},
        {"Image21(1)", "Random/SEQUENTIAL"}, {"Image18", "Change Wallpaper"},
        {"Image8", "Clear Screen"},          {"Image1", "Timer: on"},
        {"Label12", "Time to next change"},  {"Image20", "Get Help"},
        {"Label1", "Change Queue"},          {"Label9(0)", "Image Position"},
        {"Label9(1)", "Image Position"},
    };
    for (const auto& [name, tip] : tips)
        EXPECT_EQ(f.widget(name)->toolTip(), tip) << name;
    f.p.TimerOnFlag = false;
    f.w->ApplyTooltips();
    EXPECT_EQ(f.widget("Image1")->toolTip(), "Timer: off");

    // "Use Tooltips" flips the flag, saves "No" and clears every tooltip.
    f.w->ShowSettingMarks();
    f.w->MenuItem("mnuSmartCaptions")->trigger();
    EXPECT_FALSE(f.p.SmartCaptions);
    EXPECT_FALSE(f.w->MenuItem("mnuSmartCaptions")->isChecked());
    EXPECT_EQ(f.settings->Read("Muralo32", "SmartCaptions", {}), "No");
    for (const auto& [name, tip] : tips)
        EXPECT_TRUE(f.widget(name)->toolTip().isEmpty()) << name;
}

TEST(MainWindowKeys, DeleteIsConsumedAndRemovesOnlyWithASelection) {
    WindowFixture f;
    ScriptedSource src;
    f.w->SetPanelSource(&src);
    f.layOut();
    // Spy counts each removeSelectedRequested signal.
    Spy removes(f.w.get(), &MainWindow::removeSelectedRequested);
    // Counter only counts key presses and returns false, so it passes everything on to the list.
    struct Counter : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++keys;
            return false;
        }
    } counter;
    QWidget* list = f.widget("lstQueue");
    list->installEventFilter(&counter);
    // Each key is sent once with no selection and once with one; of the four Delete and Help
    // presses, only the Delete with a selection may ask for a removal.
    for (bool selected : {false, true}) {
        src.selected = selected;
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(list, &del);
        QKeyEvent help(QEvent::KeyPress, Qt::Key_Help, Qt::NoModifier);
        QApplication::sendEvent(list, &help);
    }
    EXPECT_EQ(removes.count(), 1);
    // Zero means none of the Delete or Help presses reached the counter on the list.
    EXPECT_EQ(counter.keys, 0);
    // Other keys still reach the list.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(list, &a);
    // The counter does see ordinary keys, so the zero above comes from those two keys being taken,
    // not from the filter being inert.
    EXPECT_EQ(counter.keys, 1);
}

TEST(MainWindowHelp, TopicsFirstThenFinderAndContextsOpenTheirTopics) {
    WindowFixture f;
    // The first ShowHelpTopics opens the viewer on tab 0; every later call switches to tab 1 and
    // stays there.
    f.w->ShowHelpTopics();
    ASSERT_NE(f.w->help().window(), nullptr);
    EXPECT_EQ(f.w->help().window()->currentTab(), 0);
    f.w->ShowHelpTopics();
    EXPECT_EQ(f.w->help().window()->currentTab(), 1);
    f.w->ShowHelpTopics();
    EXPECT_EQ(f.w->help().window()->currentTab(), 1);

    // Every context number a dialog uses opens a topic with some text.
    for (int ctx : {8, 12, 13, 16, 18, 24, 25, 26, 27, 28}) {
        // Each HELP_CONTEXT number used by a dialog must map to a topic, and the viewer must show
        // that topic's title.
        ASSERT_TRUE(f.w->WinHelp(HELP_CONTEXT, ctx)) << ctx;
        EXPECT_EQ(f.w->help().window()->currentTitle(), HelpTopicFor(ctx)->title);
        // More than 300 characters of HTML means the topic has real text, not an empty page.
        EXPECT_GT(f.w->help().window()->currentHtml().size(), 300) << ctx;
    }
    // An unknown context returns false and leaves the viewer as it is; HELP_QUIT then hides it.
    EXPECT_FALSE(f.w->WinHelp(HELP_CONTEXT, 9999));
    EXPECT_TRUE(f.w->help().window()->isVisible());
    f.w->WinHelp(HELP_QUIT, 0);
    EXPECT_FALSE(f.w->help().window()->isVisible());
}

TEST(MainWindowState, MinimizeHidesOnlyWithTheTray) {
    // Minimizing hides the window only when the tray is in use; without it the window stays
    // visible.
    for (bool tray : {false, true}) {
        WindowFixture f;
        ScriptedSource src;
        f.w->SetPanelSource(&src);
        f.p.Use95Tray = tray;
        f.p.TaskbarPresent = true;
        f.w->show();
        f.w->HandleWindowState(Qt::WindowMinimized);
        EXPECT_EQ(f.w->isVisible(), !tray) << tray;
    }
}

// xfwm4 and marco take a withdrawn window out of its minimised state: in
// the tray that report is no restore (showing the window for it would start
// the minimise over, for ever). Showing it again is the restore, done once.
TEST(MainWindowState, InTheTrayOnlyShowingTheWindowRestoresIt) {
    WindowFixture f;
    ScriptedSource src;
    f.w->SetPanelSource(&src);
    f.p.Use95Tray = true;
    f.p.TaskbarPresent = true;
    f.w->show();
    // State changes are delivered through events, so processEvents runs after each one before
    // anything is checked.
    QCoreApplication::processEvents();
    f.w->setWindowState(Qt::WindowMinimized); // the window manager minimises
    QCoreApplication::processEvents();
    ASSERT_FALSE(f.w->isVisible());
    EXPECT_TRUE(f.w->InTray());
    // The clear count is taken once the window is in the tray. Three pairs of leaving and
    // re-entering the minimised state, plus a final leave, must not count as a restore.
    const int clears = src.clears;
    for (int i = 0; i < 3; ++i) {
        f.w->setWindowState(Qt::WindowNoState); // withdrawn: no longer minimised
        QCoreApplication::processEvents();
        f.w->setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
    }
    f.w->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.w->isVisible());
    EXPECT_EQ(src.clears, clears);

    // The tray's restore.
    f.w->showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.w->isVisible());
    EXPECT_FALSE(f.w->InTray());
    EXPECT_EQ(src.clears, clears + 1);
}

TEST(MainWindowState, RestoreClearsSelectionShowsOriginsAndClosesHelp) {
    WindowFixture f;
    ScriptedSource src;
    f.w->SetPanelSource(&src);
    f.p.Use95Tray = true;
    f.p.TaskbarPresent = true;
    f.p.TimerOnFlag = true;
    // The countdown is shown with one decimal, so 12.34 reads "12.3".
    f.p.Countdown = 12.34f;
    f.p.CurrentWallpaperName = "/pics/a.bmp";
    // A non-zero origin is shown as its number, and 0 reads "Center", so -15 and 0 give "X: -15"
    // and "Y: Center".
    f.registry->WriteText(HKEY_CURRENT_USER, "Control Panel\\Desktop", "WallpaperOriginX", "-15");
    f.registry->WriteText(HKEY_CURRENT_USER, "Control Panel\\Desktop", "WallpaperOriginY", "0");
    f.w->show();
    f.w->ShowHelpTopics();
    f.w->HandleWindowState(Qt::WindowMinimized);
    ASSERT_FALSE(f.w->isVisible());
    const int clearsBefore = src.clears;
    f.w->HandleWindowState(Qt::WindowNoState);
    EXPECT_TRUE(f.w->isVisible());
    EXPECT_EQ(src.clears, clearsBefore + 1);
    EXPECT_EQ(f.w->findChild<QLabel*>("Label9(0)")->text(), "X: -15");
    EXPECT_EQ(f.w->findChild<QLabel*>("Label9(1)")->text(), "Y: Center");
    EXPECT_FALSE(f.w->help().window()->isVisible());
    EXPECT_EQ(f.w->findChild<QLabel*>("Label12")->text(), "12.3");
    EXPECT_FALSE(f.p.UiBusy);
    // With the screen cleared the origins read "Center".
    f.p.CurrentWallpaperName = "(None)";
    f.w->ShowDesktopOriginX();
    EXPECT_EQ(f.w->findChild<QLabel*>("Label9(0)")->text(), "X: Center");
    // A busy interface leaves the handling alone.
    f.p.UiBusy = true;
    f.w->HandleWindowState(Qt::WindowNoState);
    EXPECT_EQ(src.clears, clearsBefore + 1);
}

TEST(MainWindowMoveArrows, PressStartsTheRepeatTimerAndReleaseStopsIt) {
    WindowFixture f;
    f.layOut();
    f.w->show();
    // Index 0 is Up and index 1 is Down; 2 and 3 are the grey copies.
    const std::pair<const char*, MoveArrow> arrows[] = {{"Image19(0)", MoveArrow::Up},
                                                        {"Image19(1)", MoveArrow::Down}};
    for (const auto& [name, dir] : arrows) {
        QWidget* a = f.widget(name);
        a->show();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), a->mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(a, &press);
        EXPECT_EQ(f.p.MoveDirection, dir);
        EXPECT_TRUE(f.w->Timer4()->isActive());
        // While an arrow is held, Timer4 repeats every 1 ms; releasing it stops the timer and sets
        // MoveDirection to Released.
        EXPECT_EQ(f.w->Timer4()->interval(), 1);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5),
                            a->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(a, &release);
        EXPECT_EQ(f.p.MoveDirection, MoveArrow::Released);
        EXPECT_FALSE(f.w->Timer4()->isActive());
    }
    // The grey arrows do nothing.
    QWidget* grey = f.widget("Image19(2)");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), grey->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grey, &press);
    EXPECT_EQ(f.p.MoveDirection, MoveArrow::Released);
    EXPECT_FALSE(f.w->Timer4()->isActive());
}

TEST(MainWindowQueuePopup, ListsTheFolderAndRisesAboveTheStatusLine) {
    WindowFixture f;
    f.layOut();
    f.w->move(100, 100);
    f.w->show();
    QDir().mkpath(f.dir.file("queues"));
    // The current queue is b.qu2 but the folder is still empty, so the popup does not open.
    f.p.QueueName = f.dir.file("queues/b.qu2");
    // None: no popup.
    f.w->ShowQueuePopup();
    QMenu* menu = f.w->Menu("mnuQueueList");
    EXPECT_FALSE(menu->isVisible());
    // x.txt does not match the queue extension and is left out; the rest come back sorted by name.
    for (const char* n : {"queues/c.qu2", "queues/a.qu2", "queues/b.qu2", "queues/x.txt"})
        f.dir.write(n, "QU2");
    f.w->ShowQueuePopup();
    EXPECT_TRUE(menu->isVisible());
    QStringList names;
    for (QAction* a : menu->actions())
        names << a->text();
    EXPECT_EQ(names, QStringList({"a.qu2", "b.qu2", "c.qu2"}));
    // Entries are named mnuQLst(n) by position, so a third file creates mnuQLst(2).
    EXPECT_NE(f.w->findChild<QAction*>("mnuQLst(2)"), nullptr);
    QWidget* label1 = f.widget("Label1");
    // The popup opens 60 px above Label1, mapped to global coordinates through Label1's parent.
    const QPoint expected = label1->parentWidget()->mapToGlobal(label1->pos() - QPoint(0, 60));
    EXPECT_EQ(menu->pos(), expected);
    Spy chosen(f.w.get(), &MainWindow::queueFileChosen);
    // The second entry is b.qu2, and the signal carries the full path inside the folder, not just
    // the name.
    menu->actions()[1]->trigger();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.arg(0), QDir(f.dir.file("queues")).filePath("b.qu2"));
    menu->hide();
    // A shorter list drops the leftovers; item 0 stays.
    QFile::remove(f.dir.file("queues/b.qu2"));
    QFile::remove(f.dir.file("queues/c.qu2"));
    f.w->ShowQueuePopup();
    EXPECT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->objectName(), "mnuQLst(0)");
}

TEST(MainWindowViewer, IconsAreRefusedOtherImagesGoToTheViewer) {
    WindowFixture f;
    ScriptedSource src;
    f.w->SetPanelSource(&src);
    // Here ProgramPath is the temporary folder itself; no file is written there, and viewerStarted
    // still names folder + "/lantern32".
    f.settings->Write("Lantern32", "ProgramPath", f.dir.path());
    f.layOut();
    Spy started(f.w.get(), &MainWindow::viewerStarted);

    QString shown;
    // The message box is modal, so the zero-delay shot reads its text and accepts it from inside
    // its loop.
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    // A path with an upper-case .ICO extension and a trailing blank is still refused, with no
    // start and no clearing of the selection.
    src.firstPath = QStringLiteral("/pics/logo.ICO ");
    f.w->EditInViewer();
    EXPECT_EQ(shown, "The Lantern/32 program cannot edit .ICO files.");
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(src.clears, 0);

    // Blanks around the path are trimmed, and the space inside the name stays in the one argument.
    src.firstPath = QStringLiteral("  /pics/my photo.jpg  ");
    f.w->EditInViewer();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.arg(0), f.dir.path() + "/lantern32");
    // One argument, blanks trimmed, never split or quoted.
    EXPECT_EQ(started.arg<1>(0), QStringList({"/pics/my photo.jpg"}));
    EXPECT_EQ(src.clears, 1);

    // No readable selection: the viewer alone, the selection kept.
    src.firstPath.reset();
    f.w->EditInViewer();
    ASSERT_EQ(started.count(), 2);
    EXPECT_TRUE(started.arg<1>(1).isEmpty());
    EXPECT_EQ(src.clears, 1);
}

TEST(MainWindowSmallWindows, AboutBoxAndMessageWindow) {
    WindowFixture f;
    f.w->show();
    f.w->ShowAboutBox(false);
    auto* about = f.w->findChild<QDialog*>("Form2");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About Muralo32");
    auto* frame = about->findChild<QGroupBox*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Muralo32 ver 3.2");
    auto* ok = about->findChild<QPushButton*>("Command1");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    // The OK button is centred: its midpoint, using integer division, equals the dialog's
    // midpoint.
    EXPECT_EQ(ok->x() + ok->width() / 2, about->width() / 2);
    about->close();

    f.w->service().ShowMessageWindow("Loading holiday");
    MessageWindow* m = f.w->service().messageWindow();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->objectName(), "Message");
    EXPECT_TRUE(m->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(m->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(m->text(), "Loading holiday");
    EXPECT_FALSE(m->okButton()->isVisible());
    const int plain = m->height();
    // The message window is the label's width plus 4 plus 12 px wide, with the label at (8, 8).
    EXPECT_EQ(m->width(), m->label()->width() + 4 + 12);
    EXPECT_EQ(m->label()->pos(), QPoint(8, 8));
    // With PositioningOpen set, the message shows an OK button; the window grows by the button's
    // height and the button sits 4 px below the label.
    f.p.PositioningOpen = true;
    f.w->service().ShowMessageWindow("Drag the image");
    EXPECT_TRUE(m->okButton()->isVisible());
    EXPECT_EQ(m->height(), plain + m->okButton()->height());
    EXPECT_EQ(m->okButton()->y(), m->label()->y() + m->label()->height() + 4);
    f.w->service().HideMessageWindow();
    // processEvents lets the hide be handled before the fixture is destroyed.
    QApplication::processEvents();
}
