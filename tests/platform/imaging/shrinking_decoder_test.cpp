#include "platform/imaging/Picbuf.h"
#include "platform/imaging/ShrinkingDecoder.h"
#include "support/ImageFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace muralo;
using namespace muralo::test;

namespace {

// Smooth colour fields with edges, like a photograph without its grain.
QImage Photo(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int band = ((x / 40) ^ (y / 30)) & 1;
            img.setPixel(x, y,
                         qRgb(x * 255 / size.width(), y * 255 / size.height(), band ? 200 : 40));
        }
    return img;
}

// Mean absolute difference per channel.
double Difference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

TEST(ShrinkingDecoder, PhotographsShrinkToTheSameSmallerPicture) {
    TempFolder dir;
    const QImage photo = Photo(QSize(960, 640));
    const QImage expected =
        photo.scaled(QSize(300, 200), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    struct Case {
        const char* name;
        QByteArray bytes;
        ShrinkFormat format;
        double within;
    };
    // Written with an alpha channel, every pixel opaque.
    const QImage withAlpha = photo.convertToFormat(QImage::Format_ARGB32);
    const Case cases[] = {
        {"baseline.jpg", Encode(photo, "jpeg", 95), ShrinkFormat::Jpeg, 3.0},
        {"progressive.jpg", Encode(photo, "jpeg", 95, true), ShrinkFormat::Jpeg, 3.0},
        {"rgb.png", Encode(photo, "png"), ShrinkFormat::Png, 2.0},
        {"opaque-rgba.png", Encode(withAlpha, "png"), ShrinkFormat::Png, 2.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = dir.write(QString::fromLatin1(k.name), k.bytes);
        const auto facts = ReadHeaderFacts(path, k.format);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->size, QSize(960, 640));
        EXPECT_TRUE(facts->shrinkable);
        QImage out;
        QSize source;
        ASSERT_TRUE(DecodeShrunk(path, k.format, QSize(300, 200), qRgb(0, 0, 0), out, source));
        EXPECT_EQ(source, QSize(960, 640));
        ASSERT_EQ(out.size(), QSize(300, 200));
        EXPECT_EQ(out.format(), QImage::Format_RGB32);
        EXPECT_LT(Difference(out, expected), k.within);
    }
}

TEST(ShrinkingDecoder, TransparencyIsFlattenedOntoTheBackground) {
    TempFolder dir;
    QImage img(200, 100, QImage::Format_ARGB32);
    img.fill(qRgba(255, 0, 0, 0)); // invisible red
    const QString path = dir.write("clear.png", Encode(img, "png"));
    QImage out;
    QSize source;
    ASSERT_TRUE(
        DecodeShrunk(path, ShrinkFormat::Png, QSize(50, 25), qRgb(10, 20, 30), out, source));
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            ASSERT_EQ(out.pixel(x, y), qRgb(10, 20, 30));
}

TEST(ShrinkingDecoder, LeavesToTheToolkitWhatItDoesNotReadAlike) {
    TempFolder dir;
    const QImage photo = Photo(QSize(120, 80));
    QImage palette = photo.convertToFormat(QImage::Format_Indexed8);
    struct Case {
        const char* name;
        QByteArray bytes;
        ShrinkFormat format;
        QSize headerSize; // invalid: the header cannot be read
    };
    QByteArray cut = Encode(photo, "jpeg", 90);
    cut.truncate(200); // ends before the picture starts
    const Case cases[] = {
        // Turned by EXIF: the toolkit turns it upright.
        {"turned.jpg", CameraJpeg(photo, 6), ShrinkFormat::Jpeg, QSize(80, 120)},
        {"mirrored.jpg", CameraJpeg(photo, 2), ShrinkFormat::Jpeg, QSize(120, 80)},
        // Grey JPEGs and palette PNGs keep their palette depth.
        {"grey.jpg", Encode(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90),
         ShrinkFormat::Jpeg, QSize(120, 80)},
        {"palette.png", Encode(palette, "png"), ShrinkFormat::Png, QSize(120, 80)},
        {"deep.png", Encode(photo.convertToFormat(QImage::Format_RGBX64), "png"), ShrinkFormat::Png,
         QSize(120, 80)},
        // Damaged: the toolkit's road names the error.
        {"cut.jpg", cut, ShrinkFormat::Jpeg, QSize()},
        {"not-a.png", QByteArray("this is text, not a picture"), ShrinkFormat::Png, QSize()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = dir.write(QString::fromLatin1(k.name), k.bytes);
        const auto facts = ReadHeaderFacts(path, k.format);
        if (k.headerSize.isValid()) {
            ASSERT_TRUE(facts);
            EXPECT_EQ(facts->size, k.headerSize);
            EXPECT_FALSE(facts->shrinkable);
        } else {
            EXPECT_FALSE(facts);
        }
        QImage out;
        QSize source;
        EXPECT_FALSE(DecodeShrunk(path, k.format, QSize(30, 20), qRgb(0, 0, 0), out, source));
        EXPECT_TRUE(out.isNull());
    }
    QImage out;
    QSize source;
    EXPECT_FALSE(
        DecodeShrunk(dir.file("missing.jpg"), ShrinkFormat::Jpeg, QSize(30, 20), 0, out, source));
    // Asked to grow: not this decoder's work.
    const QString small = dir.write("small.png", Encode(photo, "png"));
    EXPECT_FALSE(DecodeShrunk(small, ShrinkFormat::Png, QSize(240, 80), 0, out, source));
}

TEST(PicbufShrinkTo, HoldsTheTargetAndKnowsTheFilesSize) {
    TempFolder dir;
    const QImage photo = Photo(QSize(640, 480));
    const QString jpg = dir.write("photo.jpg", Encode(photo, "jpeg", 90));
    Picbuf b;
    b.FileName = jpg;
    b.ImageFormat = FormatJpg;
    b.ShrinkTo = QSize(160, 120);
    ASSERT_EQ(b.Load(), 0);
    EXPECT_EQ(b.Xresolution(), 160);
    EXPECT_EQ(b.Yresolution(), 120);
    EXPECT_EQ(b.SourceWidth(), 640);
    EXPECT_EQ(b.SourceHeight(), 480);
    EXPECT_EQ(b.ColorDepth(), 24);

    // What it does not take loads as before, errors included; what it
    // takes, however odd, comes out as the toolkit's picture, shrunk.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool shrinks;
    };
    const QByteArray whole = Encode(photo, "jpeg", 90);
    // Comments longer in all than the decoder's read buffer, skipped
    // unread, one of them across a refill; a skip that stopped short would
    // take the end-of-image markers they are made of for the file's own.
    QByteArray commented = whole.left(2);
    const QByteArray endMarkers = QByteArray("\xff\xd9", 2).repeated(65533 / 2 + 1).left(65533);
    for (int i = 0; i < 5; ++i)
        commented += QByteArray("\xff\xfe\xff\xff", 4) + endMarkers;
    commented += whole.mid(2);
    const Case cases[] = {
        {"grey.jpg", Encode(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90), false},
        {"cut.jpg", whole.left(200), false},
        // Ends in the middle of the picture's data: a damaged file on both
        // roads, never a picture grey where the data is missing.
        {"cut-short.jpg", whole.left(whole.size() * 3 / 5), false},
        {"commented.jpg", commented, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QString path = dir.write(QString::fromLatin1(k.name), k.bytes);
        Picbuf plain, shrinking;
        for (Picbuf* p : {&plain, &shrinking}) {
            p->FileName = path;
            p->ImageFormat = FormatJpg;
        }
        shrinking.ShrinkTo = QSize(160, 120);
        const int expected = plain.Load();
        EXPECT_EQ(shrinking.Load(), expected);
        EXPECT_EQ(shrinking.ColorDepth(), plain.ColorDepth());
        if (!k.shrinks) {
            EXPECT_EQ(shrinking.Xresolution(), plain.Xresolution());
            continue;
        }
        ASSERT_EQ(expected, 0);
        ASSERT_EQ(shrinking.Image().size(), QSize(160, 120));
        EXPECT_LT(Difference(shrinking.Image(),
                             plain.Image().scaled(QSize(160, 120), Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation)),
                  3.0);
    }
    Picbuf cut;
    cut.FileName = dir.file("cut-short.jpg");
    cut.ImageFormat = FormatJpg;
    cut.ShrinkTo = QSize(160, 120);
    EXPECT_EQ(cut.Load(), PicCorrupt);
}

TEST(ShrinkingDecoder, LargeProgressivePicturesDecodeOnBothRoads) {
    // Coefficient arrays of several megabytes: the pieces libjpeg takes
    // from this program's allocator for large pieces.
    TempFolder dir;
    const QImage photo = Photo(QSize(2400, 1600));
    const QString path = dir.write("large.jpg", Encode(photo, "jpeg", 90, true));
    Picbuf whole, shrunk;
    for (Picbuf* b : {&whole, &shrunk}) {
        b->FileName = path;
        b->ImageFormat = FormatJpg;
    }
    shrunk.ShrinkTo = QSize(600, 400);
    ASSERT_EQ(whole.Load(), 0);
    ASSERT_EQ(shrunk.Load(), 0);
    EXPECT_EQ(whole.Xresolution(), 2400);
    EXPECT_EQ(shrunk.Xresolution(), 600);
    EXPECT_LT(
        Difference(shrunk.Image(), whole.Image().scaled(QSize(600, 400), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation)),
        3.0);
}
