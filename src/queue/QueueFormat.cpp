/*
 * Converts the queue file's headers and image records to and from their packed byte layouts. Each
 * Encode feeds its fields in a fixed order to a Writer, which appends them to one pre-sized array.
 * The matching Decode walks the same order with a Reader, whose failure flag stays set once any
 * read runs short, so ok() is checked only once at the end. Text passes through
 * EncodeText/DecodeText and dates through the tagged FileDateValue. Each Decode builds a local
 * value and assigns it to out only on success, so out is unchanged on failure.
 */
#include "queue/QueueFormat.h"

#include "app/TextRules.h"

#include <QTimeZone>
#include <cmath>
#include <cstring>

namespace muralo {

namespace {

// Appends packed little-endian fields to a byte array.
class Writer {
public:
    // Callers pass the full encoded size of the record, so appending never reallocates.
    explicit Writer(int reserve) { out_.reserve(reserve); }
    // Stores low byte first, so -2 becomes 0xFFFE and is written as FE FF.
    void i16(int16_t v) {
        const auto u = static_cast<uint16_t>(v);
        out_.append(char(u & 0xFF));
        out_.append(char(u >> 8));
    }
    void text(const QString& t, int width) { out_.append(EncodeText(t, width)); }
    // Cuts b to width and pads it with zero bytes: a 3000-byte thumbnail in a 4000-byte field gets
    // 1000 zeros.
    void bytes(const QByteArray& b, int width) {
        const QByteArray part = b.left(width);
        out_.append(part);
        if (part.size() < width) out_.append(QByteArray(width - part.size(), '\0'));
    }
    void fill(char c, int n) { out_.append(QByteArray(n, c)); }
    // Code 7 takes 2 + 8 bytes, holding the double's bit pattern low byte first; code 2 takes 2 +
    // 2. The 6-byte difference is why a record is 5120 or 5114 bytes.
    void date(const FileDateValue& d) {
        if (d.IsDate()) {
            i16(7);
            uint64_t bits = 0;
            std::memcpy(&bits, &d.Date, sizeof bits);
            for (int i = 0; i < 8; ++i)
                out_.append(char((bits >> (8 * i)) & 0xFF));
        } else {
            i16(2);
            i16(0);
        }
    }
    // Entries 1..count are written high byte first, and index 0 is skipped. For 6000 entries this
    // is 12000 bytes, the gap between kOrderOffset 1600 and kFreeListOffset 13600.
    void slotTable(const uint16_t* table, int count) {
        for (int i = 1; i <= count; ++i) {
            out_.append(char(table[i] >> 8));
            out_.append(char(table[i] & 0xFF));
        }
    }
    int size() const { return int(out_.size()); }
    // Moves the buffer out, so the Writer is spent after this call.
    QByteArray take() { return std::move(out_); }

private:
    QByteArray out_;
};

// Reads packed fields; every read checks the bounds and sets a failure flag
// instead of reading past the end.
class Reader {
public:
    Reader(const char* data, qint64 size) : d_(data), size_(size) {}
    bool ok() const { return ok_; }
    qint64 pos() const { return pos_; }
    // Once a read fails, every later read also fails and returns an empty or zero value, so fields
    // after a short read never pick up stray bytes.
    bool need(qint64 n) {
        if (!ok_ || pos_ + n > size_) ok_ = false;
        return ok_;
    }
    int16_t i16() {
        if (!need(2)) return 0;
        const auto lo = static_cast<unsigned char>(d_[pos_]);
        const auto hi = static_cast<unsigned char>(d_[pos_ + 1]);
        pos_ += 2;
        return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }
    QString text(int width) {
        if (!need(width)) return {};
        QString t = DecodeText(d_ + pos_, width);
        pos_ += width;
        return t;
    }
    QByteArray bytes(int width) {
        if (!need(width)) return {};
        QByteArray b(d_ + pos_, width);
        pos_ += width;
        return b;
    }
    void skip(int n) {
        if (need(n)) pos_ += n;
    }
    // An unknown code makes the whole decode fail. Code 0 carries no integer after it, while code
    // 2 consumes one more 16-bit value.
    FileDateValue date() {
        FileDateValue d;
        const int16_t code = i16();
        if (!ok_) return d;
        if (code == 7) {
            if (!need(8)) return d;
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= uint64_t(static_cast<unsigned char>(d_[pos_ + i])) << (8 * i);
            pos_ += 8;
            double v;
            std::memcpy(&v, &bits, sizeof v);
            d.Code = 7;
            d.Date = v;
        } else if (code == 2) {
            i16(); // the program only ever writes 0 here
            d = FileDateValue::NotExamined();
        } else if (code == 0) {
            d = FileDateValue::NotExamined();
        } else {
            ok_ = false;
        }
        return d;
    }
    // The whole table is bounds-checked up front, so a short buffer leaves the table untouched
    // rather than half filled.
    void slotTable(uint16_t* table, int count) {
        if (!need(qint64(count) * 2)) return;
        for (int i = 1; i <= count; ++i) {
            table[i] = uint16_t(static_cast<unsigned char>(d_[pos_]) << 8 |
                                static_cast<unsigned char>(d_[pos_ + 1]));
            pos_ += 2;
        }
    }

private:
    const char* d_;
    qint64 size_;
    qint64 pos_ = 0;
    bool ok_ = true;
};

// Day 0 of OLE Automation dates.
const QDate kOleEpoch(1899, 12, 30);

} // namespace

// Pads with spaces, not zeros: "abc" at width 5 becomes "abc" plus two spaces.
QByteArray EncodeText(const QString& text, int width) {
    QByteArray b = CutUtf8(text.toUtf8(), width);
    if (b.size() < width) b.append(QByteArray(width - b.size(), ' '));
    return b;
}

QString DecodeText(const char* data, int width) {
    // Only spaces pad a field; other blanks belong to the text.
    int from = 0, to = width;
    while (from < to && data[from] == ' ')
        ++from;
    // The padding, eight bytes at a time: a record's path field is mostly
    // padding, and a fill reads thousands of them.
    constexpr uint64_t kSpaces = 0x2020202020202020ull;
    while (to - from >= 8) {
        uint64_t tail;
        std::memcpy(&tail, data + to - 8, 8);
        if (tail != kSpaces) break;
        to -= 8;
    }
    // Trims the spaces the eight-byte loop left over, fewer than eight of them or a run that ends
    // in text.
    while (to > from && data[to - 1] == ' ')
        --to;
    return QString::fromUtf8(data + from, to - from);
}

double OleDateFromDateTime(const QDateTime& when) {
    const QDateTime local = when.toLocalTime();
    const qint64 days = kOleEpoch.daysTo(local.date());
    // Example: 1899-12-29 18:00 gives days -1 and frac 0.75, which returns -1.75.
    const double frac = local.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the day count is negative and the time of day is
    // still added as a positive fraction after it.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

QDateTime DateTimeFromOleDate(double oleDate) {
    // Values that are not finite, or beyond three million days, return an invalid QDateTime, which
    // callers such as FileDateMatches treat as no date.
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3.0e6) return {};
    const double whole = std::trunc(oleDate);
    const double frac = std::fabs(oleDate - whole);
    qint64 ms = std::llround(frac * 86400000.0);
    QDate day = kOleEpoch.addDays(qint64(whole));
    // Rounding a fraction just below one day can give 86400000 ms, which is not a valid time of
    // day. It is moved to midnight of the following day.
    if (ms >= 86400000) {
        day = day.addDays(1);
        ms -= 86400000;
    }
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

FileDateValue FileDateValue::FromDateTime(const QDateTime& when) {
    // File dates are kept to the second.
    QDateTime whole = when.toLocalTime();
    whole.setTime(QTime(whole.time().hour(), whole.time().minute(), whole.time().second()));
    // Always tagged as code 7.
    return {7, OleDateFromDateTime(whole)};
}

bool FileDateMatches(const FileDateValue& stored, const QDateTime& fileTime) {
    if (!stored.IsDate() || !fileTime.isValid()) return false;
    const QDateTime s = DateTimeFromOleDate(stored.Date);
    if (!s.isValid()) return false;
    // Both to whole seconds: a stored double may sit a hair off the second.
    const qint64 a = (s.toMSecsSinceEpoch() + 500) / 1000;
    // The file time is truncated while the stored date is rounded. A stored 12:00:04.9996 and a
    // file time of 12:00:05.300 both give second 5 and match.
    const qint64 b = fileTime.toLocalTime().toMSecsSinceEpoch() / 1000;
    return a == b;
}

// ---- QueueHeader ----

QByteArray QueueHeader::Encode() const {
    // The header adds up to 25600 bytes: 3 + 2 + 128 + 128 + 19×2 + 1301 = 1600 bytes before
    // Order, then two tables of 12000 bytes.
    Writer w(kHeaderBytes);
    w.text(Magic, 3);
    w.i16(LastShown);
    w.text(RelinkFolder, kFieldWidthFolder);
    w.text(AddFolder, kFieldWidthFolder);
    for (int16_t v : {DisplayOrder, GammaOn, SortByName, ImageCount, FreeCount, NoDefaultSound,
                      SpareOption, StartWithFirst, DefaultTiled, LargeMethod, LargeFixedHeight,
                      LargeFixedWidth, LargeTarget, SmallMethod, SmallFixedHeight, SmallFixedWidth,
                      SmallTarget, ThresholdWidth, ThresholdHeight})
        w.i16(v);
    // The spare width is what places Order exactly at kOrderOffset.
    w.text(HeaderSpare, kHeaderSpareWidth);
    w.slotTable(Order.data(), kMaxImages);
    w.slotTable(FreeList.data(), kMaxImages);
    return w.take();
}

bool QueueHeader::Decode(const char* data, qint64 size, QueueHeader& out) {
    // The documented size check comes first, although the Reader would also fail on a short
    // buffer.
    if (size < kHeaderBytes) return false;
    Reader r(data, size);
    QueueHeader h;
    h.Magic = r.text(3);
    h.LastShown = r.i16();
    h.RelinkFolder = r.text(kFieldWidthFolder);
    h.AddFolder = r.text(kFieldWidthFolder);
    for (int16_t* f : {&h.DisplayOrder, &h.GammaOn, &h.SortByName, &h.ImageCount, &h.FreeCount,
                       &h.NoDefaultSound, &h.SpareOption, &h.StartWithFirst, &h.DefaultTiled,
                       &h.LargeMethod, &h.LargeFixedHeight, &h.LargeFixedWidth, &h.LargeTarget,
                       &h.SmallMethod, &h.SmallFixedHeight, &h.SmallFixedWidth, &h.SmallTarget,
                       &h.ThresholdWidth, &h.ThresholdHeight})
        *f = r.i16();
    h.HeaderSpare = r.text(kHeaderSpareWidth);
    r.slotTable(h.Order.data(), kMaxImages);
    r.slotTable(h.FreeList.data(), kMaxImages);
    if (!r.ok()) return false;
    out = std::move(h);
    return true;
}

// ---- ImageEntry ----

QByteArray ImageEntry::Encode() const {
    // Writes 5120 bytes (260 + 10 + 24 + 260 + 566 + 4000) when the date is code 7, and 6 fewer
    // for code 2, as EncodedSize states.
    Writer w(kSlotBytes);
    w.text(Path, kPathWidth);
    w.date(FileDate);
    for (int16_t v : {Tiled, ColorDepth, OriginX, OriginY, ImageWidth, ImageHeight, HasThumbnail,
                      ResizeMethod, ResizeTarget, FixedWidth, FixedHeight, SoundOption})
        w.i16(v);
    w.text(SoundFile, kSoundWidth);
    w.text(EntrySpare, kSpareWidth);
    w.bytes(Thumbnail, kThumbnailBytes);
    return w.take();
}

// There is no up-front size check, because the length depends on the date code. The Reader's
// bounds decide.
bool ImageEntry::Decode(const char* data, qint64 size, ImageEntry& out, bool withThumbnail) {
    Reader r(data, size);
    ImageEntry e;
    e.Path = r.text(kPathWidth);
    e.FileDate = r.date();
    for (int16_t* f : {&e.Tiled, &e.ColorDepth, &e.OriginX, &e.OriginY, &e.ImageWidth,
                       &e.ImageHeight, &e.HasThumbnail, &e.ResizeMethod, &e.ResizeTarget,
                       &e.FixedWidth, &e.FixedHeight, &e.SoundOption})
        *f = r.i16();
    e.SoundFile = r.text(kSoundWidth);
    e.EntrySpare = r.text(kSpareWidth);
    // Skipping still needs the thumbnail's bytes to be present: skip fails on a short buffer just
    // as reading would.
    if (withThumbnail)
        e.Thumbnail = r.bytes(kThumbnailBytes);
    else
        r.skip(kThumbnailBytes);
    if (!r.ok()) return false;
    out = std::move(e);
    return true;
}

// Reads into locals first, so out keeps all its fields when the lead is short. It reads kLeadBytes
// for a dated record and 6 fewer for code 2.
bool ImageEntry::DecodeLead(const char* data, qint64 size, ImageEntry& out, int& recordSize) {
    Reader r(data, size);
    QString path = r.text(kPathWidth);
    const FileDateValue date = r.date();
    int16_t v[12];
    for (int16_t& x : v)
        x = r.i16();
    if (!r.ok()) return false;
    out.Path = std::move(path);
    out.FileDate = date;
    int i = 0;
    for (int16_t* f : {&out.Tiled, &out.ColorDepth, &out.OriginX, &out.OriginY, &out.ImageWidth,
                       &out.ImageHeight, &out.HasThumbnail, &out.ResizeMethod, &out.ResizeTarget,
                       &out.FixedWidth, &out.FixedHeight, &out.SoundOption})
        *f = v[i++];
    // Lets a caller step to the next record without decoding the rest of this one.
    recordSize = date.IsDate() ? kSlotBytes : kShortEntryBytes;
    return true;
}

// ---- LegacyQueueHeader ----

QByteArray LegacyQueueHeader::Encode() const {
    // The legacy header comes to 5118 bytes: 285 bytes of fields, the 2000-byte order table, then
    // 2000 + 833 spaces.
    Writer w(kLegacyHeaderBytes);
    w.text(Magic, 3);
    w.i16(LastShown);
    w.text(RelinkFolder, 128);
    w.text(AddFolder, 128);
    w.i16(DisplayOrder);
    // Five zero integers sit between DisplayOrder and GammaOn, which Decode passes over with
    // skip(10).
    for (int i = 0; i < 5; ++i)
        w.i16(0);
    w.i16(GammaOn);
    w.i16(SortByName);
    w.fill(' ', 4);
    w.i16(ImageCount);
    w.i16(0);
    w.slotTable(LegacyOrder.data(), kLegacyMaxOrder);
    w.fill(' ', 2000);
    w.fill(' ', 833);
    return w.take();
}

// The trailing 2833 bytes are never read, but the size check still requires them to be present.
bool LegacyQueueHeader::Decode(const char* data, qint64 size, LegacyQueueHeader& out) {
    if (size < kLegacyHeaderBytes) return false;
    Reader r(data, size);
    LegacyQueueHeader h;
    h.Magic = r.text(3);
    h.LastShown = r.i16();
    h.RelinkFolder = r.text(128);
    h.AddFolder = r.text(128);
    h.DisplayOrder = r.i16();
    r.skip(10);
    h.GammaOn = r.i16();
    h.SortByName = r.i16();
    r.skip(4);
    h.ImageCount = r.i16();
    r.skip(2);
    r.slotTable(h.LegacyOrder.data(), kLegacyMaxOrder);
    if (!r.ok()) return false;
    out = std::move(h);
    return true;
}

// ---- LegacyImageEntry ----

QByteArray LegacyImageEntry::Encode() const {
    // The legacy record is 128 + 10 + 16 + 260 + 706 + 4000 = 5120 bytes with a code-7 date.
    Writer w(kLegacyRecordBytes);
    w.text(ShortPath, 128);
    w.date(FileDate);
    for (int16_t v :
         {Tiled, ColorDepth, OriginX, OriginY, ImageWidth, ImageHeight, HasThumbnail, LongPathFlag})
        w.i16(v);
    w.text(LongPath, 260);
    w.fill(' ', 706);
    w.bytes(Thumbnail, kThumbnailBytes);
    return w.take();
}

bool LegacyImageEntry::Decode(const char* data, qint64 size, LegacyImageEntry& out) {
    Reader r(data, size);
    LegacyImageEntry e;
    e.ShortPath = r.text(128);
    e.FileDate = r.date();
    for (int16_t* f : {&e.Tiled, &e.ColorDepth, &e.OriginX, &e.OriginY, &e.ImageWidth,
                       &e.ImageHeight, &e.HasThumbnail, &e.LongPathFlag})
        *f = r.i16();
    e.LongPath = r.text(260);
    r.skip(706);
    // The thumbnail is always read, so even a code-2 record needs its full 5114 bytes.
    e.Thumbnail = r.bytes(kThumbnailBytes);
    if (!r.ok()) return false;
    out = std::move(e);
    return true;
}

} // namespace muralo
