// The queue list: status pictures, selection, events, display modes, the
// status line.

#include "QueueTestKit.h"
#include "queue/LeadReadAhead.h"
#include "queue/ListOperations.h"
#include "queue/QueueFiles.h"

#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

using namespace muralo;
using muralo::test::QueueKit;

namespace {

struct IconCase {
    const char* name;
    int16_t tiled, method, width, height, small, large;
    int want;
};

struct QueueListTest : ::testing::Test, QueueKit {
    void OpenWith(const QStringList& images) {
        MakeQueue(file("q.qu2"), images);
        ASSERT_TRUE(OpenQueue(c));
    }
    void SelectOnly(std::initializer_list<int> rows) {
        list.DeselectAll();
        for (int r : rows)
            list.SetSelected(r, true);
    }
};

} // namespace

TEST(QueueStatusIcon, FollowsMethodSizeAndThresholds) {
    // Thresholds 640 x 480.
    const IconCase cases[] = {
        {"no resize", 0, 2, 0, 0, 0, 0, 3},
        {"no resize, tiled", -1, 2, 0, 0, 0, 0, 1},
        {"proportional", 0, 0, 0, 0, 2, 2, 2},
        {"stretch, tiled", 1, 1, 10, 10, 2, 2, 11},
        {"queue default, both defaults none", 0, 3, 0, 0, 2, 2, 3},
        {"queue default, size unknown", 0, 3, 0, 0, 0, 0, 4},
        {"width at threshold counts as small", 0, 3, 640, 900, 2, 0, 3},
        {"width at threshold, small resized", 0, 3, 640, 900, 0, 2, 2},
        {"height at threshold counts as small", -1, 3, 900, 480, 2, 0, 1},
        {"both above: large, large none", 0, 3, 641, 481, 0, 2, 3},
        {"both above: large, large resized", -1, 3, 641, 481, 2, 0, 11},
        {"other method, large none", 0, 7, 900, 900, 0, 2, 3},
        {"other method otherwise", 0, 7, 900, 900, 0, 0, 4},
    };
    for (const auto& cs : cases) {
        ImageEntry e;
        e.Tiled = cs.tiled;
        e.ResizeMethod = cs.method;
        e.ImageWidth = cs.width;
        e.ImageHeight = cs.height;
        QueueHeader h;
        h.SmallMethod = cs.small;
        h.LargeMethod = cs.large;
        h.ThresholdWidth = 640;
        h.ThresholdHeight = 480;
        EXPECT_EQ(ImageStatusIcon(e, h), cs.want) << cs.name;
    }
}

TEST(QueueListTags, FourDigitPositions) {
    EXPECT_EQ(PositionTag(7), "0007");
    EXPECT_EQ(PositionTag(6000), "6000");
}

TEST_F(QueueListTest, SortedListMapsClicksThroughTags) {
    OpenWith({"/p/c.bmp", "/p/B.bmp", "/p/a.bmp"});
    list.SetSorted(true);
    ASSERT_EQ(list.Row(1).Text, "/p/a.bmp");
    RowClicked(c, 1);
    EXPECT_EQ(p.CurrentRow, 1);
    EXPECT_EQ(p.CurrentRecordNumber, queue.RecordOf(3));
    EXPECT_EQ(queue.CurrentEntry.Path, "/p/a.bmp");
    EXPECT_FALSE(view.ActiveArrowsShown) << "no moving in a sorted list";
    EXPECT_FALSE(p.UiBusy);

    // Busy guards and an empty queue make clicks do nothing.
    p.UiBusy = true;
    RowClicked(c, 2);
    EXPECT_EQ(p.CurrentRow, 1);
    p.UiBusy = false;
    p.FileBusy = true;
    RowClicked(c, 2);
    EXPECT_EQ(p.CurrentRow, 1);
    p.FileBusy = false;

    // Unsorting keeps the rows where they are until the list is refilled.
    list.SetSorted(false);
    RowClicked(c, 3);
    EXPECT_EQ(queue.CurrentEntry.Path, "/p/c.bmp");
    FillQueueList(c, 0);
    RowClicked(c, 1);
    EXPECT_EQ(queue.CurrentEntry.Path, "/p/c.bmp");
    EXPECT_EQ(list.Row(3).Text, "/p/a.bmp");
    EXPECT_TRUE(view.ActiveArrowsShown);
}

TEST_F(QueueListTest, SelectionStateAndCommands) {
    OpenWith({"/a.bmp", "/b.bmp", "/c.bmp"});
    SelectOnly({2});
    RowClicked(c, 2);
    ListMouseUp(c, false);
    EXPECT_EQ(p.SelectionState, Selection::One);
    EXPECT_EQ(ui.previewRefreshes, 1);
    EXPECT_TRUE(view.CommandEnabled["menupos"]);

    SelectOnly({2, 3}); // Ctrl-click a second row
    RowClicked(c, 3);
    EXPECT_TRUE(ListMouseUp(c, true)) << "the right button opens the popup";
    EXPECT_EQ(p.SelectionState, Selection::Several);
    EXPECT_EQ(ui.previewCleared, 1);
    for (const char* name : {"menupos", "mnuPopWallpaper", "mnuPopEdit", "menuedit"})
        EXPECT_FALSE(view.CommandEnabled[name]) << name;
    for (const char* name : {"MenuDelt", "mnuReLink", "mnuResiz", "mnuSound"})
        EXPECT_TRUE(view.CommandEnabled[name]) << name;

    ClearSelection(c);
    EXPECT_EQ(p.SelectionState, Selection::Nothing);
    EXPECT_EQ(list.FirstSelectedRow(1), -1);
    EXPECT_FALSE(view.ActiveArrowsShown);
    for (const QString& name : QueueViewState::SelectionCommandNames())
        EXPECT_FALSE(view.CommandEnabled[name]) << name.toStdString();
    EXPECT_FALSE(p.UiBusy);
}

TEST_F(QueueListTest, DownKeyClearsTheSelectionFirst) {
    OpenWith({"/a.bmp", "/b.bmp", "/c.bmp"});
    SelectOnly({1, 2});
    ListKeyDown(c, ListKey::Down);
    EXPECT_EQ(list.SelectedCount(), 0);
    EXPECT_EQ(p.SelectionState, Selection::Nothing);
    // The view then selects the row reached; the key-up follows it.
    list.SetSelected(3, true);
    RowClicked(c, 3);
    ListKeyUp(c, ListKey::Down);
    EXPECT_EQ(p.SelectionState, Selection::One);
    EXPECT_EQ(queue.CurrentEntry.Path, "/c.bmp");
}

TEST_F(QueueListTest, EmptyQueueIgnoresEventsButOffersThePopup) {
    OpenWith({});
    const int refreshes = ui.panelRefreshes;
    p.SelectionState = Selection::One;
    ListKeyUp(c, ListKey::Other);
    EXPECT_TRUE(ListMouseUp(c, true));
    EXPECT_EQ(p.SelectionState, Selection::One);
    EXPECT_EQ(ui.panelRefreshes, refreshes);
}

TEST_F(QueueListTest, EnterAndDoubleClickChangeTheWallpaperWhenARowIsSelected) {
    OpenWith({"/a.bmp"});
    ListDoubleClick(c);
    ListKeyDown(c, ListKey::Enter);
    EXPECT_EQ(makeChangeCalls, 0);
    SelectOnly({1});
    ListKeyDown(c, ListKey::Enter);
    EXPECT_EQ(makeChangeCalls, 1);
}

TEST_F(QueueListTest, DisplayModeRefillsOnlyOnChange) {
    OpenWith({"/pics/long/name.bmp"});
    SetDisplayMode(c, false); // already full paths
    EXPECT_FALSE(settings.Read(p.SettingsSection, "TruncateFileName").has_value());
    SetDisplayMode(c, true);
    EXPECT_EQ(list.Row(1).Text, "name.bmp");
    EXPECT_EQ(settings.Read(p.SettingsSection, "TruncateFileName", {}), "True");
    EXPECT_TRUE(view.FileNameChecked);
    EXPECT_EQ(list.ColumnWidth(), HalfListWidth(c)) << "short names keep half the width";
    SetDisplayMode(c, false);
    EXPECT_EQ(list.Row(1).Text, "/pics/long/name.bmp");
    EXPECT_EQ(settings.Read(p.SettingsSection, "TruncateFileName", {}), "False");
}

TEST(FitPath, CutsFoldersThenCharacters) {
    auto width = [](const QString& t) { return int(t.size()); };
    const QString path = "C:/WINDOWS/SYSTEM/WALL/FLOWERS.BMP";
    struct Case {
        int limit, keep;
        QString want;
    } cases[] = {
        {100, 3, path},
        {30, 3, "C:/.../SYSTEM/WALL/FLOWERS.BMP"},
        {23, 3, "C:/.../WALL/FLOWERS.BMP"},
        {20, 3, "C:/.../FLOWERS.BMP"},
        {12, 3, "C:/.../FL..."},
        {0, 3, ""},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(FitPathToWidth(path, width, cs.limit, cs.keep), cs.want) << cs.limit;
    EXPECT_EQ(FitPathToWidth("Paper: /home/me/pictures/sunset.jpg", width, 30, 10),
              "Paper: /ho.../sunset.jpg");
}

TEST_F(QueueListTest, PaperStatusNamesTheImageBehindTheBitmap) {
    p.TempBitmapPath = "/tmp/Muralo/muralo32.bmp";
    const QString desk = "Control Panel\\Desktop";
    EXPECT_EQ(ReadCurrentWallpaperName(c), "");
    registry.WriteText(HKEY_CURRENT_USER, desk, "Wallpaper", "/pics/Sea.png");
    EXPECT_EQ(ReadCurrentWallpaperName(c), "/pics/Sea.png");
    registry.WriteText(HKEY_CURRENT_USER, desk, "Wallpaper", "/TMP/Muralo/MURALO32.BMP");
    EXPECT_EQ(ReadCurrentWallpaperName(c), "/TMP/Muralo/MURALO32.BMP") << "no alias yet";
    settings.Write(p.SettingsSection, "FileAlias", "/pics/Beach.JPG");
    p.CurrentWallpaperName = ReadCurrentWallpaperName(c);
    EXPECT_EQ(p.CurrentWallpaperName, "/pics/Beach.JPG");
    UpdatePaperStatus(c);
    EXPECT_EQ(view.PaperStatus, "Paper: /pics/Beach.JPG"); // as it is: case names files here
    view.PaperLabelWidth = 8 * 18;
    UpdatePaperStatus(c);
    EXPECT_EQ(view.PaperStatus, "Paper: /pics/Be...");
}

TEST_F(QueueListTest, ColumnWidthCoversTheWidestTextWhenEstimating) {
    QStringList images;
    for (int i = 0; i < 100; ++i)
        images << QString("/p/%1.bmp").arg(i % 10); // many ties
    images << "/p/wide-one.bmp"
           << "/p/x.bmp";
    MakeQueue(file("q.qu2"), images);
    int exactCalls = 0;
    // Exact widths run 1 pixel per character below the estimate (kerning),
    // except 'W', which is wider than its advance says.
    view.TextWidth = [&](const QString& t) {
        ++exactCalls;
        return int(t.size()) * 7 + int(t.count('W')) * 3;
    };
    view.CharWidth = [](QChar) { return 8; };
    view.ListWidth = 0;
    ASSERT_TRUE(OpenQueue(c));
    EXPECT_EQ(list.ColumnWidth(), 15 * 7 * 15); // "/p/wide-one.bmp" measured exactly
    EXPECT_LT(exactCalls, 70) << "texts that cannot be the widest are not measured";

    // A text a little wider than its estimate says is still covered.
    queue.CurrentEntry.Path = "/p/WWWWWWWWWWW.bmp"; // 18 characters: estimate 144, exact 159
    queue.WriteEntry(p.QueueName, queue.RecordOf(1));
    ASSERT_TRUE(OpenQueue(c));
    EXPECT_EQ(list.ColumnWidth(), 159 * 15);
}

// A record the file's end cuts short is an unreadable record: the queue is
// corrupted, kept as the backup, and started again.
TEST_F(QueueListTest, ARecordCutShortByTheFileEndIsCorruption) {
    MakeQueue(file("q.qu2"), {"/a.bmp", "/b.bmp", "/c.bmp"});
    // Slot 3, the last in the file, holds a dated record (5120 bytes) of
    // which only 5000 bytes are there; position 2 names it.
    QFile f(p.QueueName);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(SlotOffset(3)));
    ImageEntry cut;
    cut.Path = "/cut.bmp";
    cut.FileDate = {7, 1.0};
    f.seek(SlotOffset(3));
    f.write(cut.Encode().left(5000));
    f.close();
    std::swap(queue.Header.Order[2], queue.Header.Order[3]);
    queue.SaveHeader();
    const QByteArray damaged = ReadAll(p.QueueName);
    ASSERT_TRUE(OpenQueue(c));
    EXPECT_EQ(ui.messageTexts(), QStringList{kQueueCorrupted});
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(queue.Header.ImageCount, 0);
    EXPECT_EQ(ReadAll(BackupPath(p.QueueName)), damaged);
}

namespace {

// A queue of `count` dated records (5120 bytes each), position i in slot
// count + 1 - i, so the file's slot order runs against the list's.
struct LargeQueue : QueueListTest {
    static QString PathOf(int position) {
        return QString("/pictures/set %1/%2 Image %3.jpg")
            .arg(position % 7)
            .arg(position % 2 ? "Sea" : "hill")
            .arg(position);
    }
    void Make(int count, bool sorted) {
        p.QueueName = file("big.qu2");
        queue.ResetHeader();
        queue.Header.SortByName = sorted ? -1 : 0;
        queue.SaveHeader();
        for (int pos = 1; pos <= count; ++pos) {
            ImageEntry& e = queue.CurrentEntry;
            e = ImageEntry{};
            e.Path = PathOf(pos);
            e.FileDate = FileDateValue{7, 45000.0 + pos};
            e.Tiled = pos % 3 == 0 ? -1 : 0;
            e.ResizeMethod = int16_t(pos % 4 == 0 ? 0 : 2);
            e.ImageWidth = int16_t(100 + pos);
            e.ImageHeight = int16_t(80 + pos);
            const int slot = count + 1 - pos;
            queue.Header.Order[size_t(pos)] = uint16_t(slot);
            ASSERT_TRUE(queue.WriteEntry(p.QueueName, slot));
        }
        queue.Header.ImageCount = int16_t(count);
        queue.Header.FreeCount = 0;
        ASSERT_TRUE(queue.SaveHeader());
    }
};

} // namespace

// From a megabyte up the records' leads are copied out of a mapping of the
// file rather than read in windows; the list is the same either way.
TEST_F(LargeQueue, FillsEveryRowFromItsRecord) {
    for (const int count : {3, 250}) {
        for (const bool sorted : {false, true}) {
            list.Clear();
            Make(count, sorted);
            ASSERT_EQ(QFileInfo(p.QueueName).size() >= (1 << 20), count == 250);
            ASSERT_TRUE(OpenQueue(c));
            EXPECT_TRUE(ui.messageTexts().isEmpty());
            ASSERT_EQ(list.Count(), count);
            QStringList want;
            for (int pos = 1; pos <= count; ++pos)
                want << PathOf(pos);
            if (sorted)
                std::stable_sort(want.begin(), want.end(), [](const QString& a, const QString& b) {
                    return a.toCaseFolded() < b.toCaseFolded();
                });
            for (int row = 1; row <= count; ++row) {
                const QueueRow& r = list.Row(row);
                EXPECT_EQ(r.Text, want[row - 1]) << count << " " << row;
                const int pos = r.Position();
                EXPECT_EQ(r.Text, PathOf(pos));
                ImageEntry e;
                e.Tiled = pos % 3 == 0 ? -1 : 0;
                e.ResizeMethod = int16_t(pos % 4 == 0 ? 0 : 2);
                e.ImageWidth = int16_t(100 + pos);
                e.ImageHeight = int16_t(80 + pos);
                EXPECT_EQ(r.Icon, ImageStatusIcon(e, queue.Header)) << pos;
            }
            // The last position's record stays whole in CurrentEntry.
            EXPECT_EQ(queue.CurrentEntry.Path, PathOf(count));
            EXPECT_EQ(queue.CurrentEntry.FileDate, (FileDateValue{7, 45000.0 + count}));
        }
    }
}

// A record the file's end cuts short is corruption whichever way it is read.
TEST_F(LargeQueue, ARecordCutShortIsCorruption) {
    Make(250, false);
    // Position 2's record (slot 249) now ends past the file's end, and
    // position 1's (slot 250) lies wholly past it.
    QFile f(p.QueueName);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(SlotOffset(249) + 5000));
    f.close();
    ASSERT_GE(QFileInfo(p.QueueName).size(), 1 << 20);
    const QByteArray damaged = ReadAll(p.QueueName);
    ASSERT_TRUE(OpenQueue(c));
    EXPECT_EQ(ui.messageTexts(), QStringList{kQueueCorrupted});
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(ReadAll(BackupPath(p.QueueName)), damaged);
}

TEST(QueueListTags, EveryWidth) {
    for (const int n : {0, 7, 42, 999, 1000, 6000, 9999, 12345})
        EXPECT_EQ(PositionTag(n), QString("%1").arg(n, 4, 10, QChar(u'0'))) << n;
    EXPECT_EQ(PositionTag(42), "0042");
}

// A sorted list orders rows as their case-folded texts compare, accented
// and other non-ASCII texts included.
TEST(QueueListSorting, ByCaseFoldedText) {
    const QStringList texts = {"b.jpg",       "A.jpg",     "\u00c9clair.jpg", "\u00e9clair.jpg",
                               "stra\u00dfe", "STRASSE",   "a.jpg",           "Z.jpg",
                               "_x.jpg",      "eclair.jpg"};
    QueueList list;
    list.SetSorted(true);
    for (int i = 0; i < texts.size(); ++i)
        list.AddRow(texts[i], 1, i + 1);
    QStringList want = texts;
    std::stable_sort(want.begin(), want.end(), [](const QString& a, const QString& b) {
        return a.toCaseFolded() < b.toCaseFolded();
    });
    QStringList got;
    for (int r = 1; r <= list.Count(); ++r)
        got << list.Row(r).Text;
    EXPECT_EQ(got, want);
    // A fill sorts the same way.
    std::vector<QueueRow> rows;
    for (int i = 0; i < texts.size(); ++i)
        rows.push_back(QueueRow{texts[i], 1, PositionTag(i + 1), false, {}});
    list.ReplaceRows(std::move(rows));
    got.clear();
    for (int r = 1; r <= list.Count(); ++r)
        got << list.Row(r).Text;
    EXPECT_EQ(got, want);
}

// The start queue's leads read ahead on a thread of their own: the open
// takes them while the file is the one read, and reads the file itself
// after any write.
TEST_F(LargeQueue, OpenTakesLeadsReadAheadWhileTheFileIsUnchanged) {
    Make(250, true);
    ASSERT_TRUE(OpenQueue(c));
    QStringList readByItself;
    for (int r = 1; r <= list.Count(); ++r)
        readByItself << list.Row(r).Text + " " + list.Row(r).Tag;
    {
        LeadReadAhead ahead(p.QueueName, p.FileNameOnly);
        c.hooks.ReadAhead = &ahead;
        ASSERT_TRUE(OpenQueue(c));
        QStringList got;
        for (int r = 1; r <= list.Count(); ++r)
            got << list.Row(r).Text + " " + list.Row(r).Tag;
        EXPECT_EQ(got, readByItself);
        // Taken once: a second open reads the file.
        RawFile f;
        ASSERT_TRUE(f.OpenRead(p.QueueName));
        EXPECT_FALSE(ahead.Take(p.QueueName, f));
        c.hooks.ReadAhead = nullptr;
    }
    {
        // Position 5's record rewritten after the reading: the new text shows.
        LeadReadAhead ahead(p.QueueName, p.FileNameOnly);
        RawFile f;
        ASSERT_TRUE(f.OpenRead(p.QueueName));
        FileStamp before;
        ASSERT_TRUE(f.Stamp(before));
        queue.CurrentEntry = ImageEntry{};
        queue.CurrentEntry.Path = "/pictures/Rewritten.jpg";
        queue.CurrentEntry.FileDate = FileDateValue{7, 1.0};
        // A write within the same clock tick would keep the stamp: wait one.
        FileStamp after = before;
        for (int i = 0; i < 200 && after == before; ++i) {
            ASSERT_TRUE(queue.WriteEntry(p.QueueName, queue.RecordOf(5)));
            ASSERT_TRUE(f.Stamp(after));
        }
        ASSERT_NE(after, before);
        c.hooks.ReadAhead = &ahead;
        ASSERT_TRUE(OpenQueue(c));
        c.hooks.ReadAhead = nullptr;
        QStringList texts;
        for (int r = 1; r <= list.Count(); ++r)
            texts << list.Row(r).Text;
        EXPECT_TRUE(texts.contains("/pictures/Rewritten.jpg"));
        EXPECT_FALSE(texts.contains(PathOf(5)));
    }
}

// The list made ahead is the one the open would make itself, sorted or
// not, equal names keeping their position order; made in the other display
// mode it is left aside for the open's own.
TEST_F(LargeQueue, ListMadeAheadIsTheListTheOpenMakes) {
    const auto shown = [&] {
        QStringList rows;
        for (int r = 1; r <= list.Count(); ++r) {
            const QueueRow& row = list.Row(r);
            rows << QString("%1|%2|%3|%4")
                        .arg(row.Text)
                        .arg(row.Icon)
                        .arg(row.Tag)
                        .arg(row.Selected);
        }
        return rows;
    };
    // Limits the open sets to this screen's: the pictures of the records
    // that follow the queue's defaults change with them.
    const auto saveUnsetLimits = [&] {
        queue.Header.ThresholdWidth = 0;
        queue.Header.ThresholdHeight = 0;
        return queue.SaveHeader();
    };
    for (const bool sorted : {false, true}) {
        Make(250, sorted);
        // Below the open's limits, where small images stay as they are,
        // larger ones are resized.
        queue.Header.SmallMethod = ResizeMethods::Unresized;
        queue.Header.LargeMethod = ResizeMethods::Proportional;
        for (int pos = 40; pos < 60; ++pos) {
            ASSERT_TRUE(queue.ReadEntry(queue.RecordOf(pos)));
            queue.CurrentEntry.ResizeMethod = ResizeMethods::QueueDefault;
            ASSERT_TRUE(queue.WriteEntry(p.QueueName, queue.RecordOf(pos)));
        }
        // Positions 10, 20 and 30 show one name, in two cases.
        for (const int pos : {10, 20, 30}) {
            queue.CurrentEntry.Path =
                pos == 20 ? "/pictures/SET 1/SAME.jpg" : "/pictures/set 1/same.jpg";
            queue.CurrentEntry.ImageWidth = int16_t(pos);
            ASSERT_TRUE(queue.WriteEntry(p.QueueName, queue.RecordOf(pos)));
        }
        for (const bool fileNameOnly : {false, true}) {
            p.FileNameOnly = fileNameOnly;
            ASSERT_TRUE(saveUnsetLimits());
            ASSERT_TRUE(OpenQueue(c));
            const QStringList byItself = shown();
            const int width = list.ColumnWidth();
            const QString last = queue.CurrentEntry.Path;
            for (const bool aheadFileNameOnly : {false, true}) {
                ASSERT_TRUE(saveUnsetLimits());
                LeadReadAhead ahead(p.QueueName, aheadFileNameOnly);
                c.hooks.ReadAhead = &ahead;
                ASSERT_TRUE(OpenQueue(c));
                c.hooks.ReadAhead = nullptr;
                EXPECT_EQ(shown(), byItself) << sorted << fileNameOnly << aheadFileNameOnly;
                EXPECT_EQ(list.ColumnWidth(), width);
                EXPECT_EQ(queue.CurrentEntry.Path, last);
                EXPECT_EQ(queue.CurrentEntry.FileDate, (FileDateValue{7, 45000.0 + 250}));
                RawFile f;
                ASSERT_TRUE(f.OpenRead(p.QueueName));
                EXPECT_FALSE(ahead.Take(p.QueueName, f)) << "taken by the open";
            }
        }
    }
    p.FileNameOnly = false;
}

TEST_F(LargeQueue, ReadAheadLeadsAreTheRecordsBySlot) {
    Make(250, false);
    LeadReadAhead ahead(p.QueueName, p.FileNameOnly);
    RawFile f;
    ASSERT_TRUE(f.OpenRead(p.QueueName));
    EXPECT_FALSE(ahead.Take(file("other.qu2"), f)) << "another file's open takes nothing";
    LeadReadAhead again(p.QueueName, p.FileNameOnly);
    const auto read = again.Take(p.QueueName, f);
    ASSERT_TRUE(read);
    const LeadsBySlot& leads = read->Leads;
    ASSERT_EQ(leads.size(), 251u);
    for (int pos = 1; pos <= 250; ++pos) {
        const auto& lead = leads[size_t(queue.RecordOf(pos))];
        ASSERT_TRUE(lead) << pos;
        EXPECT_EQ(lead->Path, PathOf(pos));
        EXPECT_EQ(lead->Tiled, pos % 3 == 0 ? -1 : 0);
        EXPECT_EQ(lead->ImageWidth, 100 + pos);
    }
    // A small queue is left to the open.
    MakeQueue(file("small.qu2"), {"/a.bmp", "/b.bmp"});
    LeadReadAhead small(p.QueueName, p.FileNameOnly);
    RawFile g;
    ASSERT_TRUE(g.OpenRead(p.QueueName));
    EXPECT_FALSE(small.Take(p.QueueName, g));
    // An empty path reads nothing.
    LeadReadAhead none(QString(), p.FileNameOnly);
    EXPECT_FALSE(none.Take(QString(), g));
}
