#include "queue/ListOperations.h"

#include "app/Guards.h"
#include "app/TextRules.h"
#include "queue/LeadReadAhead.h"
#include "queue/RawFile.h"

#include <algorithm>
#include <array>
#include <optional>

namespace muralo {

const QStringList& QueueViewState::SelectionCommandNames() {
    static const QStringList names = {
        QStringLiteral("MenuDelt"),   QStringLiteral("mnuReLink"),
        QStringLiteral("mnuResiz"),   QStringLiteral("mnuSound"),
        QStringLiteral("menupos"),    QStringLiteral("mnuPopWallpaper"),
        QStringLiteral("mnuPopEdit"), QStringLiteral("menuedit")};
    return names;
}

QueueViewState::QueueViewState() {
    for (const QString& name : SelectionCommandNames())
        CommandEnabled[name] = name != u"MenuDelt" && name != u"menupos";
}

int ImageStatusIcon(const ImageEntry& e, const QueueHeader& h) {
    const bool tiled = e.Tiled != 0;
    const int resized = tiled ? IconTiledResized : IconResized;
    const int notResized = tiled ? IconTiled : IconSingle;
    const int m = e.ResizeMethod;
    const int w = e.ImageWidth, hh = e.ImageHeight;
    using namespace ResizeMethods;
    if (m == Unresized) return notResized;
    if (m == Proportional || m == Stretch) return resized;
    if (m == QueueDefault && h.SmallMethod == Unresized && h.LargeMethod == Unresized)
        return notResized;
    if (w == 0) return IconUnknown;
    const bool small = w <= h.ThresholdWidth || hh <= h.ThresholdHeight;
    const bool large = !small;
    if ((m == QueueDefault && h.SmallMethod == Unresized && small) ||
        (h.LargeMethod == Unresized && large))
        return notResized;
    return m == QueueDefault ? resized : IconUnknown;
}

QString RowText(const QString& path, bool fileNameOnly) {
    if (!fileNameOnly) return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}

int HalfListWidth(const QueueContext& c) {
    return RoundHalfEven(c.view.ListWidth / 2.0);
}

namespace {

// The widest row text, in pixels, and at least floorPx. Texts are
// measured exactly in the order of their width estimated from character
// advances; once the estimate (with room for kerning) falls clearly below
// the widest exact width, no later text can be wider, so it stops.
constexpr int kMaxExactMeasures = 64;

int WidestText(const QueueViewState& v, const std::vector<QueueRow>& rows, int floorPx) {
    std::vector<std::pair<long, int>> order; // estimate (-1 unknown), row
    order.reserve(rows.size());
    std::array<int, 0x300> cache;
    cache.fill(-1);
    int widest = floorPx;
    for (size_t i = 0; i < rows.size(); ++i) {
        long sum = 0;
        bool known = bool(v.CharWidth);
        for (QChar ch : rows[i].Text) {
            const char16_t u = ch.unicode();
            if (!known || u >= cache.size()) {
                known = false;
                break;
            }
            int& w = cache[u];
            if (w < 0) w = v.CharWidth(ch);
            sum += w;
        }
        if (known) {
            order.emplace_back(sum, int(i));
        } else {
            widest = std::max(widest, v.TextWidth(rows[i].Text));
        }
    }
    // Largest estimate first; only the few measured leave the heap.
    std::make_heap(order.begin(), order.end());
    int measured = 0;
    for (auto end = order.end(); end != order.begin(); --end) {
        std::pop_heap(order.begin(), end);
        const auto [estimate, i] = *(end - 1);
        if (estimate + estimate / 64 + 2 < widest) break;
        if (++measured > kMaxExactMeasures) {
            // Many texts of nearly one width: the largest estimate left
            // stands for them, so the column is never too narrow.
            widest = std::max(widest, int(estimate));
            break;
        }
        widest = std::max(widest, v.TextWidth(rows[size_t(i)].Text));
    }
    return widest;
}

// Shows the rows, widening the column from startColumnWidth twips to the
// widest text. Rows inNameOrder stand as a sorted list orders them.
void ShowRows(QueueContext& c, int startColumnWidth, std::vector<QueueRow> rows, bool inNameOrder) {
    int width = startColumnWidth;
    c.list.Clear();
    c.list.SetSorted(false);
    const int twips = std::max(1, c.p.TwipsPerPixelX);
    // The column widens to the widest text, rounded to whole pixels.
    const int widestPx = WidestText(c.view, rows, width / twips);
    if (widestPx * twips > width) width = widestPx * twips;
    // A sorted list takes its rows in order, within the one reset.
    c.list.SetSorted(c.queue.Header.SortByName != 0);
    c.list.ReplaceRows(std::move(rows), inNameOrder);
    c.list.SetColumnWidth(width);
}

// Builds the rows from records read by readRecord(position, slot, last); a
// failed read leaves CurrentEntry as it was.
template <typename ReadFn> void FillRows(QueueContext& c, int startColumnWidth, ReadFn readRecord) {
    Queue& q = c.queue;
    const int count = std::clamp<int>(q.Header.ImageCount, 0, kMaxImages);
    std::vector<QueueRow> rows;
    rows.reserve(size_t(count));
    for (int pos = 1; pos <= count; ++pos) {
        readRecord(pos, q.RecordOf(pos), pos == count);
        QueueRow r;
        r.Text = RowText(q.CurrentEntry.Path, c.p.FileNameOnly);
        r.Icon = ImageStatusIcon(q);
        r.Tag = PositionTag(pos);
        rows.push_back(std::move(r));
    }
    ShowRows(c, startColumnWidth, std::move(rows), false);
}

// The leading fields of every record but the last. A large file is mapped
// and only the leads are copied out of it, in slot order; a small one, or
// one that cannot be mapped, is read in large windows in slot order: one
// read per megabyte instead of one per record.
std::vector<std::optional<ImageEntry>> ReadLeads(RawFile& f, const Queue& q, int count) {
    std::vector<std::optional<ImageEntry>> leads(size_t(count) + 1);
    const qint64 fileSize = f.Size();
    std::vector<std::pair<int, int>> wanted; // slot, position
    wanted.reserve(size_t(count));
    for (int pos = 1; pos < count; ++pos) {
        const int slot = q.RecordOf(pos);
        if (slot >= 1 && slot <= kMaxSlotNumber) wanted.emplace_back(slot, pos);
    }
    std::sort(wanted.begin(), wanted.end());
    // A lead is decoded when its record lies whole within the file.
    const auto decode = [&](const char* data, qint64 available, qint64 at, int position) {
        ImageEntry lead;
        int recordSize = 0;
        if (ImageEntry::DecodeLead(data, available, lead, recordSize) &&
            at + recordSize <= fileSize)
            leads[size_t(position)] = std::move(lead);
    };
    constexpr qint64 kWindow = qint64(1) << 20;
    if (fileSize >= kWindow) {
        // Records whose lead lies past the end are left out, as the
        // windows below leave them.
        std::vector<qint64> offsets;
        offsets.reserve(wanted.size());
        for (const auto& w : wanted) {
            const qint64 at = SlotOffset(w.first);
            if (at + ImageEntry::kLeadBytes > fileSize) break;
            offsets.push_back(at);
        }
        if (f.GatherAt(offsets, ImageEntry::kLeadBytes, [&](const char* bytes, size_t i) {
                decode(bytes, ImageEntry::kLeadBytes, offsets[i], wanted[i].second);
            }))
            return leads;
        // Cut short meanwhile: what came before the cut is read again below.
        leads.assign(leads.size(), std::nullopt);
    }
    QByteArray win(int(kWindow), Qt::Uninitialized);
    size_t i = 0;
    while (i < wanted.size()) {
        const qint64 start = SlotOffset(wanted[i].first);
        if (start + ImageEntry::kLeadBytes > fileSize) break; // this and the rest lie past the end
        const qint64 got = f.ReadAt(start, win.data(), std::min(kWindow, fileSize - start));
        if (got < ImageEntry::kLeadBytes) break;
        for (; i < wanted.size(); ++i) {
            const qint64 at = SlotOffset(wanted[i].first);
            if (at + ImageEntry::kLeadBytes > start + got) break;
            decode(win.constData() + (at - start), start + got - at, at, wanted[i].second);
        }
    }
    return leads;
}

void ApplyLead(ImageEntry& e, const ImageEntry& lead) {
    e.Path = lead.Path;
    e.FileDate = lead.FileDate;
    e.Tiled = lead.Tiled;
    e.ColorDepth = lead.ColorDepth;
    e.OriginX = lead.OriginX;
    e.OriginY = lead.OriginY;
    e.ImageWidth = lead.ImageWidth;
    e.ImageHeight = lead.ImageHeight;
    e.HasThumbnail = lead.HasThumbnail;
    e.ResizeMethod = lead.ResizeMethod;
    e.ResizeTarget = lead.ResizeTarget;
    e.FixedWidth = lead.FixedWidth;
    e.FixedHeight = lead.FixedHeight;
    e.SoundOption = lead.SoundOption;
}

// Reads a record whole into e, or, when only its lead can be decoded, the
// lead's fields. False when the slot's record cannot be read or is cut
// short: e is then as it was.
bool ReadWholeRecord(RawFile& f, int slot, ImageEntry& e) {
    if (slot < 1 || slot > kMaxSlotNumber) return false;
    char buf[kSlotBytes];
    const qint64 got = f.ReadAt(SlotOffset(slot), buf, kSlotBytes);
    ImageEntry lead;
    int recordSize = 0;
    if (got <= 0 || !ImageEntry::DecodeLead(buf, got, lead, recordSize) || got < recordSize)
        return false;
    if (!ImageEntry::Decode(buf, got, e)) ApplyLead(e, lead);
    return true;
}

// Whether two headers give a list the same rows, pictures aside: the same
// positions in the same slots, in the same order.
bool SameRows(const QueueHeader& a, const QueueHeader& b, int count) {
    return a.ImageCount == b.ImageCount && (a.SortByName != 0) == (b.SortByName != 0) &&
           std::equal(a.Order.begin() + 1, a.Order.begin() + 1 + count, b.Order.begin() + 1);
}

// Whether two headers give every record the same picture.
bool SameIcons(const QueueHeader& a, const QueueHeader& b) {
    return a.SmallMethod == b.SmallMethod && a.LargeMethod == b.LargeMethod &&
           a.ThresholdWidth == b.ThresholdWidth && a.ThresholdHeight == b.ThresholdHeight;
}

} // namespace

bool FillQueueListHeld(QueueContext& c, int startColumnWidth) {
    RawFile f;
    const bool open = f.OpenRead(c.queue.Path());
    const int count = std::clamp<int>(c.queue.Header.ImageCount, 0, kMaxImages);
    std::optional<ReadAheadLeads> ahead;
    if (open && c.hooks.ReadAhead) ahead = c.hooks.ReadAhead->Take(c.queue.Path(), f);
    // The rows made ahead are the list while the open header orders them as
    // the one read did, in the same display mode; the last record is read
    // whole all the same, for CurrentEntry.
    if (ahead && count > 0 && ahead->Rows.size() == size_t(count) &&
        ahead->FileNameOnly == c.p.FileNameOnly && SameRows(ahead->Header, c.queue.Header, count)) {
        const int slot = c.queue.RecordOf(count);
        ImageEntry last = c.queue.CurrentEntry;
        if (ReadWholeRecord(f, slot, last) && last.Path == ahead->Leads[size_t(slot)]->Path) {
            c.queue.CurrentEntry = std::move(last);
            // The open header's limits are those of this screen.
            if (!SameIcons(ahead->Header, c.queue.Header))
                for (size_t i = 0; i < ahead->Rows.size(); ++i)
                    ahead->Rows[i].Icon =
                        ImageStatusIcon(*ahead->Leads[size_t(ahead->RowSlots[i])], c.queue.Header);
            ShowRows(c, startColumnWidth, std::move(ahead->Rows), true);
            return true;
        }
    }
    // The lead of every position but the last, where there is one.
    std::vector<std::optional<ImageEntry>> read;
    std::vector<const ImageEntry*> leads(size_t(count) + 1, nullptr);
    if (ahead) {
        for (int pos = 1; pos < count; ++pos) {
            const int slot = c.queue.RecordOf(pos);
            if (slot >= 1 && size_t(slot) < ahead->Leads.size() && ahead->Leads[size_t(slot)])
                leads[size_t(pos)] = &*ahead->Leads[size_t(slot)];
        }
    } else if (open) {
        read = ReadLeads(f, c.queue, count);
        for (int pos = 1; pos < count; ++pos)
            if (read[size_t(pos)]) leads[size_t(pos)] = &*read[size_t(pos)];
    }
    bool sound = open;
    FillRows(c, startColumnWidth, [&](int pos, int slot, bool last) {
        if (!last) {
            if (leads[size_t(pos)])
                ApplyLead(c.queue.CurrentEntry, *leads[size_t(pos)]);
            else
                sound = false;
            return;
        }
        // The last record is read whole: it stays in CurrentEntry.
        sound = sound && ReadWholeRecord(f, slot, c.queue.CurrentEntry);
    });
    return sound;
}

void FillQueueList(QueueContext& c, int startColumnWidth) {
    FileBusyGuard busy(c.p);
    if (busy.acquired()) {
        FillQueueListHeld(c, startColumnWidth);
        return;
    }
    // Another access holds the file: every read backs off, as ReadEntry would.
    FillRows(c, startColumnWidth, [](int, int, bool) {});
}

int FirstSelectedRow(const QueueContext& c, int from) {
    return c.list.FirstSelectedRow(from);
}
bool SeveralSelected(const QueueContext& c) {
    return c.list.SeveralSelected();
}

void UpdateSelectionCommands(QueueContext& c) {
    c.view.ActiveArrowsShown = !c.list.Sorted();
    const bool several = c.list.SeveralSelected();
    for (const QString& name : QueueViewState::SelectionCommandNames()) {
        const bool singleOnly = name == u"menupos" || name == u"mnuPopWallpaper" ||
                                name == u"mnuPopEdit" || name == u"menuedit";
        c.view.CommandEnabled[name] = singleOnly ? !several : true;
    }
    c.view.Notify();
}

void ClearSelection(QueueContext& c) {
    {
        FlagScope busy(c.p.UiBusy); // the view's selection signals back off
        c.list.DeselectAll();
        c.view.ActiveArrowsShown = false;
        for (const QString& name : QueueViewState::SelectionCommandNames())
            c.view.CommandEnabled[name] = false;
    }
    c.p.SelectionState = Selection::Nothing;
    c.view.Notify();
    c.ui.RefreshPropertiesPanel();
    c.ui.ClearPreviewBox();
}

void RefreshSelectionView(QueueContext& c) {
    if (c.p.UiBusy || c.p.FileBusy || c.queue.Header.ImageCount <= 0) return;
    if (c.list.FirstSelectedRow(1) < 0) {
        c.p.SelectionState = Selection::Nothing;
        c.ui.RefreshPropertiesPanel();
    } else if (c.list.SeveralSelected()) {
        c.p.SelectionState = Selection::Several;
        c.ui.RefreshPropertiesPanel();
        c.ui.ClearPreviewBox();
    } else {
        // The panel reads SelectionState, so it is set before the refresh.
        c.p.SelectionState = Selection::One;
        c.ui.RefreshImagePreview();
        c.ui.RefreshPropertiesPanel();
    }
}

void RowClicked(QueueContext& c, int row) {
    if (c.p.UiBusy || c.p.FileBusy || c.queue.Header.ImageCount <= 0) return;
    if (row < 1 || row > c.list.Count()) return;
    if (c.hooks.RestartHotCornerTimer) c.hooks.RestartHotCornerTimer();
    FlagScope busy(c.p.UiBusy);
    const int pos = c.list.Row(row).Position();
    c.p.CurrentRecordNumber = c.queue.RecordOf(pos);
    c.p.CurrentRow = row;
    c.queue.ReadEntry(c.p.CurrentRecordNumber);
    UpdateSelectionCommands(c);
}

void ListKeyDown(QueueContext& c, ListKey key) {
    switch (key) {
    case ListKey::Enter:
        ListDoubleClick(c);
        break;
    case ListKey::Space:
        RefreshSelectionView(c);
        break;
    case ListKey::Up:
    case ListKey::Down:
        ClearSelection(c);
        break;
    case ListKey::Other:
        break;
    }
}

void ListKeyUp(QueueContext& c, ListKey) {
    RefreshSelectionView(c);
}

bool ListMouseUp(QueueContext& c, bool rightButton) {
    RefreshSelectionView(c);
    return rightButton;
}

void ListDoubleClick(QueueContext& c) {
    if (c.list.FirstSelectedRow(1) < 0) return;
    if (c.hooks.MakeChange) c.hooks.MakeChange();
}

void SetDisplayMode(QueueContext& c, bool fileNameOnly) {
    if (c.p.UiBusy || c.p.FileNameOnly == fileNameOnly) return;
    c.p.FileNameOnly = fileNameOnly;
    c.view.FileNameChecked = fileNameOnly;
    c.view.Notify();
    FillQueueList(c, HalfListWidth(c));
    c.SaveSetting(QStringLiteral("TruncateFileName"),
                  fileNameOnly ? QStringLiteral("True") : QStringLiteral("False"));
}

QString FitPathToWidth(QString t, const std::function<int(const QString&)>& textWidth, int limit,
                       int keep) {
    // Drop folder names from the middle, one per pass.
    while (textWidth(t) > limit) {
        const int q = t.indexOf(u'/', keep + 4); // 0-based: position keep + 5 or later
        if (q < 0) break;
        t = t.left(keep) + QStringLiteral("...") + t.mid(q);
    }
    if (textWidth(t) > limit) {
        while (!t.isEmpty() && textWidth(t) > limit)
            t.chop(1);
        if (t.isEmpty()) return t;
        if (t.size() >= 3) t = t.left(t.size() - 3) + QStringLiteral("...");
    }
    return t;
}

QString ReadCurrentWallpaperName(QueueContext& c) {
    const QString value =
        ReadRegistryText(c.registry, HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Desktop"),
                         QStringLiteral("Wallpaper"));
    if (!value.isEmpty() && value.compare(c.p.TempBitmapPath, Qt::CaseInsensitive) == 0)
        return c.settings.Read(c.p.SettingsSection, QStringLiteral("FileAlias"), value);
    return value;
}

void UpdatePaperStatus(QueueContext& c) {
    const QString text = QStringLiteral("Paper: ") + c.p.CurrentWallpaperName;
    c.view.PaperStatus = c.view.PaperLabelWidth > 0
                             ? FitPathToWidth(text, c.view.TextWidth, c.view.PaperLabelWidth, 10)
                             : text;
    c.view.Notify();
}

} // namespace muralo
