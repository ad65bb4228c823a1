#pragma once
// A large queue's record leads (the fields the queue list shows) read ahead
// on a thread of their own while the window program builds its window, so
// that opening the start queue finds them ready, and with them the list's
// rows as the file's header orders them. They are taken only while the file
// is the one that was read (the same file, size and modification time);
// otherwise, and for a small queue, the open reads the file itself.

#include "queue/QueueFormat.h"
#include "queue/QueueList.h"
#include "queue/RawFile.h"

#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace muralo {

// Leads by slot number (index 0 unused); a slot whose record does not lie
// whole within the file, or cannot be decoded, has none.
using LeadsBySlot = std::vector<std::optional<ImageEntry>>;

struct ReadAheadLeads {
    LeadsBySlot Leads;
    // The file's header as read, and the list a fill makes from it and the
    // leads in the display mode FileNameOnly: every position's row, in name
    // order when the header sorts by name, and the slot of each. No rows when
    // a position has no lead or the header cannot be read.
    QueueHeader Header;
    bool FileNameOnly = false;
    std::vector<QueueRow> Rows;
    std::vector<int> RowSlots;
};

class LeadReadAhead {
public:
    // Starts reading `path` (nothing for an empty path), making its rows as
    // the display mode fileNameOnly shows them.
    LeadReadAhead(const QString& path, bool fileNameOnly);
    // Waits for the reading to end.
    ~LeadReadAhead();
    LeadReadAhead(const LeadReadAhead&) = delete;
    LeadReadAhead& operator=(const LeadReadAhead&) = delete;

    // What was read from `path` when `file`, open on it, is still the file
    // that was read; waits for the reading first. Once: a second call, or a
    // call for another file, gets nothing.
    std::optional<ReadAheadLeads> Take(const QString& path, const RawFile& file);

private:
    void read();

    QString path_;
    std::thread thread_;
    FileStamp stamp_;
    ReadAheadLeads read_;
    bool ready_ = false;
    // Set once read_ is final; the thread may still be tidying up after.
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
};

// Reads every slot's lead of an open queue file through a mapping of it;
// nothing when the file cannot be mapped or changes meanwhile. With `keep`,
// the mapping is left to it to undo.
std::optional<LeadsBySlot> ReadLeadsBySlot(RawFile& file, FileStamp& stamp,
                                           FileMapping* keep = nullptr);
// The rows a fill makes from the leads under the header, into
// read.Rows and read.RowSlots (see ReadAheadLeads).
void MakeRows(ReadAheadLeads& read);

} // namespace muralo
