/*
 * Keeps the thumbnail window's state and builds its cell pictures through the job queue. A timer
 * tick or command calls RefreshThumbnails, which asks PlanRefresh whether to shift existing
 * pictures or rebuild the page. LoadThumbnailCells then marks cells pending under fresh job ids
 * and hands their grid positions to the queue. The queue calls back JobGate, PrepareJob and
 * JobFinished, and a finished picture lands only in a cell still waiting for that id, so a scroll
 * or close meanwhile drops it. The caption, menus and Cancel Load follow whether any cell is
 * pending.
 */
#include "engine/ThumbnailGrid.h"

#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "engine/FileErrors.h"
#include "queue/ListOperations.h"
#include "queue/QueueEditing.h"

#include <QEventLoop>
#include <algorithm>
#include <utility>

namespace muralo {

// d is how many rows the page moved; 0 or more than 4 leaves no cell in common, so the page is
// rebuilt. Example: v=0 with 7 images gives cells 1 to 7 loaded from position 1 and cells 8 to 20
// hidden. When a is past the last image, n is negative and max makes HideFrom 1, so every cell is
// hidden.
RefreshPlan PlanRefresh(int v, int shownRow, int imageCount) {
    RefreshPlan plan;
    const int a = 5 * v;
    const int d = v - shownRow;
    if (d == 0 || d > 4 || d < -4) {
        plan.Rebuild = true;
        const int n = std::min(kGridCells, imageCount - a);
        plan.FirstPosition = a + 1;
        plan.FirstCell = 1;
        plan.LastCell = n;
        plan.HideFrom = std::max(n + 1, 1);
        return plan;
    }
    // Scrolling down: cell c takes cell c+5d's picture while its new position exists. Example:
    // shownRow 1, v 3, 30 images gives d=2 and cells 1 to 10 moved from 11 to 20. The loads start
    // at 5*1+21=26 in cells 11 to 20, and LoadThumbnailCells stops at 30.
    if (d > 0) {
        for (int c = 1; c <= kGridCells - 5 * d; ++c)
            if (a + c <= imageCount) plan.Moves.emplace_back(c, c + 5 * d);
        plan.FirstPosition = 5 * shownRow + 21;
        plan.FirstCell = 21 - 5 * d;
        plan.LastCell = kGridCells;
    } else {
        // Scrolling up by e rows: cell c takes cell c-5e's picture, and the top 5e cells are
        // loaded from a+1.
        const int e = -d;
        for (int c = kGridCells; c >= 5 * e + 1; --c)
            if (a + c <= imageCount) plan.Moves.emplace_back(c, c - 5 * e);
        plan.FirstPosition = a + 1;
        plan.FirstCell = 1;
        plan.LastCell = 5 * e;
    }
    return plan;
}

namespace {
// Tries up to Queue::kSaveTries times and returns true at the first read that succeeds.
bool readEntry(Queue& q, int slot) {
    for (int i = 0; i < Queue::kSaveTries; ++i)
        if (q.ReadEntry(slot)) return true;
    return false;
}
} // namespace

ThumbnailGrid::ThumbnailGrid(QueueContext& c, ThumbnailHooks hooks, QObject* parent)
    : QObject(parent), c_(c), hooks_(std::move(hooks)) {
    // The timer is started repeatedly, but TimerTick stops it, so each start gives one refresh 500
    // ms later.
    timer1_.setInterval(500);
    connect(&timer1_, &QTimer::timeout, this, &ThumbnailGrid::TimerTick);
}

ThumbnailGrid::~ThumbnailGrid() = default;

// The scroll row holds the main list's first selected row, e.g. row 23 gives (23-1)/5=4, capped at
// the maximum. shownRow_ equals it, so the next refresh finds d=0 and rebuilds.
void ThumbnailGrid::setUpScrollBar() {
    scrollVisible_ = true;
    scrollMaximum_ = GridScrollMaximum(c_.queue.Header.ImageCount);
    const int row = c_.list.FirstSelectedRow(1);
    scrollValue_ = row >= 1 ? std::min((row - 1) / 5, scrollMaximum_) : 0;
    shownRow_ = scrollValue_;
}

// Cell 0 of cells_ is unused. No picture is requested here; the timer's first tick does that.
// UiBusy is held while state is reset and the main window is hidden, and released before the
// window is told to redraw.
void ThumbnailGrid::Open() {
    Program& p = c_.p;
    FlagScope opening(p.UiBusy);
    open_ = true;
    p.ThumbnailWindowOpen = true;
    for (int i = 1; i <= kGridCells; ++i)
        cells_[size_t(i)] = ThumbnailCell{};
    jobs_.Clear();
    selectedCell_ = 0;
    markerVisible_ = false;
    cancelLoadFlag_ = false;
    thumbnailLoading_ = false;
    cancelLoadShown_ = false;
    menusEnabled_ = true;
    caption_ = kCaptionOpened;
    scrollVisible_ = false;
    scrollValue_ = shownRow_ = scrollMaximum_ = 0;
    if (c_.queue.Header.ImageCount > kGridCells) setUpScrollBar();
    timer1_.start();
    if (p.ThumbnailWindowOpen && c_.ui.IsMainWindowVisible() && hooks_.HideMainWindow)
        hooks_.HideMainWindow();
    opening.Release();
    emit changed();
    for (int i = 1; i <= kGridCells; ++i)
        emit cellChanged(i);
}

// Clearing Pending and Job means a picture that still arrives finds no cell in JobFinished.
void ThumbnailGrid::Close() {
    if (!open_) return;
    open_ = false;
    c_.p.ThumbnailWindowOpen = false;
    timer1_.stop();
    // Nothing still waiting is built; pictures on their way are dropped.
    jobs_.Clear();
    for (auto& cell : cells_) {
        cell.Pending = false;
        cell.Job = 0;
    }
    thumbnailLoading_ = false;
    cancelLoadShown_ = false;
    menusEnabled_ = true;
    if (hooks_.ShowMainWindow) hooks_.ShowMainWindow();
    cancelLoadFlag_ = false;
    emit changed();
    emit closed();
}

void ThumbnailGrid::ScrollChanged(int value) {
    scrollValue_ = value;
    // Every change restarts the timer: a burst of scrolling refreshes once.
    if (!c_.p.UiBusy && open_) timer1_.start();
}

void ThumbnailGrid::TimerTick() {
    timer1_.stop();
    RefreshThumbnails();
}

void ThumbnailGrid::hideCell(int cell) {
    cells_[size_t(cell)] = ThumbnailCell{};
}

// Cells are rebuilt from a copy so that every move reads the old layout whatever its order. A
// pending cell keeps its job id and receives the picture where it now stands. A moved cell that is
// neither pending nor showing its new grid position is loaded again.
void ThumbnailGrid::RefreshThumbnails() {
    markerVisible_ = false;
    selectedCell_ = 0;
    const int v = scrollValue_;
    const RefreshPlan plan = PlanRefresh(v, shownRow_, c_.queue.Header.ImageCount);
    if (plan.Rebuild) {
        LoadThumbnailCells(plan.FirstPosition, plan.FirstCell, plan.LastCell);
        // LoadThumbnailCells does nothing once closed, so hiding is skipped then too.
        if (open_)
            for (int i = plan.HideFrom; i <= kGridCells; ++i)
                hideCell(i);
    } else {
        const auto before = cells_;
        for (int i = 1; i <= kGridCells; ++i)
            hideCell(i);
        std::vector<int> orphans;
        for (auto [to, from] : plan.Moves) {
            ThumbnailCell& cell = cells_[size_t(to)];
            cell = before[size_t(from)];
            if (cell.Pending) continue;
            if (cell.Visible && cell.GridPosition == 5 * v + to) continue;
            // Nothing was built there (the queue grew meanwhile): build it.
            orphans.push_back(to);
        }
        LoadThumbnailCells(plan.FirstPosition, plan.FirstCell, plan.LastCell);
        for (int to : orphans)
            LoadThumbnailCells(5 * v + to, to, to);
    }
    shownRow_ = v;
    emit changed();
    for (int i = 1; i <= kGridCells; ++i)
        emit cellChanged(i);
}

void ThumbnailGrid::setLoading(bool loading) {
    thumbnailLoading_ = loading;
    cancelLoadShown_ = loading;
    menusEnabled_ = !loading;
    caption_ = loading ? kCaptionLoading : kCaptionLoaded;
    emit changed();
}

// Cell q shows grid position p, so cell r shows r+p-q, capped by the image count and the list
// length. Example: 26, 11, 20 with 30 images fills cells 11 to 15. A new job id replaces any
// earlier one, whose picture will then find no cell.
void ThumbnailGrid::LoadThumbnailCells(int p, int q, int r) {
    if (!open_) return;
    if (!thumbnailLoading_) setLoading(true);
    if (p < 1) p = 1;
    const int last = std::min({r + p - q, int(c_.queue.Header.ImageCount), c_.list.Count()});
    for (int i = p, cell = q; i <= last && cell <= kGridCells; ++i, ++cell) {
        if (cell < 1) continue;
        ThumbnailCell& tc = cells_[size_t(cell)];
        tc = ThumbnailCell{};
        tc.GridPosition = i;
        tc.Pending = true;
        tc.Job = jobs_.Add(i);
        emit cellChanged(cell);
    }
    jobs_.Dispatch();
    updateLoading();
}

// Grid positions are main-list rows; the row's queue position is what the record is read by.
// Outside the list it is 0, which PrepareCell treats as no image.
int ThumbnailGrid::queuePositionOfGrid(int g) const {
    if (g < 1 || g > c_.list.Count()) return 0;
    return c_.list.Row(g).Position();
}

// Only pending cells match, so the 0 id of idle cells never does.
const ThumbnailCell* ThumbnailGrid::cellWaitingFor(quint64 id) const {
    for (int i = 1; i <= kGridCells; ++i)
        if (cells_[size_t(i)].Pending && cells_[size_t(i)].Job == id) return &cells_[size_t(i)];
    return nullptr;
}

ThumbnailCell* ThumbnailGrid::cellWaitingFor(quint64 id) {
    return const_cast<ThumbnailCell*>(std::as_const(*this).cellWaitingFor(id));
}

bool ThumbnailGrid::changeRunning() const {
    return c_.p.ChangeInProgress || c_.p.LoadingImage;
}

// Held keeps new jobs back while a message about a cell waits for its answer.
CellJobClient::Gate ThumbnailGrid::JobGate() const {
    if (!open_) return Gate::Closed;
    if (talking_) return Gate::Held;
    // The change owns CurrentEntry until it ends.
    if (changeRunning()) return Gate::Busy;
    return Gate::Go;
}

bool ThumbnailGrid::JobWanted(quint64 id) const {
    return cellWaitingFor(id) != nullptr;
}

CellRequest ThumbnailGrid::PrepareJob(int gridPosition) {
    // PrepareCell may show a message, so talking_ holds other jobs until it returns.
    FlagScope talking(talking_);
    return PrepareCell(c_.p, c_.ui, c_.queue, queuePositionOfGrid(gridPosition));
}

// made is taken before built is moved into FinishCell.
void ThumbnailGrid::JobFinished(quint64 id, const CellRequest& request, CellBuilt built) {
    if (!open_) return;
    // The record gets its new thumbnail even when the cell has moved on.
    const bool made = built.Made;
    QImage picture;
    {
        // One message at a time: pictures that arrive while it is shown
        // wait until it is answered.
        FlagScope talking(talking_);
        picture = FinishCell(c_.p, c_.ui, c_.queue, request, std::move(built));
    }
    // Pictures that arrived while a message was shown are taken up.
    jobs_.Resume();
    // The main list's status picture follows the record's new facts.
    if (made && c_.queue.CurrentEntry.Path.trimmed() == request.Path)
        if (const int row = c_.list.RowOfPosition(request.Position); row > 0)
            c_.list.SetRowIcon(row, ImageStatusIcon(c_.queue));
    // A message box may have let the person close the window or scroll.
    ThumbnailCell* cell = open_ ? cellWaitingFor(id) : nullptr;
    // Indexes start at cells_[0], so the pointer difference is the cell number.
    if (cell) {
        cell->Pending = false;
        cell->Job = 0;
        cell->Picture = picture;
        cell->HasPicture = !picture.isNull();
        cell->Name = CellName(request.Path);
        cell->Visible = true;
        emit cellChanged(int(cell - cells_.data()));
    }
    updateLoading();
}

// A caption still reading loading with nothing pending is also reset.
void ThumbnailGrid::updateLoading() {
    if (!open_) return;
    bool pending = false;
    for (int i = 1; i <= kGridCells; ++i)
        pending = pending || cells_[size_t(i)].Pending;
    if (pending != thumbnailLoading_ || (!pending && caption_ == kCaptionLoading))
        setLoading(pending);
}

// Each setLoading emits changed(), which is where the loop sees loading end.
void ThumbnailGrid::WaitForPictures() {
    if (!open_ || !thumbnailLoading_) return;
    // An event loop of its own, which sleeps while the workers decode.
    QEventLoop loop;
    connect(this, &ThumbnailGrid::changed, &loop, [this, &loop] {
        if (!open_ || !thumbnailLoading_) loop.quit();
    });
    loop.exec();
}

void ThumbnailGrid::CancelLoad() {
    cancelLoadFlag_ = true;
    Close();
}

// Ignored while loading and for cells without a picture. The caption shows the record's path only
// when it could be read; the cell is selected either way.
void ThumbnailGrid::CellPressed(int cell) {
    if (thumbnailLoading_ || cell < 1 || cell > kGridCells) return;
    const ThumbnailCell& tc = cells_[size_t(cell)];
    if (!tc.Visible || !tc.HasPicture) return;
    const int position = queuePositionOfGrid(GridPositionOf(cell));
    if (position >= 1 && readEntry(c_.queue, c_.queue.RecordOf(position))) {
        const QString path = c_.queue.CurrentEntry.Path.trimmed();
        caption_ = hooks_.FitCaption ? hooks_.FitCaption(path) : path;
    }
    SelectThumbnail(cell);
}

void ThumbnailGrid::CellReleased() {
    if (thumbnailLoading_) return;
    caption_ = kCaptionLoaded;
    emit changed();
}

void ThumbnailGrid::SelectThumbnail(int cell) {
    const ThumbnailCell& tc = cells_[size_t(cell)];
    markerRect_ = SelectionMarkerRect(cell, tc.Picture.size());
    markerVisible_ = true;
    selectedCell_ = cell;
    emit changed();
}

// CurrentPosition is set before the read and stays set when the read fails. A missing file reports
// error 53; the hook's result is not used.
void ThumbnailGrid::WallpaperFromThumbnail(int cell) {
    if (cell < 1 || cell > kGridCells) return;
    const int g = GridPositionOf(cell);
    if (g < 1 || g > c_.queue.Header.ImageCount || g > c_.list.Count()) return;
    Program& p = c_.p;
    p.CurrentPosition = c_.list.Row(g).Position();
    const int slot = c_.queue.RecordOf(p.CurrentPosition);
    if (!readEntry(c_.queue, slot)) return;
    const QString path = c_.queue.CurrentEntry.Path.trimmed();
    if (!FileExists(path)) {
        ShowFileError(c_.ui, 53, path);
        return;
    }
    c_.ui.ShowHourglass();
    if (hooks_.MakeWallpaper) hooks_.MakeWallpaper(slot);
    c_.ui.RestorePointer();
}

void ThumbnailGrid::CellDoubleClicked(int cell) {
    if (!thumbnailLoading_) WallpaperFromThumbnail(cell);
}

// Once the queue fits one page, the scroll bar is hidden and both rows are set to 0. The refresh
// then sees d=0 and rebuilds the page.
void ThumbnailGrid::DeleteWallpaper() {
    if (thumbnailLoading_ || !open_ || ChangeRunning(c_.p)) return;
    if (selectedCell_ == 0) {
        c_.ui.MessageBox(kSelectFirstMessage);
        return;
    }
    const int g = GridPositionOf(selectedCell_);
    if (g > c_.queue.Header.ImageCount || g > c_.list.Count()) return;
    const DeleteChoice choice = c_.ui.AskDeleteChoice(false);
    if (choice == DeleteChoice::Cancelled) return;
    RemoveImage(c_, c_.list.Row(g).Position(), choice);
    if (scrollVisible_ && c_.queue.Header.ImageCount <= kGridCells) {
        scrollVisible_ = false;
        scrollValue_ = 0;
        shownRow_ = 0;
    }
    RefreshThumbnails();
}

// UiBusy is held from the chooser through the adding, and an empty choice returns with nothing
// changed.
void ThumbnailGrid::AddWallpaper() {
    if (thumbnailLoading_ || !open_ || ChangeRunning(c_.p)) return;
    Program& p = c_.p;
    int before = 0;
    {
        FlagScope busy(p.UiBusy);
        p.ChooserMode = ChooserModes::AddImages;
        const QString folder = c_.queue.Header.AddFolder.trimmed();
        p.ChooserResult =
            c_.ui.ChooseFile(ChooserModes::AddImages, folder.isEmpty() ? p.ProgramFolder : folder);
        if (p.ChooserResult.isEmpty()) return;
        before = c_.queue.Header.ImageCount;
        // Every file chosen is added, as the main window's add does.
        AddImageList(c_, p.ChooserResult);
    }
    // Nothing more is done if the window was closed by then.
    if (!open_) return;
    const int count = c_.queue.Header.ImageCount;
    // The scroll bar is set up only when the count crosses from 20 or fewer to more than 20. Its
    // maximum then follows the new count.
    if (before <= kGridCells && count > kGridCells) setUpScrollBar();
    if (count > kGridCells) scrollMaximum_ = GridScrollMaximum(count);
    RefreshThumbnails();
}

} // namespace muralo
