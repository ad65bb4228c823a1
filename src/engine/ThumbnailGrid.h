#pragma once
// The thumbnail window ThumNail apart from its widgets: which grid position
// each of the twenty cells shows, the scroll bar's range and place, the
// caption and the loading state, the refresh that moves pictures for a
// scroll of 1 to 4 rows and rebuilds the page otherwise, and the commands
// (make current wallpaper, add, delete, cancel load).
//
// Cell pictures are built by the job queue's worker threads (decoding is
// what takes time) while the interface thread keeps handling events; the
// queue file is read and written only on the interface thread. Each cell
// shows its picture as it arrives. Pictures for cells that a later refresh
// gave to other grid positions are not built, and a close drops everything
// still waiting.
//
// The window mirrors this state: it listens to changed() and cellChanged()
// and reports the person's actions with the members below.

#include "engine/CellJobQueue.h"
#include "engine/ThumbnailCells.h"
#include "queue/QueueContext.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <array>
#include <functional>

namespace muralo {

inline const QString kCaptionOpened = QStringLiteral("Wallpaper Queue");
inline const QString kCaptionLoading = QStringLiteral("Updating images");
inline const QString kCaptionLoaded = QStringLiteral("Wallpaper Thumbnails");
inline const QString kSelectFirstMessage = QStringLiteral("Select an image first.");

// What RefreshThumbnails does for a scroll position.
struct RefreshPlan {
    bool Rebuild = false;
    // Moves (scroll by 1 to 4 rows): cell To takes the picture of cell From,
    // in this order.
    std::vector<std::pair<int, int>> Moves;
    // LoadThumbnailCells(FirstPosition, FirstCell, LastCell).
    int FirstPosition = 0;
    int FirstCell = 0;
    int LastCell = 0;
    // Rebuild: cells from here to 20 are hidden.
    int HideFrom = 21;
};
RefreshPlan PlanRefresh(int scroll, int shownRow, int imageCount);

struct ThumbnailCell {
    int GridPosition = 0; // what it shows or waits for
    bool Visible = false; // picture and label shown
    bool Pending = false; // its picture is being built
    bool HasPicture = false;
    QImage Picture;
    QString Name;
    quint64 Job = 0; // the build it waits for
};

struct ThumbnailHooks {
    // Makes the record of a slot (already in CurrentEntry) the wallpaper.
    std::function<bool(int slot)> MakeWallpaper;
    std::function<void()> ShowMainWindow;
    std::function<void()> HideMainWindow;
    // Shortens a path to fit the caption measuring label Label2.
    std::function<QString(const QString&)> FitCaption;
};

class ThumbnailGrid : public QObject, private CellJobClient {
    Q_OBJECT
public:
    ThumbnailGrid(QueueContext& c, ThumbnailHooks hooks, QObject* parent = nullptr);
    ~ThumbnailGrid() override;

    // How many pictures are built at once (each photograph's decoder uses
    // two threads of its own); 0 builds them on the interface thread.
    void SetWorkers(int n) { jobs_.SetWorkers(n); }

    // Window state, as the window shows it.
    int SelectedCell() const { return selectedCell_; }
    int ShownRow() const { return shownRow_; }
    bool ThumbnailLoading() const { return thumbnailLoading_; }
    bool CancelLoadFlag() const { return cancelLoadFlag_; }
    const QString& Caption() const { return caption_; }
    bool CancelLoadShown() const { return cancelLoadShown_; } // "&Cancel Load" in the menu bar
    bool MenusEnabled() const { return menusEnabled_; }       // "&File" and "&Help"
    bool ScrollVisible() const { return scrollVisible_; }
    int ScrollValue() const { return scrollValue_; }
    int ScrollMaximum() const { return scrollMaximum_; }
    bool MarkerVisible() const { return markerVisible_; }
    QRect MarkerRect() const { return markerRect_; }
    bool IsOpen() const { return open_; }
    const ThumbnailCell& Cell(int cell) const { return cells_[size_t(cell)]; }
    // The grid position cell c shows at the present scroll position.
    int GridPositionOf(int cell) const { return cell + 5 * scrollValue_; }

    QTimer& Timer1() { return timer1_; }

    // Loading the window: the scroll bar when needed, ThumbnailWindowOpen,
    // the timer, the main window hidden. The first pictures come at the
    // timer's first tick.
    void Open();
    // E&xit, the close box, Esc while loading, or a cancelled load.
    void Close();

    // The person moved the scroll bar.
    void ScrollChanged(int value);
    // Timer1's tick: it stops itself and refreshes.
    void TimerTick();
    void RefreshThumbnails();
    void LoadThumbnailCells(int firstPosition, int firstCell, int lastCell);

    // "&Cancel Load", or Esc while it is in the menu bar.
    void CancelLoad();
    // A mouse button pressed on a cell picture, and released.
    void CellPressed(int cell);
    void CellReleased();
    void SelectThumbnail(int cell);
    // "&Make Current Wallpaper", or a double click on a cell picture.
    void WallpaperFromThumbnail(int cell);
    void CellDoubleClicked(int cell);
    // "&Delete Wallpaper" and "&Add Wallpaper".
    void DeleteWallpaper();
    void AddWallpaper();

    // How many cell pictures were started since the grid was made.
    int PicturesBuilt() const { return jobs_.Started(); }

    // Waits, handling events, until no picture is being built (tests and
    // the benchmark).
    void WaitForPictures();

signals:
    void changed();
    void cellChanged(int cell);
    void closed();

private:
    void setLoading(bool loading);
    void hideCell(int cell);
    int queuePositionOfGrid(int gridPosition) const;
    ThumbnailCell* cellWaitingFor(quint64 id);
    const ThumbnailCell* cellWaitingFor(quint64 id) const;
    void updateLoading();
    // The job queue's client.
    Gate JobGate() const override;
    bool JobWanted(quint64 id) const override;
    CellRequest PrepareJob(int gridPosition) override;
    void JobFinished(quint64 id, const CellRequest& request, CellBuilt built) override;
    void JobsDispatched() override { updateLoading(); }
    bool changeRunning() const;
    void setUpScrollBar();

    QueueContext& c_;
    ThumbnailHooks hooks_;
    int selectedCell_ = 0;
    int shownRow_ = 0;
    bool thumbnailLoading_ = false;
    bool cancelLoadFlag_ = false;
    QString caption_ = kCaptionOpened;
    bool cancelLoadShown_ = false;
    bool menusEnabled_ = true;
    bool scrollVisible_ = false;
    int scrollValue_ = 0;
    int scrollMaximum_ = 0;
    bool markerVisible_ = false;
    QRect markerRect_;
    std::array<ThumbnailCell, kGridCells + 1> cells_{};
    QTimer timer1_;
    bool open_ = false;
    bool talking_ = false; // a message about a cell waits for its answer
    // Last, so it is gone (waiting for its workers) before the rest.
    CellJobQueue jobs_{*this};
};

} // namespace muralo
