/*
 * Reads a large queue file's record leads and header on a separate thread and hands them to the
 * opening code. The constructor starts read(), which skips files under 1 MiB, gathers every slot's
 * lead with ReadLeadsBySlot, then decodes the header and builds rows with MakeRows while the
 * file's stamp is unchanged. When read() returns by any path, a guard sets done_ and notifies.
 * Take waits for that, then gives read_ once, only for the same path and a matching stamp.
 */
#include "queue/LeadReadAhead.h"

#include "queue/ListOperations.h"

#include <algorithm>

namespace muralo {

namespace {

// Below this size a queue is read at once by the open itself.
constexpr qint64 kReadAheadFrom = qint64(1) << 20;

} // namespace

std::optional<LeadsBySlot> ReadLeadsBySlot(RawFile& file, FileStamp& stamp, FileMapping* keep) {
    if (!file.Stamp(stamp)) return std::nullopt;
    const qint64 size = stamp.size;
    std::vector<qint64> offsets;
    // Offsets are taken from slot 1 upward until the first lead that would pass the end, so gather
    // index i is slot i + 1; leads has one extra entry for the unused index 0.
    for (int slot = 1; slot <= kMaxSlotNumber; ++slot) {
        const qint64 at = SlotOffset(slot);
        if (at + ImageEntry::kLeadBytes > size) break;
        offsets.push_back(at);
    }
    LeadsBySlot leads(offsets.size() + 1);
    const bool read = file.GatherAt(
        offsets, ImageEntry::kLeadBytes,
        [&](const char* bytes, size_t i) {
            ImageEntry lead;
            int recordSize = 0;
            // The whole record, not only its lead, must fit in the file before the lead is kept.
            if (ImageEntry::DecodeLead(bytes, ImageEntry::kLeadBytes, lead, recordSize) &&
                offsets[i] + recordSize <= size)
                leads[i + 1] = std::move(lead);
        },
        keep);
    if (!read) return std::nullopt;
    // A write meanwhile makes the copy worthless.
    FileStamp after;
    if (!file.Stamp(after) || after != stamp) return std::nullopt;
    return leads;
}

void MakeRows(ReadAheadLeads& read) {
    const QueueHeader& header = read.Header;
    // Clamping keeps a negative or oversized header count from driving the loop or the reserves.
    const int count = std::clamp<int>(header.ImageCount, 0, kMaxImages);
    std::vector<QueueRow> rows;
    std::vector<int> rowSlots;
    rows.reserve(size_t(count));
    rowSlots.reserve(size_t(count));
    for (int pos = 1; pos <= count; ++pos) {
        const int slot = header.Order[size_t(pos)];
        // One position without a usable lead abandons the rows entirely, so Rows stays empty and
        // the open fills the list itself.
        if (slot < 1 || size_t(slot) >= read.Leads.size() || !read.Leads[size_t(slot)]) return;
        const ImageEntry& lead = *read.Leads[size_t(slot)];
        QueueRow r;
        r.Text = RowText(lead.Path, read.FileNameOnly);
        r.Icon = ImageStatusIcon(lead, header);
        r.Tag = PositionTag(pos);
        r.SortKey = SortKeyOf(r.Text);
        rows.push_back(std::move(r));
        rowSlots.push_back(slot);
    }
    // As a sorted list orders a fill: by key, equal keys by position.
    if (header.SortByName != 0) {
        // Sorting an index permutation moves rows and slots together; with keys b, a, a at
        // positions 1, 2, 3, the order is 2, 3, 1.
        std::vector<int> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return rows[size_t(a)].SortKey < rows[size_t(b)].SortKey;
        });
        read.Rows.reserve(rows.size());
        read.RowSlots.reserve(rows.size());
        for (const int i : order) {
            read.Rows.push_back(std::move(rows[size_t(i)]));
            read.RowSlots.push_back(rowSlots[size_t(i)]);
        }
    } else {
        read.Rows = std::move(rows);
        read.RowSlots = std::move(rowSlots);
    }
}

LeadReadAhead::LeadReadAhead(const QString& path, bool fileNameOnly) : path_(path) {
    read_.FileNameOnly = fileNameOnly;
    // With no thread, Take does not wait and finds ready_ false.
    if (!path_.isEmpty()) thread_ = std::thread([this] { read(); });
}

LeadReadAhead::~LeadReadAhead() {
    if (thread_.joinable()) thread_.join();
}

void LeadReadAhead::read() {
    // Undone only after the open has been told the rows are ready: it
    // waits for them, not for the tidying.
    FileMapping mapping;
    // Declared after mapping, this guard signals before the mapping is undone.
    const struct Done {
        LeadReadAhead* self;
        ~Done() {
            {
                const std::lock_guard<std::mutex> lock(self->doneMutex_);
                self->done_ = true;
            }
            self->doneChanged_.notify_all();
        }
    } done{this};
    RawFile file;
    if (!file.OpenRead(path_) || file.Size() < kReadAheadFrom) return;
    auto leads = ReadLeadsBySlot(file, stamp_, &mapping);
    if (!leads) return;
    read_.Leads = std::move(*leads);
    QByteArray header(kHeaderBytes, Qt::Uninitialized);
    FileStamp after;
    if (file.ReadAt(0, header.data(), kHeaderBytes) == kHeaderBytes &&
        QueueHeader::Decode(header.constData(), kHeaderBytes, read_.Header) && file.Stamp(after) &&
        after == stamp_)
        MakeRows(read_);
    // Set even when no rows were made, so the leads alone can still be taken.
    ready_ = true;
}

std::optional<ReadAheadLeads> LeadReadAhead::Take(const QString& path, const RawFile& file) {
    if (thread_.joinable()) {
        std::unique_lock<std::mutex> lock(doneMutex_);
        // ready_, read_ and stamp_ are all written before done_ is set under the mutex, so they
        // can be read safely once the wait ends.
        doneChanged_.wait(lock, [this] { return done_; });
    }
    if (!ready_ || path != path_) return std::nullopt;
    // Cleared first, so a second call gets nothing even when this one succeeds.
    ready_ = false;
    FileStamp now;
    if (!file.Stamp(now) || now != stamp_) {
        read_ = {};
        return std::nullopt;
    }
    return std::move(read_);
}

} // namespace muralo
