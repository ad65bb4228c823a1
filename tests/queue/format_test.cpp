// The queue file format and the guarded accesses.

#include "queue/Queue.h"
#include "queue/QueueFormat.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace muralo;

namespace {

// Returns an empty array when the file cannot be opened, so a missing queue file fails the size
// assertions instead of throwing.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Reads a signed little-endian 16-bit value at a byte offset; for example, bytes 0x70 0x17 give
// 0x1770, which is 6000.
int16_t Le16(const QByteArray& b, int at) {
    // The uint8_t casts stop a negative char from sign-extending before the shift, and the final
    // int16_t cast turns 0xFFFF into -1, the value the format uses for true.
    return int16_t(uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8));
}

// Each test gets a fresh temporary folder; p is declared before q so it already exists when q is
// constructed from it, and SetUp fills p's fields only after that.
struct QueueFixture : ::testing::Test {
    test::TempFolder dir;
    Program p;
    Queue q{p};
    void SetUp() override {
        p.ProgramFolder = dir.path();
        p.ScreenWidth = 1024;
        p.ScreenHeight = 768;
        p.QueueName = dir.file("q.qu2");
    }
};

} // namespace

TEST_F(QueueFixture, NewEmptyQueueIsByteExact) {
    q.ResetHeader();
    ASSERT_TRUE(q.WriteHeader(p.QueueName, q.Header));
    const QByteArray b = ReadAll(p.QueueName);
    // A header is 25600 bytes: the magic at 0, LastShown at 3, a 128-byte folder at 5, ImageCount
    // at 267, FreeCount at 269, spaces from 299 to 1599, 6000 two-byte Order entries from 1600,
    // then the free list from 13600.
    ASSERT_EQ(b.size(), 25600);
    EXPECT_EQ(b.left(3), "QU2");
    EXPECT_EQ(Le16(b, 3), 0);      // LastShown
    EXPECT_EQ(Le16(b, 267), 0);    // ImageCount
    EXPECT_EQ(Le16(b, 269), 6000); // FreeCount
    EXPECT_EQ(b.mid(299, 1301), QByteArray(1301, ' '));
    EXPECT_EQ(b.mid(1600, 12000), QByteArray(12000, '\0'));
    // The free list is big-endian like Order: its first entry holds 0x1770 (6000) and its last, at
    // 25598, holds 1.
    EXPECT_EQ(uint8_t(b[13600]), 0x17);
    EXPECT_EQ(uint8_t(b[13601]), 0x70);
    EXPECT_EQ(uint8_t(b[25598]), 0x00);
    EXPECT_EQ(uint8_t(b[25599]), 0x01);
    // Folders name the program folder, padded with spaces.
    EXPECT_EQ(b.mid(5, 128).trimmed(), QFile::encodeName(dir.path()));
    // FileBusy is false again after the write, so WriteHeader releases the guard it took.
    EXPECT_TRUE(HeaderConsistent(q.Header));
    EXPECT_FALSE(p.FileBusy);
}

TEST_F(QueueFixture, HeaderRoundTripsEveryField) {
    QueueHeader h;
    h.LastShown = 3;
    h.RelinkFolder = QStringLiteral("/r");
    h.AddFolder = QStringLiteral("/a");
    int16_t v = 10;
    // The 19 integer fields get 10 through 28 in this order, so every value is distinct and a
    // swapped offset would show up.
    for (int16_t* f : {&h.DisplayOrder, &h.GammaOn, &h.SortByName, &h.ImageCount, &h.FreeCount,
                       &h.NoDefaultSound, &h.SpareOption, &h.StartWithFirst, &h.DefaultTiled,
                       &h.LargeMethod, &h.LargeFixedHeight, &h.LargeFixedWidth, &h.LargeTarget,
                       &h.SmallMethod, &h.SmallFixedHeight, &h.SmallFixedWidth, &h.SmallTarget,
                       &h.ThresholdWidth, &h.ThresholdHeight})
        *f = v++;
    h.Order[1] = 0x1234;
    // Index 6000 is the last valid free-list entry, and 32767 is the largest int16 value.
    h.FreeList[6000] = 32767;
    const QByteArray b = h.Encode();
    ASSERT_EQ(b.size(), 25600);
    // Integers start at 261 and step by 2, so the nineteenth lands at 261 + 18*2 = 297.
    EXPECT_EQ(Le16(b, 261), 10);       // DisplayOrder
    EXPECT_EQ(Le16(b, 297), 28);       // ThresholdHeight, the last integer
    EXPECT_EQ(uint8_t(b[1600]), 0x12); // Order big-endian
    EXPECT_EQ(uint8_t(b[1601]), 0x34);
    QueueHeader back;
    ASSERT_TRUE(QueueHeader::Decode(b.constData(), b.size(), back));
    // Re-encoding the decoded header must give identical bytes, which proves no field is dropped
    // or moved.
    EXPECT_EQ(back.Encode(), b);
    EXPECT_EQ(back.ThresholdHeight, 28);
    EXPECT_EQ(back.Order[1], 0x1234);
    // A buffer one byte short of 25600 is refused.
    EXPECT_FALSE(QueueHeader::Decode(b.constData(), 25599, back));
}

TEST_F(QueueFixture, RecordSizeFollowsFileDateCode) {
    q.ResetHeader();
    ASSERT_TRUE(q.WriteHeader(p.QueueName, q.Header));
    q.Header.ImageCount = 1;
    q.CurrentEntry = ImageEntry{};
    q.CurrentEntry.Path = QStringLiteral("/pics/a.bmp");
    q.CurrentEntry.Tiled = -1;
    q.CurrentEntry.FixedWidth = 1024;
    // With FreeCount 6000, the entry FreeList[6000] is 1, so slot 1 is taken and FreeCount drops
    // to 5999; Order[1] is set to that slot.
    const int slot = q.TakeFreeRecord(q.Header, 1, p.QueueName);
    ASSERT_EQ(slot, 1);
    ASSERT_TRUE(q.WriteEntry(p.QueueName, slot));
    QByteArray b = ReadAll(p.QueueName);
    // The record for slot 1 starts right after the header. With FileDate code 2 it carries a
    // 2-byte value, making it 5114 bytes.
    ASSERT_EQ(b.size(), 25600 + 5114);
    EXPECT_EQ(b.mid(25600, 11), "/pics/a.bmp");
    // The FileDate code is at 260, directly after the 260-byte path field, and its value follows
    // at 262.
    EXPECT_EQ(Le16(b, 25600 + 260), 2); // code 2
    EXPECT_EQ(Le16(b, 25600 + 262), 0);
    // Every later field sits 6 bytes earlier than in a dated record, so Tiled is at 264 here and
    // at 270 with code 7.
    EXPECT_EQ(Le16(b, 25600 + 264), -1);   // Tiled right after
    EXPECT_EQ(Le16(b, 25600 + 282), 1024); // FixedWidth at 288 - 6
    EXPECT_EQ(uint8_t(b[1600]), 0);        // Order[1] = slot 1
    EXPECT_EQ(uint8_t(b[1601]), 1);
    EXPECT_EQ(Le16(b, 269), 5999);

    // With a thumbnail taken the record gets a date and fills its slot.
    q.CurrentEntry.FileDate = FileDateValue::FromDateTime(QDateTime({2024, 5, 6}, {7, 8, 9}));
    // HasThumbnail uses -1 for true. The thumbnail bytes are stored from offset 1120 of the
    // record.
    q.CurrentEntry.HasThumbnail = -1;
    q.CurrentEntry.Thumbnail = QByteArray("\xFF\xD8jpeg", 6);
    ASSERT_TRUE(q.WriteEntry(p.QueueName, slot));
    b = ReadAll(p.QueueName);
    ASSERT_EQ(b.size(), 25600 + 5120);
    EXPECT_EQ(Le16(b, 25600 + 260), 7);
    EXPECT_EQ(Le16(b, 25600 + 270), -1);   // Tiled
    EXPECT_EQ(Le16(b, 25600 + 288), 1024); // FixedWidth
    EXPECT_EQ(b.mid(25600 + 1120, 6), QByteArray("\xFF\xD8jpeg", 6));

    ImageEntry saved = q.CurrentEntry;
    q.CurrentEntry = ImageEntry{};
    ASSERT_TRUE(q.ReadEntry(slot));
    EXPECT_EQ(q.CurrentEntry.Path, saved.Path);
    EXPECT_EQ(q.CurrentEntry.FileDate, saved.FileDate);
    // Comparing the encoded bytes also checks every field that the preceding assertions do not
    // name.
    EXPECT_EQ(q.CurrentEntry.Encode(), saved.Encode());
}

TEST_F(QueueFixture, ReaderRefusesMalformedRecords) {
    q.ResetHeader();
    ASSERT_TRUE(q.WriteHeader(p.QueueName, q.Header));
    q.CurrentEntry.Path = QStringLiteral("/x.bmp");
    ASSERT_TRUE(q.WriteEntry(p.QueueName, 1));
    const ImageEntry before = q.CurrentEntry;

    // writeRefused marks slots that WriteEntry itself must reject. For slots past the end of the
    // file, only the read is checked.
    struct Case {
        const char* name;
        int slot;
        bool writeRefused;
    } cases[] = {{"past the end", 2, false},
                 {"far past the end", 32767, false},
                 {"zero", 0, true},
                 {"negative", -5, true},
                 {"beyond the largest slot", 32768, true}};
    for (const auto& c : cases) {
        EXPECT_FALSE(q.ReadEntry(c.slot)) << c.name;
        if (c.writeRefused) {
            EXPECT_FALSE(q.WriteEntry(p.QueueName, c.slot)) << c.name;
        }
        // Each refused call must leave FileBusy false, so no failure path keeps the guard held.
        EXPECT_FALSE(p.FileBusy) << c.name;
    }
    // The file is still the header plus one 5114-byte record, so none of the refused writes
    // changed its length.
    EXPECT_EQ(ReadAll(p.QueueName).size(), 25600 + 5114); // nothing written over the header

    // An unknown FileDate code, a code 7 record cut short, code 0 accepted.
    QByteArray rec = before.Encode();
    // Byte 260 is the FileDate code; 5 is not a known code, so the read fails.
    rec[260] = 5;
    QFile f(p.QueueName);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(25600);
    f.write(rec);
    f.close();
    EXPECT_FALSE(q.ReadEntry(1));

    ImageEntry dated = before;
    // The pair is the code and its value: code 7 with an OLE date of 45000.5.
    dated.FileDate = {7, 45000.5};
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(25600);
    f.seek(25600);
    // The file is cut back to the header first. The record then loses 6 bytes, leaving a code 7
    // record as short as a code 2 one.
    f.write(dated.Encode().left(5114));
    f.close();
    EXPECT_FALSE(q.ReadEntry(1)) << "a dated record missing its last bytes";

    QByteArray zero = before.Encode(); // code 2, 5114 bytes
    // Removing the two value bytes and appending two spaces keeps the code 0 record at 5114 bytes,
    // with every later field shifted as in code 2.
    zero.remove(262, 2);               // code 0 has no value bytes
    zero[260] = 0;
    zero.append("  ");
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(25600);
    f.seek(25600);
    f.write(zero);
    f.close();
    ASSERT_TRUE(q.ReadEntry(1));
    // Code 0 decodes as NotExamined, and the path still reads correctly, so the shifted layout
    // lines up.
    EXPECT_EQ(q.CurrentEntry.FileDate, FileDateValue::NotExamined());
    EXPECT_EQ(q.CurrentEntry.Path, before.Path);
}

TEST_F(QueueFixture, GuardBacksOffWhileFileBusy) {
    q.ResetHeader();
    // Setting the flag by hand stands for another holder of the file; each guarded call must then
    // fail without touching the disk.
    p.FileBusy = true;
    EXPECT_FALSE(q.WriteHeader(p.QueueName, q.Header));
    EXPECT_FALSE(q.ReadEntry(1));
    EXPECT_FALSE(q.WriteEntry(p.QueueName, 1));
    q.SaveHeader();
    // SaveHeader returns nothing, so the only sign that it backed off is that no file was created.
    EXPECT_FALSE(QFileInfo::exists(p.QueueName)) << "nothing opened while busy";
    // A call that did not take the guard must not clear it.
    EXPECT_TRUE(p.FileBusy) << "the holder's flag stays set";
}

TEST(QueueText, FieldsCutWithoutSplittingCharacters) {
    const QString longPath = QStringLiteral("/") + QString(300, u'a');
    // A text field is always exactly the given width; a 301-character path is cut to 260 bytes.
    EXPECT_EQ(EncodeText(longPath, 260).size(), 260);
    // 259 ASCII bytes then a two-byte character: it does not fit whole.
    const QString accented = QString(259, u'b') + QChar(0xE9);
    const QByteArray cut = EncodeText(accented, 260);
    ASSERT_EQ(cut.size(), 260);
    EXPECT_EQ(cut.back(), ' ');
    EXPECT_EQ(DecodeText(cut.constData(), 260), QString(259, u'b'));
    // DecodeText strips spaces at both ends but keeps a tab, so only space padding is removed.
    EXPECT_EQ(DecodeText("  pad  ", 7), QStringLiteral("pad"));
    EXPECT_EQ(DecodeText(" tab\t ", 6), QStringLiteral("tab\t"));
}

TEST(QueueText, FileDatesCompareToTheSecond) {
    const QDateTime t({2023, 3, 4}, {12, 30, 15, 700});
    const FileDateValue d = FileDateValue::FromDateTime(t);
    EXPECT_TRUE(FileDateMatches(d, t));
    // t is at 700 ms, and adding 200 ms stays within the same second, so it still matches; adding
    // a whole second does not.
    EXPECT_TRUE(FileDateMatches(d, t.addMSecs(200)));
    EXPECT_FALSE(FileDateMatches(d, t.addSecs(1)));
    // A NotExamined date never matches any real time.
    EXPECT_FALSE(FileDateMatches(FileDateValue::NotExamined(), t));
    // OLE dates count days from 1899-12-30, so 12:00 the next day is 1.5.
    EXPECT_DOUBLE_EQ(OleDateFromDateTime(QDateTime({1899, 12, 31}, {12, 0})), 1.5);
    // Before the epoch the sign covers the whole value: one day back at 06:00 is -(1 + 0.25), not
    // -1 + 0.25.
    EXPECT_DOUBLE_EQ(OleDateFromDateTime(QDateTime({1899, 12, 29}, {6, 0})), -1.25);
    // The epoch's own day counts forwards, as the days after it do.
    EXPECT_DOUBLE_EQ(OleDateFromDateTime(QDateTime({1899, 12, 30}, {18, 0})), 0.75);
    EXPECT_EQ(DateTimeFromOleDate(-1.25), QDateTime({1899, 12, 29}, {6, 0}));
}

// Each row is the input header fields followed by the expected fields after NormaliseHeader and
// its return value.
struct NormaliseCase {
    const char* name;
    int16_t lastShown, imageCount, displayOrder, startWithFirst;
    int16_t method, target, fixed, threshold;
    int16_t wantLastShown, wantMethod, wantTarget, wantFixedW, wantThresholdW, wantThresholdH;
    bool wantOk;
};

TEST(QueueNormalise, RepairsHeaderFields) {
    const NormaliseCase cases[] = {
        {"LastShown beyond the count", 9, 4, 2, 0, 0, 0, 800, 100, 4, 0, 0, 800, 100, 100, true},
        {"negative LastShown", -3, 4, 2, 0, 1, 1, 800, 100, 0, 1, 1, 800, 100, 100, true},
        {"start with first in sequence", 3, 4, 1, -1, 2, 0, 800, 100, 0, 2, 0, 800, 100, 100, true},
        {"zero sizes and thresholds", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1024, 512, 384, true},
        {"sizes too large", 0, 0, 1, 0, -1, 5, 3000, 2000, 0, 2, 0, 1024, 512, 384, true},
        {"negative count", 2, -7, 1, 0, 3, -1, 31, 31, 0, 2, 0, 1024, 512, 384, true},
        {"count above 6000", 2, 6001, 1, 0, 0, 0, 800, 100, 2, 0, 0, 800, 100, 100, false},
    };
    for (const auto& c : cases) {
        QueueHeader h;
        h.LastShown = c.lastShown;
        h.ImageCount = c.imageCount;
        h.DisplayOrder = c.displayOrder;
        h.StartWithFirst = c.startWithFirst;
        h.LargeMethod = h.SmallMethod = c.method;
        h.LargeTarget = h.SmallTarget = c.target;
        h.LargeFixedWidth = h.SmallFixedWidth = c.fixed;
        // The height is 600 for an 800-wide size; otherwise it equals the width, so the bad-size
        // rows also have bad heights.
        h.LargeFixedHeight = h.SmallFixedHeight = c.fixed == 800 ? 600 : c.fixed;
        h.ThresholdWidth = h.ThresholdHeight = c.threshold;
        EXPECT_EQ(NormaliseHeader(h, 1024, 768), c.wantOk) << c.name;
        EXPECT_EQ(h.LastShown, c.wantLastShown) << c.name;
        EXPECT_EQ(h.LargeMethod, c.wantMethod) << c.name;
        EXPECT_EQ(h.SmallMethod, c.wantMethod) << c.name;
        EXPECT_EQ(h.SmallTarget, c.wantTarget) << c.name;
        EXPECT_EQ(h.LargeFixedWidth, c.wantFixedW) << c.name;
        EXPECT_EQ(h.ThresholdWidth, c.wantThresholdW) << c.name;
        EXPECT_EQ(h.ThresholdHeight, c.wantThresholdH) << c.name;
        // In every case, including the refused one, StartWithFirst ends as 0 or -1.
        EXPECT_TRUE(h.StartWithFirst == 0 || h.StartWithFirst == -1) << c.name;
    }
}

TEST(QueueNormalise, ResetKeepsDefaultsAndNormalisesFlags) {
    QueueHeader h;
    h.RelinkFolder = QStringLiteral("/no/such/folder/anywhere");
    h.AddFolder = QStringLiteral("/");
    h.DisplayOrder = 5;
    h.GammaOn = 3;
    h.SortByName = 0;
    h.StartWithFirst = 1;
    h.NoDefaultSound = 2;
    h.SpareOption = 7;
    h.LargeMethod = 1;
    h.ThresholdWidth = 333;
    h.ImageCount = 12;
    h.Order[3] = 9;
    // The test shows which fields reset changes and which it keeps. The relink folder is replaced
    // by the program folder, while "/" is kept. DisplayOrder 5 becomes 1, GammaOn 3 and
    // StartWithFirst 1 become -1, and SpareOption becomes 0. SortByName, NoDefaultSound, the size
    // method and the threshold are kept. The count and Order are cleared and the free list is
    // refilled.
    ResetHeader(h, QStringLiteral("/prog"));
    EXPECT_EQ(h.RelinkFolder, QStringLiteral("/prog"));
    EXPECT_EQ(h.AddFolder, QStringLiteral("/"));
    EXPECT_EQ(h.DisplayOrder, 1);
    EXPECT_EQ(h.GammaOn, -1);
    EXPECT_EQ(h.SortByName, 0);
    EXPECT_EQ(h.StartWithFirst, -1);
    EXPECT_EQ(h.NoDefaultSound, 2);
    EXPECT_EQ(h.SpareOption, 0);
    EXPECT_EQ(h.LargeMethod, 1);
    EXPECT_EQ(h.ThresholdWidth, 333);
    EXPECT_EQ(h.ImageCount, 0);
    EXPECT_EQ(h.Order[3], 0);
    EXPECT_EQ(h.FreeList[6000], 1);
    EXPECT_TRUE(HeaderConsistent(h));
}

TEST(LegacyFormat, RecordsRoundTripWithShiftedFields) {
    LegacyQueueHeader h;
    h.LastShown = 2;
    h.DisplayOrder = 2;
    h.GammaOn = -1;
    h.SortByName = -1;
    h.ImageCount = 3;
    h.LegacyOrder[1] = 7;
    const QByteArray hb = h.Encode();
    // A legacy header is 5118 bytes. It holds a -1 flag at 273 and ImageCount at 281, and
    // LegacyOrder entries are single bytes from 286.
    ASSERT_EQ(hb.size(), 5118);
    EXPECT_EQ(Le16(hb, 273), -1);
    EXPECT_EQ(Le16(hb, 281), 3);
    EXPECT_EQ(uint8_t(hb[286]), 7);
    LegacyQueueHeader hback;
    ASSERT_TRUE(LegacyQueueHeader::Decode(hb.constData(), hb.size(), hback));
    EXPECT_EQ(hback.Encode(), hb);

    LegacyImageEntry e;
    e.ShortPath = QStringLiteral("/short.bmp");
    e.LongPath = QStringLiteral("/a long name.bmp");
    e.LongPathFlag = -1;
    e.ImageWidth = 640;
    QByteArray eb = e.Encode();
    ASSERT_EQ(eb.size(), 5114);
    // Legacy records follow the same 6-byte shift: ImageWidth is at 140 with a 2-byte date and at
    // 146 with code 7, in records of 5114 and 5120 bytes.
    EXPECT_EQ(Le16(eb, 146 - 6), 640);
    e.FileDate = {7, 40000.25};
    eb = e.Encode();
    ASSERT_EQ(eb.size(), 5120);
    EXPECT_EQ(Le16(eb, 146), 640);
    LegacyImageEntry eback;
    ASSERT_TRUE(LegacyImageEntry::Decode(eb.constData(), eb.size(), eback));
    // With LongPathFlag set to -1, ImagePath returns the long path rather than the short one.
    EXPECT_EQ(eback.ImagePath(), QStringLiteral("/a long name.bmp"));
    EXPECT_EQ(eback.FileDate, e.FileDate);
}
