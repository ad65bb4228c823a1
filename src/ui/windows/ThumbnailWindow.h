#pragma once
// The thumbnail window ThumNail: the open queue as a grid of pictures, five
// across and four down, with a scroll bar when the queue holds more than
// twenty images. The window only shows engine/ThumbnailGrid's state and
// passes the person's actions to it.

#include "engine/ThumbnailGrid.h"

#include <QMainWindow>
#include <QPixmap>
#include <array>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QScrollBar;

namespace muralo {

struct ThumbnailWindowServices {
    std::function<void(int)> ShowHelp; // help at a context number
    std::function<void()> ShowAbout;   // the about box, modally
};

// The window's persistent background: raised cell frames and the dark
// bands on the row and column boundaries, drawn once.
QPixmap DrawThumbnailBackground(const QPalette& palette);

class ThumbnailWindow : public QMainWindow {
    Q_OBJECT
public:
    ThumbnailWindow(Program& program, ThumbnailGrid& grid, ThumbnailWindowServices services,
                    QWidget* parent = nullptr);

    // Opened from "View Image &Thumbnails": shows the window and lets the
    // grid load.
    void OpenWindow();
    // The tray's restore while the window is open.
    void Restore();

    // A path shortened to the caption measuring label Label2, in bold.
    QString FitCaption(const QString& path) const;

    QWidget* Grid() const { return canvas_; }
    QAction* MenuItem(const QString& name) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void showState();
    void showCell(int cell);
    int windowWidth() const;

    Program& p_;
    ThumbnailGrid& grid_;
    ThumbnailWindowServices services_;
    QWidget* canvas_ = nullptr;
    std::array<QLabel*, kGridCells + 1> pictures_{};
    std::array<QLabel*, kGridCells + 1> names_{};
    QLabel* marker_ = nullptr;
    QLabel* label2_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QAction* cancelLoad_ = nullptr;
    int shownWidth_ = 0;
    int wheelTurn_ = 0; // eighths of a degree not yet taken as a step
};

} // namespace muralo
