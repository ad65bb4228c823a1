// The PNG road that inflates the image data in one piece against the
// libpng road, row by row, on files made here chunk by chunk: every filter
// type, the layouts writers use, and the files it must leave to libpng.

#include "platform/imaging/Picbuf.h"
#include "platform/imaging/ShrinkingDecoder.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cstdlib>
#include <functional>
#include <sys/resource.h>

using namespace muralo;
using namespace muralo::test;

namespace {

// Writes v as four bytes, most significant first, the byte order PNG uses for every length, size
// and CRC.
void PutBig32(QByteArray& b, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 255));
}

// Builds one PNG chunk: the body's length, the four-letter type, the body, then a CRC over type
// and body; damageCrc flips the CRC's lowest bit so the chunk fails its check while its length
// still frames it correctly.
QByteArray Chunk(const char* type, const QByteArray& body, bool damageCrc = false) {
    QByteArray c;
    PutBig32(c, uint32_t(body.size()));
    const QByteArray typed = QByteArray(type, 4) + body;
    c += typed;
    PutBig32(c, Crc32(typed) ^ (damageCrc ? 1u : 0u));
    return c;
}

// The 13-byte IHDR body: width, height, bit depth, colour type, compression method 0, filter
// method 0, then the interlace flag.
QByteArray Header(int w, int h, int depth, int colour, int interlace = 0) {
    QByteArray b;
    PutBig32(b, uint32_t(w));
    PutBig32(b, uint32_t(h));
    b.append(char(depth));
    b.append(char(colour));
    b.append(char(0));
    b.append(char(0));
    b.append(char(interlace));
    return b;
}

// The PNG Paeth predictor over left (a), above (b) and upper-left (c); ties go to a first, then b,
// as the decoder expects.
int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The raw rows of `pixels` (bpp bytes a pixel), each filtered with the type
// `filterOf` gives its row, as an encoder would.
QByteArray Filtered(const QByteArray& pixels, int w, int h, int bpp,
                    const std::function<int(int)>& filterOf) {
    // Each filtered row is one filter-type byte followed by w*bpp bytes; the all-zero row stands
    // in as "above" for row 0.
    const int bytes = w * bpp;
    QByteArray out;
    const QByteArray zero(bytes, '\0');
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(pixels.constData()) + y * bytes;
        const auto* up = y ? row - bytes : reinterpret_cast<const uint8_t*>(zero.constData());
        const int f = filterOf(y);
        out.append(char(f));
        for (int i = 0; i < bytes; ++i) {
            // a and c reach back one whole pixel (bpp bytes), so channels only predict from the
            // same channel, and bytes in the first pixel see 0 on the left.
            const int a = i >= bpp ? row[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
            // Filter 3 floors the mean, e.g. a=5, b=8 predicts 6; any type outside 1..4, including
            // 0, predicts 0 and leaves the byte raw.
            const int predicted = f == 1   ? a
                                  : f == 2 ? b
                                  : f == 3 ? (a + b) / 2
                                  : f == 4 ? Paeth(a, b, c)
                                           : 0;
            // The difference is kept modulo 256, e.g. row 3, predicted 10, stores 249.
            out.append(char((row[i] - predicted) & 255));
        }
    }
    return out;
}

// A zlib stream of the bytes.
QByteArray Zlib(const QByteArray& raw) {
    // qCompress puts a four-byte uncompressed length in front of its zlib stream; dropping it
    // leaves exactly what IDAT carries.
    return qCompress(raw, 6).mid(4);
}

// Pixels with fine detail, so that every predictor has work, and alpha
// from clear to opaque when there are four channels.
QByteArray Pixels(int w, int h, int bpp) {
    // A fixed seed keeps every run's pixels, and so each expected result, the same.
    QRandomGenerator rng(7);
    QByteArray px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            px.append(char((x * 5 + y) & 255));
            px.append(char((y * 3 + int(rng.bounded(40u))) & 255));
            px.append(char(((x ^ y) * 7) & 255));
            if (bpp == 4) px.append(char(x % 3 == 0 ? 255 : (x * 11 + y * 13) & 255));
        }
    return px;
}

struct PngParts {
    int w = 64, h = 40, bpp = 3;
    // Filters cycle 0,1,2,3,4 down the rows, so the default 40-row picture uses every type eight
    // times.
    std::function<int(int)> filterOf = [](int y) { return y % 5; };
    int pieces = 1;    // image data chunks
    QByteArray before; // chunks between the header and the image data
    QByteArray after;  // chunks after the image data
    bool end = true;   // an end chunk
    int cutData = 0;   // bytes taken from the image data's end
    bool damageData = false;
};

QByteArray MakePng(const PngParts& p, QByteArray raw = {}) {
    // A caller-given raw stream replaces the encoder's rows, letting a case hand in deliberately
    // wrong filtered data.
    if (raw.isEmpty()) raw = Filtered(Pixels(p.w, p.h, p.bpp), p.w, p.h, p.bpp, p.filterOf);
    QByteArray data = Zlib(raw);
    data.chop(p.cutData);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // Colour type 6 is RGBA and 2 is RGB, both at 8 bits, matching the bpp the pixels were made
    // with.
    png += Chunk("IHDR", Header(p.w, p.h, 8, p.bpp == 4 ? 6 : 2));
    png += p.before;
    // A ceiling division, so pieces chunks cover all the data, e.g. 970 bytes in 97 pieces gives
    // 97 chunks of 10; damageData spoils only the first IDAT.
    const qsizetype piece = (data.size() + p.pieces - 1) / p.pieces;
    for (qsizetype at = 0; at < data.size(); at += piece)
        png += Chunk("IDAT", data.mid(at, piece), p.damageData && at == 0);
    png += p.after;
    if (p.end) png += Chunk("IEND", {});
    return png;
}

// Adam7 passes, each row unfiltered: an interlaced RGB picture.
QByteArray Interlaced(int w, int h) {
    const QByteArray px = Pixels(w, h, 3);
    const int x0[] = {0, 4, 0, 2, 0, 1, 0}, y0[] = {0, 0, 4, 0, 2, 0, 1};
    const int dx[] = {8, 8, 4, 4, 2, 2, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    QByteArray raw;
    for (int pass = 0; pass < 7; ++pass) {
        // A pass whose first column lies past the width has no pixels; one whose first row lies
        // past the height simply yields no rows below.
        if (x0[pass] >= w) continue;
        for (int y = y0[pass]; y < h; y += dy[pass]) {
            raw.append(char(0));
            // Each pass row takes every dx-th pixel from its start column, three bytes each, with
            // filter byte 0 ahead of it.
            for (int x = x0[pass]; x < w; x += dx[pass])
                raw += px.mid((y * w + x) * 3, 3);
        }
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += Chunk("IHDR", Header(w, h, 8, 2, 1));
    png += Chunk("IDAT", Zlib(raw));
    png += Chunk("IEND", {});
    return png;
}

// A picture of another colour type and depth, rows unfiltered.
QByteArray OtherKind(int w, int h, int depth, int colour, int samples) {
    QByteArray raw;
    for (int y = 0; y < h; ++y) {
        raw.append(char(0));
        // Row length in bytes is w*samples*depth/8, e.g. 20 pixels of 16-bit RGB give 120 bytes.
        for (int i = 0; i < w * samples * depth / 8; ++i)
            raw.append(char((i * 7 + y * 3) & 255));
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += Chunk("IHDR", Header(w, h, depth, colour));
    // Colour type 3 needs a PLTE chunk; 256 grey entries cover every 8-bit index.
    if (colour == 3) {
        QByteArray palette;
        for (int i = 0; i < 256; ++i)
            palette += QByteArray(3, char(i));
        png += Chunk("PLTE", palette);
    }
    png += Chunk("IDAT", Zlib(raw));
    png += Chunk("IEND", {});
    return png;
}

QImage Photo(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y,
                         qRgb(x * 255 / size.width(), (x * y) & 255, ((x / 9) ^ (y / 7)) * 30));
    return img;
}

} // namespace

TEST(PngOnePiece, ReadsWhatLibpngReadsAndLeavesItTheRest) {
    TempFolder dir;
    // Starts from the defaults, so each case names only how it differs from the plain RGB file.
    auto with = [](const std::function<void(PngParts&)>& edit) {
        PngParts p;
        edit(p);
        return MakePng(p);
    };
    const QByteArray rgbRaw = Filtered(Pixels(64, 40, 3), 64, 40, 3, [](int y) { return y % 5; });
    QByteArray badFilter = rgbRaw;
    // Index (1 + 64*3) * 10 = 1930 is the filter byte of row 10; 7 lies outside PNG's types 0 to
    // 4.
    badFilter[(1 + 64 * 3) * 10] = char(7);
    QByteArray shortRaw = rgbRaw;
    // Removes exactly one row (one filter byte plus 192 pixel bytes), leaving 39 of the 40 rows
    // the header claims.
    shortRaw.chop(1 + 64 * 3);
    QImage transparentKey(40, 30, QImage::Format_ARGB32);
    transparentKey.fill(qRgba(0, 0, 0, 0));
    transparentKey.setPixel(3, 3, qRgba(200, 10, 10, 255));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool onePiece;       // the one-piece road takes it
        bool rows;           // libpng's road takes it
        bool asPlain = true; // loading it whole gives the same answer
    };
    const QByteArray text = Chunk("tEXt", QByteArray("Comment\0", 8) + QByteArray(3000, 'x'));
    const QByteArray profile = Chunk("iCCP", QByteArray("icc\0\0", 5) + QByteArray(500, 'p'));
    const Case cases[] = {
        {"every filter, RGB", with([](PngParts&) {}), true, true},
        {"every filter, RGBA", with([](PngParts& p) { p.bpp = 4; }), true, true},
        {"Paeth only, RGBA", with([](PngParts& p) {
             p.bpp = 4;
             p.filterOf = [](int) { return 4; };
         }),
         true, true},
        {"Average only, RGB", with([](PngParts& p) { p.filterOf = [](int) { return 3; }; }), true,
         true},
        {"one pixel wide", with([](PngParts& p) { p.w = 1; }), true, true},
        {"image data in 97 chunks", with([](PngParts& p) { p.pieces = 97; }), true, true},
        {"text and profile before the data", with([&](PngParts& p) { p.before = text + profile; }),
         true, true},
        {"a suggested palette",
         with([](PngParts& p) { p.before = Chunk("PLTE", QByteArray(48, 'c')); }), true, true},
        {"text after the data", with([&](PngParts& p) { p.after = text; }), true, true},
        // Every row is there; the toolkit, reading on for the end, refuses it.
        {"no end chunk", with([](PngParts& p) { p.end = false; }), true, true, false},
        {"written by the toolkit", Encode(Photo(QSize(300, 200)), "png"), true, true},
        {"written by the toolkit, alpha",
         Encode(Photo(QSize(300, 200)).convertToFormat(QImage::Format_ARGB32), "png"), true, true},
        // Damaged ancillary chunks are passed over on both roads.
        {"text with a bad CRC", with([](PngParts& p) { p.before = Chunk("tEXt", "a\0b", true); }),
         true, true},
        // Damaged: neither road gives a picture.
        {"image data with a bad CRC", with([](PngParts& p) { p.damageData = true; }), false, false},
        {"header with a bad CRC",
         [&] {
             QByteArray b = with([](PngParts&) {});
             // Bytes 29 to 32 are the IHDR CRC (8 signature + 4 length + 4 type + 13 body), so
             // flipping a bit there damages only the checksum.
             b[29] = char(b[29] ^ 0x40);
             return b;
         }(),
         false, false},
        {"cut inside the image data",
         [&] {
             const QByteArray b = with([](PngParts&) {});
             return b.left(b.size() - 300);
         }(),
         false, false},
        {"image data ends early", with([](PngParts& p) { p.cutData = 40; }), false, false},
        {"too little image data", MakePng(PngParts{}, shortRaw), false, false},
        {"a filter type PNG does not have", MakePng(PngParts{}, badFilter), false, false},
        {"a critical chunk not known", with([](PngParts& p) { p.before = Chunk("ABCD", "x"); }),
         false, false},
        // Other kinds: the toolkit's road.
        {"interlaced", Interlaced(61, 37), false, false},
        {"16-bit RGB", OtherKind(20, 10, 16, 2, 3), false, false},
        {"16-bit RGBA", OtherKind(20, 10, 16, 6, 4), false, false},
        {"palette", OtherKind(20, 10, 8, 3, 1), false, false},
        {"grey", OtherKind(20, 10, 8, 0, 1), false, false},
        {"grey and alpha", OtherKind(20, 10, 8, 4, 2), false, false},
        {"RGB with a transparent colour",
         with([](PngParts& p) { p.before = Chunk("tRNS", QByteArray(6, '\0')); }), false, false},
        {"palette with transparency",
         Encode(transparentKey.convertToFormat(QImage::Format_Indexed8), "png"), false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = dir.write("case.png", k.bytes);
        const auto facts = ReadHeaderFacts(path, ShrinkFormat::Png);
        // A third of the header's size, at least 1 each way; 10x10 is used when the header cannot
        // be read, so the refusing roads still get a target.
        const QSize target = facts ? QSize(std::max(1, facts->size.width() / 3),
                                           std::max(1, facts->size.height() / 3))
                                   : QSize(10, 10);
        QImage fast, rows;
        QSize fastSource, rowsSource;
        const QRgb back = qRgb(30, 90, 150);
        EXPECT_EQ(DecodeShrunkPng(path, PngRoad::OnePiece, target, back, fast, fastSource),
                  k.onePiece);
        EXPECT_EQ(DecodeShrunkPng(path, PngRoad::Rows, target, back, rows, rowsSource), k.rows);
        // When the one-piece road accepts, both roads must report the same source size and give
        // the same pixels; otherwise it must leave its output untouched.
        if (k.onePiece) {
            ASSERT_EQ(fastSource, rowsSource);
            ASSERT_EQ(fast.size(), target);
            EXPECT_EQ(fast, rows); // the same rows, the same shrinking
        } else {
            EXPECT_TRUE(fast.isNull());
        }
        // Through the program's loading, with and without shrinking: the
        // same answer, and the same picture but for the shrinking.
        Picbuf plain, shrinking;
        for (Picbuf* b : {&plain, &shrinking}) {
            b->FileName = path;
            b->ImageFormat = FormatPng;
            b->BackColor = QColor(back);
        }
        shrinking.ShrinkTo = target;
        // As these checks read it, Load returns 0 on success and the plain load is the reference
        // answer.
        const int expected = plain.Load();
        // Here the plain load refuses while the shrinking load succeeds, so the two are checked
        // apart and nothing further is compared.
        if (!k.asPlain) {
            EXPECT_NE(expected, 0);
            EXPECT_EQ(shrinking.Load(), 0);
            continue;
        }
        ASSERT_EQ(shrinking.Load(), expected);
        EXPECT_EQ(shrinking.ColorDepth(), plain.ColorDepth());
        // Pixels are compared only where a picture was loaded and the one-piece road took the
        // file.
        if (expected != 0 || !k.onePiece) continue;
        const QImage reference =
            plain.Image()
                .convertToFormat(QImage::Format_RGB32)
                .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const QRgb a = shrinking.Image().pixel(x, y), b = reference.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                       std::abs(qBlue(a) - qBlue(b));
            }
        // Mean absolute difference per channel and pixel must stay under 12 of 255, leaving room
        // for two different shrinking filters.
        EXPECT_LT(sum / (3.0 * target.width() * target.height()), 12.0);
    }
}

// A few hundred bytes claiming a hundred million pixels take no memory for
// the claim: deflate cannot hold that much in so little.
TEST(PngOnePiece, TakesNoMemoryForWhatTheDataCannotHold) {
    // The threadsafe style runs the death test in a freshly started copy of the program, so its
    // peak memory counts only this decode.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder dir;
    // One row of zeros, about 30 KB raw, deflates to a few hundred bytes while the header claims
    // 10000 rows of it.
    QByteArray raw(1 + 10000 * 3, '\0');
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += Chunk("IHDR", Header(10000, 10000, 8, 2));
    png += Chunk("IDAT", Zlib(raw));
    png += Chunk("IEND", {});
    const QString path = dir.write("claims.png", png);
    auto decode = [&] {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        QImage out;
        QSize source;
        const bool refused =
            !DecodeShrunkPng(path, PngRoad::OnePiece, QSize(100, 100), 0, out, source);
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss counts kilobytes on Linux, so the limit is 50 MiB of peak growth; _Exit
        // reports the result at once, skipping destructors and exit handlers in the child.
        std::_Exit(refused && after.ru_maxrss - before.ru_maxrss < 50 * 1024 ? 0 : 1);
    };
    // Exit code 0 means the one-piece road refused the file and stayed within the memory limit.
    EXPECT_EXIT(decode(), ::testing::ExitedWithCode(0), "");
}
