#pragma once
// The open queue: its header, the record buffer CurrentEntry, and the
// guarded accesses through which everything reads and writes queue files.
//
// The current queue path is the program's QueueName. Every access opens the
// file and closes it again; no handle stays open between operations. The
// program-wide FileBusy flag guards against re-entry from nested event
// handling: an access that finds it set backs off and returns false.

#include "app/Guards.h"
#include "app/Program.h"
#include "queue/QueueFormat.h"

#include <QString>
#include <memory>

namespace muralo {

class JournalBatch;

// Turns a header into the header of a new, empty queue, keeping its
// defaults. A folder field naming a folder that does not exist becomes the
// program folder.
void ResetHeader(QueueHeader& h, const QString& programFolder);

// The repairs applied to a header just read. Returns false when the header
// counts as corrupted (ImageCount above 6000).
bool NormaliseHeader(QueueHeader& h, int screenWidth, int screenHeight);

// The header's part of removing the image at a position: the later
// positions move down one place and the position's slot goes on top of the
// free stack, so it is the next one taken. False (nothing changed) for a
// position outside 1..ImageCount or a free stack that is already full.
bool RemovePosition(QueueHeader& h, int position);

// The slot-table invariants: ImageCount + FreeCount = 6000 and the live
// entries of Order and FreeList name every slot 1..6000 once.
bool HeaderConsistent(const QueueHeader& h);

class Queue {
public:
    explicit Queue(Program& program) : p_(program) {}

    // The open header and the record buffer, program-wide.
    QueueHeader Header;
    ImageEntry CurrentEntry;
    // Used only while an old-format queue is converted.
    QueueHeader ConversionHeader;

    Program& program() { return p_; }
    const QString& Path() const { return p_.QueueName; }

    // One guarded write of a header as bytes 0..25599 of the file at path.
    bool WriteHeader(const QString& path, const QueueHeader& header);
    // WriteHeader up to 11 times in a row; false when every try failed
    // (LastWriteError() then tells why).
    bool SaveHeader(const QString& path, const QueueHeader& header);
    // The open header to the current queue path.
    bool SaveHeader() { return SaveHeader(Path(), Header); }
    // The errno value of the last SaveHeader that failed.
    int LastWriteError() const { return lastWriteError_; }
    // How many SaveHeader calls failed (a command-line change that lost one
    // ends with 1).
    int FailedSaves() const { return failedSaves_; }

    // Group commit for many records at once (a batch of added images):
    // until the batch ends, header saves to the current queue are kept
    // back, and the records written meanwhile reach the disk in one flush
    // just before that header. CommitBatch writes the kept header now and
    // goes on; EndBatch writes it and ends. Both false when it could not be
    // written (LastWriteError() tells why); the file then holds the header
    // it had before.
    void BeginBatch();
    bool CommitBatch();
    bool EndBatch();
    bool InBatch() const { return batch_ != nullptr; }

    // A queue opened read-only refuses every write (EROFS).
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }

    // One guarded read of a slot of the current queue into CurrentEntry.
    // False for slots outside 1..32767, short or undecodable records.
    bool ReadEntry(int slot);
    // One guarded write of CurrentEntry into a slot of the file at path.
    bool WriteEntry(const QString& path, int slot);

    // Order[position] of the open header; 0 for a position outside 1..6000.
    int RecordOf(int position) const;

    // Takes the top slot off the header's free stack, puts it at the
    // position in Order and saves the header to path. Returns the slot
    // (0 when the stack is empty).
    int TakeFreeRecord(QueueHeader& header, int position, const QString& path);

    // The open header becomes that of a new, empty queue.
    void ResetHeader() { muralo::ResetHeader(Header, p_.ProgramFolder); }
    // The repairs after a read, with the program's screen size.
    bool NormaliseHeader() {
        return muralo::NormaliseHeader(Header, p_.ScreenWidth, p_.ScreenHeight);
    }

    // Reads the header of the file at path (no guard of its own: the queue
    // open holds FileBusy while it reads). False when it cannot be read.
    static bool ReadHeaderFile(const QString& path, QueueHeader& out);

    static constexpr int kSaveTries = 11;

private:
    Program& p_;
    int lastWriteError_ = 0;
    int failedSaves_ = 0;
    std::shared_ptr<JournalBatch> batch_;
    QString batchPath_;
    QueueHeader batchHeader_;
    bool batchPending_ = false;
    bool readOnly_ = false;
};

// Holds FileBusy for a scope; acquired() is false when it was already set.
class FileBusyGuard : public ExclusiveFlag {
public:
    explicit FileBusyGuard(Program& p) : ExclusiveFlag(p.FileBusy) {}
    bool acquired() const { return Held(); }
};

} // namespace muralo
