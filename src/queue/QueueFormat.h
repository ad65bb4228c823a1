#pragma once
// The queue file formats: the .qu2 header and image record, and the old
// .que header and record that are read once to convert them.
//
// Every record is packed. Integers are 16-bit little-endian two's
// complement; the slot tables Order and FreeList hold unsigned 16-bit
// big-endian entries. Text fields are fixed-width UTF-8, padded with spaces
// (a cut never splits a character) and trimmed when read. Flags are -1/0.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

namespace muralo {

inline constexpr int kHeaderBytes = 25600;    // QueueHeader
inline constexpr int kSlotBytes = 5120;       // one slot; a record with a date fills it
inline constexpr int kShortEntryBytes = 5114; // a record with FileDate code 2
inline constexpr int kMaxImages = 6000;       // Order and FreeList entries
inline constexpr int kMaxSlotNumber = 32767;  // the largest slot number a reader accepts
inline constexpr int kThumbnailBytes = 4000;
inline constexpr int kLegacyHeaderBytes = 5118;
inline constexpr int kLegacyRecordBytes = 5120;
inline constexpr int kLegacyMaxOrder = 1000; // LegacyOrder holds 2000 bytes

// Codes the file's integers hold.
namespace ResizeMethods {
enum : int16_t { Proportional = 0, Stretch = 1, Unresized = 2, QueueDefault = 3 };
} // namespace ResizeMethods
namespace ResizeTargets {
enum : int16_t { ScreenSize = 0, FixedSize = 1 };
} // namespace ResizeTargets
// Any value other than Sequential behaves as random.
namespace DisplayOrders {
enum : int16_t { Sequential = 1, Random = 2 };
} // namespace DisplayOrders

// Byte offset of slot r (1-based) in a .qu2 file.
inline constexpr qint64 SlotOffset(int slot) {
    return kHeaderBytes + qint64(slot - 1) * kSlotBytes;
}

// The tagged FileDate value: code 7 carries an OLE Automation date (days
// since 1899-12-30, local time), code 2 carries a 16-bit integer (always 0
// when written: "not examined yet"). Code 0 is read as code 2 with 0.
struct FileDateValue {
    int16_t Code = 2;
    double Date = 0.0; // meaningful for code 7
    bool operator==(const FileDateValue&) const = default;

    bool IsDate() const { return Code == 7; }
    static FileDateValue NotExamined() { return {2, 0.0}; }
    static FileDateValue FromDateTime(const QDateTime& when);
};

// OLE Automation dates, local time.
double OleDateFromDateTime(const QDateTime& when);
QDateTime DateTimeFromOleDate(double oleDate);
// True when the stored date names the same second as the file time; a
// record without a date never matches.
bool FileDateMatches(const FileDateValue& stored, const QDateTime& fileTime);

// The .qu2 header, 25600 bytes.
struct QueueHeader {
    QString Magic = QStringLiteral("QU2");
    int16_t LastShown = 0;
    QString RelinkFolder;
    QString AddFolder;
    int16_t DisplayOrder = DisplayOrders::Sequential;
    int16_t GammaOn = 0;
    int16_t SortByName = 0;
    int16_t ImageCount = 0;
    int16_t FreeCount = 0;
    int16_t NoDefaultSound = 0;
    int16_t SpareOption = 0;
    int16_t StartWithFirst = 0;
    int16_t DefaultTiled = 0;
    int16_t LargeMethod = 0;
    int16_t LargeFixedHeight = 0;
    int16_t LargeFixedWidth = 0;
    int16_t LargeTarget = 0;
    int16_t SmallMethod = 0;
    int16_t SmallFixedHeight = 0;
    int16_t SmallFixedWidth = 0;
    int16_t SmallTarget = 0;
    int16_t ThresholdWidth = 0;
    int16_t ThresholdHeight = 0;
    QString HeaderSpare;
    // Index 1..6000; index 0 is unused. Entries are slot numbers as stored.
    std::array<uint16_t, kMaxImages + 1> Order{};
    std::array<uint16_t, kMaxImages + 1> FreeList{};

    QByteArray Encode() const;
    // False when fewer than 25600 bytes are given.
    static bool Decode(const char* data, qint64 size, QueueHeader& out);

    static constexpr int kFieldWidthFolder = 128;
    static constexpr int kHeaderSpareWidth = 1301;
    static constexpr int kOrderOffset = 1600;
    static constexpr int kFreeListOffset = 13600;
};

// One image record, in a 5120-byte slot.
struct ImageEntry {
    QString Path;
    FileDateValue FileDate;
    int16_t Tiled = 0;
    int16_t ColorDepth = 0;
    int16_t OriginX = 0;
    int16_t OriginY = 0;
    int16_t ImageWidth = 0;
    int16_t ImageHeight = 0;
    int16_t HasThumbnail = 0;
    int16_t ResizeMethod = ResizeMethods::QueueDefault;
    int16_t ResizeTarget = 0;
    int16_t FixedWidth = 0;
    int16_t FixedHeight = 0;
    int16_t SoundOption = 0;
    QString SoundFile;
    QString EntrySpare;
    QByteArray Thumbnail; // up to 4000 bytes; padded with zero bytes when written

    // 5120 bytes for a date (code 7), 5114 for code 2.
    int EncodedSize() const { return FileDate.IsDate() ? kSlotBytes : kShortEntryBytes; }
    QByteArray Encode() const;
    // False when the code is unknown or the bytes end before the record
    // does. withThumbnail false skips copying the thumbnail (a list fill
    // needs only the leading fields).
    static bool Decode(const char* data, qint64 size, ImageEntry& out, bool withThumbnail = true);

    // Decodes only Path, FileDate and the twelve integers after it (what a
    // list row needs), leaving the other fields of out as they were.
    // recordSize receives the whole record's length by its FileDate code.
    static bool DecodeLead(const char* data, qint64 size, ImageEntry& out, int& recordSize);
    static constexpr int kLeadBytes = 260 + 10 + 24;

    static constexpr int kPathWidth = 260;
    static constexpr int kSoundWidth = 260;
    static constexpr int kSpareWidth = 566;
};

// The old .que header, 5118 bytes (read only; Encode exists to build files
// of the old kind for checks).
struct LegacyQueueHeader {
    QString Magic = QStringLiteral("QUE");
    int16_t LastShown = 0;
    QString RelinkFolder;
    QString AddFolder;
    int16_t DisplayOrder = 1; // the first integer
    int16_t GammaOn = 0;      // the seventh integer
    int16_t SortByName = 0;   // the eighth integer
    int16_t ImageCount = 0;
    // Index 1..1000, slot numbers read high byte first.
    std::array<uint16_t, kLegacyMaxOrder + 1> LegacyOrder{};

    QByteArray Encode() const;
    static bool Decode(const char* data, qint64 size, LegacyQueueHeader& out);
};

// The old .que image record, 5120 bytes with a date, 5114 with code 2.
struct LegacyImageEntry {
    QString ShortPath;
    FileDateValue FileDate;
    int16_t Tiled = 0;
    int16_t ColorDepth = 0;
    int16_t OriginX = 0;
    int16_t OriginY = 0;
    int16_t ImageWidth = 0;
    int16_t ImageHeight = 0;
    int16_t HasThumbnail = 0;
    int16_t LongPathFlag = 0;
    QString LongPath;
    QByteArray Thumbnail;

    // The path the record names: the long one when its flag is non-zero.
    QString ImagePath() const { return LongPathFlag != 0 ? LongPath : ShortPath; }

    QByteArray Encode() const;
    static bool Decode(const char* data, qint64 size, LegacyImageEntry& out);
};

// Text fields: UTF-8 cut to width without splitting a character, padded
// with spaces; read back trimmed.
QByteArray EncodeText(const QString& text, int width);
QString DecodeText(const char* data, int width);

} // namespace muralo
