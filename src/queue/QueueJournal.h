#pragma once
// Queue headers and records are rewritten in place. A kill cannot tear one
// write, but a power loss or a full disk can leave a header or record half
// old, half new, and a torn header loses images. A disk writes a 512-byte
// sector whole, so every write here is made in a way whose every
// interruption leaves the old bytes or the new ones:
//
// - a change within one sector is written as it is;
// - a record going into a slot the header on disk does not name is
//   written as it is (nothing refers to it yet), and flushed before any
//   header that could name it is written;
// - a header change that leaves the queue the same while its first sector
//   is still old (an image added, the last one removed: only entries past
//   the live ones change) writes the other sectors, flushes, and then the
//   first sector, which also makes the records written before it last;
// - anything else first goes, whole and flushed, into a small journal
//   beside the queue ("<queue>-journal"), then into the queue (flushed),
//   and the journal is removed.
//
// Every header write ends flushed, so a slot it frees is free on the disk
// before a new record goes into it.
//
// At open, a complete journal for the same file is written into the queue
// again (the interrupted write is finished); an incomplete one means the
// queue was never touched, and it is dropped. The queue file's own format
// is unchanged.

#include <QByteArray>
#include <QString>

namespace muralo {

QString JournalPath(const QString& queuePath);

// Writes bytes at an offset of the queue file (creating it when missing).
// On failure the file is as it was before, and errno tells why; should
// even putting the old bytes back fail, the journal stays and the next
// open completes the write instead.
bool JournaledWrite(const QString& queuePath, qint64 offset, const QByteArray& bytes);

// Group commit: while one is held, records written into free slots are
// not flushed one by one; the next header write of their queue flushes
// them all first.
class JournalBatch {
public:
    JournalBatch();
    ~JournalBatch();
    JournalBatch(const JournalBatch&) = delete;
    JournalBatch& operator=(const JournalBatch&) = delete;
};

// Finishes a write that a power loss interrupted. False when a complete
// journal could not be applied (it is then kept for next time), or when a
// journal this user did not write could not be removed (`foreign` is then
// set: the queue must not be written while it is there).
bool RecoverInterruptedWrite(const QString& queuePath, bool* foreign = nullptr);

} // namespace muralo
