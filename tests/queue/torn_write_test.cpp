// Power loss and full disks during the in-place writes of a queue: a write
// is cut at every 512-byte boundary (headers) or at random places (records),
// and the queue is then opened as the program would after a restart.

#include "QueueTestKit.h"

#include <gtest/gtest.h>

#include "app/PathHelpers.h"
#include "queue/QueueEditing.h"
#include "queue/QueueFiles.h"
#include "queue/QueueFormat.h"
#include "queue/QueueJournal.h"
#include "queue/RawFile.h"
#include "support/DiskFaults.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <sys/stat.h>

using namespace muralo;
using namespace muralo::test;

namespace {

constexpr int kImages = 600;

QString ImagePath(int i) {
    return QStringLiteral("/pictures/image%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

// A queue of kImages records, built straight as bytes; the open header is
// left as that queue's.
QByteArray BuildQueue(QueueKit& k) {
    QueueHeader& h = k.queue.Header;
    ResetHeader(h, k.dir.path());
    QByteArray file;
    QList<QByteArray> records(kMaxImages + 1);
    for (int i = 1; i <= kImages; ++i) {
        h.ImageCount = int16_t(i);
        const int slot = h.FreeList[h.FreeCount];
        h.Order[i] = uint16_t(slot);
        h.FreeCount = int16_t(h.FreeCount - 1);
        ImageEntry e;
        e.Path = ImagePath(i);
        e.FileDate = FileDateValue::NotExamined();
        records[slot] = e.Encode();
    }
    file = h.Encode();
    for (int s = 1; s <= kImages; ++s)
        file += records[s].leftJustified(kSlotBytes, '\0');
    return file;
}

// Every image path of the open queue, position by position.
QStringList OpenedImages(QueueKit& k) {
    QStringList paths;
    for (int pos = 1; pos <= k.queue.Header.ImageCount; ++pos) {
        if (!k.queue.ReadEntry(k.queue.RecordOf(pos))) return {QStringLiteral("unreadable")};
        paths << k.queue.CurrentEntry.Path;
    }
    return paths;
}

bool ReportedCorrupted(const QueueKit& k) {
    for (const ShownMessage& m : k.ui.messages)
        if (m.text == kQueueCorrupted) return true;
    return false;
}

} // namespace

// Header rewrites cut at every 512-byte boundary of everything they
// write: the reopened queue is the old one or the new one, whole, and
// never reported corrupted.
TEST(TornWrites, HeaderCutAtEverySectorBoundary) {
    struct Change {
        const char* name;
        // Turns the header into the new one; may add a record to the file.
        std::function<void(QueueHeader&, QByteArray&, QStringList&)> apply;
    };
    const Change changes[] = {
        {"order turned round, last image removed",
         [](QueueHeader& h, QByteArray&, QStringList& images) {
             std::reverse(h.Order.begin() + 1, h.Order.begin() + kImages);
             RemovePosition(h, kImages);
             h.LastShown = 17;
             images.clear();
             for (int pos = 1; pos < kImages; ++pos)
                 images << ImagePath(kImages - pos);
         }},
        {"image added",
         [](QueueHeader& h, QByteArray& file, QStringList& images) {
             const int slot = h.FreeList[h.FreeCount];
             ImageEntry e;
             e.Path = QStringLiteral("/pictures/added.jpg");
             e.FileDate = FileDateValue::NotExamined();
             file += e.Encode().leftJustified(kSlotBytes, '\0');
             ASSERT_EQ(file.size(), SlotOffset(slot + 1));
             h.ImageCount = int16_t(h.ImageCount + 1);
             h.Order[h.ImageCount] = uint16_t(slot);
             h.FreeCount = int16_t(h.FreeCount - 1);
             images << e.Path;
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        QueueKit k;
        const QString path = k.file("torn.qu2");
        QByteArray original = BuildQueue(k);
        QueueHeader after = k.queue.Header;
        QStringList oldImages;
        for (int pos = 1; pos <= kImages; ++pos)
            oldImages << ImagePath(pos);
        QStringList newImages = oldImages;
        change.apply(after, original, newImages);
        const QByteArray newHeader = after.Encode();
        ASSERT_EQ(newHeader.size(), kHeaderBytes);

        int cuts = 0, sawOld = 0, sawNew = 0;
        for (qint64 budget = 0;; budget += 512) {
            SCOPED_TRACE(budget);
            QFile::remove(path);
            QFile::remove(JournalPath(path));
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(original);
            }
            bool written = false;
            bool tripped = false;
            {
                PowerCut cut(budget);
                Faults faults(&cut);
                written = k.queue.WriteHeader(path, after);
                tripped = cut.tripped();
            }
            if (tripped)
                ++cuts;
            else
                EXPECT_TRUE(written); // everything landed: the last round
            // The program restarts and opens the queue.
            QueueKit again;
            again.p.QueueName = path;
            ASSERT_TRUE(OpenQueue(again.c));
            EXPECT_FALSE(ReportedCorrupted(again));
            EXPECT_TRUE(HeaderConsistent(again.queue.Header));
            const QStringList images = OpenedImages(again);
            const QByteArray header = QueueKit::ReadAll(path).left(kHeaderBytes);
            if (images == oldImages) {
                // Bytes past the live entries may already be new.
                EXPECT_EQ(header.left(512), original.left(512));
                ++sawOld;
            } else {
                EXPECT_EQ(images, newImages);
                EXPECT_EQ(header, newHeader);
                ++sawNew;
            }
            EXPECT_FALSE(QFileInfo::exists(JournalPath(path)));
            if (!tripped) {
                EXPECT_EQ(images, newImages);
                break;
            }
        }
        // Cut everywhere along the header, before and after it took.
        EXPECT_GE(cuts, kHeaderBytes / 512);
        EXPECT_GT(sawOld, 0);
        EXPECT_GT(sawNew, 0);
    }
}

// A record rewritten with its thumbnail (its fields move 6 bytes later),
// cut at random places: the image keeps its record, old or new, and every
// other image is untouched.
TEST(TornWrites, RecordCutAtRandomPlaces) {
    QueueKit k;
    const QString path = k.file("torn.qu2");
    const QByteArray original = BuildQueue(k);
    const int slot = k.queue.Header.Order[5];
    ImageEntry newer;
    newer.Path = ImagePath(5);
    newer.FileDate = FileDateValue::FromDateTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    newer.Tiled = -1;
    newer.ImageWidth = 1920;
    newer.ImageHeight = 1080;
    newer.HasThumbnail = -1;
    newer.Thumbnail = QByteArray(kThumbnailBytes, '\x5a');
    const QByteArray newRecord = newer.Encode();
    const QByteArray oldRecord = original.mid(int(SlotOffset(slot)), kSlotBytes);

    std::mt19937 random(19);
    std::uniform_int_distribution<qint64> place(0, 2 * kSlotBytes + 100);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 60; ++round) {
        const qint64 budget = place(random);
        SCOPED_TRACE(budget);
        QFile::remove(path);
        QFile::remove(JournalPath(path));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(original);
        }
        k.p.QueueName = path;
        k.queue.CurrentEntry = newer;
        {
            PowerCut cut(budget);
            Faults faults(&cut);
            k.queue.WriteEntry(path, slot);
        }
        QueueKit again;
        again.p.QueueName = path;
        ASSERT_TRUE(OpenQueue(again.c));
        EXPECT_FALSE(ReportedCorrupted(again));
        const QByteArray file = QueueKit::ReadAll(path);
        const QByteArray record = file.mid(int(SlotOffset(slot)), newRecord.size());
        if (record == newRecord) {
            ++sawNew;
        } else {
            EXPECT_EQ(file.mid(int(SlotOffset(slot)), kSlotBytes), oldRecord);
            ++sawOld;
        }
        // Every other record is as it was, and every image is there.
        EXPECT_EQ(file.left(int(SlotOffset(slot))), original.left(int(SlotOffset(slot))));
        EXPECT_EQ(file.mid(int(SlotOffset(slot + 1))), original.mid(int(SlotOffset(slot + 1))));
        QStringList expected;
        for (int pos = 1; pos <= kImages; ++pos)
            expected << ImagePath(pos);
        EXPECT_EQ(OpenedImages(again), expected);
    }
    EXPECT_GT(sawOld, 5);
    EXPECT_GT(sawNew, 5);
}

// A full disk: the write fails, errno says so, the file keeps every byte,
// and no journal is left behind; with room enough it succeeds.
TEST(TornWrites, FullDiskLeavesTheFileAsItWas) {
    QueueKit k;
    const QString path = k.file("full.qu2");
    const QByteArray original = BuildQueue(k);
    QueueHeader changed = k.queue.Header;
    std::reverse(changed.Order.begin() + 1, changed.Order.begin() + 1 + kImages);
    ImageEntry rewritten;
    rewritten.Path = QStringLiteral("/pictures/relinked.jpg");
    rewritten.FileDate = FileDateValue::NotExamined();
    ImageEntry added;
    added.Path = QStringLiteral("/pictures/new.jpg");
    added.FileDate = FileDateValue::NotExamined();
    const int newSlot = kImages + 1; // grows the file

    struct Write {
        const char* name;
        std::function<bool()> run;
    };
    const Write writes[] = {
        {"header", [&] { return k.queue.WriteHeader(path, changed); }},
        {"record at the end",
         [&] {
             k.queue.CurrentEntry = added;
             return k.queue.WriteEntry(path, newSlot);
         }},
        {"record in use",
         [&] {
             k.queue.CurrentEntry = rewritten;
             return k.queue.WriteEntry(path, k.queue.Header.Order[3]);
         }},
    };
    for (const Write& w : writes) {
        for (qint64 spare = 0;; spare += 4096) {
            SCOPED_TRACE(std::string(w.name) + " " + std::to_string(spare));
            {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(original);
            }
            k.p.QueueName = path;
            bool ok = false;
            int err = 0;
            {
                FullDisk disk(spare);
                Faults faults(&disk);
                errno = 0;
                ok = w.run();
                err = errno;
            }
            EXPECT_FALSE(QFileInfo::exists(JournalPath(path)));
            if (ok) {
                EXPECT_NE(QueueKit::ReadAll(path), original);
                break;
            }
            EXPECT_EQ(err, ENOSPC);
            EXPECT_EQ(QueueKit::ReadAll(path), original);
            ASSERT_LT(spare, 200000);
        }
    }
}

// The free space a nearly full disk leaves, in bytes.
constexpr qint64 kFreeSpace[] = {0, 4096, 16384};

// Adding an image on a full disk shows the failure and leaves the queue
// file as it was; with room for the record it is added.
TEST(TornWrites, FullDiskWhileAddingShowsTheError) {
    for (qint64 spare : kFreeSpace) {
        SCOPED_TRACE(spare);
        const bool fits = spare >= kSlotBytes;
        QueueKit k;
        const QString path = k.file("add.qu2");
        QStringList images;
        for (int i = 0; i < 4; ++i)
            images << k.dir.write(QStringLiteral("a%1.bmp").arg(i), "BM");
        k.MakeQueue(path, images);
        const QByteArray before = QueueKit::ReadAll(path);
        const QString image = k.dir.write("b.bmp", "BM");
        {
            FullDisk disk(spare);
            Faults faults(&disk);
            EXPECT_EQ(AddImage(k.c, SplitPath(image)), fits ? AddResult::Added : AddResult::Error);
        }
        QueueHeader h;
        ASSERT_TRUE(Queue::ReadHeaderFile(path, h));
        if (fits) {
            EXPECT_TRUE(k.ui.messages.empty());
            EXPECT_EQ(h.ImageCount, 5);
            EXPECT_EQ(k.Record(5).Path, image);
            continue;
        }
        EXPECT_EQ(QueueKit::ReadAll(path), before);
        ASSERT_FALSE(k.ui.messages.empty());
        EXPECT_EQ(k.ui.messages.back().text, kAddFailedMessage);
        EXPECT_EQ(k.queue.Header.ImageCount, 4);
        EXPECT_EQ(h.ImageCount, 4);
    }
}

// Save As onto an existing queue on a full disk: the queue there keeps
// every byte, the person hears where and why, and the current queue stays.
TEST(TornWrites, FullDiskWhileSavingAsKeepsTheTarget) {
    for (qint64 spare : kFreeSpace) {
        SCOPED_TRACE(spare);
        QueueKit k;
        const QString path = k.file("q.qu2");
        k.MakeQueue(path, {k.file("a.bmp"), k.file("b.bmp")});
        k.settings.Write(k.p.SettingsSection, QStringLiteral("QueueName"), path);
        const QString target = k.file("other.qu2");
        {
            QueueKit other;
            other.MakeQueue(target, {other.file("c.bmp")});
        }
        const QByteArray before = QueueKit::ReadAll(target);
        k.ui.chosen.push_back(target);
        k.ui.answers.push_back(MsgAnswer::Yes); // overwrite it
        {
            FullDisk disk(spare);
            Faults faults(&disk);
            SaveQueueAs(k.c);
        }
        EXPECT_EQ(QueueKit::ReadAll(target), before);
        ASSERT_FALSE(k.ui.messages.empty());
        EXPECT_EQ(k.ui.messages.back().text,
                  "The queue could not be copied to " + target +
                      ": the disk is full.  The current queue has not been changed.");
        EXPECT_EQ(k.queue.Path(), path);
        EXPECT_EQ(k.setting("QueueName"), path);
        EXPECT_EQ(QDir(k.dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".new-"),
                  QStringList());
    }
}

// Removing an image on a nearly full disk, when the header's rewrite
// needs room for its journal: the failure is told, and the queue file,
// the list and the open header stay as they were.
TEST(TornWrites, FullDiskWhileRemovingShowsTheError) {
    for (qint64 spare : kFreeSpace) {
        SCOPED_TRACE(spare);
        QueueKit k;
        const QString path = k.file("remove.qu2");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(BuildQueue(k));
        }
        k.p.QueueName = path;
        FillQueueList(k.c, 0);
        ASSERT_EQ(k.list.Count(), kImages);
        const QByteArray before = QueueKit::ReadAll(path);
        const QueueHeader header = k.queue.Header;
        bool removed = true;
        {
            FullDisk disk(spare);
            Faults faults(&disk);
            removed = RemoveImage(k.c, 1, DeleteChoice::FromQueue);
        }
        EXPECT_FALSE(removed);
        EXPECT_EQ(QueueKit::ReadAll(path), before);
        EXPECT_EQ(k.list.Count(), kImages);
        EXPECT_EQ(k.queue.Header.ImageCount, header.ImageCount);
        EXPECT_EQ(k.queue.Header.Order, header.Order);
        ASSERT_FALSE(k.ui.messages.empty());
        EXPECT_EQ(k.ui.messages.back().text, RemoveFailedMessage(k.list.Row(1).Text, ENOSPC));
        EXPECT_TRUE(k.ui.messages.back().text.contains("the disk is full"));
        EXPECT_FALSE(QFileInfo::exists(JournalPath(path)));
    }
}

// An option changed while the queue's header cannot be written: the person
// hears which file and why, the file keeps every byte, and neither the open
// header nor the menus claim the change.
TEST(TornWrites, AnOptionThatCannotBeSavedIsSaid) {
    const std::pair<const char*, std::function<void(QueueContext&)>> commands[] = {
        {"sort by name", SortQueueList},
        {"unsort", UnsortQueueList},
        {"start with the first", ToggleStartWithFirst},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        QueueKit k;
        const QString path = k.file("options.qu2");
        k.MakeQueue(path, {k.file("a.bmp"), k.file("b.bmp")});
        k.queue.Header.SortByName = name == std::string("unsort") ? -1 : 0;
        k.queue.Header.DisplayOrder = DisplayOrders::Sequential;
        ASSERT_TRUE(k.queue.SaveHeader());
        FillQueueList(k.c, 0);
        const QByteArray before = QueueKit::ReadAll(path);
        {
            RefusingDisk disk;
            Faults faults(&disk);
            command(k.c);
        }
        EXPECT_EQ(QueueKit::ReadAll(path), before);
        ASSERT_EQ(k.ui.messages.size(), 1u);
        EXPECT_EQ(k.ui.messages.back().text, FileNotSavedMessage(path, EROFS));
        EXPECT_EQ(k.queue.Header.Encode(), before.left(kHeaderBytes));
        EXPECT_EQ(k.view.NameSortChecked, k.queue.Header.SortByName != 0);
        EXPECT_EQ(k.list.Sorted(), k.queue.Header.SortByName != 0);
        EXPECT_EQ(k.view.StartFirstChecked, k.queue.Header.StartWithFirst == -1);
    }
}

namespace {

// The machine stops right after the journal is on the disk: the journal
// is whole, the queue not yet touched.
class StopAfterTheJournal : public WriteFaults {
public:
    qint64 Admit(int, qint64, qint64 size, int&) override { return off_ ? 0 : size; }
    bool Running() const override { return !off_; }
    void FolderFlushed(const QString&) override { off_ = true; }

private:
    bool off_ = false;
};

} // namespace

// A journal is applied only when it is this user's own: one others could
// have written (writable by all, or another user's) is removed unread, and
// a link planted at the journal's name is never written through.
TEST(TornWrites, OnlyAJournalOfOurOwnIsApplied) {
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner; // -1: ours
        bool applied;
    } cases[] = {
        {"ours", 0600, uid_t(-1), true},
        {"writable by all", 0666, uid_t(-1), false},
        {"another user's", 0600, uid_t(65534), false},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        if (cs.owner != uid_t(-1) && ::geteuid() != 0) {
            std::printf("(skipped: giving a file to another user needs root)\n");
            continue;
        }
        QueueKit k;
        const QString path = k.file("q.qu2");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(BuildQueue(k));
        }
        k.p.QueueName = path;
        const QByteArray before = QueueKit::ReadAll(path);
        QueueHeader after = k.queue.Header;
        std::reverse(after.Order.begin() + 1, after.Order.begin() + 1 + kImages);
        {
            StopAfterTheJournal stop;
            Faults faults(&stop);
            EXPECT_FALSE(k.queue.WriteHeader(path, after));
        }
        const QByteArray journal = QFile::encodeName(JournalPath(path));
        ASSERT_TRUE(QFileInfo::exists(JournalPath(path)));
        ASSERT_EQ(QueueKit::ReadAll(path), before);
        ASSERT_EQ(::chmod(journal.constData(), cs.mode), 0);
        if (cs.owner != uid_t(-1)) {
            ASSERT_EQ(::chown(journal.constData(), cs.owner, cs.owner), 0);
        }

        QueueKit again;
        again.p.QueueName = path;
        ASSERT_TRUE(OpenQueue(again.c));
        EXPECT_FALSE(QFileInfo::exists(JournalPath(path)));
        EXPECT_FALSE(again.queue.ReadOnly());
        EXPECT_EQ(again.queue.Header.Order, cs.applied ? after.Order : k.queue.Header.Order);
        if (!cs.applied) {
            EXPECT_EQ(QueueKit::ReadAll(path), before);
        }
    }

    // A link at the journal's name, to a file of the queue's owner: the
    // journal is made as a new file, never written through the link.
    QueueKit k;
    const QString path = k.file("q.qu2");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BuildQueue(k));
    }
    k.p.QueueName = path;
    FillQueueList(k.c, 0);
    const QString victim = k.dir.write("notes.txt", "the owner's notes");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(),
                        QFile::encodeName(JournalPath(path)).constData()),
              0);
    EXPECT_TRUE(
        RemoveImage(k.c, 1, DeleteChoice::FromQueue)); // a header rewrite that needs the journal
    EXPECT_EQ(QueueKit::ReadAll(victim), "the owner's notes");
    EXPECT_FALSE(QFileInfo(JournalPath(path)).isSymLink());
    QueueHeader h;
    ASSERT_TRUE(Queue::ReadHeaderFile(path, h));
    EXPECT_EQ(h.ImageCount, kImages - 1);
}

namespace {

// A folder every user shares, as /tmp is (writable by all, sticky: only a
// file's owner removes it), inside the kit's folder, which other users may
// pass through.
QString SharedFolder(QueueKit& k) {
    EXPECT_EQ(::chmod(QFile::encodeName(k.dir.path()).constData(), 0755), 0);
    const QString shared = k.file("shared");
    EXPECT_TRUE(QDir().mkpath(shared));
    EXPECT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    return shared;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// A complete journal another user left beside the queue in a shared folder
// cannot be removed by the queue's owner: it is never applied, the queue
// opens for reading only with a message naming it, and nothing is written
// to the queue while it is there.
TEST(TornWrites, AForeignJournalThatCannotBeRemovedLeavesTheQueueReadOnly) {
    if (!ActingAs::Possible()) GTEST_SKIP() << "acting as another user needs root";
    QueueKit k;
    QueueKit again;
    const QString path = SharedFolder(k) + "/q.qu2";
    const QByteArray journal = QFile::encodeName(JournalPath(path));
    QByteArray before;
    {
        ActingAs owner(kScratchUser);
        ASSERT_TRUE(owner.acting());
        WriteFile(path, BuildQueue(k));
        k.p.QueueName = path;
        before = QueueKit::ReadAll(path);
        QueueHeader after = k.queue.Header;
        std::reverse(after.Order.begin() + 1, after.Order.begin() + 1 + kImages);
        StopAfterTheJournal stop;
        Faults faults(&stop);
        EXPECT_FALSE(k.queue.WriteHeader(path, after));
    }
    ASSERT_EQ(::chown(journal.constData(), 0, 0), 0); // now another user's

    ActingAs owner(kScratchUser);
    ASSERT_TRUE(owner.acting());
    again.p.QueueName = path;
    ASSERT_TRUE(OpenQueue(again.c));
    EXPECT_TRUE(again.queue.ReadOnly());
    ASSERT_EQ(again.ui.messages.size(), 1u);
    EXPECT_TRUE(again.ui.messages[0].text.contains(JournalPath(path)))
        << again.ui.messages[0].text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(JournalPath(path)));
    EXPECT_EQ(QueueKit::ReadAll(path), before);
    EXPECT_EQ(again.queue.Header.Order, k.queue.Header.Order);

    ASSERT_EQ(again.list.Row(1).Position(), 1);
    const QString row = again.list.Row(1).Text;
    EXPECT_FALSE(RemoveImage(again.c, 1, DeleteChoice::FromQueue));
    EXPECT_EQ(again.ui.messages.back().text, RemoveFailedMessage(row, EROFS));
    EXPECT_EQ(QueueKit::ReadAll(path), before);
}

// A link another user planted at the journal's name in a shared folder,
// pointing at another file of the queue's owner: a removal never writes
// through it. The owner's file keeps every byte, the queue is unchanged
// and the removal says it failed.
TEST(TornWrites, ALinkAnotherUserPlantedAtTheJournalIsNeverFollowed) {
    if (!ActingAs::Possible()) GTEST_SKIP() << "acting as another user needs root";
    QueueKit k;
    const QString shared = SharedFolder(k);
    const QString path = shared + "/q.qu2";
    const QString victim = shared + "/notes.txt";
    {
        ActingAs owner(kScratchUser);
        ASSERT_TRUE(owner.acting());
        WriteFile(path, BuildQueue(k));
        WriteFile(victim, "the owner's notes");
    }
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(),
                        QFile::encodeName(JournalPath(path)).constData()),
              0);

    ActingAs owner(kScratchUser);
    ASSERT_TRUE(owner.acting());
    k.p.QueueName = path;
    FillQueueList(k.c, 0);
    const QByteArray before = QueueKit::ReadAll(path);
    // A header rewrite that needs the journal.
    EXPECT_FALSE(RemoveImage(k.c, 1, DeleteChoice::FromQueue));
    EXPECT_EQ(QueueKit::ReadAll(victim), "the owner's notes");
    EXPECT_TRUE(QFileInfo(JournalPath(path)).isSymLink());
    EXPECT_EQ(QueueKit::ReadAll(path), before);
    EXPECT_EQ(k.queue.Header.ImageCount, kImages);
    EXPECT_EQ(k.ui.messages.size(), 1u);
}
