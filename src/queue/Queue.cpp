/*
 * Implements the slot bookkeeping of a queue header and the guarded reads and writes of a queue
 * file. Order maps positions 1..ImageCount to record slots, and FreeList is a stack of unused
 * slots whose top is FreeList[FreeCount]. The free functions reset, repair, shrink and check that
 * table. Each Queue access takes FileBusyGuard first; writes also take a file lock and go through
 * JournaledWrite. Inside a batch, SaveHeader to the batch path only keeps the header, and
 * CommitBatch or EndBatch writes it.
 */
#include "queue/Queue.h"

#include "app/PathHelpers.h"
#include "app/TextRules.h"
#include "queue/QueueJournal.h"
#include "queue/RawFile.h"

#include <cerrno>
#include <set>

namespace muralo {

void ResetHeader(QueueHeader& h, const QString& programFolder) {
    for (QString* folder : {&h.RelinkFolder, &h.AddFolder}) {
        QString probe = *folder;
        if (probe.isEmpty() || !FolderExists(probe)) *folder = programFolder;
    }
    h.Magic = QStringLiteral("QU2");
    h.LastShown = 0;
    h.ImageCount = 0;
    h.FreeCount = kMaxImages;
    h.Order.fill(0);
    h.HeaderSpare = QString(QueueHeader::kHeaderSpareWidth, u' ');
    h.DisplayOrder =
        h.DisplayOrder == DisplayOrders::Random ? DisplayOrders::Random : DisplayOrders::Sequential;
    for (int16_t* flag : {&h.GammaOn, &h.SortByName, &h.StartWithFirst})
        *flag = *flag != 0 ? -1 : 0;
    for (int16_t* v : {&h.NoDefaultSound, &h.SpareOption})
        if (*v != 1 && *v != 2) *v = 0;
    h.FreeList[0] = 0;
    // FreeList[i] = kMaxImages+1-i puts slot 1 on top of the stack. With 6000 images,
    // FreeList[6000] = 1 and FreeList[1] = 6000, so slots are taken in ascending order.
    for (int i = 1; i <= kMaxImages; ++i)
        h.FreeList[i] = uint16_t(kMaxImages + 1 - i);
}

bool NormaliseHeader(QueueHeader& h, int screenWidth, int screenHeight) {
    auto clampLastShown = [&h] {
        if (h.LastShown < 0) h.LastShown = 0;
        // For a negative ImageCount this sets LastShown to 0, which is why the clamp runs again
        // after ImageCount is repaired.
        if (h.LastShown > h.ImageCount) h.LastShown = std::max<int16_t>(h.ImageCount, 0);
    };
    clampLastShown();
    if (h.StartWithFirst != -1) h.StartWithFirst = 0;
    if (h.DisplayOrder == DisplayOrders::Sequential && h.StartWithFirst == -1) h.LastShown = 0;
    for (int16_t* m : {&h.LargeMethod, &h.SmallMethod})
        if (*m < ResizeMethods::Proportional || *m > ResizeMethods::Unresized)
            *m = ResizeMethods::Unresized;
    for (int16_t* t : {&h.SmallTarget, &h.LargeTarget})
        if (*t < 0 || *t > 1) *t = 0;
    for (int16_t* w : {&h.SmallFixedWidth, &h.LargeFixedWidth})
        if (*w < 32 || *w > 2 * screenWidth) *w = int16_t(screenWidth);
    for (int16_t* v : {&h.SmallFixedHeight, &h.LargeFixedHeight})
        if (*v < 32 || *v > 2 * screenHeight) *v = int16_t(screenHeight);
    if (h.ThresholdWidth < 32 || h.ThresholdWidth > screenWidth)
        h.ThresholdWidth = int16_t(RoundHalfEven(screenWidth / 2.0));
    if (h.ThresholdHeight < 32 || h.ThresholdHeight > screenHeight)
        h.ThresholdHeight = int16_t(RoundHalfEven(screenHeight / 2.0));
    if (h.ImageCount < 0) h.ImageCount = 0;
    clampLastShown();
    // An oversized ImageCount is reported but left as it is.
    return h.ImageCount <= kMaxImages;
}

bool RemovePosition(QueueHeader& h, int position) {
    // FreeCount at kMaxImages means every slot is already free, so nothing can be pushed.
    if (position < 1 || position > h.ImageCount || h.ImageCount > kMaxImages || h.FreeCount < 0 ||
        h.FreeCount >= kMaxImages)
        return false;
    const uint16_t slot = h.Order[position];
    h.ImageCount = int16_t(h.ImageCount - 1);
    h.FreeCount = int16_t(h.FreeCount + 1);
    h.FreeList[h.FreeCount] = slot;
    // Removing position 3 of 5 copies Order[4] and Order[5] down into positions 3 and 4.
    for (int i = position; i <= h.ImageCount; ++i)
        h.Order[i] = h.Order[i + 1];
    return true;
}

bool HeaderConsistent(const QueueHeader& h) {
    if (h.ImageCount < 0 || h.FreeCount < 0 || h.ImageCount + h.FreeCount != kMaxImages)
        return false;
    std::set<int> seen;
    for (int i = 1; i <= h.ImageCount; ++i)
        seen.insert(h.Order[i]);
    for (int i = 1; i <= h.FreeCount; ++i)
        seen.insert(h.FreeList[i]);
    // The list holds kMaxImages entries, so the set reaches that size only without duplicates. Its
    // bounds then rule out 0 and out-of-range slots.
    return int(seen.size()) == kMaxImages && *seen.begin() == 1 && *seen.rbegin() == kMaxImages;
}

bool Queue::WriteHeader(const QString& path, const QueueHeader& header) {
    FileBusyGuard busy(p_);
    if (!busy.acquired()) {
        errno = EBUSY;
        return false;
    }
    // Read-only refuses writes to the current queue only; other paths, such as a copy, can still
    // be written.
    if (readOnly_ && path == Path()) {
        errno = EROFS;
        return false;
    }
    QueueFileLock lock(path);
    return JournaledWrite(path, 0, header.Encode());
}

bool Queue::SaveHeader(const QString& path, const QueueHeader& header) {
    // Returns true without touching the disk; the kept header replaces any kept earlier.
    if (batch_ && path == batchPath_) {
        batchHeader_ = header;
        batchPending_ = true;
        return true;
    }
    for (int i = 0; i < kSaveTries; ++i)
        if (WriteHeader(path, header)) return true;
    // This errno comes from the last failed WriteHeader try.
    lastWriteError_ = errno;
    ++failedSaves_;
    return false;
}

void Queue::BeginBatch() {
    if (batch_) return;
    batch_ = std::make_shared<JournalBatch>();
    batchPath_ = Path();
    batchPending_ = false;
}

bool Queue::CommitBatch() {
    if (!batch_ || !batchPending_) return true;
    batchPending_ = false;
    // Moving batch_ out makes the SaveHeader below really write instead of keeping the header
    // again. Restoring it afterwards lets the batch continue.
    const std::shared_ptr<JournalBatch> held = std::move(batch_);
    const bool ok = SaveHeader(batchPath_, batchHeader_);
    batch_ = held;
    return ok;
}

bool Queue::EndBatch() {
    const bool ok = CommitBatch();
    // EndBatch ends the batch whether or not the commit succeeded.
    batch_.reset();
    return ok;
}

bool Queue::ReadEntry(int slot) {
    if (slot < 1 || slot > kMaxSlotNumber) return false;
    FileBusyGuard busy(p_);
    if (!busy.acquired()) return false;
    RawFile f;
    if (!f.OpenRead(Path())) return false;
    char buf[kSlotBytes];
    const qint64 got = f.ReadAt(SlotOffset(slot), buf, kSlotBytes);
    // A short read is still passed to Decode with the byte count actually read.
    if (got <= 0) return false;
    return ImageEntry::Decode(buf, got, CurrentEntry);
}

bool Queue::WriteEntry(const QString& path, int slot) {
    if (slot < 1 || slot > kMaxSlotNumber) return false;
    FileBusyGuard busy(p_);
    if (!busy.acquired()) return false;
    if (readOnly_ && path == Path()) {
        errno = EROFS;
        return false;
    }
    QueueFileLock lock(path);
    return JournaledWrite(path, SlotOffset(slot), CurrentEntry.Encode());
}

int Queue::RecordOf(int position) const {
    if (position < 1 || position > kMaxImages) return 0;
    return Header.Order[position];
}

int Queue::TakeFreeRecord(QueueHeader& header, int position, const QString& path) {
    if (header.FreeCount < 1 || header.FreeCount > kMaxImages || position < 1 ||
        position > kMaxImages)
        return 0;
    // Pops the top of the free stack.
    const uint16_t s = header.FreeList[header.FreeCount];
    header.Order[position] = s;
    header.FreeCount = int16_t(header.FreeCount - 1);
    // Inside a batch on this path the save only keeps the header; the slot is returned either way.
    SaveHeader(path, header);
    return s;
}

bool Queue::ReadHeaderFile(const QString& path, QueueHeader& out) {
    RawFile f;
    if (!f.OpenRead(path)) return false;
    QByteArray buf(kHeaderBytes, Qt::Uninitialized);
    const qint64 got = f.ReadAt(0, buf.data(), kHeaderBytes);
    // Anything less than a full header read counts as failure.
    return got == kHeaderBytes && QueueHeader::Decode(buf.constData(), got, out);
}

} // namespace muralo
