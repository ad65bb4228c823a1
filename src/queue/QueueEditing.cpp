#include "queue/QueueEditing.h"

#include "app/Guards.h"
#include "queue/ListOperations.h"
#include "queue/QueueFiles.h"
#include "queue/RawFile.h"

#include <QFile>
#include <QFileInfo>

namespace muralo {

namespace {

// Record reads and writes after interactive changes are tried this often.
constexpr int kEntryTries = 11;

void ShowLimitMessage(QueueContext& c) {
    c.ui.RestorePointer();
    c.ui.MessageBox(kQueueFullMessage);
}

// The record keeps the path as UTF-8 in a fixed field.
bool PathFitsRecord(const QString& path) {
    return path.toUtf8().size() <= ImageEntry::kPathWidth;
}

bool QueueFull(const QueueContext& c) {
    return c.queue.Header.ImageCount >= kMaxImages;
}

QString QueueBaseName(const QueueContext& c) {
    return SplitPath(c.queue.Path()).BaseName;
}

bool ReadEntryTries(Queue& q, int slot) {
    for (int i = 0; i < kEntryTries; ++i)
        if (q.ReadEntry(slot)) return true;
    return false;
}

bool WriteEntryTries(Queue& q, int slot) {
    for (int i = 0; i < kEntryTries; ++i)
        if (q.WriteEntry(q.Path(), slot)) return true;
    return false;
}

// A new image's record, as a first addition composes it.
ImageEntry NewEntry(const Program& p, const QString& path) {
    ImageEntry e;
    e.Path = path;
    e.FileDate = FileDateValue::NotExamined();
    e.Tiled = int16_t(p.TilingChoice);
    e.OriginX = int16_t(p.DefaultOriginX);
    e.OriginY = int16_t(p.DefaultOriginY);
    e.ResizeMethod = ResizeMethods::QueueDefault;
    e.ResizeTarget = 0;
    e.FixedWidth = int16_t(p.ScreenWidth);
    e.FixedHeight = int16_t(p.ScreenHeight);
    return e;
}

// Room in ShownFlags for a position, grown 100 at a time; its flag cleared.
void MakeShownRoom(Program& p, int position) {
    while (int(p.ShownFlags.size()) <= position)
        p.ShownFlags.resize(p.ShownFlags.size() + 100);
    p.ShownFlags[size_t(position)] = false;
}

// Exchanges two rows' texts and pictures and their positions' Order entries;
// the rows' tags stay.
void ExchangeRows(QueueContext& c, int a, int b) {
    const int pa = c.list.Row(a).Position();
    const int pb = c.list.Row(b).Position();
    c.list.ExchangeRows(a, b);
    auto& order = c.queue.Header.Order;
    if (pa >= 1 && pa <= kMaxImages && pb >= 1 && pb <= kMaxImages)
        std::swap(order[size_t(pa)], order[size_t(pb)]);
}

} // namespace

QString UnableToDeleteMessage(const QString& path) {
    return QStringLiteral("Unable to delete file ") + path +
           QStringLiteral(".  May be read only, or drive may not be accessible.");
}

QString RemoveFailedMessage(const QString& image, int error) {
    return image + QStringLiteral(" could not be removed from the queue: ") +
           WriteFailureReason(error) + QStringLiteral(".  The queue has not been changed.");
}

// An image path a record cannot hold whole is refused, never cut: a cut
// path names no file.
QString PathTooLongMessage(const QString& path) {
    return QStringLiteral("The path ") + path +
           QStringLiteral(" is longer than the %1 bytes a queue entry can hold, so it cannot be "
                          "used.  Move or rename the file to a shorter path.")
               .arg(ImageEntry::kPathWidth);
}

QString LoadingText(const QString& baseName) {
    return QStringLiteral("Loading ") + baseName;
}

bool IsImageExtension(const QString& extension) {
    QString e = extension.toUpper();
    if (e.startsWith(u'.')) e.remove(0, 1);
    static const QStringList kinds = {
        QStringLiteral("TIF"),  QStringLiteral("TGA"),  QStringLiteral("BMP"),
        QStringLiteral("RLE"),  QStringLiteral("GIF"),  QStringLiteral("PCX"),
        QStringLiteral("JPG"),  QStringLiteral("ICO"),  QStringLiteral("PNG"),
        QStringLiteral("JPEG"), QStringLiteral("JPE"),  QStringLiteral("JFIF"),
        QStringLiteral("TIFF"), QStringLiteral("WEBP"), QStringLiteral("AVIF"),
        QStringLiteral("HEIC"), QStringLiteral("HEIF"), QStringLiteral("JXL")};
    return kinds.contains(e);
}

AddResult AddImage(QueueContext& c, const PathParts& image) {
    Queue& q = c.queue;
    QueueHeader& h = q.Header;
    if (QueueFull(c)) {
        ShowLimitMessage(c);
        return AddResult::NotAdded;
    }
    const QString path = image.FullPath;
    // A folder is found by the file search too, but is no image.
    if (path.isEmpty() || !FileExists(path) || QFileInfo(path).isDir()) return AddResult::NotAdded;
    if (!PathFitsRecord(path)) {
        c.ui.RestorePointer();
        c.ui.MessageBox(PathTooLongMessage(path));
        return AddResult::NotAdded;
    }

    FlagScope busy(c.p.UiBusy);
    QueueFileLock lock(q.Path());
    h.ImageCount = int16_t(h.ImageCount + 1);
    const int position = h.ImageCount;
    MakeShownRoom(c.p, position);
    q.CurrentEntry = NewEntry(c.p, path);

    // The record goes into the top free slot first; only once it is there
    // is the slot taken off the free stack (which saves the header). A
    // failed try therefore leaves the file's header as it was and takes no
    // slot, and every Order entry the file holds names a written record.
    int slot = 0;
    for (int i = 0; i < kEntryTries && slot == 0; ++i) {
        if (h.FreeCount < 1 || h.FreeCount > kMaxImages) break;
        if (q.WriteEntry(q.Path(), h.FreeList[size_t(h.FreeCount)]))
            slot = q.TakeFreeRecord(h, position, q.Path());
    }
    if (slot == 0) {
        c.ui.RestorePointer();
        c.ui.MessageBox(kAddFailedMessage);
        h.ImageCount = int16_t(h.ImageCount - 1);
        return AddResult::Error;
    }

    const QString text = c.p.FileNameOnly ? image.NameAndExtension : path;
    c.list.AddRow(text, ImageStatusIcon(q), position);
    const int width = c.view.TextWidth(text) * c.p.TwipsPerPixelX;
    if (width > c.list.ColumnWidth()) c.list.SetColumnWidth(width);

    c.SaveHeaderOrSay();

    if (h.ImageCount == 1 && IsUntitledQueue(q.Path())) {
        // The copy made for the name must hold the image.
        if (!q.CommitBatch()) {
            c.ui.RestorePointer();
            c.ui.MessageBox(kAddFailedMessage);
            return AddResult::Error;
        }
        if (NameUntitledQueue(c) == NameResult::Failed) return AddResult::Error;
    }
    return AddResult::Added;
}

namespace {

// Ends a batch of adds. When the header naming the new records cannot be
// written, the file keeps the queue it had: that is said, and the open
// header and the list are read again from the file.
void EndAddBatch(QueueContext& c) {
    if (c.queue.EndBatch()) return;
    c.ui.RestorePointer();
    c.ui.MessageBox(kAddFailedMessage);
    QueueHeader h;
    if (Queue::ReadHeaderFile(c.queue.Path(), h)) {
        c.queue.Header = h;
        c.queue.NormaliseHeader();
    }
    FillQueueList(c, HalfListWidth(c));
}

} // namespace

void AddImageList(QueueContext& c, const QString& chooserResult, const EditingHooks& hooks) {
    if (chooserResult.isEmpty()) return;
    FlagScope busy(c.p.UiBusy);
    QueueFileLock lock(c.queue.Path());
    c.ui.ShowHourglass();

    const QStringList parts = chooserResult.split(u'\t');
    const PathParts first = SplitPath(parts.front());
    QString folder = first.Folder;
    if (!folder.endsWith(u'/')) folder += u'/';
    QStringList items{first.NameAndExtension};
    items += parts.mid(1);

    c.queue.Header.AddFolder = folder;
    // All the records first, one flush, then the header naming them.
    c.queue.BeginBatch();
    c.queue.SaveHeader();

    // Rows go in at the end while adding; the sorted view comes back after.
    c.list.SetSorted(false);
    for (const QString& item : items) {
        const PathParts image = SplitPath(folder + item);
        if (QueueFull(c)) {
            ShowLimitMessage(c);
            break;
        }
        if (!IsImageExtension(image.Extension)) continue;
        c.ui.ShowMessageWindow(LoadingText(image.BaseName));
        if (AddImage(c, image) == AddResult::Error) break;
        c.ui.DoEvents();
        if (c.p.ShuttingDown) break;
    }
    EndAddBatch(c);
    c.ui.HideMessageWindow();
    if (c.queue.Header.SortByName != 0) c.list.SetSorted(true);
    ShowQueueStatus(c, QueueBaseName(c));
    if (hooks.CloseThumbnailWindow) hooks.CloseThumbnailWindow();
    c.ui.RestorePointer();
}

namespace {

// The file chooser in `mode`, opened at the queue's folder for it or else
// the program's; false when it was cancelled.
bool askChooser(QueueContext& c, ChooserModes::Mode mode, const QString& queueFolder) {
    c.p.ChooserMode = mode;
    c.p.ChooserResult =
        c.ui.ChooseFile(mode, queueFolder.isEmpty() ? c.p.ProgramFolder : queueFolder);
    return !c.p.ChooserResult.isEmpty();
}

} // namespace

void AddCommand(QueueContext& c, const EditingHooks& hooks) {
    if (ChangeRunning(c.p)) return;
    ClearSelection(c);
    FlagScope busy(c.p.UiBusy);
    if (!askChooser(c, ChooserModes::AddImages, c.queue.Header.AddFolder)) return;
    c.ui.DoEvents(); // the main window redraws where the chooser was
    AddImageList(c, c.p.ChooserResult, hooks);
}

void AddDroppedFiles(QueueContext& c, const QStringList& paths) {
    if (ChangeRunning(c.p)) return;
    FlagScope busy(c.p.UiBusy);
    QueueFileLock lock(c.queue.Path());
    c.ui.ShowHourglass();
    c.queue.BeginBatch();
    bool added = false;
    for (const QString& name : paths) {
        const PathParts image = SplitPath(name);
        if (QueueFull(c)) {
            ShowLimitMessage(c);
            break;
        }
        c.ui.ShowMessageWindow(LoadingText(image.BaseName));
        c.ui.DoEvents();
        if (IsImageExtension(image.Extension)) {
            const AddResult r = AddImage(c, image);
            if (r == AddResult::Error) break;
            added = added || r == AddResult::Added;
        }
        if (c.p.ShuttingDown) break;
    }
    EndAddBatch(c);
    c.ui.HideMessageWindow();
    c.ui.RestorePointer();
    if (added) ShowQueueStatus(c, QueueBaseName(c));
}

void RemoveCommand(QueueContext& c) {
    if (c.list.Count() == 0 || ChangeRunning(c.p)) return;
    int row = c.p.CurrentRow;
    if (row < 1 || row > c.list.Count() || !c.list.Row(row).Selected)
        row = c.list.FirstSelectedRow(1);
    if (row < 1) return; // nothing selected: nothing to remove

    Queue& q = c.queue;
    DeleteChoice choice = DeleteChoice::FromQueue;
    if (ReadEntryTries(q, q.RecordOf(c.list.Row(row).Position())) &&
        FileExists(q.CurrentEntry.Path)) {
        choice = c.ui.AskDeleteChoice(SeveralSelected(c));
        if (choice == DeleteChoice::Cancelled) return;
    }

    c.ui.ShowHourglass();
    {
        FlagScope busy(c.p.UiBusy);
        QueueFileLock lock(q.Path());
        int i = c.list.Count();
        for (;;) {
            const int r = LastSelectedRow(c, i);
            if (r < 0) break;
            // After a failure the next removals would fail the same way.
            if (!RemoveImage(c, c.list.Row(r).Position(), choice)) break;
            i = r - 1;
        }
        c.ui.RestorePointer();
    }
    ClearSelection(c);
}

bool RemoveImage(QueueContext& c, int position, DeleteChoice choice) {
    if (position <= 0 || position > c.list.Count() || choice == DeleteChoice::Cancelled)
        return true;
    Queue& q = c.queue;
    QueueHeader& h = q.Header;

    QString rowText;
    for (int i = 1; i <= c.list.Count(); ++i)
        if (c.list.Row(i).Position() == position) rowText = c.list.Row(i).Text;

    // The file is deleted only when its record was really read: a failed
    // read leaves another image's record in CurrentEntry.
    const bool read = ReadEntryTries(q, q.RecordOf(position));
    const QString imagePath = q.CurrentEntry.Path;

    // The queue file first: when it cannot be changed, nothing is.
    QueueFileLock lock(q.Path());
    QueueHeader after = h;
    const int count = after.ImageCount;
    if (position <= count && count >= 1 && after.FreeCount < kMaxImages) {
        after.ImageCount = int16_t(count - 1);
        after.FreeCount = int16_t(after.FreeCount + 1);
        after.FreeList[size_t(after.FreeCount)] = after.Order[size_t(position)];
        for (int i = position; i <= after.ImageCount; ++i)
            after.Order[size_t(i)] = after.Order[size_t(i + 1)];
    }
    if (after.LastShown >= position) after.LastShown = int16_t(std::max(after.LastShown - 1, 0));
    if (!q.SaveHeader(q.Path(), after)) {
        c.ui.MessageBox(RemoveFailedMessage(rowText, q.LastWriteError()));
        return false;
    }
    h = after;

    for (int i = 1; i <= c.list.Count();) {
        const int tag = c.list.Row(i).Position();
        if (tag == position) {
            c.list.RemoveRow(i);
            continue;
        }
        if (tag > position) c.list.SetRowTag(i, tag - 1);
        ++i;
    }
    if (choice == DeleteChoice::FromQueueAndDisk) {
        if (!read) {
            c.ui.MessageBox(UnableToDeleteMessage(rowText));
        } else if (FileExists(imagePath)) {
            if (!QFile::remove(imagePath)) c.ui.MessageBox(UnableToDeleteMessage(imagePath));
        }
    }
    ShowQueueStatus(c, QueueBaseName(c));
    return true;
}

void RelinkCommand(QueueContext& c) {
    if (ChangeRunning(c.p)) return;
    if (!askChooser(c, ChooserModes::RelinkFolder, c.queue.Header.RelinkFolder)) return;
    RelinkSelected(c, c.p.ChooserResult);
}

void RelinkSelected(QueueContext& c, const QString& chooserResult) {
    Queue& q = c.queue;
    const QString folder = SplitPath(chooserResult).Folder;
    {
        FlagScope busy(c.p.UiBusy);
        for (int r = c.list.FirstSelectedRow(1); r > 0; r = c.list.FirstSelectedRow(r + 1)) {
            const int slot = q.RecordOf(c.list.Row(r).Position());
            // A record that cannot be read is left alone rather than
            // overwritten with whatever CurrentEntry held.
            if (!ReadEntryTries(q, slot)) continue;
            const QString relinked = folder + SplitPath(q.CurrentEntry.Path).NameAndExtension;
            if (!PathFitsRecord(relinked)) {
                c.ui.MessageBox(PathTooLongMessage(relinked));
                continue;
            }
            q.CurrentEntry.Path = relinked;
            WriteEntryTries(q, slot);
        }
    }
    ClearSelection(c);
    if (!c.p.FileNameOnly) {
        // As "Full &Path and File Name" does, even though it is the mode
        // already shown: the rows must show the new paths.
        c.view.FileNameChecked = false;
        c.view.Notify();
        FillQueueList(c, HalfListWidth(c));
        c.SaveSetting(QStringLiteral("TruncateFileName"), QStringLiteral("False"));
    }
}

int LastSelectedRow(const QueueContext& c, int& from) {
    return c.list.LastSelectedRow(from);
}

void SortQueueList(QueueContext& c) {
    if (ChangeRunning(c.p)) return;
    // A name order the file refuses is not shown either.
    const bool saved = c.ChangeHeaderOrSay([](QueueHeader& h) { h.SortByName = -1; });
    c.view.NameSortChecked = c.queue.Header.SortByName != 0;
    if (saved) c.list.SetSorted(true);
    ClearSelection(c);
}

void UnsortQueueList(QueueContext& c) {
    if (ChangeRunning(c.p)) return;
    const bool saved = c.ChangeHeaderOrSay([](QueueHeader& h) { h.SortByName = 0; });
    c.view.NameSortChecked = c.queue.Header.SortByName != 0;
    if (saved) {
        c.list.SetSorted(false);
        FillQueueList(c, HalfListWidth(c));
    }
    ClearSelection(c);
}

void ToggleStartWithFirst(QueueContext& c) {
    if (c.queue.Header.DisplayOrder != DisplayOrders::Sequential)
        return; // the command is enabled only in sequential order
    if (ChangeRunning(c.p)) return;
    c.ChangeHeaderOrSay([](QueueHeader& h) {
        h.StartWithFirst = h.StartWithFirst == -1 ? 0 : -1;
        if (h.StartWithFirst == -1) h.LastShown = 0;
    });
    c.view.StartFirstChecked = c.queue.Header.StartWithFirst == -1;
    c.view.Notify();
}

bool MoveSelected(QueueContext& c, MoveArrow direction) {
    if (c.list.Sorted() || ChangeRunning(c.p)) return false;
    if (direction != MoveArrow::Up && direction != MoveArrow::Down) return false;
    FlagScope busy(c.p.UiBusy);
    QueueFileLock lock(c.queue.Path());
    const int count = c.list.Count();
    if (direction == MoveArrow::Up) {
        int b = -1;
        int i = 1;
        for (;;) {
            const int r = c.list.FirstSelectedRow(i);
            if (r < 0) break;
            if (r == 1 || r - 1 == b) { // at the top, or under a row that stays
                b = r;
                i = r + 1;
                continue;
            }
            ExchangeRows(c, r - 1, r);
            c.list.SetSelected(r - 1, true);
            c.list.SetSelected(r, false);
            b = r - 1;
            i = r;
        }
    } else {
        int b = count + 1;
        int i = count;
        for (;;) {
            const int r = c.list.LastSelectedRow(i);
            if (r < 0) break;
            if (r == count || r + 1 == b) { // at the bottom, or over a row that stays
                b = r;
                i = r - 1;
                continue;
            }
            ExchangeRows(c, r, r + 1);
            c.list.SetSelected(r + 1, true);
            c.list.SetSelected(r, false);
            b = r + 1;
            i = r;
        }
    }
    c.SaveHeaderOrSay();
    return true;
}

void MoveArrowPressed(MoveRepeat& m, MoveArrow direction) {
    m.Direction = direction;
    m.Interval = 1;
    m.Running = true;
}

void MoveArrowReleased(MoveRepeat& m) {
    m.Direction = MoveArrow::Released;
    m.Running = false;
}

int MoveTick(QueueContext& c, MoveRepeat& m) {
    m.Running = false;
    if (m.Direction != MoveArrow::Up && m.Direction != MoveArrow::Down) return 0;
    const int s = c.list.FirstSelectedRow(1);
    m.Running = MoveSelected(c, m.Direction);
    int scrollTo = 0;
    if (s >= 1) {
        if (m.Direction == MoveArrow::Down && s < c.list.Count()) scrollTo = s + 1;
        if (m.Direction == MoveArrow::Up && s > 1) scrollTo = s - 1;
    }
    if (m.Interval == 1)
        m.Interval = 500;
    else if (m.Interval == 500)
        m.Interval = 50;
    return scrollTo;
}

} // namespace muralo
