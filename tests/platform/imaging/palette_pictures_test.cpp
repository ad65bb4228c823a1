// GIF, read by the component's own decoder onto its logical screen.

#include "platform/imaging/ImageCodecs.h"
#include "platform/imaging/Picbuf.h"
#include "support/Regressions.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <vector>

using namespace muralo;
using namespace muralo::test;

namespace {

const QRgb kBack = qRgb(192, 192, 192);

void Put16(QByteArray& b, int v) {
    b += char(v & 255);
    b += char(v >> 8 & 255);
}

// The codes of a pixel sequence, LZW-coded without compression: a clear
// code before the table would need a wider code, so every code keeps the
// first width.
QByteArray LzwData(int minimum, const std::vector<int>& pixels, bool endCode = true) {
    const int clear = 1 << minimum;
    const int width = minimum + 1;
    QByteArray bytes;
    quint32 held = 0;
    int heldBits = 0;
    auto code = [&](int c) {
        held |= quint32(c) << heldBits;
        heldBits += width;
        while (heldBits >= 8) {
            bytes += char(held & 255);
            held >>= 8;
            heldBits -= 8;
        }
    };
    const size_t run = size_t(clear - 2);
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % run == 0) code(clear);
        code(pixels[i]);
    }
    if (endCode) code(clear + 1);
    if (heldBits > 0) bytes += char(held & 255);
    QByteArray blocks(1, char(minimum));
    for (qsizetype at = 0; at < bytes.size(); at += 255) {
        const QByteArray piece = bytes.mid(at, 255);
        blocks += char(piece.size());
        blocks += piece;
    }
    return blocks + QByteArray(1, '\0');
}

QByteArray Table(const std::vector<QRgb>& colours) {
    QByteArray t;
    for (QRgb c : colours)
        t += char(qRed(c)), t += char(qGreen(c)), t += char(qBlue(c));
    return t;
}

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<int> pixels;
    std::vector<QRgb> local; // empty: the global table
    bool interlaced = false;
    int transparent = -1;
};

GifFrame Frame(int left, int top, int width, int height, std::vector<int> pixels) {
    GifFrame f;
    f.left = left, f.top = top, f.width = width, f.height = height;
    f.pixels = std::move(pixels);
    return f;
}

// A GIF89a with a logical screen, a global table of 4 colours (or none)
// and one frame.
QByteArray MakeGif(int screenW, int screenH, const std::vector<QRgb>& global, int background,
                   const GifFrame& f) {
    QByteArray g("GIF89a");
    Put16(g, screenW);
    Put16(g, screenH);
    g += char(global.empty() ? 0 : 0x80 | 1); // 4 colours
    g += char(background);
    g += '\0';
    g += Table(global);
    if (f.transparent >= 0) {
        g += QByteArray("\x21\xF9\x04\x01\x00\x00", 6);
        g += char(f.transparent);
        g += '\0';
    }
    g += ',';
    Put16(g, f.left);
    Put16(g, f.top);
    Put16(g, f.width);
    Put16(g, f.height);
    g += char((f.local.empty() ? 0 : 0x80 | 1) | (f.interlaced ? 0x40 : 0));
    g += Table(f.local);
    g += LzwData(2, f.pixels);
    return g + ";";
}

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
           kWhite = qRgb(255, 255, 255);
const std::vector<QRgb> kGlobal = {kRed, kGreen, kBlue, kWhite};

// The picture as rows of colours, a row a string of letters: r g b w for
// the global colours, . for the background colour kBack, k for black, y
// for yellow.
std::vector<std::string> Letters(const QImage& image) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y) & 0xffffff;
            row += c == (kRed & 0xffffff)     ? 'r'
                   : c == (kGreen & 0xffffff) ? 'g'
                   : c == (kBlue & 0xffffff)  ? 'b'
                   : c == (kWhite & 0xffffff) ? 'w'
                   : c == (kBack & 0xffffff)  ? '.'
                   : c == 0                   ? 'k'
                   : c == 0xffff00            ? 'y'
                                              : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

int LoadGif(Picbuf& p, const QString& path) {
    p.FileName = path;
    p.ImageFormat = FormatGif;
    p.BackColor = QColor(kBack);
    return p.Load();
}

} // namespace

TEST(GifDecoder, FirstFrameOnItsLogicalScreen) {
    const struct {
        const char* name;
        QByteArray gif;
        std::vector<std::string> rows;
    } cases[] = {
        {"frame covering the screen",
         MakeGif(3, 2, kGlobal, 0, Frame(0, 0, 3, 2, {0, 1, 2, 3, 2, 1})),
         {"rgb", "wbg"}},
        {"smaller frame: the rest is the background colour",
         MakeGif(4, 3, kGlobal, 3, Frame(1, 1, 2, 1, {0, 2})),
         {"wwww", "wrbw", "wwww"}},
        {"transparency: the rest and the transparent pixels show the buffer's colour",
         MakeGif(4, 2, kGlobal, 3, {1, 0, 3, 1, {0, 1, 0}, {}, false, 1}),
         {".r.r", "...."}},
        {"the frame's own table",
         MakeGif(2, 1, kGlobal, 0, {0, 0, 2, 1, {0, 1}, {qRgb(255, 255, 0), 0, 0, 0}, false, -1}),
         {"yk"}},
        {"no table at all: black",
         MakeGif(2, 1, {}, 0, Frame(0, 0, 2, 1, {0, 1})),
         {"kk"}},
        {"interlaced rows come in four passes",
         MakeGif(1, 9, kGlobal, 0, {0, 0, 1, 9, {0, 0, 1, 1, 2, 2, 2, 2, 3}, {}, true, -1}),
         // passes: rows 0 8 | 4 | 2 6 | 1 3 5 7
         {"r", "b", "g", "b", "g", "b", "b", "w", "r"}},
        {"a frame reaching past the screen is cut",
         MakeGif(2, 2, kGlobal, 3, Frame(1, 1, 2, 2, {0, 1, 2, 0})),
         {"ww", "wr"}},
        {"data ending before every pixel came: the rest is empty",
         MakeGif(3, 2, kGlobal, 3, Frame(0, 0, 3, 2, {1, 2})),
         {"gbw", "www"}},
        {"a screen of 0 reaches as far as the frame",
         MakeGif(0, 0, kGlobal, 0, Frame(1, 0, 1, 2, {1, 2})),
         {"rg", "rb"}},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picbuf p;
        ASSERT_EQ(LoadGif(p, dir.write("a.gif", c.gif)), PicOk);
        EXPECT_EQ(p.Image().format(), QImage::Format_Indexed8);
        EXPECT_EQ(Letters(p.Image()), c.rows);
        EXPECT_EQ(p.SourceWidth(), p.Image().width());
    }
}

// A GIF compressed by a real encoder (codes widening, table entries reused)
// decodes as the toolkit's own reader decodes it; the depth is the global
// table's.
TEST(GifDecoder, CompressedFileAsTheToolkitReadsIt) {
    for (const QString& path : {QStringLiteral(MURALO_TEST_DATA "/pal30x20.gif"),
                                Regression("load_gif/screen-wider-than-frame.gif")}) {
        SCOPED_TRACE(path.toStdString());
        QImageReader reader(path, "gif");
        QImage expected = reader.read();
        ASSERT_FALSE(expected.isNull());
        expected = expected.convertToFormat(QImage::Format_RGB32);
        Picbuf p;
        ASSERT_EQ(LoadGif(p, path), PicOk);
        EXPECT_EQ(p.Image().convertToFormat(QImage::Format_RGB32), expected);
    }
    Picbuf p;
    ASSERT_EQ(LoadGif(p, MURALO_TEST_DATA "/pal30x20.gif"), PicOk);
    EXPECT_EQ(p.ColorDepth(), 8);
}

TEST(GifDecoder, DamagedAndForeignFilesAreRefused) {
    const QByteArray sound = MakeGif(3, 2, kGlobal, 0, Frame(0, 0, 3, 2, {0, 1, 2, 3, 2, 1}));
    QByteArray unknownCode = sound;
    {
        // The first code after the clear (4) is 6, no colour and no entry.
        const qsizetype at = sound.indexOf(',') + 10 + 2;
        unknownCode[at] = char(0x74);
    }
    const struct {
        const char* name;
        QByteArray bytes;
        int error;
    } cases[] = {
        {"cut inside the frame's data", sound.left(sound.size() - 4), PicCorrupt},
        {"a code beyond the table", unknownCode, PicCorrupt},
        {"no frame before the trailer", sound.left(25) + ";", PicCorrupt},
        {"cut inside the global table", sound.left(15), PicCorrupt},
        {"a frame of no pixels", MakeGif(3, 2, kGlobal, 0, Frame(0, 0, 0, 2, {})), PicCorrupt},
        {"not a GIF", QByteArray("GIT89a") + sound.mid(6), PicNotThisFormat},
        {"a screen past the pixel limit", MakeGif(20000, 20000, kGlobal, 0, Frame(0, 0, 1, 1, {0})),
         PicTooLarge},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picbuf p;
        EXPECT_EQ(LoadGif(p, dir.write("a.gif", c.bytes)), c.error);
        EXPECT_EQ(p.ImageState(), 0);
    }
}

