// Queue files: start queue, open, conversion, the file commands.

#include "QueueTestKit.h"
#include "queue/ListOperations.h"
#include "queue/QueueFiles.h"
#include "support/DiskFaults.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace muralo;
using muralo::test::QueueKit;

namespace {

// Reads a signed 16-bit value stored low byte first at byte offset `at`. For example, the bytes
// 0x71 0x17 give 0x1771, which is 6001.
int16_t Le16(const QByteArray& b, int at) {
    return int16_t(uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8));
}
// Reads an unsigned 16-bit value stored high byte first. Only the Order words at offset 1600 of a
// converted queue are checked this way.
int Be16(const QByteArray& b, int at) {
    return uint8_t(b[at]) << 8 | uint8_t(b[at + 1]);
}

// Fixture: each test gets gtest's setup plus the queue kit's scratch folder, settings, fake
// dialogs and queue state, which are all reached through the inherited members.
struct QueueFiles : ::testing::Test, QueueKit {};

} // namespace

// With no command line and no stored setting, the start queue falls back to untitled.qu2 in the
// scratch folder. That name is also saved as the setting. An empty queue file is only its
// 25600-byte header.
TEST_F(QueueFiles, FreshInstallOpensNewUntitledQueue) {
    ChooseStartQueue(c, {});
    const QString untitled = file("untitled.qu2");
    EXPECT_EQ(p.QueueName, untitled);
    EXPECT_EQ(settings.Read(p.SettingsSection, "QueueName", {}), untitled);
    EXPECT_EQ(view.QueueFileFolder, dir.path());
    ASSERT_TRUE(OpenQueue(c));
    EXPECT_EQ(QFileInfo(untitled).size(), 25600);
    EXPECT_EQ(view.QueueStatus, "Q: untitled (0 Files)");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(p.FileBusy);
    EXPECT_FALSE(QFileInfo::exists(BackupPath(untitled))) << "nothing to keep of a new file";
}

// Each case gives a command line and a stored setting, and expects the queue chosen. An old-format
// .que file or a missing file falls back to untitled.qu2. A command line that names a missing
// queue still wins over a good setting.
TEST_F(QueueFiles, StartQueueFromCommandLineOrSetting) {
    MakeQueue(file("beach.qu2"), {});
    dir.write("old.que", "QUE");
    struct Case {
        const char* name;
        QString commandLine, setting, want;
    } cases[] = {
        {"quoted command line", '"' + file("beach.qu2") + '"', {}, file("beach.qu2")},
        {"old-format command line", file("old.que"), {}, file("untitled.qu2")},
        {"missing file", file("gone.qu2"), {}, file("untitled.qu2")},
        {"the setting without command line", {}, file("beach.qu2"), file("beach.qu2")},
        {"command line wins over setting", file("nope.qu2"), file("beach.qu2"),
         file("untitled.qu2")},
    };
    // The setting is rewritten before each case because ChooseStartQueue stores its choice, and
    // that choice would otherwise leak into the next case.
    for (const auto& cs : cases) {
        settings.Write(p.SettingsSection, "QueueName", cs.setting);
        ChooseStartQueue(c, cs.commandLine);
        EXPECT_EQ(p.QueueName, cs.want) << cs.name;
        EXPECT_EQ(settings.Read(p.SettingsSection, "QueueName", {}), cs.want) << cs.name;
    }
}

TEST_F(QueueFiles, OpenFillsListInQueueOrderOrSorted) {
    MakeQueue(file("q.qu2"), {"/p/Zebra.bmp", "/p/apple.bmp", "/p/Mango.bmp"});
    queue.Header.SortByName = -1;
    queue.SaveHeader();
    queue.Header = QueueHeader{};
    ASSERT_TRUE(OpenQueue(c));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(list.Row(1).Text, "/p/apple.bmp");
    EXPECT_EQ(list.Row(1).Tag, "0002");
    EXPECT_EQ(list.Row(3).Text, "/p/Zebra.bmp");
    EXPECT_EQ(list.Row(3).Tag, "0001");
    EXPECT_EQ(view.QueueStatus, "Q: q (3 Files)");
    EXPECT_TRUE(view.NameSortChecked);
    EXPECT_GE(p.ShownFlags.size(), 103u);

    // Both changes are saved before reopening: names lose their folders, and the file's SortByName
    // 0 gives back queue order, with Zebra, position 1, first.
    p.FileNameOnly = true;
    queue.Header.SortByName = 0;
    queue.SaveHeader();
    ASSERT_TRUE(OpenQueue(c));
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(list.Row(1).Text, "Zebra.bmp");
    EXPECT_EQ(list.Row(2).Tag, "0002");
    // The column grew to the widest text: 12 characters at 8 pixels, in twips.
    EXPECT_EQ(list.ColumnWidth(), 450 * 15);
}

// Removing position 3 pushes its slot onto the free list: FreeCount is raised, then the slot is
// stored at the new top. Positions 4 and 5 move down to 3 and 4. The next image pops that same
// slot and becomes position 5.
TEST_F(QueueFiles, RemovedSlotIsReusedByTheNextImage) {
    MakeQueue(file("q.qu2"), {"/1.bmp", "/2.bmp", "/3.bmp", "/4.bmp", "/5.bmp"});
    QueueHeader& h = queue.Header;
    const uint16_t freed = h.Order[3];
    ASSERT_TRUE(RemovePosition(h, 3));
    EXPECT_EQ(h.ImageCount, 4);
    EXPECT_EQ(h.FreeList[h.FreeCount], freed);
    EXPECT_TRUE(HeaderConsistent(h));
    // After the removal the count is 4, so position 5 is out of range. Position 0 is never valid.
    EXPECT_FALSE(RemovePosition(h, 5)) << "beyond the count";
    EXPECT_FALSE(RemovePosition(h, 0));
    queue.SaveHeader();
    const int slot = AddImageRecord("/6.bmp");
    EXPECT_EQ(slot, freed);
    EXPECT_EQ(queue.RecordOf(5), freed);
    EXPECT_TRUE(HeaderConsistent(queue.Header));
    ASSERT_TRUE(OpenQueue(c));
    QStringList texts;
    for (int i = 1; i <= list.Count(); ++i)
        texts << list.Row(i).Text;
    EXPECT_EQ(texts, QStringList({"/1.bmp", "/2.bmp", "/4.bmp", "/5.bmp", "/6.bmp"}));
}

// Bytes 267 and 268 hold ImageCount, low byte first. Setting it to 6001, above the 6000 free slots
// an empty header shows, must be read as corruption. The damaged bytes go to the backup, and an
// empty header replaces the file.
TEST_F(QueueFiles, CorruptedCountIsReportedAndTheFileKept) {
    MakeQueue(file("q.qu2"), {"/a.bmp"});
    QByteArray bytes = ReadAll(p.QueueName);
    bytes[267] = char(6001 & 0xFF);
    bytes[268] = char(6001 >> 8);
    dir.write("q.qu2", bytes);
    ASSERT_TRUE(OpenQueue(c));
    EXPECT_EQ(ui.messageTexts(), QStringList({kQueueCorrupted}));
    EXPECT_EQ(ReadAll(BackupPath(p.QueueName)), bytes) << "the old file is kept as .bak";
    const QByteArray now = ReadAll(p.QueueName);
    EXPECT_EQ(now.size(), 25600);
    EXPECT_EQ(Le16(now, 267), 0);
    EXPECT_EQ(Le16(now, 269), 6000);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(view.QueueStatus, "Q: q (0 Files)");
    EXPECT_FALSE(p.FileBusy);
}

// A file that is not a queue at all is backed up and replaced without a message. A file that
// starts like a queue but whose header is cut short is also reported as corrupted. In both cases
// the new file starts with "QU2".
TEST_F(QueueFiles, DamagedFilesAreReplacedOnlyAfterABackup) {
    struct Case {
        const char* name;
        QByteArray content;
        bool corruptedMessage;
    } cases[] = {
        {"not a queue", QByteArray("hello, this is some text") + QByteArray(30000, 'x'), false},
        {"header cut short", QByteArray("QU2") + QByteArray(100, '\0'), true},
    };
    for (const auto& cs : cases) {
        ui.messages.clear();
        // Spaces in the case name become underscores to form the file name.
        const QString path =
            dir.write(QString("%1.qu2").arg(cs.name).replace(' ', '_'), cs.content);
        p.QueueName = path;
        ASSERT_TRUE(OpenQueue(c)) << cs.name;
        EXPECT_EQ(ReadAll(BackupPath(path)), cs.content) << cs.name;
        EXPECT_EQ(ReadAll(path).left(3), "QU2") << cs.name;
        EXPECT_EQ(ui.messageTexts(),
                  cs.corruptedMessage ? QStringList({kQueueCorrupted}) : QStringList())
            << cs.name;
    }
}

// A header that reads well but names no slot, a slot past the end of the
// file, or a record that cannot be read is a corrupted queue, never one
// opened as sound: said, kept as the backup, and started again.
TEST_F(QueueFiles, AnOrderNamingWhatTheFileLacksIsCorruption) {
    // Each case raises ImageCount to 3 by taking the top free slot for position 3, and then
    // overwrites one Order entry with a slot the file cannot supply. With two images, slot 3
    // already lies past the file's records.
    const struct {
        const char* name;
        int position; // that Order names
        uint16_t slot;
    } cases[] = {
        {"slot 0 in the middle", 2, 0},
        {"slot 0 last", 3, 0},
        {"a slot far past the end", 3, 32767},
        {"the slot just past the end", 1, 3},
    };
    // The header is read back after the open: ImageCount 0 shows the queue was started again. The
    // file is then removed so the next case builds it afresh.
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        ui.messages.clear();
        MakeQueue(file("q.qu2"), {"/a.bmp", "/b.bmp"});
        queue.Header.ImageCount = 3;
        queue.Header.Order[3] = queue.Header.FreeList[queue.Header.FreeCount];
        queue.Header.FreeCount = int16_t(queue.Header.FreeCount - 1);
        queue.Header.Order[cs.position] = cs.slot;
        queue.SaveHeader();
        const QByteArray damaged = ReadAll(p.QueueName);
        ASSERT_TRUE(OpenQueue(c));
        EXPECT_EQ(ui.messageTexts(), QStringList{kQueueCorrupted});
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(ReadAll(BackupPath(p.QueueName)), damaged);
        QueueHeader h;
        ASSERT_TRUE(Queue::ReadHeaderFile(p.QueueName, h));
        EXPECT_EQ(h.ImageCount, 0);
        QFile::remove(p.QueueName);
    }
}

// While FileBusy is set the open returns false without touching the disk, so no file is created.
TEST_F(QueueFiles, OpenBacksOffWhileFileBusyAndReportsUnreachableFiles) {
    p.QueueName = file("q.qu2");
    p.FileBusy = true;
    EXPECT_FALSE(OpenQueue(c));
    EXPECT_FALSE(QFileInfo::exists(p.QueueName));
    p.FileBusy = false;

    // A queue in a missing folder is reported and the open fails. The check pins the message as
    // built, with the name followed directly by "does not exist". FileBusy is left clear after the
    // failed open.
    p.QueueName = file("no/such/folder/q.qu2");
    EXPECT_FALSE(OpenQueue(c));
    EXPECT_EQ(ui.messageTexts(), QStringList({QueueMissingMessage(p.QueueName)}));
    EXPECT_TRUE(ui.messageTexts()[0].contains("q.qu2does not exist"));
    EXPECT_FALSE(p.FileBusy);
}

namespace {

// An old queue whose header lists the records in slots 3, 1, 2.
QByteArray MakeOldQueue() {
    // The legacy header is padded with spaces to one 5120-byte block. Three legacy records follow.
    // Record r has width 100*r and date 40000+r, and its thumbnail repeats the letter 'a'+r, so
    // 'b', 'c' and 'd'. Only record 2 has LongPathFlag 0.
    LegacyQueueHeader h;
    h.LastShown = 2;
    h.RelinkFolder = "/relink";
    h.AddFolder = "/add";
    h.DisplayOrder = 2;
    h.GammaOn = -1;
    h.SortByName = 0;
    h.ImageCount = 3;
    h.LegacyOrder[1] = 3;
    h.LegacyOrder[2] = 1;
    h.LegacyOrder[3] = 2;
    QByteArray file = h.Encode();
    file.append(QByteArray(5120 - file.size(), ' '));
    const char* names[] = {"/one.bmp", "/two.bmp", "/three.bmp"};
    for (int r = 1; r <= 3; ++r) {
        LegacyImageEntry e;
        e.ShortPath = "/SHORT~1.BMP";
        e.LongPathFlag = r == 2 ? 0 : -1;
        e.LongPath = names[r - 1];
        e.ImageWidth = int16_t(100 * r);
        e.FileDate = {7, 40000.0 + r};
        e.HasThumbnail = -1;
        e.Thumbnail = QByteArray(4000, char('a' + r));
        file.append(e.Encode());
    }
    return file;
}

} // namespace

// Converting asks for two files: the old queue (chooser mode 4), then a new name (mode 5, proposed
// as Holiday.QU2). The old file stays byte for byte. The new one holds a 25600-byte header and
// three 5120-byte records.
TEST_F(QueueFiles, ChangeQueueConvertsAnOldQueue) {
    MakeQueue(file("current.qu2"), {});
    const QByteArray old = MakeOldQueue();
    const QString oldPath = dir.write("Holiday.que", old);
    ui.chosen = {oldPath, file("Holiday")};
    ChangeQueue(c);

    const QString target = file("Holiday.qu2");
    EXPECT_EQ(ui.chooserModes, std::vector<int>({4, 5}));
    EXPECT_EQ(ui.chooserProposed[1], file("Holiday.QU2"));
    EXPECT_EQ(ReadAll(oldPath), old) << "the old file is never changed";
    EXPECT_EQ(p.QueueName, target);
    const QByteArray b = ReadAll(target);
    ASSERT_GE(b.size(), 25600 + 3 * 5120);
    // In the converted file, the words at offsets 1600, 1602 and 1604 read 1, 2, 3 high byte
    // first. The ImageCount of 3 leaves 5997 of the 6000 free slots.
    EXPECT_EQ(Be16(b, 1600), 1);
    EXPECT_EQ(Be16(b, 1602), 2);
    EXPECT_EQ(Be16(b, 1604), 3);
    EXPECT_EQ(Le16(b, 267), 3);    // ImageCount
    EXPECT_EQ(Le16(b, 269), 5997); // FreeCount
    EXPECT_EQ(Le16(b, 271), 1);    // NoDefaultSound
    EXPECT_EQ(Le16(b, 273), 1);    // SpareOption
    EXPECT_EQ(Le16(b, 261), 2);    // DisplayOrder
    EXPECT_EQ(Le16(b, 263), -1);   // GammaOn
    // The relink folder's text sits from byte offset 5.
    EXPECT_EQ(b.mid(5, 7), "/relink");

    // List order follows the legacy order 3, 1, 2. The record with a zero long-path flag shows its
    // short path instead.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Row(1).Text, "/three.bmp"); // old slot 3 first
    EXPECT_EQ(list.Row(2).Text, "/one.bmp");
    EXPECT_EQ(list.Row(3).Text, "/SHORT~1.BMP"); // its long-path flag is 0
    // Position 1 came from old record 3: width 300, date 40003 and a thumbnail of 'd's. Conversion
    // sets ResizeMethod 3 and FixedWidth 1024.
    ASSERT_TRUE(queue.ReadEntry(queue.RecordOf(1)));
    EXPECT_EQ(queue.CurrentEntry.ImageWidth, 300);
    EXPECT_EQ(queue.CurrentEntry.FileDate, (FileDateValue{7, 40003.0}));
    EXPECT_EQ(queue.CurrentEntry.ResizeMethod, 3);
    EXPECT_EQ(queue.CurrentEntry.FixedWidth, 1024);
    EXPECT_EQ(queue.CurrentEntry.Thumbnail, QByteArray(4000, 'd'));
    EXPECT_TRUE(HeaderConsistent(queue.Header));
    EXPECT_EQ(view.QueueStatus, "Q: Holiday (3 Files)");
}

// An old-format file under a .qu2 name opens only after the user agrees to convert it. Answering
// No fails the open and leaves the file as it was. Answering Yes asks for a new name and converts
// into it, again leaving the original unchanged.
TEST_F(QueueFiles, OldQueueUnderNewNameIsOfferedConversion) {
    const QByteArray old = MakeOldQueue();
    p.QueueName = dir.write("disguised.qu2", old);
    ui.answers = {MsgAnswer::No};
    EXPECT_FALSE(OpenQueue(c));
    EXPECT_FALSE(p.FileBusy);
    EXPECT_EQ(ReadAll(p.QueueName), old);

    ui.answers = {MsgAnswer::Yes};
    ui.chosen = {file("converted")};
    ASSERT_TRUE(OpenQueue(c));
    EXPECT_EQ(p.QueueName, file("converted.qu2"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(ReadAll(file("disguised.qu2")), old);
}

// Each refusal keeps the current queue. A cancelled chooser or a file with another extension gives
// no message. A .qu2 that does not exist gives kQueueDoesNotExist.
TEST_F(QueueFiles, ChangeQueueRefusalsLeaveTheCurrentQueue) {
    MakeQueue(file("current.qu2"), {"/a.bmp"});
    dir.write("notes.txt", "x");
    struct Case {
        const char* name;
        QString chosen;
        QStringList messages;
    } cases[] = {
        {"cancelled", {}, {}},
        {"another extension", file("notes.txt"), {}},
        {"missing queue", file("gone.qu2"), {kQueueDoesNotExist}},
    };
    for (const auto& cs : cases) {
        ui.messages.clear();
        ui.chosen = {cs.chosen};
        ChangeQueue(c);
        EXPECT_EQ(p.QueueName, file("current.qu2")) << cs.name;
        EXPECT_EQ(ui.messageTexts(), cs.messages) << cs.name;
    }
}

// With ChangeAtStart set, switching queues shows the next wallpaper once and removes the temporary
// bitmap.
TEST_F(QueueFiles, ChangeQueueOpensAndChangesWallpaperWhenAsked) {
    MakeQueue(file("other.qu2"), {"/a.bmp", "/b.bmp"});
    MakeQueue(file("current.qu2"), {});
    p.ChangeAtStart = true;
    p.TempBitmapPath = dir.write("muralo32.bmp", "BM");
    ui.chosen = {file("other.qu2")};
    ChangeQueue(c);
    EXPECT_EQ(p.QueueName, file("other.qu2"));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(nextWallpaperCalls, 1);
    EXPECT_FALSE(p.UiBusy);
    EXPECT_FALSE(QFileInfo::exists(p.TempBitmapPath)) << "a bitmap the desktop does not show";
}

// The first name offered already exists, so the user is told and asked again. The queue made under
// the second name is empty, 25600 bytes, and copies DisplayOrder (offset 261) and LargeMethod
// (offset 279) from the current header.
TEST_F(QueueFiles, StartNewRefusesExistingNamesAndInheritsDefaults) {
    MakeQueue(file("first.qu2"), {"/a.bmp"});
    queue.Header.DisplayOrder = 2;
    queue.Header.LargeMethod = 1;
    ui.chosen = {file("first"), file("second")};
    StartNewQueue(c);
    EXPECT_EQ(ui.messageTexts(), QStringList({kQueueExists}));
    EXPECT_EQ(p.QueueName, file("second.qu2"));
    const QByteArray b = ReadAll(file("second.qu2"));
    ASSERT_EQ(b.size(), 25600);
    EXPECT_EQ(Le16(b, 261), 2);
    EXPECT_EQ(Le16(b, 279), 1);
    EXPECT_EQ(view.QueueStatus, "Q: second (0 Files)");
    EXPECT_FALSE(p.UiBusy);
}

// Choosing the current file as the target does nothing, even though Yes is scripted. A real Save
// As copies the bytes unchanged and makes the copy current.
TEST_F(QueueFiles, SaveAsCopiesAndContinuesFromTheCopy) {
    MakeQueue(file("q.qu2"), {"/a.bmp"});
    const QByteArray original = ReadAll(p.QueueName);
    ui.chosen = {file("q.qu2")};
    ui.answers = {MsgAnswer::Yes};
    SaveQueueAs(c);
    EXPECT_EQ(p.QueueName, file("q.qu2")) << "onto itself: nothing happens";

    ui.chosen = {file("copy")};
    SaveQueueAs(c);
    EXPECT_EQ(p.QueueName, file("copy.qu2"));
    EXPECT_EQ(ReadAll(file("copy.qu2")), original);
    EXPECT_EQ(ReadAll(file("q.qu2")), original);
    EXPECT_EQ(view.QueueStatus, "Q: copy (1 Files)");

    // Overwrite declined; then a copy into a folder that does not exist.
    ui.messages.clear();
    // The first call is refused at the overwrite question. The second targets a folder that does
    // not exist: its failure adds a second message, and the current queue stays copy.qu2.
    ui.chosen = {file("q.qu2"), file("missing/x")};
    ui.answers = {MsgAnswer::No};
    SaveQueueAs(c);
    EXPECT_EQ(ui.messages.at(0).text, "Overwrite existing " + file("q.qu2") + " ?");
    SaveQueueAs(c);
    EXPECT_EQ(p.QueueName, file("copy.qu2"));
    EXPECT_EQ(ui.messages.size(), 2u) << "a failed copy is reported";
}

// Clearing asks first. The scripted No keeps both images. The second call clears the file back to
// its 25600-byte header, empties the list and clears the screen once.
TEST_F(QueueFiles, ClearAndDeleteQueue) {
    MakeQueue(file("q.qu2"), {"/a.bmp", "/b.bmp"});
    ASSERT_TRUE(OpenQueue(c));
    ui.answers = {MsgAnswer::No};
    ClearQueueFile(c);
    EXPECT_EQ(list.Count(), 2);
    ClearQueueFile(c);
    EXPECT_EQ(ui.messages.back().text, kClearQuestion);
    EXPECT_EQ(QFileInfo(p.QueueName).size(), 25600);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(view.QueueStatus, "Q: q (0 Files)");
    EXPECT_EQ(clearScreenCalls, 1);

    // Cancel keeps the file. On the next call the file is deleted, but the cancelled chooser
    // leaves the deleted name as the current queue, so a later Clear reports kClearMissing.
    ui.answers = {MsgAnswer::Cancel};
    DeleteQueueFile(c);
    EXPECT_TRUE(QFileInfo::exists(p.QueueName));
    EXPECT_EQ(ui.messages.back().text, "Deleting Queue:\r\n" + p.QueueName);
    DeleteQueueFile(c); // Yes, then the chooser is cancelled
    EXPECT_FALSE(QFileInfo::exists(p.QueueName));
    EXPECT_EQ(p.QueueName, file("q.qu2")) << "the deleted queue stays current";

    ui.messages.clear();
    ClearQueueFile(c);
    EXPECT_EQ(ui.messageTexts(), QStringList({kClearMissing}));
}

namespace {

// Notes the removals and folder flushes that reach the disk, in order.
class FolderNotes : public WriteFaults {
public:
    // Lets every write through at its full size and only records removals and folder flushes, in
    // the order they reach the disk.
    qint64 Admit(int, qint64, qint64 size, int&) override { return size; }
    bool Running() const override { return true; }
    void Removed(const QString& path) override { notes << "removed " + path; }
    void FolderFlushed(const QString& folder) override { notes << "flushed " + folder; }
    QStringList notes;
};

} // namespace

// A deleted or cleared queue file stays gone after a power loss: its
// folder is flushed after the removal.
TEST_F(QueueFiles, DeleteAndClearMakeTheRemovalLast) {
    const std::pair<const char*, void (*)(QueueContext&)> commands[] = {
        {"delete", DeleteQueueFile},
        {"clear", ClearQueueFile},
    };
    // For each command, a flush of the scratch folder must come after the queue file's removal.
    // lastIndexOf is used so that an earlier flush alone cannot pass.
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        MakeQueue(file("q.qu2"), {"/a.bmp"});
        const QString queuePath = p.QueueName;
        FolderNotes disk;
        {
            muralo::test::Faults faults(&disk);
            command(c);
        }
        const qsizetype removed = disk.notes.indexOf("removed " + queuePath);
        ASSERT_GE(removed, 0) << disk.notes.join('\n').toStdString();
        EXPECT_GT(disk.notes.lastIndexOf("flushed " + dir.path()), removed)
            << disk.notes.join('\n').toStdString();
    }
}

// A new queue whose header cannot be written is said and not made
// current, and no empty file is left at its name.
TEST_F(QueueFiles, StartNewThatCannotBeWrittenKeepsTheQueue) {
    // The queue name is saved as a setting first, so the test can show that the failed command
    // leaves it alone.
    MakeQueue(file("first.qu2"), {"/a.bmp"});
    c.SaveSetting("QueueName", p.QueueName);
    ui.chosen = {file("second")};
    {
        // The refusing disk fails writes, as reported through the EROFS message. StartNewQueue
        // must then keep first.qu2 current with its one image and remove the new file's name.
        muralo::test::RefusingDisk disk;
        muralo::test::Faults faults(&disk);
        StartNewQueue(c);
    }
    EXPECT_EQ(ui.messageTexts(), QStringList({FileNotSavedMessage(file("second.qu2"), EROFS)}));
    EXPECT_EQ(p.QueueName, file("first.qu2"));
    EXPECT_EQ(settings.Read(p.SettingsSection, "QueueName", {}), file("first.qu2"));
    EXPECT_EQ(queue.Header.ImageCount, 1);
    EXPECT_FALSE(QFileInfo::exists(file("second.qu2")));
    EXPECT_FALSE(p.UiBusy);
}

// A queue opened for reading only keeps its images through Clear.
TEST_F(QueueFiles, ClearLeavesAReadOnlyQueue) {
    // On a read-only queue Clear still asks its question, then reports the file as not saved. The
    // bytes, the list and the screen all stay as they were.
    MakeQueue(file("q.qu2"), {"/a.bmp", "/b.bmp"});
    ASSERT_TRUE(OpenQueue(c));
    const QByteArray before = ReadAll(p.QueueName);
    queue.SetReadOnly(true);
    ClearQueueFile(c);
    EXPECT_EQ(ReadAll(p.QueueName), before);
    EXPECT_EQ(ui.messageTexts(),
              QStringList({kClearQuestion, FileNotSavedMessage(p.QueueName, EROFS)}));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(clearScreenCalls, 0);
}

// The menu lists only .qu2 files, ordered without regard to case, so Alpha comes before beta.
// Index 1 picks the second entry, beta, which is then opened and saved as the setting.
TEST_F(QueueFiles, QueueFileMenuListsQueuesAlphabetically) {
    MakeQueue(file("beta.qu2"), {"/b.bmp"});
    MakeQueue(file("Alpha.qu2"), {});
    dir.write("notes.txt", "x");
    dir.write("old.que", "QUE");
    view.QueueFileFolder = dir.path();
    RebuildQueueFileMenu(c);
    EXPECT_EQ(view.QueueFileMenu, QStringList({"Alpha.qu2", "beta.qu2"}));
    OpenListedQueue(c, 1);
    EXPECT_EQ(p.QueueName, file("beta.qu2"));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(settings.Read(p.SettingsSection, "QueueName", {}), file("beta.qu2"));
    EXPECT_FALSE(p.UiBusy);
}

// After the Yes, three names are tried in order. "Taken" is refused because Taken.qu2 exists,
// "a/b" is refused as an invalid file name, and "Beach" is accepted. The queue is copied byte for
// byte under the new name.
TEST_F(QueueFiles, NamingTheUntitledQueue) {
    MakeQueue(file("untitled.qu2"), {"/a.bmp"});
    ASSERT_TRUE(IsUntitledQueue(p.QueueName));
    dir.write("Taken.qu2", "QU2");
    ui.answers = {MsgAnswer::Yes};
    ui.inputs = {QString("Taken"), QString("a/b"), QString("Beach")};
    EXPECT_EQ(NameUntitledQueue(c), NameResult::Named);
    EXPECT_EQ(ui.messageTexts(),
              QStringList({kNameUntitledQuestion,
                           "Taken is already a queue name.  Please Click OK and try another name.",
                           "a/b is not a valid name for a file.  Click OK and try again."}));
    EXPECT_EQ(p.QueueName, file("Beach.qu2"));
    EXPECT_EQ(ReadAll(file("Beach.qu2")), ReadAll(file("untitled.qu2")));
    EXPECT_EQ(view.QueueStatus, "Q: Beach (1 Files)");

    // A cancelled input box and a No to the question both decline the naming.
    ui.answers = {MsgAnswer::Yes};
    ui.inputs.clear(); // the input box is cancelled
    EXPECT_EQ(NameUntitledQueue(c), NameResult::Declined);
    ui.answers = {MsgAnswer::No};
    EXPECT_EQ(NameUntitledQueue(c), NameResult::Declined);
}

// A queue kept for reading only (a journal of another user's beside it)
// becomes one of our own through a copy: Save As and naming the untitled
// queue both leave it writable.
TEST_F(QueueFiles, ACopyOfAReadOnlyQueueIsWritable) {
    // Both paths copy the read-only untitled queue under a new name, and each must leave the queue
    // writable.
    const std::pair<const char*, std::function<void()>> copies[] = {
        {"save as",
         [&] {
             ui.chosen = {file("copy")};
             SaveQueueAs(c);
         }},
        {"name",
         [&] {
             ui.answers = {MsgAnswer::Yes};
             ui.inputs = {QString("Named")};
             ASSERT_EQ(NameUntitledQueue(c), NameResult::Named);
         }},
    };
    // The copy is removed after each pass. untitled.qu2 is rebuilt by MakeQueue at the start of
    // the next pass.
    for (const auto& [name, copy] : copies) {
        SCOPED_TRACE(name);
        MakeQueue(file("untitled.qu2"), {"/a.bmp"});
        ASSERT_TRUE(OpenQueue(c));
        queue.SetReadOnly(true);
        const QString before = p.QueueName;
        copy();
        EXPECT_NE(p.QueueName, before);
        EXPECT_FALSE(queue.ReadOnly());
        QFile::remove(p.QueueName);
    }
}

// A queue file the user may not delete is said, and stays the current
// queue (no chooser for another one).
TEST_F(QueueFiles, DeleteThatTheFolderRefusesIsSaid) {
    // Runs only where another user can be acted as, which needs root.
    if (!muralo::test::ActingAs::Possible()) GTEST_SKIP() << "acting as another user needs root";
    const QString folder = file("shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    MakeQueue(folder + "/q.qu2", {"/a.bmp"});
    ASSERT_TRUE(OpenQueue(c));
    const QByteArray before = ReadAll(p.QueueName);
    // Another user may read the queue and its folders but not remove it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // The folder's 0755 and the file's 0644 let the other user read the queue but not remove it
    // from the scratch folder.
    ASSERT_EQ(::chmod(QFile::encodeName(p.QueueName).constData(), 0644), 0);
    ui.answers = {MsgAnswer::Yes};
    ui.chosen = {file("other")};
    {
        muralo::test::ActingAs other(muralo::test::kScratchUser);
        ASSERT_TRUE(other.acting());
        DeleteQueueFile(c);
    }
    // The refused delete keeps the file and the current queue. ui.chosen still holds its one entry
    // because no chooser for another queue is opened.
    EXPECT_EQ(ReadAll(p.QueueName), before);
    EXPECT_EQ(p.QueueName, folder + "/q.qu2");
    EXPECT_EQ(ui.messageTexts(), QStringList({"Deleting Queue:\r\n" + p.QueueName,
                                              FileNotDeletedMessage(p.QueueName, EACCES)}));
    EXPECT_EQ(ui.chosen.size(), 1u) << "no other queue is chosen";
}
