#include "queue/QueueJournal.h"

#include "queue/QueueFormat.h"
#include "queue/RawFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace muralo {

namespace {

// Journal: magic, the queue's device and inode, the offset, the length,
// the bytes, and a checksum of everything before it.
constexpr char kMagic[8] = {'M', 'Q', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr qint64 kFixed = 8 + 8 + 8 + 8 + 4;
constexpr qint64 kMaxPayload = 1 << 20;

quint64 checksum(const char* data, qint64 size) {
    quint64 h = 0xcbf29ce484222325ULL; // FNV-1a
    for (qint64 i = 0; i < size; ++i) {
        h ^= uchar(data[i]);
        h *= 0x100000001b3ULL;
    }
    return h;
}

void put64(QByteArray& b, quint64 v) {
    char buf[8];
    qToLittleEndian(v, buf);
    b.append(buf, 8);
}

QByteArray encodeJournal(quint64 device, quint64 inode, qint64 offset, const QByteArray& bytes) {
    QByteArray j(kMagic, 8);
    put64(j, device);
    put64(j, inode);
    put64(j, quint64(offset));
    char len[4];
    qToLittleEndian(quint32(bytes.size()), len);
    j.append(len, 4);
    j += bytes;
    put64(j, checksum(j.constData(), j.size()));
    return j;
}

struct Journal {
    quint64 device = 0, inode = 0;
    qint64 offset = 0;
    QByteArray bytes;
};

// False for a torn or foreign journal.
bool decodeJournal(const QByteArray& j, Journal& out) {
    if (j.size() < kFixed + 8 || std::memcmp(j.constData(), kMagic, 8) != 0) return false;
    const char* d = j.constData();
    out.device = qFromLittleEndian<quint64>(d + 8);
    out.inode = qFromLittleEndian<quint64>(d + 16);
    out.offset = qint64(qFromLittleEndian<quint64>(d + 24));
    const qint64 length = qFromLittleEndian<quint32>(d + 32);
    if (out.offset < 0 || length > kMaxPayload || j.size() != kFixed + length + 8) return false;
    if (qFromLittleEndian<quint64>(d + kFixed + length) != checksum(d, kFixed + length))
        return false;
    out.bytes = j.mid(kFixed, length);
    return true;
}

// Makes the journal's name in its folder last through a power loss.
bool syncFolder(const QString& path) {
    return FlushFolderOf(path);
}

bool writeJournal(const QString& path, const QByteArray& journal) {
    RemoveFile(path);
    // A new file of our own, never one (or a link) somebody put there.
    RawFile f;
    if (!f.CreateNew(path, 0600)) return false;
    if (!f.WriteAt(0, journal) || !f.Sync()) {
        const int err = errno;
        f.Close();
        RemoveFile(path);
        errno = err;
        return false;
    }
    return f.Close() && syncFolder(path);
}

} // namespace

QString JournalPath(const QString& queuePath) {
    return queuePath + QStringLiteral("-journal");
}

namespace {

constexpr qint64 kSector = 512;

int gBatchDepth = 0;
// Queues with records written but not yet flushed (inside a batch).
QSet<QString>& unflushedRecords() {
    static QSet<QString> paths;
    return paths;
}

// The sectors (file offsets) in which the new bytes differ from the old.
QList<qint64> changedSectors(qint64 offset, const QByteArray& old, const QByteArray& bytes) {
    QList<qint64> sectors;
    for (qint64 i = 0; i < bytes.size(); ++i) {
        if (i < old.size() && old[i] == bytes[i]) continue;
        const qint64 sector = (offset + i) / kSector * kSector;
        if (sectors.isEmpty() || sectors.back() != sector) sectors.push_back(sector);
    }
    return sectors;
}

bool sameLiveEntries(const QueueHeader& a, const QueueHeader& b) {
    if (a.ImageCount != b.ImageCount || a.FreeCount != b.FreeCount) return false;
    const int images = std::clamp<int>(a.ImageCount, 0, kMaxImages);
    const int free = std::clamp<int>(a.FreeCount, 0, kMaxImages);
    return std::equal(a.Order.begin() + 1, a.Order.begin() + 1 + images, b.Order.begin() + 1) &&
           std::equal(a.FreeList.begin() + 1, a.FreeList.begin() + 1 + free,
                      b.FreeList.begin() + 1);
}

// A new header whose first sector, while still old, leaves the queue as
// it was: the rest can go first.
bool firstSectorLast(const QByteArray& old, const QByteArray& bytes) {
    if (old.size() != kHeaderBytes || bytes.size() != kHeaderBytes) return false;
    QueueHeader before, mixed;
    const QByteArray mix = old.left(kSector) + bytes.mid(kSector);
    return QueueHeader::Decode(old.constData(), old.size(), before) &&
           QueueHeader::Decode(mix.constData(), mix.size(), mixed) &&
           sameLiveEntries(before, mixed);
}

// Whether the header on disk names the slot that starts at `offset`.
bool slotInUse(RawFile& f, qint64 offset) {
    if (offset < kHeaderBytes || (offset - kHeaderBytes) % kSlotBytes != 0) return true;
    const int slot = int((offset - kHeaderBytes) / kSlotBytes) + 1;
    QByteArray raw(kHeaderBytes, Qt::Uninitialized);
    QueueHeader h;
    if (f.ReadAt(0, raw.data(), raw.size()) != kHeaderBytes ||
        !QueueHeader::Decode(raw.constData(), raw.size(), h))
        return false; // no queue yet names anything
    const int images = std::clamp<int>(h.ImageCount, 0, kMaxImages);
    return std::find(h.Order.begin() + 1, h.Order.begin() + 1 + images, uint16_t(slot)) !=
           h.Order.begin() + 1 + images;
}

// After a failed write: the old bytes and length back. False when even
// that failed.
bool restore(RawFile& f, qint64 offset, const QByteArray& old, qint64 oldSize) {
    return f.IsOpen() && (old.isEmpty() || f.WriteAt(offset, old)) &&
           (f.Size() == oldSize || f.Truncate(oldSize)) && f.Sync();
}

} // namespace

bool JournaledWrite(const QString& queuePath, qint64 offset, const QByteArray& bytes) {
    const QString journalPath = JournalPath(queuePath);
    RawFile f;
    if (!f.OpenReadWrite(queuePath)) return false;
    quint64 device = 0, inode = 0;
    const qint64 oldSize = f.Size();
    if (!f.Identity(device, inode) || oldSize < 0) return false;
    QByteArray old(bytes.size(), Qt::Uninitialized);
    const qint64 got = f.ReadAt(offset, old.data(), old.size());
    if (got < 0) return false;
    old.truncate(got);
    // The same bytes again (the header saved twice, an unchanged record)
    // need no write at all.
    if (old == bytes) return f.Close();

    auto failed = [&] {
        const int err = errno;
        restore(f, offset, old, oldSize);
        f.Close();
        errno = err;
        return false;
    };
    const bool header = offset < kHeaderBytes;
    // Records this header may name are on the disk before it.
    if (header && unflushedRecords().contains(queuePath)) {
        if (!f.Sync()) return failed();
        unflushedRecords().remove(queuePath);
    }
    const QList<qint64> sectors = changedSectors(offset, old, bytes);
    if (!header && !slotInUse(f, offset)) {
        if (!f.WriteAt(offset, bytes)) return failed();
        if (gBatchDepth > 0) {
            unflushedRecords().insert(queuePath);
        } else if (!f.Sync()) {
            return failed();
        }
        return f.Close();
    }
    if (sectors.size() <= 1) {
        if (!f.WriteAt(offset, bytes) || !f.Sync()) return failed();
        return f.Close();
    }
    if (offset == 0 && firstSectorLast(old, bytes)) {
        if (!f.WriteAt(kSector, bytes.mid(kSector)) || !f.Sync() ||
            !f.WriteAt(0, bytes.left(kSector)) || !f.Sync())
            return failed();
        return f.Close();
    }

    if (!writeJournal(journalPath, encodeJournal(device, inode, offset, bytes))) {
        f.Close();
        return false;
    }
    if (f.WriteAt(offset, bytes) && f.Sync() && f.Close()) {
        RemoveFile(journalPath);
        return true;
    }
    // With the old bytes back the journal is no longer needed; should that
    // fail too, it stays and the next open finishes the write.
    const int err = errno;
    if (restore(f, offset, old, oldSize)) RemoveFile(journalPath);
    f.Close();
    errno = err;
    return false;
}

JournalBatch::JournalBatch() {
    ++gBatchDepth;
}

JournalBatch::~JournalBatch() {
    --gBatchDepth;
}

bool RecoverInterruptedWrite(const QString& queuePath, bool* foreign) {
    const QString journalPath = JournalPath(queuePath);
    if (foreign) *foreign = false;
    struct stat st {};
    const QByteArray name = QFile::encodeName(journalPath);
    if (::lstat(name.constData(), &st) != 0) return true;
    // Only a journal this user wrote is ever applied: a file another user
    // could have written (or a link, or one of theirs in a shared folder)
    // is removed unread, and when it cannot be, the queue is not written.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0) {
        if (RemoveFile(journalPath) && ::lstat(name.constData(), &st) != 0) return true;
        if (foreign) *foreign = true;
        return false;
    }
    const QByteArray raw = ReadFileStart(journalPath, int(kFixed + kMaxPayload + 8 + 1));
    Journal j;
    RawFile f;
    quint64 device = 0, inode = 0;
    // A torn journal means the queue was not yet written; a journal of
    // another file (the queue was replaced since) does not apply.
    if (!decodeJournal(raw, j) || !f.OpenRead(queuePath) || !f.Identity(device, inode) ||
        device != j.device || inode != j.inode) {
        f.Close();
        RemoveFile(journalPath);
        return true;
    }
    f.Close();
    RawFile w;
    if (!w.OpenReadWrite(queuePath) || !w.WriteAt(j.offset, j.bytes) || !w.Sync() || !w.Close())
        return false;
    RemoveFile(journalPath);
    return true;
}

} // namespace muralo
