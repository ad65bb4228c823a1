/*
 * Shows the thumbnail grid's state and passes the person's input back to it. ThumbnailGrid owns
 * the data. Its changed signal makes showState redraw the caption, menus, scroll bar, window size
 * and selection marker, and cellChanged makes showCell refresh one cell's picture and name. Mouse
 * presses on the pictures, keys, the wheel, the scroll bar and the menu items all call grid
 * methods, and closing the window calls grid_.Close. The cells are fixed labels numbered from 1 to
 * kGridCells on a canvas that paints a background drawn once.
 */
#include "ui/windows/ThumbnailWindow.h"

#include "ui/windows/FitPath.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace muralo {

namespace {

// The grid's drawing surface: the background picture, drawn once.
class GridCanvas : public QWidget {
public:
    explicit GridCanvas(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ThumNailClient"));
    }
    // Set by the constructor before the first paint and drawn at its own size, not scaled to the
    // widget.
    QPixmap background;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, background);
    }
};

// The action is owned by the menu and named so MenuItem can find it; an empty key leaves it
// without a shortcut.
QAction* item(QMenu* menu, const char* name, const QString& caption, QKeySequence key = {}) {
    auto* a = new QAction(caption, menu);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    menu->addAction(a);
    return a;
}

} // namespace

// The pixmap is the grid's full size in the palette's button colour; each cell gets a raised frame
// at fixed offsets inside it, and the dark bands are then painted over the frames where they meet.
QPixmap DrawThumbnailBackground(const QPalette& palette) {
    QPixmap pixmap(kGridWidth, kGridHeight);
    pixmap.fill(palette.color(QPalette::Button));
    QPainter painter(&pixmap);
    const QColor highlight = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Mid);
    const QColor dark = palette.color(QPalette::Shadow);
    for (int row = 0; row < kGridRows; ++row)
        for (int column = 0; column < kGridColumns; ++column) {
            const int x = kCellWidth * column, y = kCellHeight * row;
            // A raised frame: light along the top and left, shadow along the
            // right and bottom.
            painter.setPen(highlight);
            painter.drawLine(x + 1, y + 1, x + 86, y + 1);
            painter.drawLine(x + 1, y + 1, x + 1, y + 99);
            painter.setPen(shadow);
            painter.drawLine(x + 86, y + 1, x + 86, y + 99);
            painter.drawLine(x + 1, y + 99, x + 86, y + 99);
        }
    // Two-pixel dark bands on every boundary, the outer ones included.
    for (int k = 0; k <= kGridRows + 1; ++k)
        painter.fillRect(0, kCellHeight * k - 1, kGridWidth, 2, dark);
    // As with the rows above, band k covers the two pixel columns kCellWidth*k-1 and kCellWidth*k
    // and so straddles the boundary; at k = 0 it starts at -1, and only column 0 shows.
    for (int k = 0; k <= kGridColumns + 1; ++k)
        painter.fillRect(kCellWidth * k - 1, 0, 2, kGridHeight, dark);
    // The painter must finish before the pixmap is returned and used elsewhere.
    painter.end();
    return pixmap;
}

ThumbnailWindow::ThumbnailWindow(Program& program, ThumbnailGrid& grid,
                                 ThumbnailWindowServices services, QWidget* parent)
    : QMainWindow(parent), p_(program), grid_(grid), services_(std::move(services)) {
    setObjectName(QStringLiteral("ThumNail"));
    // Qt does not count this window when it decides whether the last window has closed and the
    // application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildMenus();

    auto* canvas = new GridCanvas(this);
    // Drawn from the palette at construction only; a later palette change does not redraw it.
    canvas->background = DrawThumbnailBackground(palette());
    canvas_ = canvas;
    setCentralWidget(canvas_);

    // Templates of the control arrays, never shown.
    auto* image0 = new QLabel(canvas_);
    image0->setObjectName(QStringLiteral("Image1(0)"));
    image0->hide();
    auto* label0 = new QLabel(canvas_);
    label0->setObjectName(QStringLiteral("Label1(0)"));
    label0->resize(81, 15);
    label0->hide();

    // The selection marker lies under the pictures, showing round the
    // selected one.
    marker_ = new QLabel(canvas_);
    marker_->setObjectName(QStringLiteral("Image3"));
    marker_->setAutoFillBackground(true);
    QPalette markerColours = marker_->palette();
    markerColours.setColor(QPalette::Window, palette().color(QPalette::Highlight));
    marker_->setPalette(markerColours);
    marker_->hide();

    // Cells are numbered from 1, as the grid numbers them, and pictures_ and names_ are indexed by
    // that number.
    for (int c = 1; c <= kGridCells; ++c) {
        auto* picture = new QLabel(canvas_);
        picture->setObjectName(QStringLiteral("Image1(%1)").arg(c));
        picture->setFrameStyle(QFrame::Box | QFrame::Plain);
        picture->setLineWidth(1);
        picture->setAlignment(Qt::AlignCenter);
        // Mouse and wheel events on each picture reach eventFilter, which forwards them to the
        // grid.
        picture->installEventFilter(this);
        picture->hide();
        pictures_[size_t(c)] = picture;
        auto* name = new QLabel(canvas_);
        name->setObjectName(QStringLiteral("Label1(%1)").arg(c));
        name->setTextFormat(Qt::PlainText); // "&" shown as is
        name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // A name's place is fixed for each cell; a picture's place is set in showCell from the
        // picture's size.
        name->setGeometry(CellLabelRect(c));
        name->hide();
        names_[size_t(c)] = name;
    }

    label2_ = new QLabel(canvas_);
    label2_->setObjectName(QStringLiteral("Label2"));
    QFont bold = font();
    bold.setBold(true);
    label2_->setFont(bold);
    // Never shown: FitCaption measures paths against this label's bold font and 363-pixel width.
    label2_->resize(363, 15);
    label2_->hide();

    scroll_ = new QScrollBar(Qt::Vertical, canvas_);
    scroll_->setObjectName(QStringLiteral("Scroll1"));
    scroll_->setSingleStep(1);
    // Key and wheel steps trigger these actions: one row a step, four rows a page.
    scroll_->setPageStep(4);
    scroll_->hide();
    // Only the person's moves reach the grid here, because showState sets the value with signals
    // blocked.
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) { grid_.ScrollChanged(v); });

    connect(&grid_, &ThumbnailGrid::changed, this, &ThumbnailWindow::showState);
    connect(&grid_, &ThumbnailGrid::cellChanged, this, &ThumbnailWindow::showCell);
    // The grid's close hides the window rather than deleting it, so OpenWindow can show it again.
    connect(&grid_, &ThumbnailGrid::closed, this, &QWidget::hide);
}

QAction* ThumbnailWindow::MenuItem(const QString& name) const {
    // Searches the window's descendants by object name, as given by item(); nullptr when no action
    // has that name.
    return findChild<QAction*>(name);
}

void ThumbnailWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    fileMenu_ = new QMenu(QStringLiteral("&File"), bar);
    fileMenu_->setObjectName(QStringLiteral("menuFile"));
    bar->addMenu(fileMenu_);
    connect(item(fileMenu_, "menuMakeCurrent", QStringLiteral("&Make Current Wallpaper"),
                 QKeySequence(Qt::CTRL | Qt::Key_M)),
            &QAction::triggered, this,
            [this] { grid_.WallpaperFromThumbnail(grid_.SelectedCell()); });
    connect(item(fileMenu_, "MenuAdd", QStringLiteral("&Add Wallpaper"),
                 QKeySequence(Qt::CTRL | Qt::Key_A)),
            &QAction::triggered, this, [this] { grid_.AddWallpaper(); });
    connect(item(fileMenu_, "MenuDelt", QStringLiteral("&Delete Wallpaper"),
                 QKeySequence(Qt::CTRL | Qt::Key_D)),
            &QAction::triggered, this, [this] { grid_.DeleteWallpaper(); });
    connect(item(fileMenu_, "menubild", QStringLiteral("&Refresh display"),
                 QKeySequence(Qt::CTRL | Qt::Key_B)),
            &QAction::triggered, this, [this] { grid_.RefreshThumbnails(); });
    QAction* sep = fileMenu_->addSeparator();
    sep->setObjectName(QStringLiteral("menusep"));
    connect(item(fileMenu_, "MenuExit", QStringLiteral("E&xit")), &QAction::triggered, this,
            &QWidget::close);

    // Sits on the bar itself rather than in a menu, and stays hidden until showState shows it
    // during a load.
    cancelLoad_ = new QAction(QStringLiteral("&Cancel Load"), bar);
    cancelLoad_->setObjectName(QStringLiteral("menucanc"));
    cancelLoad_->setVisible(false);
    bar->addAction(cancelLoad_);
    connect(cancelLoad_, &QAction::triggered, this, [this] { grid_.CancelLoad(); });

    // Help sits at the right end of the menu bar.
    auto* right = new QMenuBar(bar);
    right->setObjectName(QStringLiteral("menuhelpBar"));
    helpMenu_ = new QMenu(QStringLiteral("&Help"), right);
    helpMenu_->setObjectName(QStringLiteral("menuhelp"));
    right->addMenu(helpMenu_);
    bar->setCornerWidget(right, Qt::TopRightCorner);
    connect(item(helpMenu_, "menuhlp", QStringLiteral("&Help"), QKeySequence(Qt::Key_F1)),
            &QAction::triggered, this, [this] {
                // Context 12 is the thumbnail window's topic in HelpTopics; when no service is
                // given, nothing happens.
                if (services_.ShowHelp) services_.ShowHelp(12);
            });
    connect(
        item(helpMenu_, "menuabou", QStringLiteral("&About"), QKeySequence(Qt::SHIFT | Qt::Key_F1)),
        &QAction::triggered, this, [this] {
            if (services_.ShowAbout) services_.ShowAbout();
        });
}

int ThumbnailWindow::windowWidth() const {
    // The grid's width, plus the scroll bar's hinted width while the grid wants the bar shown.
    return kGridWidth + (grid_.ScrollVisible() ? scroll_->sizeHint().width() : 0);
}

void ThumbnailWindow::showState() {
    setWindowTitle(grid_.Caption());
    // While pictures load only "&Cancel Load" (and Esc) are offered.
    fileMenu_->menuAction()->setEnabled(grid_.MenusEnabled());
    // Every item follows the grid's flag, so their shortcuts are also off while loading.
    for (QAction* a : fileMenu_->actions())
        a->setEnabled(grid_.MenusEnabled());
    helpMenu_->menuAction()->setEnabled(grid_.MenusEnabled());
    for (QAction* a : helpMenu_->actions())
        a->setEnabled(grid_.MenusEnabled());
    cancelLoad_->setVisible(grid_.CancelLoadShown());

    {
        // Blocked so that setting the range and value does not emit valueChanged and hand the grid
        // back its own value through ScrollChanged.
        const QSignalBlocker quiet(scroll_);
        scroll_->setRange(0, grid_.ScrollMaximum());
        scroll_->setValue(grid_.ScrollValue());
    }
    scroll_->setGeometry(kGridWidth, 0, scroll_->sizeHint().width(), kGridHeight);
    scroll_->setVisible(grid_.ScrollVisible());
    // Resizes only when the width changes; the fixed size stops the person from resizing, and the
    // height adds the menu bar's height.
    if (shownWidth_ != windowWidth()) {
        // Wider by the bar while it shows.
        shownWidth_ = windowWidth();
        canvas_->setFixedSize(shownWidth_, kGridHeight);
        setFixedSize(QSize(shownWidth_, kGridHeight + menuBar()->sizeHint().height()));
    }

    if (grid_.MarkerVisible()) {
        marker_->setGeometry(grid_.MarkerRect());
        marker_->show();
        // Lowered beneath the picture labels, its siblings on the canvas, so only its edge shows
        // around the selected picture.
        marker_->lower();
    } else {
        marker_->hide();
    }
}

void ThumbnailWindow::showCell(int c) {
    if (c < 1 || c > kGridCells) return;
    const ThumbnailCell& cell = grid_.Cell(c);
    QLabel* picture = pictures_[size_t(c)];
    QLabel* name = names_[size_t(c)];
    if (cell.Visible && cell.HasPicture) {
        picture->setPixmap(QPixmap::fromImage(cell.Picture));
        picture->setGeometry(CellPictureRect(c, cell.Picture.size()));
        picture->show();
    } else {
        picture->hide();
        // Clearing drops the old pixmap, so a hidden picture does not keep it.
        picture->clear();
    }
    // A name wider than the label keeps its start and its extension.
    name->setText(name->fontMetrics().elidedText(cell.Name, Qt::ElideMiddle, name->width()));
    name->setToolTip(cell.Name);
    // The name's visibility follows the cell alone, so a visible cell without a picture still
    // shows its name.
    name->setVisible(cell.Visible);
}

void ThumbnailWindow::OpenWindow() {
    grid_.Open();
    show();
    raise();
    activateWindow();
}

QString ThumbnailWindow::FitCaption(const QString& path) const {
    // The path is shortened to the hidden label's width, keeping its first three characters.
    return FitPathToWidth(path, QFontMetrics(label2_->font()), label2_->width(), 3);
}

void ThumbnailWindow::Restore() {
    showNormal();
    raise();
    activateWindow();
}

void ThumbnailWindow::closeEvent(QCloseEvent* event) {
    // The Exit item's close also ends here, so both ways of closing tell the grid.
    grid_.Close();
    event->accept();
}

void ThumbnailWindow::keyPressEvent(QKeyEvent* event) {
    // Keys no control takes come here: Esc while pictures load closes.
    if (event->key() == Qt::Key_Escape && grid_.ThumbnailLoading()) {
        grid_.CancelLoad();
        return;
    }
    // The grid's keys are the scroll bar's steps.
    if (scroll_->isVisible() && scroll_->isEnabled() && event->modifiers() == Qt::NoModifier) {
        QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            action = QAbstractSlider::SliderSingleStepSub;
            break;
        case Qt::Key_Down:
        case Qt::Key_Right:
            action = QAbstractSlider::SliderSingleStepAdd;
            break;
        case Qt::Key_PageUp:
            action = QAbstractSlider::SliderPageStepSub;
            break;
        case Qt::Key_PageDown:
            action = QAbstractSlider::SliderPageStepAdd;
            break;
        case Qt::Key_Home:
            action = QAbstractSlider::SliderToMinimum;
            break;
        case Qt::Key_End:
            action = QAbstractSlider::SliderToMaximum;
            break;
        default:
            break;
        }
        // Only the listed keys are taken here; other keys, and any key pressed with a modifier, go
        // to QMainWindow.
        if (action != QAbstractSlider::SliderNoAction) {
            scroll_->triggerAction(action);
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void ThumbnailWindow::wheelEvent(QWheelEvent* event) {
    // The wheel over the pictures moves the scroll bar a row a notch.
    if (!scroll_->isVisible() || !scroll_->isEnabled()) {
        QMainWindow::wheelEvent(event);
        return;
    }
    // Turns are summed so that small deltas add up: with DefaultDeltasPerStep of 120, three
    // 40-unit events from a fine-grained wheel give one step on the third, and any remainder
    // carries over to the next event.
    wheelTurn_ += event->angleDelta().y();
    // A turn away from the person (positive y) moves up, toward the first rows.
    for (; wheelTurn_ >= QWheelEvent::DefaultDeltasPerStep;
         wheelTurn_ -= QWheelEvent::DefaultDeltasPerStep)
        scroll_->triggerAction(QAbstractSlider::SliderSingleStepSub);
    for (; wheelTurn_ <= -QWheelEvent::DefaultDeltasPerStep;
         wheelTurn_ += QWheelEvent::DefaultDeltasPerStep)
        scroll_->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    event->accept();
}

bool ThumbnailWindow::eventFilter(QObject* watched, QEvent* event) {
    // Scans the cells to find which picture sent the event; events on anything else go to the base
    // filter.
    for (int c = 1; c <= kGridCells; ++c) {
        if (watched != pictures_[size_t(c)]) continue;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            grid_.CellPressed(c);
            return true;
        case QEvent::MouseButtonRelease:
            grid_.CellReleased();
            return true;
        case QEvent::MouseButtonDblClick:
            grid_.CellDoubleClicked(c);
            return true;
        case QEvent::Wheel:
            // Forwarded to this window's wheel handling; when the bar is hidden, the base handler
            // leaves the event ignored, so returning false lets the picture have it.
            wheelEvent(static_cast<QWheelEvent*>(event));
            return event->isAccepted();
        default:
            return false;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace muralo
