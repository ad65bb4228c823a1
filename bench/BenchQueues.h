#pragma once
// The long queue the benchmarks open: records written one by one through
// the queue's accesses, each with a thumbnail and a date, so every slot is
// 5120 bytes; the list sorted by name, as a long queue usually is.

#include "queue/Queue.h"

namespace muralo::bench {

// Writes `count` images into a new queue at the program's queue path.
inline void WriteBenchQueue(Queue& q, int count) {
    const QString& path = q.Path();
    q.ResetHeader();
    q.Header.SortByName = -1;
    q.SaveHeader();
    const QByteArray thumb(3500, '\x5a');
    for (int i = 1; i <= count; ++i) {
        ImageEntry& e = q.CurrentEntry;
        e = ImageEntry{};
        e.Path = QStringLiteral("/home/someone/Pictures/Wallpapers/set %1/image %2.jpg")
                     .arg(i % 37)
                     .arg(i * 7919 % 10007);
        e.FileDate = FileDateValue{7, 45000.0 + i};
        e.ImageWidth = int16_t(800 + i % 1200);
        e.ImageHeight = int16_t(600 + i % 700);
        e.HasThumbnail = -1;
        e.Thumbnail = thumb;
        q.Header.Order[i] = uint16_t(i);
        q.WriteEntry(path, i);
    }
    q.Header.ImageCount = int16_t(count);
    q.Header.FreeCount = 0;
    q.SaveHeader();
}

} // namespace muralo::bench
