#include "queue/LeadReadAhead.h"

namespace muralo {

namespace {

// Below this size a queue is read at once by the open itself.
constexpr qint64 kReadAheadFrom = qint64(1) << 20;

} // namespace

std::optional<LeadsBySlot> ReadLeadsBySlot(RawFile& file, FileStamp& stamp) {
    if (!file.Stamp(stamp)) return std::nullopt;
    const qint64 size = stamp.size;
    std::vector<qint64> offsets;
    for (int slot = 1; slot <= kMaxSlotNumber; ++slot) {
        const qint64 at = SlotOffset(slot);
        if (at + ImageEntry::kLeadBytes > size) break;
        offsets.push_back(at);
    }
    std::vector<char> bytes(offsets.size() * size_t(ImageEntry::kLeadBytes));
    if (!file.GatherAt(offsets, ImageEntry::kLeadBytes, bytes.data())) return std::nullopt;
    LeadsBySlot leads(offsets.size() + 1);
    for (size_t i = 0; i < offsets.size(); ++i) {
        ImageEntry lead;
        int recordSize = 0;
        if (ImageEntry::DecodeLead(bytes.data() + i * size_t(ImageEntry::kLeadBytes),
                                   ImageEntry::kLeadBytes, lead, recordSize) &&
            offsets[i] + recordSize <= size)
            leads[i + 1] = std::move(lead);
    }
    // A write meanwhile makes the copy worthless.
    FileStamp after;
    if (!file.Stamp(after) || after != stamp) return std::nullopt;
    return leads;
}

LeadReadAhead::LeadReadAhead(const QString& path) : path_(path) {
    if (!path_.isEmpty()) thread_ = std::thread([this] { read(); });
}

LeadReadAhead::~LeadReadAhead() {
    if (thread_.joinable()) thread_.join();
}

void LeadReadAhead::read() {
    RawFile file;
    if (!file.OpenRead(path_) || file.Size() < kReadAheadFrom) return;
    if (auto leads = ReadLeadsBySlot(file, stamp_)) {
        leads_ = std::move(*leads);
        ready_ = true;
    }
}

std::optional<LeadsBySlot> LeadReadAhead::Take(const QString& path, const RawFile& file) {
    if (thread_.joinable()) thread_.join();
    if (!ready_ || path != path_) return std::nullopt;
    ready_ = false;
    FileStamp now;
    if (!file.Stamp(now) || now != stamp_) {
        leads_ = {};
        return std::nullopt;
    }
    return std::move(leads_);
}

} // namespace muralo
