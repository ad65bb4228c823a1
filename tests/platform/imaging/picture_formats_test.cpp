// WebP, HEIF, AVIF and JPEG XL: small pictures made by each format's
// reference encoder, decoded by the component and compared pixel by pixel
// with what the format's reference decoder makes of the same file; cut
// files and headers that claim too much.

#include "platform/imaging/Picbuf.h"
#include "platform/imaging/PictureDecoders.h"
#include "support/Regressions.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTransform>
#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <libheif/heif.h>
#include <sys/resource.h>

#include <functional>

using namespace muralo;
using namespace muralo::test;

namespace {

const QRgb kBack = qRgb(192, 192, 192);

// 61 x 37: odd sides, colour across both axes, a sharp edge, and (when
// asked) transparency from clear at the left to opaque at the right.
QImage Source(bool alpha, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(61, 37, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int a = alpha ? x * 255 / 60 : 255;
            const bool box = x >= 20 && x < 40 && y >= 10 && y < 25;
            image.setPixelColor(
                x, y, box ? QColor(20, 200, 40, a) : QColor(x * 4, 255 - y * 6, (x + y) * 2, a));
        }
    return image;
}

// Runs a reference tool; its failure names it and what it said.
::testing::AssertionResult RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return ::testing::AssertionFailure()
               << program.toStdString() << " " << arguments.join(' ').toStdString()
               << " failed: " << process.readAll().toStdString()
               << process.errorString().toStdString();
    return ::testing::AssertionSuccess();
}

// The largest difference of any channel between two pictures of one size,
// the reference's transparency flattened onto the background first.
int LargestDifference(const QImage& ours, const QImage& reference) {
    if (ours.size() != reference.size()) return 256;
    const QImage a = ours.convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = FlattenOnto(b.pixel(x, y), kBack);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// The mean difference of the channels of two pictures of one size.
double MeanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// A HEIF written through libheif's encoder with the orientation stored as
// the file's own turn (irot) and mirror (imir) boxes.
bool WriteTurnedHeif(const QImage& source, heif_orientation orientation, const QString& path) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    bool ok =
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
            heif_error_Ok &&
        heif_image_create(source.width(), source.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, source.width(), source.height(), 8)
                .code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRgb c = source.pixel(x, y);
                uint8_t* p = plane + y * stride + x * 3;
                p[0] = uint8_t(qRed(c)), p[1] = uint8_t(qGreen(c)), p[2] = uint8_t(qBlue(c));
            }
        heif_encoder_set_lossy_quality(encoder, 90);
        options->image_orientation = orientation;
        ok = heif_context_encode_image(context, image, encoder, options, nullptr).code ==
                 heif_error_Ok &&
             heif_context_write_to_file(context, QFile::encodeName(path).constData()).code ==
                 heif_error_Ok;
    }
    heif_encoding_options_free(options);
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

// A lossless JPEG XL whose orientation field says how to show it.
QByteArray TurnedJxl(const QImage& source, JxlOrientation orientation) {
    JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(source.width());
    info.ysize = uint32_t(source.height());
    info.bits_per_sample = 8;
    info.uses_original_profile = JXL_TRUE;
    info.orientation = orientation;
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS) return {};
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    if (JxlEncoderSetColorEncoding(encoder.get(), &colour) != JXL_ENC_SUCCESS) return {};
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderAddImageFrame(settings, &format, pixels.constData(), size_t(pixels.size())) !=
        JXL_ENC_SUCCESS)
        return {};
    JxlEncoderCloseInput(encoder.get());
    QByteArray out(4096, '\0');
    size_t written = 0;
    for (;;) {
        auto* next = reinterpret_cast<uint8_t*>(out.data()) + written;
        size_t room = size_t(out.size()) - written;
        const JxlEncoderStatus s = JxlEncoderProcessOutput(encoder.get(), &next, &room);
        written = size_t(next - reinterpret_cast<uint8_t*>(out.data()));
        if (s == JXL_ENC_SUCCESS) break;
        if (s != JXL_ENC_NEED_MORE_OUTPUT) return {};
        out.resize(out.size() * 2);
    }
    out.resize(qsizetype(written));
    return out;
}

// An EXIF block (the TIFF structure alone, as WebP files keep it) stating
// one orientation.
QByteArray ExifWithOrientation(int orientation) {
    QByteArray b("II*\0\x08\0\0\0", 8);
    b += QByteArray("\x01\0", 2);                               // one entry
    b += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);             // orientation, SHORT, 1
    b += char(orientation), b += QByteArray("\0\0\0\0\0\0", 6); // value, next IFD
    return b;
}

QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void SetBigEndian32(QByteArray& b, qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i) & 255);
}

void SetLittleEndian(QByteArray& b, qsizetype at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char(v >> (8 * i) & 255);
}

// The start of a JPEG XL codestream stating a size and nothing else of
// note: the size header, then default image metadata and transform data.
QByteArray JxlHeaderOnly(uint32_t width, uint32_t height) {
    QByteArray b("\xFF\x0A", 2);
    int n = 0; // bits written after the signature, lowest bit first
    auto put = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++n) {
            if (n % 8 == 0) b += '\0';
            if (value >> i & 1) b[b.size() - 1] = char(uchar(b.back()) | 1 << (n % 8));
        }
    };
    put(0, 1);                      // not a small picture
    put(3, 2), put(height - 1, 30); // height in 30 bits
    put(0, 3);                      // no fixed ratio
    put(3, 2), put(width - 1, 30);  // width in 30 bits
    put(1, 1), put(1, 1);           // all default metadata, no transforms
    return b + QByteArray(64, '\0');
}

class PictureFormats : public ::testing::Test {
public:
    TempFolder dir;
    QString source, sourceAlpha, source16, sourceGrey;

protected:
    void SetUp() override {
        source = dir.file("source.png");
        sourceAlpha = dir.file("alpha.png");
        source16 = dir.file("deep.png");
        sourceGrey = dir.file("grey.png");
        ASSERT_TRUE(Source(false).convertToFormat(QImage::Format_RGB32).save(source, "PNG"));
        ASSERT_TRUE(Source(true).save(sourceAlpha, "PNG"));
        ASSERT_TRUE(Source(false, QImage::Format_RGBX64).save(source16, "PNG"));
        ASSERT_TRUE(Source(false, QImage::Format_Grayscale8).save(sourceGrey, "PNG"));
    }

    static Picbuf Load(const QString& path, int format, int* error, QSize shrinkTo = {}) {
        Picbuf p;
        p.FileName = path;
        p.ImageFormat = format;
        p.BackColor = QColor(kBack);
        p.ShrinkTo = shrinkTo;
        *error = p.Load();
        return p;
    }
};

struct FormatCase {
    const char* name;
    int format;
    // Makes the file and the reference decoder's picture of it in the folder.
    std::function<::testing::AssertionResult(const PictureFormats&, const QString& in,
                                             const QString& file, const QString& reference)>
        make;
    const char* input; // "rgb", "alpha", "deep" or "grey"
    int tolerance;     // the reference decoder converts colours its own way
    int depth;
};

// The encoder, then (only when it worked) the reference decoder.
::testing::AssertionResult EncodeThenDecode(const QString& encoder, const QStringList& encode,
                                            const QString& decoder, const QStringList& decode) {
    if (auto made = RunTool(encoder, encode); !made) return made;
    return RunTool(decoder, decode);
}

std::vector<FormatCase> Cases() {
    using A = ::testing::AssertionResult;
    auto webp = [](QStringList options) {
        return [options](const PictureFormats&, const QString& in, const QString& file,
                         const QString& ref) -> A {
            return EncodeThenDecode("cwebp",
                                    QStringList{"-quiet"} + options + QStringList{in, "-o", file},
                                    "dwebp", {"-quiet", file, "-o", ref});
        };
    };
    auto avif = [](QStringList options) {
        return [options](const PictureFormats&, const QString& in, const QString& file,
                         const QString& ref) -> A {
            return EncodeThenDecode("avifenc", options + QStringList{in, file}, "avifdec",
                                    {"--depth", "8", file, ref});
        };
    };
    auto heif = [](QStringList options) {
        return [options](const PictureFormats&, const QString& in, const QString& file,
                         const QString& ref) -> A {
            return EncodeThenDecode("heif-enc", options + QStringList{in, "-o", file},
                                    "heif-convert", {file, ref});
        };
    };
    auto jxl = [](QStringList options) {
        return [options](const PictureFormats&, const QString& in, const QString& file,
                         const QString& ref) -> A {
            return EncodeThenDecode("cjxl", QStringList{in, file} + options, "djxl",
                                    {file, ref, "--bits_per_sample=8"});
        };
    };
    return {
        {"lossless.webp", FormatWebp, webp({"-lossless"}), "rgb", 0, 24},
        {"lossy.webp", FormatWebp, webp({"-q", "80"}), "rgb", 0, 24},
        {"alpha.webp", FormatWebp, webp({"-q", "80", "-alpha_q", "100"}), "alpha", 1, 24},
        {"photo.avif", FormatAvif, avif({"-s", "8"}), "rgb", 3, 24},
        {"alpha.avif", FormatAvif, avif({"-s", "8"}), "alpha", 3, 24},
        {"deep.avif", FormatAvif, avif({"-s", "8", "--depth", "10"}), "deep", 3, 24},
        {"photo.heic", FormatHeif, heif({"-q", "80"}), "rgb", 1, 24},
        {"alpha.heic", FormatHeif, heif({"-q", "80"}), "alpha", 1, 24},
        {"deep.heif", FormatHeif, heif({"-q", "80", "-b", "10"}), "deep", 1, 24},
        {"grey.heic", FormatHeif, heif({"-q", "80"}), "grey", 1, 8},
        {"grey.avif", FormatAvif, avif({"-s", "8", "--yuv", "400"}), "grey", 3, 8},
        {"photo.jxl", FormatJxl, jxl({"-d", "1"}), "rgb", 1, 24},
        {"lossless.jxl", FormatJxl, jxl({"-d", "0"}), "rgb", 0, 24},
        {"alpha.jxl", FormatJxl, jxl({"-d", "1"}), "alpha", 1, 24},
        // Grey, as a grey PNG: 8 bits in the panel.
        {"grey.jxl", FormatJxl, jxl({"-d", "0"}), "grey", 0, 8},
    };
}

QString RefName(const char* name) {
    return QString::fromLatin1(name) + ".png";
}

QString InputOf(const PictureFormats& t, const FormatCase& c) {
    const QByteArray kind(c.input);
    return kind == "alpha"  ? t.sourceAlpha
           : kind == "deep" ? t.source16
           : kind == "grey" ? t.sourceGrey
                            : t.source;
}

TEST_F(PictureFormats, DecodeAsTheReferenceDecoders) {
    for (const FormatCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(c.name), ref = dir.file(RefName(c.name));
        ASSERT_TRUE(c.make(*this, InputOf(*this, c), file, ref));
        QImage reference(ref);
        ASSERT_FALSE(reference.isNull());
        int e = -1;
        const Picbuf p = Load(file, c.format, &e);
        ASSERT_EQ(e, PicOk);
        EXPECT_EQ(p.Image().size(), QSize(61, 37));
        EXPECT_EQ(QSize(p.SourceWidth(), p.SourceHeight()), QSize(61, 37));
        EXPECT_EQ(p.ColorDepth(), c.depth);
        EXPECT_LE(LargestDifference(p.Image(), reference), c.tolerance);
        // The header alone tells the size, for the change's decode plan.
        Picbuf probe;
        probe.FileName = file;
        probe.ImageFormat = c.format;
        EXPECT_EQ(probe.ReadImageSize(), QSize(61, 37));
    }
}

// A HEIF or AVIF shown smaller is decoded straight to that size: the
// reference decoder's picture shrunk, transparency flattened, the file's
// size kept. A grey one comes whole, to stay an 8-bit grey picture.
TEST_F(PictureFormats, HeifAndAvifDecodeStraightToASmallerSize) {
    const QSize small(30, 18);
    int checked = 0;
    for (const FormatCase& c : Cases()) {
        if (c.format != FormatHeif && c.format != FormatAvif) continue;
        SCOPED_TRACE(c.name);
        const QString file = dir.file(c.name), ref = dir.file(RefName(c.name));
        ASSERT_TRUE(c.make(*this, InputOf(*this, c), file, ref));
        int e = -1;
        const Picbuf p = Load(file, c.format, &e, small);
        ASSERT_EQ(e, PicOk);
        EXPECT_EQ(QSize(p.SourceWidth(), p.SourceHeight()), QSize(61, 37));
        if (c.depth == 8) {
            EXPECT_EQ(p.Image().size(), QSize(61, 37));
            EXPECT_EQ(p.ColorDepth(), 8);
            continue;
        }
        QImage flat(QImage(ref).size(), QImage::Format_RGB32);
        flat.fill(kBack);
        QImage reference = QImage(ref).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < flat.height(); ++y)
            for (int x = 0; x < flat.width(); ++x)
                flat.setPixel(x, y, FlattenOnto(reference.pixel(x, y), kBack));
        const QImage expected = flat.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(p.Image().size(), small);
        // Filters differ at the sharp edges; colours, places and the
        // flattening must not.
        EXPECT_LT(MeanDifference(p.Image().convertToFormat(QImage::Format_RGB32), expected), 4);
        EXPECT_LE(LargestDifference(p.Image().copy(2, 2, 6, 4), expected.copy(2, 2, 6, 4)), 12);
        ++checked;
    }
    EXPECT_EQ(checked, 6);
}

// Turned and mirrored pictures come the way they are meant to be seen:
// HEIF's irot/imir boxes, JPEG XL's orientation field, a WebP's EXIF chunk.
TEST_F(PictureFormats, OrientationIsApplied) {
    const QImage upright = Source(false).convertToFormat(QImage::Format_RGB32);
    const QImage turned = upright.transformed(QTransform().rotate(90));
    // Orientation 5 shows the stored picture across its main diagonal.
    QImage across(upright.height(), upright.width(), QImage::Format_RGB32);
    for (int y = 0; y < across.height(); ++y)
        for (int x = 0; x < across.width(); ++x)
            across.setPixel(x, y, upright.pixel(y, x));

    // The stored pictures are the turned ones undone, so each shows upright.
    const QImage storedFor6 = upright.transformed(QTransform().rotate(-90));
    const QString heic = dir.file("turned.heic");
    ASSERT_TRUE(WriteTurnedHeif(storedFor6, heif_orientation_rotate_90_cw, heic));
    const QString heicRef = dir.file("turned-ref.png");
    ASSERT_TRUE(RunTool("heif-convert", {heic, heicRef}));
    int e = -1;
    Picbuf p = Load(heic, FormatHeif, &e);
    ASSERT_EQ(e, PicOk);
    EXPECT_EQ(p.Image().size(), QSize(61, 37));
    EXPECT_LE(LargestDifference(p.Image(), QImage(heicRef)), 1);
    // Lossy, but the right way round: far nearer the upright picture than
    // to it mirrored either way.
    const double near = MeanDifference(p.Image(), upright);
    EXPECT_LT(near, 4);
    for (const auto& [h, v] : {std::pair{true, false}, {false, true}, {true, true}})
        EXPECT_GT(MeanDifference(p.Image(), upright.mirrored(h, v)), 4 * near + 8) << h << v;

    // AVIF: libavif leaves the irot and imir boxes to its caller. A quarter
    // turn anticlockwise of the picture stored turned clockwise, then a
    // mirror of one stored upside down; whole and straight to a smaller size.
    ASSERT_TRUE(turned.save(dir.file("turned.png"), "PNG"));
    ASSERT_TRUE(upright.mirrored(false, true).save(dir.file("flipped.png"), "PNG"));
    ASSERT_TRUE(RunTool(
        "avifenc", {"-s", "8", "--irot", "1", dir.file("turned.png"), dir.file("turned.avif")}));
    ASSERT_TRUE(RunTool(
        "avifenc", {"-s", "8", "--imir", "0", dir.file("flipped.png"), dir.file("flipped.avif")}));
    // avifdec shows the stored picture; turned and mirrored here, it is
    // what the file means.
    for (const char* name : {"turned.avif", "flipped.avif"}) {
        SCOPED_TRACE(name);
        const QString stored = dir.file(QStringLiteral("stored-") + name + ".png");
        ASSERT_TRUE(RunTool("avifdec", {"--depth", "8", dir.file(name), stored}));
        const QImage meant = QByteArray(name) == "turned.avif"
                                 ? QImage(stored).transformed(QTransform().rotate(-90))
                                 : QImage(stored).mirrored(false, true);
        p = Load(dir.file(name), FormatAvif, &e);
        ASSERT_EQ(e, PicOk);
        EXPECT_LE(LargestDifference(p.Image(), meant), 3);
        EXPECT_LT(MeanDifference(p.Image().convertToFormat(QImage::Format_RGB32), upright), 4);
        Picbuf size;
        size.FileName = dir.file(name);
        size.ImageFormat = FormatAvif;
        EXPECT_EQ(size.ReadImageSize(), QSize(61, 37));
        p = Load(dir.file(name), FormatAvif, &e, QSize(30, 18));
        ASSERT_EQ(e, PicOk);
        EXPECT_EQ(p.Image().size(), QSize(30, 18));
        EXPECT_EQ(QSize(p.SourceWidth(), p.SourceHeight()), QSize(61, 37));
        const QImage expected =
            upright.scaled(30, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(MeanDifference(p.Image().convertToFormat(QImage::Format_RGB32), expected), 4);
    }

    const QString jxl = dir.write("turned.jxl", TurnedJxl(storedFor6, JXL_ORIENT_ROTATE_90_CW));
    p = Load(jxl, FormatJxl, &e);
    ASSERT_EQ(e, PicOk);
    EXPECT_EQ(LargestDifference(p.Image(), upright), 0);
    const QString jxl5 = dir.write("across.jxl", TurnedJxl(upright, JXL_ORIENT_TRANSPOSE));
    p = Load(jxl5, FormatJxl, &e);
    ASSERT_EQ(e, PicOk);
    EXPECT_EQ(LargestDifference(p.Image(), across), 0);
    Picbuf probe;
    probe.FileName = jxl5;
    probe.ImageFormat = FormatJxl;
    EXPECT_EQ(probe.ReadImageSize(), QSize(37, 61));

    const QString plain = dir.file("plain.webp"), webp = dir.file("turned.webp");
    ASSERT_TRUE(storedFor6.save(dir.file("stored.png"), "PNG"));
    ASSERT_TRUE(RunTool("cwebp", {"-quiet", "-lossless", dir.file("stored.png"), "-o", plain}));
    dir.write("orientation.exif", ExifWithOrientation(6));
    ASSERT_TRUE(
        RunTool("webpmux", {"-set", "exif", dir.file("orientation.exif"), plain, "-o", webp}));
    p = Load(webp, FormatWebp, &e);
    ASSERT_EQ(e, PicOk);
    EXPECT_EQ(LargestDifference(p.Image(), upright), 0);
    EXPECT_EQ(QSize(p.SourceWidth(), p.SourceHeight()), QSize(61, 37));
    probe.FileName = webp;
    probe.ImageFormat = FormatWebp;
    EXPECT_EQ(probe.ReadImageSize(), QSize(61, 37));
    // Decoded straight to a smaller size, still upright.
    p = Load(webp, FormatWebp, &e, QSize(30, 18));
    ASSERT_EQ(e, PicOk);
    EXPECT_EQ(p.Image().size(), QSize(30, 18));
    EXPECT_EQ(QSize(p.SourceWidth(), p.SourceHeight()), QSize(61, 37));
    EXPECT_LE(LargestDifference(p.Image(), upright.scaled(30, 18, Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation)),
              60);
    EXPECT_LE(
        LargestDifference(p.Image().copy(25, 10, 5, 5),
                          upright.scaled(30, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .copy(25, 10, 5, 5)),
        12);
}

// An animation shows its first frame, a collection its primary picture.
TEST_F(PictureFormats, FirstFrameOfAnAnimation) {
    const QImage first = Source(false).convertToFormat(QImage::Format_RGB32);
    QImage second = first;
    second.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(first.save(dir.file("f1.png"), "PNG"));
    ASSERT_TRUE(second.save(dir.file("f2.png"), "PNG"));
    ASSERT_TRUE(
        RunTool("cwebp", {"-quiet", "-lossless", dir.file("f1.png"), "-o", dir.file("f1.webp")}));
    ASSERT_TRUE(
        RunTool("cwebp", {"-quiet", "-lossless", dir.file("f2.png"), "-o", dir.file("f2.webp")}));
    ASSERT_TRUE(
        RunTool("webpmux", {"-frame", dir.file("f1.webp"), "+100", "-frame", dir.file("f2.webp"),
                            "+100", "-loop", "0", "-o", dir.file("moving.webp")}));
    int e = -1;
    // Asked for a smaller size, an animation still comes whole.
    const Picbuf p = Load(dir.file("moving.webp"), FormatWebp, &e, QSize(30, 18));
    ASSERT_EQ(e, PicOk);
    EXPECT_EQ(LargestDifference(p.Image(), first), 0);

    // Two pictures in one HEIF: the first given is the primary.
    ASSERT_TRUE(RunTool("heif-enc", {"-q", "90", dir.file("f2.png"), dir.file("f1.png"), "-o",
                                     dir.file("two.heic")}));
    const Picbuf h = Load(dir.file("two.heic"), FormatHeif, &e);
    ASSERT_EQ(e, PicOk);
    EXPECT_LE(LargestDifference(h.Image(), second), 12);
}

// A file cut anywhere after its header is damaged, not a picture with a
// grey or missing part; so is one whose signature is another format's.
TEST_F(PictureFormats, CutAndForeignFilesAreRefused) {
    for (const FormatCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(c.name);
        ASSERT_TRUE(c.make(*this, InputOf(*this, c), file, dir.file(RefName(c.name))));
        const QByteArray whole = ReadFileBytes(file);
        for (const double part : {0.5, 0.9}) {
            const QString cut = dir.write(QStringLiteral("cut-") + c.name,
                                          whole.left(qsizetype(whole.size() * part)));
            int e = -1;
            Load(cut, c.format, &e);
            EXPECT_EQ(e, PicCorrupt) << part;
        }
        int e = -1;
        Load(source, c.format, &e);
        EXPECT_EQ(e, PicNotThisFormat);
    }
    // Found by fuzzing: AV1 data the decoder gives up on.
    int e = -1;
    Load(Regression("load_avif/damaged-av1-data-leaks-in-dav1d.avif"), FormatAvif, &e);
    EXPECT_EQ(e, PicCorrupt);
}

// A header claiming more pixels than the component holds is refused before
// any pixel memory is taken: in a child process, the load answers "too
// large" and the peak memory hardly moves. One claiming fewer than the
// picture holds is damaged.
TEST_F(PictureFormats, HeadersThatLieAreRefusedBeforeAllocating) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(RunTool("cwebp", {"-quiet", "-lossless", source, "-o", dir.file("l.webp")}));
    ASSERT_TRUE(RunTool("cwebp", {"-quiet", "-q", "80", source, "-o", dir.file("v.webp")}));
    ASSERT_TRUE(RunTool("cwebp", {"-quiet", "-q", "80", sourceAlpha, "-o", dir.file("x.webp")}));
    ASSERT_TRUE(RunTool("heif-enc", {"-q", "80", source, "-o", dir.file("h.heic")}));
    ASSERT_TRUE(RunTool("avifenc", {"-s", "8", source, dir.file("a.avif")}));
    struct Lie {
        const char* name;
        int format;
        QByteArray bytes;
        int error;
    };
    std::vector<Lie> lies;
    QByteArray b = ReadFileBytes(dir.file("l.webp"));
    ASSERT_EQ(uchar(b[20]), 0x2F); // lossless: 14-bit sides less one
    SetLittleEndian(b, 21, (uchar(b[24]) & 0xF0u) << 24 | 0x0FFFFFFFu, 4);
    lies.push_back({"lossless WebP 16384 x 16384", FormatWebp, b, PicTooLarge});
    b = ReadFileBytes(dir.file("v.webp"));
    ASSERT_EQ(b.mid(12, 4), "VP8 "); // lossy: 14-bit sides after the start code
    SetLittleEndian(b, 26, 0x3FFF, 2), SetLittleEndian(b, 28, 0x3FFF, 2);
    lies.push_back({"lossy WebP 16383 x 16383", FormatWebp, b, PicTooLarge});
    // Within the pixel limit, but far more pixels than its few bytes hold.
    SetLittleEndian(b, 26, 10000, 2), SetLittleEndian(b, 28, 9000, 2);
    lies.push_back({"lossy WebP 10000 x 9000", FormatWebp, b, PicCorrupt});
    b = ReadFileBytes(dir.file("x.webp"));
    ASSERT_EQ(b.mid(12, 4), "VP8X"); // extended: 24-bit canvas sides less one
    SetLittleEndian(b, 24, 19999, 3), SetLittleEndian(b, 27, 19999, 3);
    // A canvas other than the picture in it is a damaged file.
    lies.push_back({"WebP canvas 20000 x 20000", FormatWebp, b, PicCorrupt});
    for (const auto& [name, format] : {std::pair{"h.heic", FormatHeif}, {"a.avif", FormatAvif}}) {
        const QByteArray file = ReadFileBytes(dir.file(name));
        ASSERT_GT(file.indexOf("ispe"), 0) << name;
        // Every picture's spatial extent box (a grid's and its tiles') says so.
        auto claiming = [&](uint32_t w, uint32_t h) {
            QByteArray c = file;
            for (qsizetype at = c.indexOf("ispe"); at > 0; at = c.indexOf("ispe", at + 4))
                SetBigEndian32(c, at + 8, w), SetBigEndian32(c, at + 12, h);
            return c;
        };
        lies.push_back({name, format, claiming(20000, 20000), PicTooLarge});
        lies.push_back({name, format, claiming(2000000000, 2000000000), PicTooLarge});
        lies.push_back({name, format, claiming(30, 20), PicCorrupt});
    }
    lies.push_back({"JPEG XL 20000 x 20000", FormatJxl, JxlHeaderOnly(20000, 20000), PicTooLarge});
    lies.push_back({"JPEG XL 32768 x 1", FormatJxl, JxlHeaderOnly(32768, 1), PicTooLarge});
    lies.push_back({"JPEG XL header alone", FormatJxl, JxlHeaderOnly(640, 480), PicCorrupt});

    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.name);
        const QString path = dir.write("lie", lie.bytes);
        auto refusedTakingLittle = [&] {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            int e = -1;
            Load(path, lie.format, &e);
            getrusage(RUSAGE_SELF, &after);
            ExitDeathTestChild(
                e == lie.error && after.ru_maxrss - before.ru_maxrss < 30 * 1024 ? 0 : 1);
        };
        EXPECT_EXIT(refusedTakingLittle(), ::testing::ExitedWithCode(0), "");
        int e = -1;
        Load(path, lie.format, &e);
        EXPECT_EQ(e, lie.error);
    }
}

// A sound WebP large enough that its stream is read through first (more
// than 32 million pixels) is still shown whole.
TEST_F(PictureFormats, ALargeSoundWebpLoadsWhole) {
    QImage big(8000, 4500, QImage::Format_RGB32);
    big.fill(QColor(30, 140, 220));
    const QString png = dir.file("big.png");
    ASSERT_TRUE(big.save(png));
    const QString webp = dir.file("big.webp");
    ASSERT_TRUE(RunTool("cwebp", {"-quiet", "-lossless", "-z", "0", png, "-o", webp}));
    int e = -1;
    const Picbuf p = Load(webp, FormatWebp, &e);
    ASSERT_EQ(e, PicOk);
    EXPECT_EQ(p.Image().size(), QSize(8000, 4500));
    EXPECT_EQ(p.Image().pixel(7999, 4499), QColor(30, 140, 220).rgb());
}

} // namespace
