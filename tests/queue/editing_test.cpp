// Queue editing: adding from the chooser and by drops, removing, relinking,
// moving, sorting, and the file's invariants after each of them.

#include "QueueTestKit.h"
#include "queue/ListOperations.h"
#include "queue/QueueEditing.h"
#include "queue/QueueFiles.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace muralo;

namespace {

// Scripted answers for the delete dialog, plus counters that let a test check how often the window
// was kept alive during a long operation and how often the message window was hidden.
class EditUi : public test::ChooserUi {
public:
    std::deque<DeleteChoice> deleteChoices; // next answers of the delete dialog
    std::vector<bool> deleteAsked;          // severalSelected of each question
    int doEvents = 0;
    int messageWindowHidden = 0;

    // Answers come off the front of deleteChoices in order. With none scripted the answer is
    // Cancelled, so a test that scripts nothing removes nothing. The severalSelected flag of every
    // question is kept, so a test can check both whether it was asked and how.
    DeleteChoice AskDeleteChoice(bool severalSelected) override {
        deleteAsked.push_back(severalSelected);
        if (deleteChoices.empty()) return DeleteChoice::Cancelled;
        const DeleteChoice v = deleteChoices.front();
        deleteChoices.pop_front();
        return v;
    }
    void DoEvents() override { ++doEvents; }
    void HideMessageWindow() override { ++messageWindowHidden; }
};

// Each test gets a fresh scratch folder and an empty open queue named beach.qu2. The constructor's
// screen size (1024x768) and default origin (12, 34) reappear in the fields of a freshly added
// record, as checked in the first test.
struct Editing : ::testing::Test {
    test::TempFolder dir;
    Program p;
    SettingsStore settings{dir.file("settings/Northfen.ini")};
    RegistryStore registry{dir.file("registry.json")};
    EditUi ui;
    Queue queue{p};
    QueueList list;
    QueueViewState view;
    // The context is built with empty hooks. Only calls that are passed `hooks` explicitly can
    // bump thumbnailClosed, which is why the drop test expects 0.
    QueueContext c{p, settings, registry, ui, queue, list, view, {}};
    int thumbnailClosed = 0;
    EditingHooks hooks{[this] { ++thumbnailClosed; }};

    Editing() {
        p.ProgramFolder = dir.path();
        p.ScreenWidth = 1024;
        p.ScreenHeight = 768;
        p.TwipsPerPixelX = p.TwipsPerPixelY = 15;
        p.DefaultOriginX = 12;
        p.DefaultOriginY = 34;
        // List width is kept in twips: 500 pixels at 15 twips per pixel.
        view.ListWidth = 500 * 15;
        MakeQueue("beach.qu2");
    }

    // Clears the list and writes a reset header to the new file, so a queue file exists with zero
    // images before any add. MoveSelected calls it once per case to start again from A B C D.
    void MakeQueue(const QString& name) {
        p.QueueName = dir.file(name);
        list.Clear();
        queue.ResetHeader();
        queue.SaveHeader();
    }

    // An (empty) image file in the pics folder; its path.
    QString Image(const QString& name) { return dir.write("pics/" + name, "x"); }
    // The trailing slash matters: a chooser result is this folder joined to the first name, with
    // later names separated by tabs and relative to that folder.
    QString Pics() const { return dir.file("pics") + "/"; }

    // Reads the header back from the file rather than from memory, so a test can see what actually
    // reached the disk.
    QueueHeader DiskHeader() const {
        QueueHeader h;
        EXPECT_TRUE(Queue::ReadHeaderFile(p.QueueName, h));
        return h;
    }

    // Positions are 1-based and are mapped to their record slot through RecordOf before the record
    // is read.
    QString PathAt(int position) {
        EXPECT_TRUE(queue.ReadEntry(queue.RecordOf(position))) << position;
        return queue.CurrentEntry.Path;
    }

    // Rows are 1-based and run up to Count() inclusive. Tags are four-digit position strings such
    // as "0002".
    QStringList RowTexts() const {
        QStringList out;
        for (int i = 1; i <= list.Count(); ++i)
            out << list.Row(i).Text;
        return out;
    }
    QStringList RowTags() const {
        QStringList out;
        for (int i = 1; i <= list.Count(); ++i)
            out << list.Row(i).Tag;
        return out;
    }
    std::vector<int> Selected() const {
        std::vector<int> out;
        for (int i = 1; i <= list.Count(); ++i)
            if (list.Row(i).Selected) out.push_back(i);
        return out;
    }

    // The file's header is the one in memory, the slot tables are whole,
    // every position names a record that reads back, and every row shows
    // the record its tag names.
    void ExpectConsistent() {
        const QueueHeader disk = DiskHeader();
        EXPECT_EQ(disk.Encode(), queue.Header.Encode()) << "header on disk differs from memory";
        EXPECT_TRUE(HeaderConsistent(queue.Header));
        EXPECT_EQ(list.Count(), queue.Header.ImageCount);
        for (int pos = 1; pos <= queue.Header.ImageCount; ++pos)
            EXPECT_TRUE(queue.ReadEntry(queue.RecordOf(pos))) << "position " << pos;
        for (int i = 1; i <= list.Count(); ++i) {
            const int pos = list.Row(i).Position();
            ASSERT_TRUE(queue.ReadEntry(queue.RecordOf(pos))) << "row " << i;
            EXPECT_EQ(RowText(queue.CurrentEntry.Path, p.FileNameOnly), list.Row(i).Text)
                << "row " << i;
        }
        EXPECT_FALSE(p.FileBusy);
    }

    // A queue of the named images, added through the chooser's result.
    void AddAll(const QStringList& names) {
        // Creates every file first, because names whose files are missing are skipped silently
        // when the list is added.
        for (const QString& n : names)
            Image(n);
        AddImageList(c, Pics() + names.join('\t'));
    }
};

TEST_F(Editing, ChooserResultAddsInOrderAndSetsAddFolder) {
    for (const char* n : {"c.jpg", "a.BMP", "b.png"})
        Image(n);
    queue.Header.SortByName = -1;
    list.SetSorted(true);
    p.TilingChoice = Tiling::Tiled;
    // Starts with three flags, all set, so the test can see them extended and the new positions
    // cleared.
    p.ShownFlags.assign(3, true);

    AddImageList(c, Pics() + "c.jpg\ta.BMP\tb.png", hooks);

    EXPECT_EQ(queue.Header.AddFolder, Pics());
    EXPECT_EQ(DiskHeader().AddFolder, Pics());
    ASSERT_EQ(queue.Header.ImageCount, 3);
    EXPECT_EQ(PathAt(1), Pics() + "c.jpg");
    EXPECT_EQ(PathAt(2), Pics() + "a.BMP");
    EXPECT_EQ(PathAt(3), Pics() + "b.png");
    EXPECT_EQ(queue.RecordOf(1), 1) << "a new queue hands out slot 1 first";
    EXPECT_EQ(queue.RecordOf(3), 3);
    // Added at the end while unsorted, then shown sorted again.
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(RowTags(), QStringList({"0002", "0003", "0001"}));
    EXPECT_EQ(view.QueueStatus, "Q: beach (3 Files)");
    // The expected width is the widest row text's pixel width converted to twips at 15 per pixel.
    EXPECT_EQ(list.ColumnWidth(), view.TextWidth(Pics() + "a.BMP") * 15)
        << "the column widens to the widest row";
    EXPECT_EQ(thumbnailClosed, 1);
    // Random play has room for the new positions, none of them shown yet.
    ASSERT_EQ(p.ShownFlags.size(), 103u);
    EXPECT_FALSE(p.ShownFlags[1]);
    EXPECT_FALSE(p.ShownFlags[2]);
    EXPECT_FALSE(p.ShownFlags[3]);
    EXPECT_FALSE(p.UiBusy);
    EXPECT_EQ(ui.hourglassShown, ui.pointerRestored);
    EXPECT_TRUE(ui.messages.empty());
    ExpectConsistent();

    // The new record's fields.
    ASSERT_TRUE(queue.ReadEntry(queue.RecordOf(1)));
    const ImageEntry& e = queue.CurrentEntry;
    EXPECT_EQ(e.FileDate, FileDateValue::NotExamined());
    // Tiled is -1 because TilingChoice was set to Tiled above. Origin and fixed size follow the
    // fixture's defaults and screen.
    EXPECT_EQ(e.Tiled, -1);
    EXPECT_EQ(e.OriginX, 12);
    EXPECT_EQ(e.OriginY, 34);
    EXPECT_EQ(e.ResizeMethod, 3);
    EXPECT_EQ(e.ResizeTarget, 0);
    EXPECT_EQ(e.FixedWidth, 1024);
    EXPECT_EQ(e.FixedHeight, 768);
    EXPECT_EQ(e.HasThumbnail, 0);
    EXPECT_EQ(e.SoundOption, 0);
    EXPECT_EQ(e.SoundFile, "");
}

TEST_F(Editing, OtherTypesAndMissingFilesAreSkippedSilently) {
    for (const char* n :
         {"a.jpg", "photo.jpeg", "notes.txt", "b.gif", "c.Tif", "d.webp", "notes.backup"})
        Image(n);
    // With FileNameOnly set, rows show only the name, which makes the skipped entries easy to read
    // off. The .txt and .backup files and the missing gone.png are all dropped without a message.
    p.FileNameOnly = true;

    AddImageList(c, Pics() + "a.jpg\tphoto.jpeg\tnotes.txt\tgone.png\tb.gif\tc.Tif\td.webp"
                             "\tnotes.backup");

    EXPECT_EQ(RowTexts(), QStringList({"a.jpg", "photo.jpeg", "b.gif", "c.Tif", "d.webp"}));
    EXPECT_TRUE(ui.messages.empty());
    ExpectConsistent();
}

TEST_F(Editing, ImageExtensions) {
    // The leading dot is optional ("PNG", "jxl") and case is ignored. Near misses such as ".jp",
    // ".jpegs" and ".tif2" are refused.
    for (const char* e :
         {".TIF", ".tga", ".Bmp", ".rle", ".gif", ".PCX", ".jpg", ".ico", "PNG", ".jpeg", ".JPE",
          ".jfif", ".Tiff", ".webp", ".AVIF", ".heic", ".heif", "jxl"})
        EXPECT_TRUE(IsImageExtension(e)) << e;
    for (const char* e : {"", ".", ".txt", ".qu2", ".wav", ".jp", ".jpegs", ".tif2", ".web"})
        EXPECT_FALSE(IsImageExtension(e)) << e;
}

TEST_F(Editing, LimitStopsARunAfterOneMore) {
    // A queue of 5999 positions; the records themselves do not matter here.
    QueueHeader& h = queue.Header;
    h.ImageCount = 5999;
    h.FreeCount = 1;
    for (int i = 1; i <= 5999; ++i)
        h.Order[size_t(i)] = uint16_t(i);
    h.FreeList[1] = 6000;
    queue.SaveHeader();
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        Image(n);

    // Only a.jpg fits, taking slot 6000. The queue-full message is then shown once and the rest of
    // the run stops, leaving b and c out.
    AddImageList(c, Pics() + "a.jpg\tb.jpg\tc.jpg");

    EXPECT_EQ(h.ImageCount, 6000);
    EXPECT_EQ(h.FreeCount, 0);
    EXPECT_EQ(ui.messageTexts(), QStringList{kQueueFullMessage});
    EXPECT_EQ(RowTags(), QStringList{"6000"});
    EXPECT_EQ(PathAt(6000), Pics() + "a.jpg");
    EXPECT_EQ(DiskHeader().ImageCount, 6000);

    // A single add at the limit: the message, nothing added.
    ui.messages.clear();
    EXPECT_EQ(AddImage(c, SplitPath(Pics() + "b.jpg")), AddResult::NotAdded);
    EXPECT_EQ(ui.messageTexts(), QStringList{kQueueFullMessage});
    EXPECT_EQ(h.ImageCount, 6000);
}

// A drop differs from a chooser add. It leaves AddFolder untouched, passes no hooks, and skips
// folders (even one with an image's name) as well as other file types.
TEST_F(Editing, DropAddsImagesAndSkipsFoldersAndOtherTypes) {
    AddAll({"m.jpg"});
    queue.Header.SortByName = -1;
    list.SetSorted(true);
    queue.Header.AddFolder = "/somewhere/";
    const QString z = Image("z.png"), a = Image("a.jpg"), txt = Image("readme.txt");
    QDir().mkpath(dir.file("pics/holiday.jpg")); // a folder with an image's name
    QDir().mkpath(dir.file("pics/sub"));
    ui.messageWindowTexts.clear();
    ui.messageWindowHidden = 0;

    AddDroppedFiles(c, {z, dir.file("pics/sub"), txt, dir.file("pics/holiday.jpg"), a});

    EXPECT_EQ(queue.Header.ImageCount, 3);
    EXPECT_EQ(PathAt(2), z);
    EXPECT_EQ(PathAt(3), a);
    // Every dropped item gets a "Loading" line with its base name, including the skipped ones. The
    // window is hidden once at the end.
    EXPECT_EQ(ui.messageWindowTexts,
              std::vector<QString>(
                  {"Loading z", "Loading sub", "Loading readme", "Loading holiday", "Loading a"}));
    EXPECT_EQ(ui.messageWindowHidden, 1);
    // Joined the sorted list in place.
    EXPECT_EQ(RowTexts(), QStringList({a, Pics() + "m.jpg", z}));
    EXPECT_EQ(queue.Header.AddFolder, "/somewhere/");
    EXPECT_EQ(thumbnailClosed, 0);
    // At least one DoEvents call per dropped item, five in this test.
    EXPECT_GE(ui.doEvents, 5) << "the window stays alive during a long drop";
    EXPECT_EQ(view.QueueStatus, "Q: beach (3 Files)");
    EXPECT_FALSE(p.UiBusy);
    EXPECT_TRUE(ui.messages.empty());
    ExpectConsistent();
}

// An image file at a path; the path.
QString ImageAt(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

// A deep folder (one name holds 255 bytes at most) and a file name that
// makes the full path `length` characters long there.
QString DeepFolder(const test::TempFolder& dir) {
    return dir.path() + "/deep/" + QString(150, u'd') + "/";
}
// The fill length is the target length minus the folder and the 4 characters of ".jpg". For
// example, with a 200-character folder and a length of 274, the name is 70 fill characters
// followed by ".jpg". Byte length equals character length only for ASCII fill, which is why the
// test asserts UTF-8 sizes.
QString NameForLength(const QString& folder, int length, QChar fill = u'n') {
    return QString(length - int(folder.size()) - 4, fill) + ".jpg";
}

// The limit is counted in UTF-8 bytes. 260 bytes fits and 274 does not. The é-filled name is only
// 250 characters but exceeds 260 bytes, so it is refused too.
TEST_F(Editing, APathLongerThanTheRecordIsRefusedByName) {
    const QString folder = DeepFolder(dir);
    const QString tooLong = ImageAt(folder + NameForLength(folder, 274));
    const QString fits = ImageAt(folder + NameForLength(folder, 260));
    // 250 characters, but each of the name's takes two bytes.
    const QString wide = ImageAt(folder + NameForLength(folder, 250, u'\u00e9'));
    const QString shortOne = ImageAt(folder + "s.jpg");
    ASSERT_EQ(tooLong.toUtf8().size(), 274);
    ASSERT_EQ(fits.toUtf8().size(), 260);
    ASSERT_GT(wide.toUtf8().size(), 260);

    // The chooser's result: the long one is refused, the short one goes in.
    AddImageList(c, tooLong + "\ts.jpg");
    AddDroppedFiles(c, {wide, fits});

    ASSERT_EQ(queue.Header.ImageCount, 2);
    EXPECT_EQ(PathAt(1), shortOne);
    EXPECT_EQ(PathAt(2), fits);
    ASSERT_EQ(ui.messages.size(), 2u);
    // Messages come in call order: the chooser's refusal first, then the drop's.
    EXPECT_EQ(ui.messages[0].text, PathTooLongMessage(tooLong));
    EXPECT_EQ(ui.messages[1].text, PathTooLongMessage(wide));
    EXPECT_TRUE(ui.messages[0].text.contains(tooLong));
    EXPECT_TRUE(ui.messages[0].text.contains("260"));
    EXPECT_FALSE(p.UiBusy);
    ExpectConsistent();
}

TEST_F(Editing, RelinkToAFolderThatMakesThePathTooLongLeavesTheRecord) {
    AddAll({"a.bmp", "bb.bmp"});
    // a.bmp fits in the new folder, bb.bmp would not.
    const QString folder = DeepFolder(dir);
    // The target is folder + (260 - folder - 6) f's + "/", which is 255 characters. a.bmp (5
    // characters) makes exactly 260 and fits; bb.bmp (6 characters) makes 261 and does not.
    const QString target = folder + QString(260 - folder.size() - 6, u'f') + "/";
    FillQueueList(c, 0);
    list.SetSelected(1, true);
    list.SetSelected(2, true);
    // Only the folder part of the given path is used: the result is target + "a.bmp", and the
    // trailing "x" is dropped.
    RelinkSelected(c, target + "x");

    EXPECT_EQ(PathAt(1), target + "a.bmp");
    EXPECT_EQ(PathAt(2), Pics() + "bb.bmp");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, PathTooLongMessage(target + "bb.bmp"));
    EXPECT_FALSE(p.UiBusy);
}

// Removing position 2 shifts the later positions down. LastShown therefore goes from 3 to 2, and
// the tags renumber to 0001..0003.
TEST_F(Editing, RemovePositionTwoOfFour) {
    AddAll({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    queue.Header.LastShown = 3;
    const int freed = queue.RecordOf(2);

    RemoveImage(c, 2, DeleteChoice::FromQueue);

    EXPECT_EQ(queue.Header.LastShown, 2);
    EXPECT_EQ(RowTags(), QStringList({"0001", "0002", "0003"}));
    EXPECT_EQ(RowTexts(), QStringList({Pics() + "a.jpg", Pics() + "c.jpg", Pics() + "d.jpg"}));
    // The freed slot is pushed onto the top of the free list, so the next add pops it first.
    EXPECT_EQ(queue.Header.FreeList[size_t(queue.Header.FreeCount)], freed);
    EXPECT_TRUE(QFileInfo::exists(Pics() + "b.jpg")) << "choice 1 keeps the file";
    EXPECT_EQ(view.QueueStatus, "Q: beach (3 Files)");
    ExpectConsistent();

    // The freed slot is the next one used.
    AddAll({"e.jpg"});
    EXPECT_EQ(queue.RecordOf(4), freed);
    ExpectConsistent();

    // Positions out of range and choice 0 change nothing.
    const QByteArray before = queue.Header.Encode();
    // Positions 0 and 5 are out of range for four images. A Cancelled choice removes nothing
    // either.
    RemoveImage(c, 0, DeleteChoice::FromQueue);
    RemoveImage(c, 5, DeleteChoice::FromQueue);
    RemoveImage(c, 1, DeleteChoice::Cancelled);
    EXPECT_EQ(queue.Header.Encode(), before);
    EXPECT_EQ(list.Count(), 4);
}

TEST_F(Editing, RemoveCommandAsksAndDeletesSelectedFiles) {
    AddAll({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    list.SetSelected(2, true);
    list.SetSelected(4, true);
    p.CurrentRow = 4;

    ui.deleteChoices = {DeleteChoice::Cancelled};
    RemoveCommand(c);
    // Two rows are selected, so the question is asked with severalSelected true, and it is asked
    // once for the whole command.
    EXPECT_EQ(ui.deleteAsked, std::vector<bool>{true});
    EXPECT_EQ(list.Count(), 4) << "cancel removes nothing";

    ui.deleteChoices = {DeleteChoice::FromQueueAndDisk};
    RemoveCommand(c);
    EXPECT_EQ(RowTexts(), QStringList({Pics() + "a.jpg", Pics() + "c.jpg"}));
    EXPECT_FALSE(QFileInfo::exists(Pics() + "b.jpg"));
    EXPECT_FALSE(QFileInfo::exists(Pics() + "d.jpg"));
    EXPECT_TRUE(QFileInfo::exists(Pics() + "c.jpg"));
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(p.UiBusy);
    ExpectConsistent();

    // A missing file is removed from the queue without a question.
    QFile::remove(Pics() + "a.jpg");
    list.SetSelected(1, true);
    p.CurrentRow = 1;
    RemoveCommand(c);
    // Still two questions: the missing a.jpg is removed without a third.
    EXPECT_EQ(ui.deleteAsked.size(), 2u);
    EXPECT_EQ(RowTexts(), QStringList{Pics() + "c.jpg"});
    ExpectConsistent();
}

TEST_F(Editing, FileThatCannotBeDeletedIsReportedAndStillRemoved) {
    AddAll({"a.jpg", "b.jpg"});
    // Something the file system will not delete as a file stands at b's name.
    QFile::remove(Pics() + "b.jpg");
    QDir().mkpath(Pics() + "b.jpg/inside");

    RemoveImage(c, 2, DeleteChoice::FromQueueAndDisk);

    EXPECT_EQ(ui.messageTexts(),
              QStringList{"Unable to delete file " + Pics() +
                          "b.jpg.  May be read only, or drive may not be accessible."});
    EXPECT_EQ(queue.Header.ImageCount, 1);
    ExpectConsistent();
}

// A selected block that touches the edge stays where it is. Other selected rows move one step as a
// group past their neighbour. For example, up with rows 2 and 3 turns ABCD into BCAD.
TEST_F(Editing, MoveSelected) {
    struct Case {
        const char* name;
        MoveArrow direction;
        std::vector<int> selected;
        QString order;          // row texts afterwards
        std::vector<int> after; // selected rows afterwards
    } cases[] = {
        {"up: 1 and 2 stay", MoveArrow::Up, {1, 2}, "ABCD", {1, 2}},
        {"up: 2 and 3 both move", MoveArrow::Up, {2, 3}, "BCAD", {1, 2}},
        {"up: 1 stays, 3 moves to 2", MoveArrow::Up, {1, 3}, "ACBD", {1, 2}},
        {"down: 3 and 4 stay", MoveArrow::Down, {3, 4}, "ABCD", {3, 4}},
        {"down: 2 and 3 both move", MoveArrow::Down, {2, 3}, "ADBC", {3, 4}},
        {"down: 4 stays, 2 moves to 3", MoveArrow::Down, {2, 4}, "ACBD", {3, 4}},
    };
    p.FileNameOnly = true;
    for (const auto& cs : cases) {
        // Back to A B C D in queue order.
        MakeQueue("q.qu2");
        AddAll({"A.jpg", "B.jpg", "C.jpg", "D.jpg"});
        for (int r : cs.selected)
            list.SetSelected(r, true);

        EXPECT_TRUE(MoveSelected(c, cs.direction)) << cs.name;

        QString order;
        for (const QString& t : RowTexts())
            order += t.left(1);
        EXPECT_EQ(order, cs.order) << cs.name;
        EXPECT_EQ(Selected(), cs.after) << cs.name;
        // Tags stay in position order after every case, so a move reorders the queue positions
        // themselves and not just the rows.
        EXPECT_EQ(RowTags(), QStringList({"0001", "0002", "0003", "0004"})) << cs.name;
        ExpectConsistent();
        EXPECT_FALSE(p.UiBusy);
    }
}

TEST_F(Editing, NoMovingInASortedList) {
    AddAll({"b.jpg", "a.jpg"});
    SortQueueList(c);
    list.SetSelected(2, true);
    const QByteArray before = queue.Header.Encode();
    MoveRepeat m;
    MoveArrowPressed(m, MoveArrow::Up);
    // A sorted list refuses to move, and the tick also stops the repeat timer.
    MoveTick(c, m);
    EXPECT_FALSE(m.Running) << "the timer stays stopped";
    EXPECT_EQ(queue.Header.Encode(), before);
    EXPECT_EQ(Selected(), std::vector<int>{2});
}

TEST_F(Editing, MoveArrowRepeatTimer) {
    p.FileNameOnly = true;
    AddAll({"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg"});
    list.SetSelected(2, true);
    MoveRepeat m;
    EXPECT_FALSE(m.Running);
    EXPECT_EQ(m.Direction, MoveArrow::Released);

    MoveArrowPressed(m, MoveArrow::Down);
    EXPECT_TRUE(m.Running);
    // An interval of 1 right after the press makes the first move immediate.
    EXPECT_EQ(m.Interval, 1);

    struct Step {
        int scrollTo, interval;
    } steps[] = {{3, 500}, {4, 50}, {5, 50}, {0, 50}};
    for (const auto& s : steps) {
        EXPECT_EQ(MoveTick(c, m), s.scrollTo);
        EXPECT_TRUE(m.Running);
        EXPECT_EQ(m.Interval, s.interval);
    }
    EXPECT_EQ(RowTexts().join(""), "A.jpgC.jpgD.jpgE.jpgB.jpg");

    MoveArrowReleased(m);
    EXPECT_FALSE(m.Running);
    EXPECT_EQ(m.Direction, MoveArrow::Released);

    MoveArrowPressed(m, MoveArrow::Up);
    EXPECT_EQ(m.Interval, 1) << "each press starts at once again";
    // Pressing up then moves B from row 5 back to row 4 at once.
    EXPECT_EQ(MoveTick(c, m), 4);
    EXPECT_EQ(Selected(), std::vector<int>{4});
    ExpectConsistent();
}

TEST_F(Editing, RelinkPointsSelectedImagesAtTheNewFolder) {
    AddAll({"a.bmp", "b.bmp"});
    // Records whose files have moved away.
    for (int pos : {1, 2}) {
        const int slot = queue.RecordOf(pos);
        ASSERT_TRUE(queue.ReadEntry(slot));
        queue.CurrentEntry.Path = "/old/" + SplitPath(queue.CurrentEntry.Path).NameAndExtension;
        ASSERT_TRUE(queue.WriteEntry(p.QueueName, slot));
    }
    FillQueueList(c, 0);
    list.SetSelected(1, true);
    ui.chosen = {"/new/"};

    RelinkCommand(c);

    EXPECT_EQ(ui.chooserModes, std::vector<int>{ChooserModes::RelinkFolder});
    EXPECT_EQ(PathAt(1), "/new/a.bmp");
    EXPECT_EQ(PathAt(2), "/old/b.bmp") << "only selected images";
    EXPECT_EQ(RowTexts(), QStringList({"/new/a.bmp", "/old/b.bmp"}));
    // Relinking stores TruncateFileName as "False", matching the full-path rows shown above.
    EXPECT_EQ(settings.Read(p.SettingsSection, "TruncateFileName", {}), "False");
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(p.UiBusy);

    // A cancelled chooser changes nothing.
    list.SetSelected(2, true);
    // ui.chosen is now empty, so the chooser returns nothing and the command acts as cancelled.
    RelinkCommand(c);
    EXPECT_EQ(PathAt(2), "/old/b.bmp");
}

TEST_F(Editing, UntitledQueueIsNamedOnItsFirstImage) {
    MakeQueue("untitled.qu2");
    const QString untitled = p.QueueName;
    // Yes to the naming question, then "Beach" as the name typed in.
    ui.answers = {MsgAnswer::Yes};
    ui.inputs = {QString("Beach")};

    AddAll({"sea.jpg", "sand.jpg"});

    EXPECT_EQ(ui.messageTexts(), QStringList{kNameUntitledQuestion});
    // The queue moves to Beach.qu2 beside the old file, and the QueueName setting follows it.
    EXPECT_EQ(p.QueueName, dir.file("Beach.qu2"));
    EXPECT_EQ(settings.Read(p.SettingsSection, "QueueName", {}), dir.file("Beach.qu2"));
    ASSERT_EQ(queue.Header.ImageCount, 2);
    EXPECT_EQ(DiskHeader().ImageCount, 2) << "the second image went to the named queue";
    EXPECT_EQ(view.QueueStatus, "Q: Beach (2 Files)");
    ExpectConsistent();
    QueueHeader old;
    ASSERT_TRUE(Queue::ReadHeaderFile(untitled, old));
    EXPECT_EQ(old.ImageCount, 1) << "the untitled file keeps the first image";
}

TEST_F(Editing, WriteThatNeverSucceedsLeavesTheQueueAsItWas) {
    AddAll({"a.jpg"});
    Image("b.jpg");
    const QByteArray before = queue.Header.Encode();

    // Another access holds the file for all eleven tries.
    p.FileBusy = true;
    EXPECT_EQ(AddImage(c, SplitPath(Pics() + "b.jpg")), AddResult::Error);
    p.FileBusy = false;

    EXPECT_EQ(ui.messageTexts(), QStringList{kAddFailedMessage});
    EXPECT_EQ(queue.Header.Encode(), before);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(p.UiBusy);
    ExpectConsistent();
}

TEST_F(Editing, DiskFullDuringARunRollsBackAndStops) {
    AddAll({"a.jpg"});
    Image("b.jpg");
    Image("c.jpg");
    const QByteArray before = queue.Header.Encode();
    const int nextSlot = queue.Header.FreeList[size_t(queue.Header.FreeCount)];

    // The file may not grow: rewriting the header works, a new slot does not.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = old;
    capped.rlim_cur = rlim_t(QFileInfo(p.QueueName).size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    AddImageList(c, Pics() + "b.jpg\tc.jpg");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ui.messageTexts(), QStringList{kAddFailedMessage}) << "the run stops at the error";
    QueueHeader expected;
    ASSERT_TRUE(QueueHeader::Decode(before.constData(), before.size(), expected));
    // The rollback undoes the record and count changes, but the AddFolder set by the run stays.
    expected.AddFolder = Pics();
    EXPECT_EQ(queue.Header.Encode(), expected.Encode());
    EXPECT_EQ(list.Count(), 1);
    ExpectConsistent();

    // With room again, the slot that failed is the one used.
    ui.messages.clear();
    AddImageList(c, Pics() + "b.jpg");
    EXPECT_TRUE(ui.messages.empty());
    // The slot that failed was never taken from the free list, so it is handed out again.
    EXPECT_EQ(queue.RecordOf(2), nextSlot);
    ExpectConsistent();
}

TEST_F(Editing, SortUnsortAndStartWithFirst) {
    AddAll({"c.jpg", "a.jpg", "b.jpg"});
    list.SetSelected(1, true);

    SortQueueList(c);
    EXPECT_TRUE(list.Sorted());
    EXPECT_TRUE(view.NameSortChecked);
    // Sorting records SortByName as -1 in the file and clears the selection. Unsorting writes 0
    // and restores position order.
    EXPECT_EQ(DiskHeader().SortByName, -1);
    EXPECT_EQ(RowTags(), QStringList({"0002", "0003", "0001"}));
    EXPECT_TRUE(Selected().empty());

    UnsortQueueList(c);
    EXPECT_FALSE(list.Sorted());
    EXPECT_FALSE(view.NameSortChecked);
    EXPECT_EQ(DiskHeader().SortByName, 0);
    EXPECT_EQ(RowTags(), QStringList({"0001", "0002", "0003"}));
    ExpectConsistent();

    // In DisplayOrder 1, turning StartWithFirst on also writes LastShown 0. Turning it off keeps
    // the in-memory LastShown of 2.
    queue.Header.DisplayOrder = 1;
    queue.Header.LastShown = 2;
    ToggleStartWithFirst(c);
    EXPECT_EQ(DiskHeader().StartWithFirst, -1);
    EXPECT_EQ(DiskHeader().LastShown, 0);
    EXPECT_TRUE(view.StartFirstChecked);
    queue.Header.LastShown = 2;
    ToggleStartWithFirst(c);
    EXPECT_EQ(DiskHeader().StartWithFirst, 0);
    EXPECT_EQ(DiskHeader().LastShown, 2);
    EXPECT_FALSE(view.StartFirstChecked);

    queue.Header.DisplayOrder = 2; // random: the command is disabled
    ToggleStartWithFirst(c);
    EXPECT_EQ(queue.Header.StartWithFirst, 0);
}

TEST_F(Editing, AddCommandOpensTheChooserInAddFolder) {
    queue.Header.AddFolder = Pics();
    Image("a.jpg");
    ui.chosen = {Pics() + "a.jpg"};
    AddCommand(c, hooks);
    EXPECT_EQ(ui.chooserModes, std::vector<int>{ChooserModes::AddImages});
    // The chooser is proposed the queue's AddFolder.
    EXPECT_EQ(ui.chooserProposed, std::vector<QString>{Pics()});
    EXPECT_EQ(p.ChooserMode, ChooserModes::AddImages);
    EXPECT_EQ(queue.Header.ImageCount, 1);
    EXPECT_FALSE(p.UiBusy);

    // No answers are left, so the chooser returns empty. Nothing is added, and the busy flag is
    // still cleared.
    AddCommand(c, hooks); // cancelled
    EXPECT_EQ(queue.Header.ImageCount, 1);
    EXPECT_FALSE(p.UiBusy);
}

TEST_F(Editing, LastSelectedRowLowersTheStart) {
    AddAll({"a.jpg", "b.jpg", "c.jpg"});
    list.SetSelected(2, true);
    // With only row 2 selected and a start of 9, the call returns 2 and lowers the start to 3, one
    // past it. From a start of 1 it finds nothing and returns -1.
    int i = 9;
    EXPECT_EQ(LastSelectedRow(c, i), 2);
    EXPECT_EQ(i, 3);
    i = 1;
    EXPECT_EQ(LastSelectedRow(c, i), -1);
}

} // namespace
