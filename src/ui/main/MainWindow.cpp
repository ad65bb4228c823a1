/*
 * Builds and runs the main window: toolbar pictures, status labels, list arrows, the properties
 * panel, the preview box, a placeholder queue list, and a menu bar built from a table. Panel
 * signals go to a PanelPresenter, and a WindowService built over the window and the presenter
 * serves as the program's UserInterface. LayOutMainWindow places everything once using
 * ComputeMainLayout. The background is then painted into a cached image that MainCanvas draws. An
 * application-wide event filter turns clicks on canvas pictures into menu commands and drives the
 * list arrows. Window-state reports are deferred to a zero-delay timer, which hides the window to
 * the tray or refreshes it on restore.
 */
#include "ui/main/MainWindow.h"

#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "app/Settings.h"
#include "desktop/WindowButtons.h"
#include "engine/DesktopApplication.h"
#include "platform/store/RegistryStore.h"
#include "platform/store/SettingsStore.h"
#include "platform/wallpaper/ScreenFacts.h"
#include "ui/main/DeleteForm.h"
#include "ui/main/ImageList.h"
#include "ui/main/MainLayout.h"
#include "ui/main/PanelPresenter.h"
#include "ui/main/PanelTexts.h"
#include "ui/main/PreviewBox.h"
#include "ui/main/PreviewGeometry.h"
#include "ui/main/QueueListView.h"
#include "ui/main/SmallWindows.h"
#include "ui/main/ToolbarArt.h"
#include "ui/main/WindowService.h"
#include "ui/windows/FitPath.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>
#include <stdexcept>

namespace muralo {

namespace {

// Turns a Latin-1 literal into a QString for object-name lookups.
QString Name(const char* n) {
    return QLatin1String(n);
}

} // namespace

// The client area: draws the window's persistent background.
class MainCanvas : public QWidget {
public:
    explicit MainCanvas(MainWindow* w) : QWidget(w), w_(w) {
        setObjectName(QStringLiteral("Form1Client"));
        // Qt skips erasing before each paint; paintCanvas fills the whole rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        w_->paintCanvas(p);
    }

private:
    // The owning window, which is also the canvas's parent.
    MainWindow* w_;
};

MainWindow::MainWindow(Program& program, QWidget* parent) : QMainWindow(parent), p_(program) {
    setObjectName(QStringLiteral("Form1"));
    // Fixed size, no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    KeepTitleButtons(*this, {.Close = true, .Minimise = true});
    setWindowIcon(QIcon(DrawToolbarPicture(ToolbarPicture::ProgramIcon)));
    // The controls must exist first, because the presenter takes references to frame1_ and
    // picture1_.
    buildControls();
    PanelPresenter::Window around;
    // The presenter reaches the window only through these callbacks; menuItem throws for an
    // unknown name.
    around.menuItem = [this](const QString& name) -> QAction& { return Item(name); };
    around.settings = [this]() -> SettingsStore& { return settings(); };
    around.registry = [this]() -> RegistryStore& { return registry(); };
    around.fontMetrics = [this] { return fontMetrics(); };
    around.tilingChosen = [this](bool tiled) { emit tilingChosen(tiled); };
    around.originEntryRequested = [this](int axis) { emit originEntryRequested(axis); };
    presenter_ = std::make_unique<PanelPresenter>(p_, *frame1_, *picture1_, std::move(around));
    // The service needs the presenter, so the order of these two constructions matters.
    service_ = std::make_unique<WindowService>(p_, *this, *presenter_);
    // A raw pointer is enough, because the window owns the presenter and each connection ends with
    // the window as its context.
    PanelPresenter* panel = presenter_.get();
    connect(frame1_, &PropertiesPanel::resizeChangeClicked, this,
            [panel] { panel->ResizeClicked(); });
    connect(frame1_, &PropertiesPanel::soundChangeClicked, this,
            [panel] { panel->SoundClicked(); });
    connect(frame1_, &PropertiesPanel::tilingClicked, this,
            [panel](int index) { panel->TilingClicked(index); });
    connect(frame1_, &PropertiesPanel::originClicked, this,
            [panel](int axis) { panel->OriginClicked(axis); });
    connect(frame1_, &PropertiesPanel::positionClicked, this,
            [panel] { panel->PositionClicked(); });
    buildMenus();
    // Pressing and releasing a list arrow starts and stops this timer.
    timer4_ = new QTimer(this);
    timer4_->setObjectName(QStringLiteral("Timer4"));
    // The window sees every key before its controls.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // Removing the filter keeps the application from calling into a destroyed window.
    qApp->removeEventFilter(this);
}

void MainWindow::SetPanelSource(PanelSource* source) {
    presenter_->SetSource(source);
}

UserInterface& MainWindow::ui() {
    return *service_;
}

void MainWindow::AttachStores(SettingsStore* settings, RegistryStore* registry) {
    settings_ = settings;
    registry_ = registry;
}

// An attached store wins; otherwise a store of the window's own is created on first use and kept.
SettingsStore& MainWindow::settings() {
    if (settings_) return *settings_;
    if (!ownSettings_) ownSettings_ = std::make_unique<SettingsStore>();
    return *ownSettings_;
}

// Same rule as settings(): an attached registry, or one owned by the window and made on first
// call.
RegistryStore& MainWindow::registry() {
    if (registry_) return *registry_;
    if (!ownRegistry_) ownRegistry_ = std::make_unique<RegistryStore>();
    return *ownRegistry_;
}

// ---------------------------------------------------------------- controls

void MainWindow::buildControls() {
    canvas_ = new MainCanvas(this);
    setCentralWidget(canvas_);

    // Scales a picture only when its width differs from the wanted size, and keeps its aspect
    // ratio.
    auto picture = [this](const char* name, const QPixmap& pm, int size) {
        auto* l = new QLabel(canvas_);
        l->setObjectName(Name(name));
        l->setPixmap(pm.width() == size
                         ? pm
                         : pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return l;
    };
    picture("Image9", DrawToolbarPicture(ToolbarPicture::AddImage), 24);
    image21_[0] = picture("Image21(0)", DrawToolbarPicture(ToolbarPicture::RandomOrder), 24);
    image21_[1] = picture("Image21(1)", DrawToolbarPicture(ToolbarPicture::SequenceOrder), 24);
    // Both order pictures share one place, and ShowOrderPicture swaps which one shows.
    image21_[1]->hide();
    picture("Image18", DrawToolbarPicture(ToolbarPicture::ChangeNow), 24);
    picture("Image8", DrawToolbarPicture(ToolbarPicture::ClearScreen), 24);
    image1_ = picture("Image1", ImageListPicture(8, 32), 24);
    // Shown with or without a tray: it is the window's own timer switch.
    image1_->setVisible(true);
    label12_ = new QLabel(QStringLiteral("Off"), canvas_);
    label12_->setObjectName(QStringLiteral("Label12"));
    label12_->setAlignment(Qt::AlignCenter);
    picture("Image20", DrawToolbarPicture(ToolbarPicture::Help), 24);

    picture("Image4", DrawDotsButton(), 16);
    label1_ = new QLabel(canvas_);
    label1_->setObjectName(QStringLiteral("Label1"));
    label4_ = new QLabel(QStringLiteral("Paper: "), canvas_);
    label4_->setObjectName(QStringLiteral("Label4"));
    for (QLabel* l : {label1_, label4_}) {
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setLineWidth(1);
        l->setIndent(3);
    }

    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(canvas_);
        l->setObjectName(QStringLiteral("Image19(%1)").arg(i));
        l->setPixmap(MoveArrowPicture(i));
        // The active pair shows only after a row click in an unsorted list.
        l->setVisible(i >= 2);
        image19_[i] = l;
    }

    frame1_ = new PropertiesPanel(canvas_);

    picture1_ = new PreviewBox(canvas_);

    // A stand-in list until the queue list view is handed over.
    auto* stand = new QTreeWidget(canvas_);
    stand->setObjectName(QStringLiteral("lstQueue"));
    stand->setHeaderLabels({QStringLiteral("File Name")});
    stand->setRootIsDecorated(false);
    list_ = stand;
}

void MainWindow::SetQueueListWidget(QWidget* list) {
    // A null widget, or the widget already in use, is ignored.
    if (!list || list == list_) return;
    // A replacement takes over the old list's geometry, so swapping after layout keeps its place.
    const QRect g = list_ ? list_->geometry() : QRect();
    // The old list is deleted on the next return to the event loop, not here.
    if (list_) list_->deleteLater();
    list_ = list;
    list_->setParent(canvas_);
    list_->setObjectName(QStringLiteral("lstQueue"));
    if (g.isValid()) list_->setGeometry(g);
    list_->show();
    if (auto* view = qobject_cast<QueueListView*>(list)) {
        // The popup's "&Edit" and "&Remove" are the window's commands.
        view->SetEditAvailable(laidOut_ && FileExists(viewerPath_));
        connect(view, &QueueListView::editRequested, this, &MainWindow::EditInViewer);
        connect(view, &QueueListView::removeRequested, this, &MainWindow::removeSelectedRequested);
    }
}

// ------------------------------------------------------------------- menus

namespace {

// N a plain item, V one with a check mark.
enum class Mark { None, Check };
// How an item starts: Y shown, H hidden (the viewer's "&Edit Image" until a
// viewer is found), G greyed (commands on a selection), T shown only with a
// task bar.
enum class Shown { Yes, Hidden, Greyed, WithTaskBar };

// A menu, an item, or a separator ("-"). A row that other rows name as
// their parent is a menu; a menu with no parent sits on the menu bar.
struct MenuRow {
    // Object name, also used by Item and OnCommand; "-" marks a separator.
    const char* name;
    const char* caption;
    const char* shortcut; // portable text, "" for none
    // Name of the parent row; "" places the menu on the menu bar.
    const char* parent;
    Mark mark;
    Shown shown;
};

// Short aliases so the table's columns stay narrow.
constexpr Mark N = Mark::None, V = Mark::Check;
constexpr Shown Y = Shown::Yes, H = Shown::Hidden, G = Shown::Greyed, T = Shown::WithTaskBar;

// The menu bar, top to bottom, each menu's items in order.
// clang-format off
const MenuRow kMenus[] = {
    // name              caption                        shortcut    parent         mark shown
    {"mnuqueue",         "&File",                       "",         "",            N, Y},
    {"menuadd",          "&Add Image File",             "Ctrl+A",   "mnuqueue",    N, Y},
    {"menuedit",         "&Edit Image",                 "Ctrl+E",   "mnuqueue",    N, H},
    {"mnuReLink",        "ReLink Image File",           "",         "mnuqueue",    N, Y},
    {"menuPrev",         "View Image &Thumbnails",      "Ctrl+T",   "mnuqueue",    N, Y},
    {"MenuDelt",         "&Delete Image File",          "Ctrl+D",   "mnuqueue",    N, G},
    {"mnuSort",          "&Sort Image Files",           "",         "mnuqueue",    N, Y},
    {"mnuNameSort",      "&Sort by Name",               "",         "mnuSort",     V, Y},
    {"mnuUnSort",        "&UnSorted",                   "",         "mnuSort",     V, Y},
    {"mnuListType",      "&List Details",               "",         "mnuqueue",    N, Y},
    {"mnuFileName",      "File &Name Only",             "",         "mnuListType", V, Y},
    {"mnuFullPath",      "Full &Path and File Name",    "",         "mnuListType", V, Y},
    {"mnuQueStart",      "Start new Queue File",        "",         "mnuqueue",    N, Y},
    {"mnuChangeQueue",   "Change Queue File",           "Ctrl+Q",   "mnuqueue",    N, Y},
    {"mnuClearQueue",    "Clear Queue File",            "",         "mnuqueue",    N, Y},
    {"mnuQueSaveAs",     "Save Queue File As",          "",         "mnuqueue",    N, Y},
    {"mnuQueDelete",     "Delete Queue File",           "",         "mnuqueue",    N, Y},
    {"-",                "",                            "",         "mnuqueue",    N, Y},
    {"menuexit",         "E&xit",                       "",         "mnuqueue",    N, Y},

    {"menufile",         "&Wallpaper",                  "",         "",            N, Y},
    {"menucurr",         "&Make Change",                "Ctrl+M",   "menufile",    N, Y},
    {"mnuChangeTime",    "Wallpaper Change &Time",      "",         "menufile",    N, Y},
    {"menuremv",         "&Clear Screen",               "Ctrl+C",   "menufile",    N, Y},
    {"mnuShowErrors",    "Show File Errors",            "",         "menufile",    V, Y},
    {"mnuTiling",        "Tiling",                      "",         "menufile",    N, Y},
    {"mnuTileOn",        "&Tiled",                      "",         "mnuTiling",   N, Y},
    {"mnuTileOff",       "&Single Image",               "",         "mnuTiling",   N, Y},
    {"mnuDoChange",      "Change Wallpaper at Startup", "",         "menufile",    V, Y},
    {"mnuCleanScreen",   "Remove Wallpaper at e&Xit",   "",         "menufile",    V, Y},

    {"mnuPref",          "&Preferences",                "",         "",            N, Y},
    {"mnuDefaultResize", "Default Resize Options",      "",         "mnuPref",     N, Y},
    {"mnuResiz",         "&Resize Selected Images",     "",         "mnuPref",     N, G},
    {"mnuDefSound",      "Default Sound",               "",         "mnuPref",     N, Y},
    {"mnuSound",         "Sounds for Selected Images",  "",         "mnuPref",     N, G},
    {"menudisp",         "&Display Order",              "",         "mnuPref",     N, Y},
    {"menurand",         "&Random",                     "Ctrl+R",   "menudisp",    V, Y},
    {"menuseq",          "&Sequential",                 "Ctrl+S",   "menudisp",    V, Y},
    {"mnuStartFirst",    "Start With First Image",      "",         "mnuPref",     V, Y},
    {"menuOrig",         "Set Default &Origins",        "Ctrl+O",   "mnuPref",     N, Y},
    {"menupos",          "Position Selected Image",     "Ctrl+W",   "mnuPref",     N, G},
    {"mnuIcon",          "TaskBar Tray Icons",          "",         "mnuPref",     N, T},
    {"mnuGamma",         "Correct Screen Gamma",        "",         "mnuPref",     V, Y},
    {"mnuPrevType",      "Preview Type",                "",         "mnuPref",     N, Y},
    {"mnuPrevuTyp(0)",   "Screen Preview",              "",         "mnuPrevType", V, Y},
    {"mnuPrevuTyp(1)",   "Image Preview",               "",         "mnuPrevType", V, Y},
    {"mnuWallFolder",    "Temporary Wallpaper Folder",  "",         "mnuPref",     N, Y},
    {"mnuSmartCaptions", "Use Tooltips",                "",         "mnuPref",     V, Y},

    {"helpmenu",         "&Help",                       "",         "",            N, Y},
    {"mnuHelpContents",  "&Muralo32 Help Topics",       "F1",       "helpmenu",    N, Y},
    {"-",                "",                            "",         "helpmenu",    N, Y},
    {"aboutwc",          "&About",                      "Shift+F1", "helpmenu",    N, Y},
};
// clang-format on

} // namespace

// The rows must come parent first: menus holds only menus that have already been built, and a
// child row looks its parent up there.
void MainWindow::buildMenus() {
    QSet<QString> menuNames;
    // Every name that appears as a parent becomes a QMenu rather than an action; the empty parent
    // name is harmless, since no row is named "".
    for (const MenuRow& r : kMenus)
        menuNames.insert(QLatin1String(r.parent));
    QHash<QString, QMenu*> menus;
    for (const MenuRow& r : kMenus) {
        const QString name = QLatin1String(r.name);
        QMenu* parent = menus.value(QLatin1String(r.parent));
        if (name == u"-") {
            parent->addSeparator();
            continue;
        }
        const QString caption = QLatin1String(r.caption);
        QAction* a = nullptr;
        if (menuNames.contains(name)) {
            // Each menu is parented to its parent menu, or to the window for top-level menus, so
            // findChild reaches them all from the window.
            auto* m = parent ? new QMenu(caption, parent) : new QMenu(caption, this);
            m->setObjectName(name);
            a = m->menuAction();
            if (parent)
                parent->addMenu(m);
            else
                menuBar()->addMenu(m);
            menus.insert(name, m);
        } else {
            a = new QAction(caption, this);
            if (*r.shortcut) {
                a->setShortcut(QKeySequence::fromString(QLatin1String(r.shortcut)));
                // The shortcut works while any widget of this window has focus.
                a->setShortcutContext(Qt::WindowShortcut);
            }
            a->setCheckable(r.mark == Mark::Check);
            parent->addAction(a);
        }
        // For a menu, its menuAction carries the same name, so Item finds submenus as well.
        a->setObjectName(name);
        if (r.shown == Shown::Hidden) a->setVisible(false);
        if (r.shown == Shown::Greyed) a->setEnabled(false);
        // This only reflects the task bar at build time; ShowSettingMarks updates it later.
        if (r.shown == Shown::WithTaskBar) a->setVisible(p_.TaskbarPresent);
    }

    // The queue popup of the status line; never in the menu bar.
    queueListMenu_ = new QMenu(QStringLiteral("QueueList"), this);
    queueListMenu_->setObjectName(QStringLiteral("mnuQueueList"));
    queueListMenu_->menuAction()->setObjectName(QStringLiteral("mnuQueueList"));
    auto* q0 = new QAction(QStringLiteral("QList"), queueListMenu_);
    q0->setObjectName(QStringLiteral("mnuQLst(0)"));
    queueListMenu_->addAction(q0);

    // Commands owned by the window itself.
    OnCommand("menuexit", [this] { close(); });
    OnCommand("mnuHelpContents", [this] { ShowHelpTopics(); });
    OnCommand("aboutwc", [this] { ShowAboutBox(true); });
    OnCommand("menuedit", [this] { EditInViewer(); });
    OnCommand("menuPrev", [this] {
        presenter_->ClearSelection();
        p_.ThumbnailWindowOpen = true;
        emit thumbnailWindowRequested();
    });
    for (int i = 0; i < 2; ++i)
        OnCommand(QStringLiteral("mnuPrevuTyp(%1)").arg(i),
                  [this, i] { presenter_->PreviewTypeChosen(i); });
    // Setting switches: the check mark follows the flag the settings keep.
    auto switchItem = [this](const char* name, SettingSwitch which) {
        OnCommand(Name(name), [this, name, which] {
            Item(Name(name)).setChecked(FlipSetting(p_, settings(), which));
            if (which == SettingSwitch::SmartCaptions) ApplyTooltips();
        });
    };
    switchItem("mnuSmartCaptions", SettingSwitch::SmartCaptions);
    switchItem("mnuShowErrors", SettingSwitch::ShowFileErrors);
    switchItem("mnuDoChange", SettingSwitch::ChangeAtStart);
    switchItem("mnuCleanScreen", SettingSwitch::ClearAtExit);
    // The Tiling menu selects the panel's buttons, as a click would.
    OnCommand("mnuTileOn", [this] { presenter_->TilingClicked(0); });
    OnCommand("mnuTileOff", [this] { presenter_->TilingClicked(1); });
}

// Searches all descendants and returns null when nothing matches.
QAction* MainWindow::MenuItem(const QString& name) const {
    return findChild<QAction*>(name);
}

// Unlike MenuItem, this throws std::invalid_argument for a missing name.
QAction& MainWindow::Item(const QString& name) const {
    QAction* a = MenuItem(name);
    if (!a) throw std::invalid_argument("no menu item named " + name.toStdString());
    return *a;
}

QMenu* MainWindow::Menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

void MainWindow::OnCommand(const QString& name, std::function<void()> command) {
    QAction* a = MenuItem(name);
    if (!a) throw std::invalid_argument("no menu item named " + name.toStdString());
    connect(a, &QAction::triggered, this, std::move(command));
}

// ------------------------------------------------------------------ layout

int MainWindow::twipsPerPixelX() const {
    // Falls back to 15 twips per pixel when the program has no value.
    return p_.TwipsPerPixelX > 0 ? p_.TwipsPerPixelX : 15;
}

QSize MainWindow::plannedSize() const {
    // The vertical factor uses the same fallback of 15.
    const int tppy = p_.TwipsPerPixelY > 0 ? p_.TwipsPerPixelY : 15;
    // The planned size is in the screen's pixels; the layout is in the
    // toolkit's units.
    const QSize planned =
        FromScreenPixels(QSize(p_.WindowWidth / twipsPerPixelX(), p_.WindowHeight / tppy));
    // A size of zero or less keeps the window's current width or height.
    return QSize(p_.WindowWidth > 0 ? planned.width() : width(),
                 p_.WindowHeight > 0 ? planned.height() : height());
}

QRect MainWindow::innerRect() const {
    // The client area is what the window leaves below its menu bar.
    const QSize planned = plannedSize();
    // For example, a 480 px planned height with a 20 px menu bar leaves a 460 px client area.
    return QRect(0, 0, planned.width(), planned.height() - menuBar()->sizeHint().height());
}

void MainWindow::LayOutMainWindow() {
    // Only the first call lays out the window; later calls return at once.
    if (laidOut_) return;
    laidOut_ = true;
    // The companion viewer, when its folder holds it.
    viewerPath_ = CompanionViewerPath(settings());
    const bool viewer = FileExists(viewerPath_);
    // The "&Edit Image" item and its list-popup counterpart both follow whether the viewer file
    // exists.
    Item("menuedit").setVisible(viewer);
    if (auto* view = qobject_cast<QueueListView*>(list_))
        view->SetEditAvailable(viewer);
    else if (QAction* popEdit = MenuItem(QStringLiteral("mnuPopEdit")))
        popEdit->setVisible(viewer);

    // Every control in its place.
    const QRect inner = innerRect();
    MainLayoutInput in;
    in.windowWidth = plannedSize().width();
    in.innerWidth = inner.width();
    in.innerHeight = inner.height();
    const QMap<QString, QRect> places = ComputeMainLayout(in);
    // Frame contents go to the panel, which places them relative to itself. lstQueue goes to
    // whatever list_ is now. Anything else is looked up among the canvas's direct children, and
    // names with no match are skipped.
    for (auto it = places.begin(); it != places.end(); ++it) {
        if (InsideFrame1(it.key()))
            frame1_->Place(it.key(), it.value());
        else if (it.key() == u"lstQueue" && list_)
            list_->setGeometry(it.value());
        else if (auto* w = canvas_->findChild<QWidget*>(it.key(), Qt::FindDirectChildrenOnly))
            w->setGeometry(it.value());
    }
    // The toolbar pictures stretch to fill their laid-out rectangles.
    for (const char* n :
         {"Image9", "Image21(0)", "Image21(1)", "Image18", "Image8", "Image1", "Image20", "Image4"})
        if (auto* l = canvas_->findChild<QLabel*>(Name(n))) l->setScaledContents(true);
    // The background depends on frame1_->x(), so it is drawn only after placement.
    renderBackground();
    canvas_->update();
    // Widths are measured after placement, so they are the real ones.
    measureBoundView();
}

// The list and the status line fit their texts to their laid-out widths.
void MainWindow::measureBoundView() {
    if (!boundView_) return;
    // The list width is passed on in twips; 494 px at 15 twips per pixel gives 7410.
    if (list_) boundView_->ListWidth = list_->width() * twipsPerPixelX();
    boundView_->PaperLabelWidth = label4_->width();
}

void MainWindow::renderBackground() {
    // The image is at least as large as the client area, even before the canvas has grown to it.
    const QSize size = canvas_->size().expandedTo(innerRect().size());
    background_ = QImage(size, QImage::Format_RGB32);
    background_.fill(palette().color(QPalette::Window));
    QPainter p(&background_);
    // With the monitor at (20, 41), its black screen covers canvas pixels 36–188 by 57–171, which
    // encloses Picture1 at 37–188 by 58–171.
    DrawMonitor(p, 20, 41);
    FrameLineColors c;
    c.buttonShadow = palette().color(QPalette::Dark);
    c.darkShadow = palette().color(QPalette::Shadow);
    c.highlight = palette().color(QPalette::Light);
    // The toolbar lines stop 5 px left of the laid-out frame.
    DrawToolbarLines(p, frame1_->x(), plannedSize().width(), c);
}

void MainWindow::paintCanvas(QPainter& p) {
    // The decorations are redrawn unless an operation is running; the last
    // drawing stays on show meanwhile.
    if (!p_.UiBusy) {
        FlagScope drawing(p_.UiBusy);
        // The cache is rebuilt only when it is missing or its size differs from the canvas.
        if (background_.isNull() || background_.size() != canvas_->size()) renderBackground();
    }
    // The canvas is opaque, so it is filled in full before the image, which may be stale while
    // busy.
    p.fillRect(canvas_->rect(), palette().color(QPalette::Window));
    p.drawImage(0, 0, background_);
}

// ---------------------------------------------------------- settings marks

void MainWindow::ShowSettingMarks() {
    Item("mnuDoChange").setChecked(p_.ChangeAtStart);
    Item("mnuShowErrors").setChecked(p_.ShowFileErrorsFlag);
    Item("mnuCleanScreen").setChecked(p_.ClearAtExit);
    // PreviewKind::Image maps to item 1, and every other kind maps to item 0.
    const int mode = p_.PreviewMode == PreviewKind::Image ? 1 : 0;
    Item("mnuPrevuTyp(0)").setChecked(mode == 0);
    Item("mnuPrevuTyp(1)").setChecked(mode == 1);
    Item("mnuFileName").setChecked(p_.FileNameOnly);
    Item("mnuFullPath").setChecked(!p_.FileNameOnly);
    Item("mnuSmartCaptions").setChecked(p_.SmartCaptions);
    Item("mnuGamma").setChecked(p_.GammaOnFlag);
    Item("mnuIcon").setVisible(p_.TaskbarPresent);
    picture1_->setBackground(QColor(p_.DesktopColor.r, p_.DesktopColor.g, p_.DesktopColor.b));
    // The preview is redrawn with the desktop colour as its background.
    picture1_->Clear();
    picture1_->Refresh();
    ApplyTooltips();
}

void MainWindow::ApplyTooltips() {
    const bool on = p_.SmartCaptions;
    // Searches only the canvas's direct children; the frame's own controls get their tips from
    // ShowTooltips.
    auto tip = [this, on](const char* name, const QString& text) {
        if (auto* w = canvas_->findChild<QWidget*>(Name(name), Qt::FindDirectChildrenOnly))
            w->setToolTip(on ? text : QString());
    };
    tip("Image9", QStringLiteral("Add an image"));
    tip("Image21(0)", QStringLiteral("RANDOM/Sequential"));
    tip("Image21(1)", QStringLiteral("Random/SEQUENTIAL"));
    tip("Image18", QStringLiteral("Change Wallpaper"));
    tip("Image8", QStringLiteral("Clear Screen"));
    tip("Image1", p_.TimerOnFlag ? QStringLiteral("Timer: on") : QStringLiteral("Timer: off"));
    tip("Label12", QStringLiteral("Time to next change"));
    tip("Image20", QStringLiteral("Get Help"));
    tip("Label1", QStringLiteral("Change Queue"));
    frame1_->ShowTooltips(on);
    // The timer picture follows the timer.
    const int number = p_.TimerOnFlag ? 7 : 8;
    const QPixmap pm = imageList_ ? imageList_(number) : ImageListPicture(number, 32);
    image1_->setPixmap(pm.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void MainWindow::SetImageList(std::function<QPixmap(int)> picture) {
    imageList_ = std::move(picture);
    ApplyTooltips();
}

void MainWindow::ShowCountdown() {
    // One decimal place, so 12.345 shows as "12.3".
    label12_->setText(p_.TimerOnFlag ? QString::number(double(p_.Countdown), 'f', 1)
                                     : QStringLiteral("Off"));
}

void MainWindow::ShowCountdownText(const QString& text) {
    label12_->setText(text);
    // Repaints immediately rather than waiting for the event loop, so the text shows during long
    // operations.
    label12_->repaint();
}

void MainWindow::ShowOrderPicture(bool random) {
    image21_[0]->setVisible(random);
    image21_[1]->setVisible(!random);
}

// ------------------------------------------------------- properties panel

void MainWindow::ShowDesktopOriginX() {
    presenter_->ShowDesktopOrigin(0);
}

void MainWindow::ShowDesktopOriginY() {
    presenter_->ShowDesktopOrigin(1);
}

// ---------------------------------------------------------------- toolbar

void MainWindow::toolbarClicked(QObject* c) {
    const QString n = c->objectName();
    // Image21(0) is shown while the order is random, so clicking it switches to sequential, and
    // Image21(1) switches back.
    if (n == u"Image9")
        Item("menuadd").trigger();
    else if (n == u"Image21(0)")
        Item("menuseq").trigger();
    else if (n == u"Image21(1)")
        Item("menurand").trigger();
    else if (n == u"Image18")
        Item("menucurr").trigger();
    else if (n == u"Image8")
        Item("menuremv").trigger();
    else if (n == u"Image1")
        emit switchTimerRequested();
    else if (n == u"Label12")
        Item("mnuChangeTime").trigger();
    else if (n == u"Image20")
        ShowHelpTopics();
    else if (n == u"Image4" || n == u"Label1")
        ShowQueuePopup();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* ke = static_cast<QKeyEvent*>(event);
        // The keypad modifier is ignored, so the keypad's Delete counts too.
        const auto mods = ke->modifiers() & ~Qt::KeypadModifier;
        // Only unmodified keys sent to widgets of this window are handled.
        if (w && w->window() == this && mods == Qt::NoModifier) {
            if (ke->key() == Qt::Key_Delete) {
                if (presenter_->source().AnyRowSelected()) emit removeSelectedRequested();
                // Delete is consumed even with nothing selected, so no control receives it.
                return true;
            }
            // The Help key is swallowed here.
            if (ke->key() == Qt::Key_Help) return true;
        }
        return false;
    }
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    // Only direct children of the canvas react, which leaves out the frame's contents and the
    // list's inner widgets.
    if (!control || control->parent() != canvas_) return false;
    const QString n = control->objectName();
    // Only the active arrow pair (0, 1) scrolls; the inactive pair is not clickable.
    if (n == u"Image19(0)" || n == u"Image19(1)") {
        if (t == QEvent::MouseButtonPress) {
            p_.MoveDirection = n == u"Image19(0)" ? 0 : 1;
            // While an arrow is held, the timer runs at a 1 ms interval with MoveDirection 0 for
            // up and 1 for down; releasing sets -1 and stops it.
            timer4_->setInterval(1);
            timer4_->start();
        } else {
            p_.MoveDirection = -1;
            timer4_->stop();
        }
        return true;
    }
    static const QStringList kClickable = {
        QStringLiteral("Image9"),  QStringLiteral("Image21(0)"), QStringLiteral("Image21(1)"),
        QStringLiteral("Image18"), QStringLiteral("Image8"),     QStringLiteral("Image1"),
        QStringLiteral("Label12"), QStringLiteral("Image20"),    QStringLiteral("Image4"),
        QStringLiteral("Label1")};
    // A click fires on a left-button release inside the control, so dragging off the control
    // cancels it.
    if (t == QEvent::MouseButtonRelease && kClickable.contains(n)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && control->rect().contains(me->position().toPoint())) {
            toolbarClicked(control);
            return true;
        }
    }
    return false;
}

// ------------------------------------------------------- minimize, restore

void MainWindow::changeEvent(QEvent* event) {
    // The base class handles the event first.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // Window managers take a withdrawn window out of its minimised
        // state (xfwm4, marco): in the tray that is no restore, and showing
        // the window for it would start the minimise over and over.
        if (inTray_ && !isVisible()) return;
        scheduleWindowState();
    } else if (event->type() == QEvent::PaletteChange) {
        // Dropping the cache makes the next paint rebuild it in the new palette colours.
        background_ = QImage();
        canvas_->update();
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The toolkit also reports a window leaving its minimised state as a
    // showing, hidden or not: only a real showing counts.
    if (event->spontaneous() || !isVisible()) return;
    if (!firstShown_ || inTray_) {
        // Start-up lays out and marks the menus before this; when it has
        // not, the first showing does.
        if (!firstShown_ && !laidOut_) {
            LayOutMainWindow();
            ShowSettingMarks();
        }
        firstShown_ = true;
        // Back from the tray: restored, whatever state was last reported;
        // mapped as a normal window, though it was first shown minimised.
        if (inTray_) NormalStartState(*this);
        inTray_ = false;
        // After the showing: a window hidden while it is being shown is
        // mapped all the same, and stays in the task list.
        scheduleWindowState();
    }
}

void MainWindow::scheduleWindowState() {
    // Hiding from inside the state change confuses some window managers.
    // One handling for the reports that come together, of the state the
    // window is in by then: a window manager reports a minimise in steps.
    if (stateScheduled_) return;
    // Reports that arrive together share one handler. The handler reads windowState() when the
    // timer fires, not the state as it was reported.
    stateScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        stateScheduled_ = false;
        HandleWindowState(windowState());
    });
}

void MainWindow::HandleWindowState(Qt::WindowStates state) {
    // State changes are ignored while an operation is running.
    if (p_.UiBusy) return;
    if (state & Qt::WindowMinimized) {
        // In the tray, the window leaves the task bar altogether.
        if (p_.Use95Tray && p_.TaskbarPresent && isVisible()) {
            inTray_ = true;
            hide();
        }
        return;
    }
    // A maximised state is ignored, since the window has no maximise button.
    if (state & Qt::WindowMaximized) return;
    inTray_ = false;
    if (!isVisible()) show();
    presenter_->ClearSelection();
    // The busy flag is held for the refresh that follows, and the check at the top of this method
    // tests that flag.
    FlagScope busy(p_.UiBusy);
    // The current wallpaper name is replaced only when the source can read one.
    if (const auto name = presenter_->source().ReadCurrentWallpaperName())
        p_.CurrentWallpaperName = *name;
    ShowDesktopOriginX();
    ShowDesktopOriginY();
    WinHelp(HELP_QUIT, 0);
    ShowCountdown();
    if (list_) list_->setFocus();
}

// -------------------------------------------------------------------- help

void MainWindow::ShowHelpTopics() {
    // The first request opens the contents tab, and later ones open the finder.
    WinHelp(helpOpened_ ? HELP_FINDER : HELP_TAB, 0);
    helpOpened_ = true;
}

bool MainWindow::WinHelp(int command, int data) {
    // Passes the program's help file with each request.
    return help_.WinHelp(this, p_.HelpFile, command, data);
}

void MainWindow::ShowAboutBox(bool modal) {
    auto* box = new AboutBox(DrawToolbarPicture(ToolbarPicture::ProgramIcon), this);
    // Centred on its owner.
    box->move(frameGeometry().center() - QPoint(box->width() / 2, box->height() / 2));
    // A modal box blocks until it is closed; a modeless one is brought to the front.
    if (modal) {
        box->exec();
    } else {
        box->show();
        box->raise();
        box->activateWindow();
    }
}

// -------------------------------------------------------- companion viewer

void MainWindow::EditInViewer() {
    QStringList args;
    bool clear = false;
    // With a selection, its first path is trimmed and passed to the viewer. With none, the viewer
    // starts with no file.
    const std::optional<QString> path = presenter_->source().FirstSelectedPath();
    if (path) {
        const QString image = path->trimmed();
        // .ico files are refused with a message, and no viewer starts.
        if (image.right(4).compare(QStringLiteral(".ico"), Qt::CaseInsensitive) == 0) {
            service_->MessageBox(QStringLiteral("The Lantern/32 program cannot edit .ICO files."),
                                 MsgButtons::Ok, MsgIcon::None, {});
            return;
        }
        args << image;
        clear = true;
    }
    if (clear) presenter_->ClearSelection();
    // An argument list, never a shell; a failure to start is not reported.
    QProcess::startDetached(viewerPath_, args);
    // The signal is emitted whether or not the process started.
    emit viewerStarted(viewerPath_, args);
}

// -------------------------------------------------------------- queue popup

void MainWindow::ShowQueuePopup() {
    // The names: the queue logic's queue-file menu, or the .qu2 files of
    // the current queue's folder.
    const QString folder = SplitPath(p_.QueueName).Folder;
    // An empty folder means the current directory.
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QStringList files;
    // When the source supplies a list, even an empty one, the folder is not scanned.
    if (const auto listed = presenter_->source().QueueFileMenu()) {
        files = *listed;
    } else {
        // Hidden files are included, and the names are sorted case-insensitively.
        for (const QString& f :
             dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase))
            if (f.endsWith(QStringLiteral(".qu2"), Qt::CaseInsensitive)) files << f;
    }
    const int n = int(files.size());
    const QList<QAction*> items = queueListMenu_->actions();
    for (int i = 0; i < n; ++i) {
        // Existing items are reused in order, and missing ones are added with matching mnuQLst
        // names.
        QAction* a = i < items.size() ? items[i] : nullptr;
        if (!a) {
            a = new QAction(queueListMenu_);
            a->setObjectName(QStringLiteral("mnuQLst(%1)").arg(i));
            queueListMenu_->addAction(a);
        }
        a->setText(files[i]);
        // Removes this window's earlier handlers, so a reused item fires only its new command.
        a->disconnect(this);
        const QString full = dir.filePath(files[i]);
        connect(a, &QAction::triggered, this, [this, i, full] {
            // When the source does not open the listed queue itself, the full path goes out as a
            // signal.
            if (!presenter_->source().OpenListedQueue(i)) emit queueFileChosen(full);
        });
    }
    // Leftovers of a longer list go; item 0 always stays.
    const QList<QAction*> now = queueListMenu_->actions();
    // Removes items beyond the new count; with no files, item 0 keeps its old text, but no popup
    // shows.
    for (int i = std::max(n, 1); i < now.size(); ++i) {
        queueListMenu_->removeAction(now[i]);
        now[i]->deleteLater();
    }
    if (n == 0) return;
    // The popup opens above Label1 at 17 px per item plus 9; three files put it 60 px above the
    // label.
    const QPoint at(label1_->x(), label1_->y() - (17 * n + 9));
    queueListMenu_->popup(canvas_->mapToGlobal(at));
}

void MainWindow::ShowCountdown(float minutes) {
    // Skipped while the window is minimised or hidden.
    if (isMinimized() || !isVisible()) return;
    label12_->setText(QString::number(double(minutes), 'f', 1));
}

void MainWindow::BindQueueView(QueueViewState& view) {
    // Texts are measured in the window's font; widths come from the layout.
    view.TextWidth = [this](const QString& t) { return fontMetrics().horizontalAdvance(t); };
    boundView_ = &view;
    // Before layout, these widths are whatever the widgets have at that moment; LayOutMainWindow
    // measures again.
    measureBoundView();
    // Every change to the state redraws the status line, the arrows and the menu marks.
    connect(&view, &QueueViewState::changed, this, [this, &view] { ShowQueueView(view); });
    ShowQueueView(view);
}

void MainWindow::ShowQueueView(const QueueViewState& v) {
    label1_->setText(v.QueueStatus);
    label4_->setText(v.PaperStatus);
    const bool active = v.ActiveArrowsShown;
    for (int i = 0; i < 4; ++i)
        image19_[i]->setVisible((i < 2) == active);
    // Command names without a menu item are skipped.
    for (const auto& [name, enabled] : v.CommandEnabled)
        if (QAction* a = MenuItem(name)) a->setEnabled(enabled);
    Item("menuseq").setChecked(v.SequentialChecked);
    Item("menurand").setChecked(!v.SequentialChecked);
    // The order picture shows random whenever sequential is not checked.
    ShowOrderPicture(!v.SequentialChecked);
    Item("mnuStartFirst").setEnabled(v.StartFirstEnabled);
    Item("mnuStartFirst").setChecked(v.StartFirstChecked);
    Item("mnuGamma").setChecked(v.GammaChecked);
    Item("mnuNameSort").setChecked(v.NameSortChecked);
    Item("mnuUnSort").setChecked(!v.NameSortChecked);
    Item("mnuFileName").setChecked(v.FileNameChecked);
    Item("mnuFullPath").setChecked(!v.FileNameChecked);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    WinHelp(HELP_QUIT, 0);
    emit closing();
    // Closing always goes ahead, after help is closed and closing is emitted.
    event->accept();
}

} // namespace muralo

namespace muralo {

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    // The hook runs only when there are paths and a handler is set.
    if (!paths.isEmpty() && service_->hooks().FilesDropped) service_->hooks().FilesDropped(paths);
}

} // namespace muralo
