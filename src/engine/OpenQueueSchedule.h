/*
 * Adapts one QueueContext to both scheduler interfaces. The queue side reads and writes the open
 * queue's header and its CurrentEntry, and the list side reads row count, tags and selection from
 * the context's list. Every call goes straight through to the context, so the scheduler always
 * sees the live queue and list and never a copy.
 */
#pragma once
// The scheduler's view of the real open queue and queue list.

#include "engine/Scheduler.h"
#include "queue/QueueContext.h"

namespace muralo {

class OpenQueueSchedule : public ScheduleQueue, public ScheduleList {
public:
    explicit OpenQueueSchedule(QueueContext& context) : c_(context) {}

    int ImageCount() const override { return c_.queue.Header.ImageCount; }
    int DisplayOrder() const override { return c_.queue.Header.DisplayOrder; }
    void SetDisplayOrder(int order) override {
        c_.queue.Header.DisplayOrder = static_cast<int16_t>(order);
    }
    int LastShown() const override { return c_.queue.Header.LastShown; }
    void SetLastShown(int position) override {
        c_.queue.Header.LastShown = static_cast<int16_t>(position);
    }
    bool StartWithFirst() const override { return c_.queue.Header.StartWithFirst != 0; }
    bool SaveHeader() override { return c_.SaveHeaderOrSay(); } // a failure is said
    int RecordOf(int position) const override { return c_.queue.RecordOf(position); }
    // Loads the record into CurrentEntry, which EntryPath then reads, so a ReadEntry must come
    // before EntryPath for the path to belong to that record.
    bool ReadEntry(int record) override { return c_.queue.ReadEntry(record); }
    QString EntryPath() const override { return c_.queue.CurrentEntry.Path.trimmed(); }

    // RowCount can differ from ImageCount; the scheduler takes the smaller of the two when it
    // walks the rows.
    int RowCount() const override { return c_.list.Count(); }
    QString RowTag(int row) const override { return c_.list.Row(row).Tag; }
    int FirstSelectedRow(int from) const override;
    void ClearSelection() override;

private:
    // Borrowed, not owned: the context must outlive this object.
    QueueContext& c_;
};

} // namespace muralo
