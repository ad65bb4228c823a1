// The wallpaper change: guards, the bitmap pre-check, decoding, resizing,
// gamma, screen colours, the cached facts written back, and the error path.

#include "engine/FileErrors.h"
#include "engine/ImageOps.h"
#include "engine/Wallpaper.h"
#include "platform/imaging/ImageCodecs.h"
#include "support/FakeUserInterface.h"
#include "support/ImageFixtures.h"
#include "support/Regressions.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <set>
#include <utime.h>
#include <webp/encode.h>

using namespace muralo;
using namespace muralo::test;

namespace {

struct RecordingApplier : WallpaperApplier {
    struct Call {
        QString file;
        ImageEntry entry;
        QImage picture;
        MonitorFit fit;
    };
    std::vector<Call> calls;
    std::function<void()> onApply;
    std::vector<QSize> monitors;
    std::vector<QSize> MonitorSizes() override { return monitors; }
    void ApplyWallpaper(const QString& file, const ImageEntry& entry, const QImage& picture,
                        const MonitorFit& fit) override {
        calls.push_back({file, entry, picture, fit});
        if (onApply) onApply();
    }
};

struct RecordingUi : FakeUserInterface {
    int held = 0;
    std::vector<float> countdowns;
    std::function<void()> onCountdown;
    void HoldTimers() override { ++held; }
    void ShowCountdown(float minutes) override {
        countdowns.push_back(minutes);
        if (onCountdown) onCountdown();
    }
};

QImage Gradient(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, ((x ^ y) * 7) & 255));
    return img;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct WallpaperFixture : ::testing::Test {
    TempFolder dir;
    Program p;
    Queue q{p};
    RecordingUi ui;
    Renderer r{p, q, ui};
    RecordingApplier applier;

    void SetUp() override {
        p.ProgramFolder = dir.path();
        p.TempFolder = dir.path();
        p.TempBitmapPath = dir.file("muralo32.bmp");
        p.QueueName = dir.file("q.qu2");
        p.ScreenWidth = 1024;
        p.ScreenHeight = 768;
        p.ScreenDepth = 24;
        p.ChangeInterval = 7.5f;
        p.CurrentPosition = 1;
        q.ResetHeader();
        q.Header.ImageCount = 1;
        q.Header.FreeCount = 5999;
        q.Header.Order[1] = 1;
        q.Header.ThresholdWidth = 320;
        q.Header.ThresholdHeight = 200;
        q.Header.SmallMethod = 2;
        q.Header.LargeMethod = 2;
        q.Header.LargeFixedWidth = q.Header.SmallFixedWidth = 1024;
        q.Header.LargeFixedHeight = q.Header.SmallFixedHeight = 768;
        q.SaveHeader();
    }

    // Stores a record for the image at slot 1.
    void addRecord(const QString& path, int method = 2) {
        ImageEntry e;
        e.Path = path;
        e.ResizeMethod = int16_t(method);
        e.FixedWidth = 1024;
        e.FixedHeight = 768;
        q.CurrentEntry = e;
        ASSERT_TRUE(q.WriteEntry(p.QueueName, 1));
    }
    // Marks the stored record as current (facts taken now).
    void makeCurrent() {
        ASSERT_TRUE(q.ReadEntry(1));
        Picbuf image, thumb;
        const QString path = q.CurrentEntry.Path.trimmed();
        ASSERT_EQ(LoadImageFile(image, path, 0, ImageFormatOf(SplitExt(path))), 0);
        ASSERT_TRUE(MakeThumbnail(p, ui, q.CurrentEntry, thumb, image));
        ASSERT_TRUE(q.WriteEntry(p.QueueName, 1));
        p.EntryChanged = false;
    }
    static QString SplitExt(const QString& path) { return path.mid(path.lastIndexOf('.')); }

    ImageEntry storedRecord() {
        ImageEntry keep = q.CurrentEntry;
        EXPECT_TRUE(q.ReadEntry(1));
        ImageEntry out = q.CurrentEntry;
        q.CurrentEntry = keep;
        return out;
    }
    QueueHeader storedHeader() {
        QueueHeader h;
        EXPECT_TRUE(Queue::ReadHeaderFile(p.QueueName, h));
        return h;
    }
    void expectFlagsClear() {
        EXPECT_FALSE(p.ChangeInProgress);
        EXPECT_FALSE(p.LoadingImage);
        EXPECT_FALSE(p.UiBusy);
        EXPECT_FALSE(p.FileBusy);
    }
    Picbuf loadBitmap() {
        Picbuf b;
        EXPECT_EQ(LoadImageFile(b, p.TempBitmapPath, 0, FormatBmp), 0);
        return b;
    }
};

TEST_F(WallpaperFixture, GuardsBackOffChangingNothing) {
    addRecord(dir.write("a.png", Encode(Gradient(64, 48), "png")));
    bool Program::*flags[] = {&Program::ChangeInProgress, &Program::PositioningOpen,
                              &Program::FileBusy, &Program::UiBusy, &Program::LoadingImage};
    for (auto flag : flags) {
        p.Countdown = 1.0f;
        p.*flag = true;
        EXPECT_FALSE(MakeWallpaper(r, applier, 1));
        EXPECT_EQ(p.Countdown, 1.0f);
        p.*flag = false;
    }
    EXPECT_TRUE(applier.calls.empty());
    EXPECT_EQ(storedHeader().LastShown, 0);
}

TEST_F(WallpaperFixture, LargeJpegIsDecodedSmallerResizedAndStoredWithItsFactsWrittenBack) {
    const QString path = dir.write("photo.jpg", Encode(Gradient(2048, 1536), "jpeg", 90));
    addRecord(path, 0); // proportional to the screen
    p.TimerOnFlag = true;
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    ASSERT_EQ(applier.calls.size(), 1u);
    EXPECT_EQ(applier.calls[0].file, p.TempBitmapPath);
    EXPECT_EQ(applier.calls[0].entry.Path.trimmed(), path);
    const QByteArray bmp = ReadAll(p.TempBitmapPath);
    EXPECT_EQ(BmpBitCount(bmp), 24);
    EXPECT_EQ(BmpHeaderSize(bmp), QSize(1024, 768));
    // The desktop gets the picture the bitmap holds, so it need not read it.
    EXPECT_EQ(applier.calls[0].picture.convertToFormat(QImage::Format_RGB32),
              QImage::fromData(bmp, "bmp").convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(p.CurrentWallpaperName, path);
    EXPECT_EQ(p.Countdown, 7.5f);
    EXPECT_EQ(ui.countdowns, std::vector<float>{7.5f});

    const ImageEntry e = storedRecord();
    EXPECT_EQ(e.ImageWidth, 2048);
    EXPECT_EQ(e.ImageHeight, 1536);
    EXPECT_EQ(e.ColorDepth, 24);
    EXPECT_EQ(e.HasThumbnail, -1);
    EXPECT_TRUE(e.FileDate.IsDate());
    EXPECT_EQ(storedHeader().LastShown, 1);
    EXPECT_EQ(r.ScratchBuffer.ImageState(), 0);
    expectFlagsClear();
}

// Monitors of other sizes than the screen get the record's resize rule
// applied to their own size; a rule that gives the screen's target, a fixed
// target or no resize at all shows the screen's picture there.
TEST_F(WallpaperFixture, OtherMonitorsGetThePictureFittedToTheirOwnSize) {
    const QImage source = Gradient(2048, 1536);
    const QString path = dir.write("photo.png", Encode(source, "png"));
    addRecord(path, 0); // proportional to the screen (1024x768)
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    ASSERT_EQ(applier.calls.size(), 1u);
    const MonitorFit fit = applier.calls[0].fit;
    ASSERT_TRUE(fit);
    EXPECT_EQ(applier.calls[0].picture.size(), QSize(1024, 768));

    EXPECT_TRUE(fit(QSize(1024, 768)).isNull()); // the screen's own size
    EXPECT_TRUE(fit(QSize(1200, 768)).isNull()); // a size the rule fits to 1024x768
    const QImage portrait = fit(QSize(1080, 1920));
    ASSERT_EQ(portrait.size(), QSize(1080, 810));
    EXPECT_EQ(fit(QSize(1080, 1920)).cacheKey(), portrait.cacheKey()); // rendered once
    EXPECT_EQ(fit(QSize(1440, 2560)).size(), QSize(1440, 1080));
    // The picture is the image, not a crop or a letterbox of it.
    const QImage expected =
        source.scaled(portrait.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const QPoint at : {QPoint(5, 5), QPoint(540, 405), QPoint(1070, 800), QPoint(900, 100)}) {
        SCOPED_TRACE(at.x());
        const QRgb got = portrait.pixel(at), want = expected.pixel(at);
        EXPECT_NEAR(qRed(got), qRed(want), 6);
        EXPECT_NEAR(qGreen(got), qGreen(want), 6);
    }
    expectFlagsClear();

    // A fixed target is the same on every monitor.
    addRecord(path, 0);
    ASSERT_TRUE(q.ReadEntry(1));
    q.CurrentEntry.ResizeTarget = 1;
    q.CurrentEntry.FixedWidth = 640;
    q.CurrentEntry.FixedHeight = 480;
    ASSERT_TRUE(q.WriteEntry(p.QueueName, 1));
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    ASSERT_TRUE(applier.calls.back().fit);
    EXPECT_TRUE(applier.calls.back().fit(QSize(1080, 1920)).isNull());

    // Shown at its own size: nothing differs from monitor to monitor.
    addRecord(path, 2);
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    EXPECT_FALSE(applier.calls.back().fit);
}

// The monitors the desktop names get their pictures while the screen's is
// decoded: by the time the desktop is told, the file is no longer read.
TEST_F(WallpaperFixture, OtherMonitorsPicturesAreMadeBesideTheScreens) {
    const QImage source = Gradient(2048, 1536);
    const QString path = dir.write("photo.jpg", Encode(source, "jpeg", 95));
    addRecord(path, 0); // proportional to the screen (1024x768)
    applier.monitors = {QSize(1024, 768), QSize(1080, 1920), QSize(1440, 2560)};
    applier.onApply = [&] { ASSERT_TRUE(QFile::remove(path)); };
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    ASSERT_EQ(applier.calls.size(), 1u);
    const MonitorFit fit = applier.calls[0].fit;
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit(QSize(1024, 768)).isNull());
    const QImage portrait = fit(QSize(1080, 1920));
    ASSERT_EQ(portrait.size(), QSize(1080, 810));
    const QImage tall = fit(QSize(1440, 2560));
    ASSERT_EQ(tall.size(), QSize(1440, 1080));
    const QImage expected =
        source.scaled(portrait.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const QPoint at : {QPoint(5, 5), QPoint(540, 405), QPoint(1070, 800)}) {
        SCOPED_TRACE(at.x());
        EXPECT_NEAR(qRed(portrait.pixel(at)), qRed(expected.pixel(at)), 6);
        EXPECT_NEAR(qGreen(portrait.pixel(at)), qGreen(expected.pixel(at)), 6);
    }
    // A size nobody named is still made when asked for, from the file,
    // which is gone: the screen's picture is shown there instead.
    EXPECT_TRUE(fit(QSize(768, 1024)).isNull());
    expectFlagsClear();

    // A picture shown at its own size needs no monitor's own picture.
    ASSERT_TRUE(QFile::copy(dir.write("again.jpg", Encode(source, "jpeg", 95)), path));
    addRecord(path, 2);
    applier.onApply = nullptr;
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    EXPECT_FALSE(applier.calls.back().fit);
}

TEST_F(WallpaperFixture, CurrentBitmapNeedingNothingGoesToTheDesktopUndecoded) {
    const QString bmp = dir.write("tile.bmp", EncodeBmp24(Gradient(32, 32)));
    addRecord(bmp, 2);
    makeCurrent();
    // Scramble the pixels behind its back: a decode would now fail.
    QByteArray junk = ReadAll(bmp);
    junk.replace(0, 2, "XX");
    QFile f(bmp);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(junk);
    f.close();
    const auto stamp = QFileInfo(bmp).lastModified();
    ImageEntry rec = storedRecord();
    q.CurrentEntry = rec;
    rec.FileDate = FileDateValue::FromDateTime(stamp);
    q.CurrentEntry = rec;
    ASSERT_TRUE(q.WriteEntry(p.QueueName, 1));

    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    ASSERT_EQ(applier.calls.size(), 1u);
    EXPECT_EQ(applier.calls[0].file, bmp);
    EXPECT_TRUE(applier.calls[0].picture.isNull());
    EXPECT_FALSE(QFile::exists(p.TempBitmapPath));
    expectFlagsClear();
}

TEST_F(WallpaperFixture, TheSameBitmapWithProportionalResizeIsLoadedAndWritten) {
    const QString bmp = dir.write("tile.bmp", EncodeBmp24(Gradient(32, 16)));
    addRecord(bmp, 0);
    makeCurrent();
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    ASSERT_EQ(applier.calls.size(), 1u);
    EXPECT_EQ(applier.calls[0].file, p.TempBitmapPath);
    EXPECT_EQ(BmpHeaderSize(ReadAll(p.TempBitmapPath)), QSize(1024, 512));
}

TEST_F(WallpaperFixture, GammaOnWithValueOneStillWritesTheBitmapUnchanged) {
    const QImage img = Gradient(40, 30);
    const QString bmp = dir.write("a.bmp", EncodeBmp24(img));
    addRecord(bmp, 2);
    makeCurrent();
    q.Header.GammaOn = -1;
    p.GammaValue = 1.0f;
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    EXPECT_EQ(applier.calls.at(0).file, p.TempBitmapPath);
    Picbuf out = loadBitmap();
    EXPECT_EQ(out.Image().pixel(13, 7), img.pixel(13, 7));

    p.GammaValue = 1.5f; // brighter
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    Picbuf bright = loadBitmap();
    EXPECT_GT(qGreen(bright.Image().pixel(13, 7)), qGreen(img.pixel(13, 7)));
}

TEST_F(WallpaperFixture, AReplacedFileGetsANewThumbnailAndItsRecordWrittenBack) {
    const QString path = dir.file("a.png");
    dir.write("a.png", Encode(Gradient(200, 100), "png"));
    addRecord(path, 2);
    makeCurrent();
    const ImageEntry before = storedRecord();
    // Replaced by a different picture with a later date.
    dir.write("a.png", Encode(Gradient(100, 200), "png"));
    struct utimbuf later {
        QDateTime::currentSecsSinceEpoch() + 120, QDateTime::currentSecsSinceEpoch() + 120
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &later), 0);

    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    const ImageEntry after = storedRecord();
    EXPECT_EQ(after.ImageWidth, 100);
    EXPECT_EQ(after.ImageHeight, 200);
    EXPECT_NE(after.Thumbnail, before.Thumbnail);
    EXPECT_NE(after.FileDate, before.FileDate);
    QDateTime now;
    ASSERT_EQ(FileModifiedTime(path, now), 0);
    EXPECT_TRUE(FileDateMatches(after.FileDate, now));
}

TEST_F(WallpaperFixture, AMissingImageStillBecomesLastShownQuietlyWhenErrorsAreOff) {
    addRecord(dir.file("gone.jpg"), 2);
    p.ShowFileErrorsFlag = false;
    EXPECT_FALSE(MakeWallpaper(r, applier, 1));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(applier.calls.empty());
    EXPECT_EQ(storedHeader().LastShown, 1);
    expectFlagsClear();
}

TEST_F(WallpaperFixture, FailuresAreShownWithTheirOwnMessagesWhenErrorsAreOn) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString start;
    } cases[] = {
        {"gone.jpg", {}, "There is a problem reading the file named "},
        {"lzw.tif", Encode(Gradient(8, 8), "tiff", -1, false, 1),
         "This TIFF file was compressed with LZW."},
        {"empty.pcx", QByteArray(""), "There is a problem reading the file named "},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        const QString path = c.bytes.isNull() ? dir.file(c.name) : dir.write(c.name, c.bytes);
        addRecord(path, 2);
        EXPECT_FALSE(MakeWallpaper(r, applier, 1)) << c.name;
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        EXPECT_TRUE(ui.messages[0].text.startsWith(c.start)) << ui.messages[0].text.toStdString();
        expectFlagsClear();
    }
    EXPECT_TRUE(applier.calls.empty());
}

TEST_F(WallpaperFixture, ATruncatedJpegIsAFileErrorAndLeavesNoThumbnail) {
    // Small enough for the toolkit's decoder, and large enough for the
    // row-by-row shrinking one.
    for (const QSize size : {QSize(640, 480), QSize(2048, 1536)}) {
        SCOPED_TRACE(size.width());
        ui.messages.clear();
        applier.calls.clear();
        const QByteArray whole = Encode(Gradient(size.width(), size.height()), "jpeg", 90);
        const QString path = dir.write(QStringLiteral("cut%1.jpg").arg(size.width()),
                                       whole.left(whole.size() * 3 / 5));
        addRecord(path, 0);
        EXPECT_FALSE(MakeWallpaper(r, applier, 1));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, FileErrorMessage(PicCorrupt, path));
        EXPECT_TRUE(applier.calls.empty());
        const ImageEntry e = storedRecord();
        EXPECT_EQ(e.HasThumbnail, 0);
        EXPECT_TRUE(e.Thumbnail.isEmpty() || e.Thumbnail.count('\0') == e.Thumbnail.size());
        expectFlagsClear();
    }
}

// A lossless WebP of the picture, as libwebp's encoder writes it.
QByteArray EncodeWebp(const QImage& image) {
    const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
    uint8_t* out = nullptr;
    const size_t n = WebPEncodeLosslessBGRA(bgra.constBits(), bgra.width(), bgra.height(),
                                            int(bgra.bytesPerLine()), &out);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(n));
    WebPFree(out);
    return bytes;
}

// Today's names and formats become the wallpaper as the older ones do: a
// JPEG named .jpeg, a TIFF named .tiff, a large WebP (decoded by libwebp
// straight to the screen's size); a cut WebP is a damaged file.
TEST_F(WallpaperFixture, TodaysNamesAndFormatsBecomeTheWallpaper) {
    const QImage photo = Gradient(2048, 1536);
    const QImage small = Gradient(640, 480);
    const QByteArray webp = EncodeWebp(photo);
    ASSERT_FALSE(webp.isEmpty());
    const struct {
        const char* name;
        QByteArray bytes;
        const QImage* picture;
    } cases[] = {
        {"photo.jpeg", Encode(photo, "jpeg", 95), &photo},
        {"photo.JFIF", Encode(small, "jpeg", 95), &small},
        {"scan.tiff", Encode(small, "tiff"), &small},
        {"web.webp", webp, &photo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        applier.calls.clear();
        const QString path = dir.write(c.name, c.bytes);
        addRecord(path, 0); // proportional to the 1024x768 screen
        ASSERT_TRUE(MakeWallpaper(r, applier, 1)) << ui.messageTexts().join(" | ").toStdString();
        ASSERT_EQ(applier.calls.size(), 1u);
        const QImage shown = QImage::fromData(ReadAll(p.TempBitmapPath), "bmp");
        ASSERT_EQ(shown.size(), QSize(1024, 768));
        const QImage expected =
            c.picture->scaled(1024, 768, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A smooth left-to-right, top-to-bottom ramp: the middle row and
        // column as the picture's own, within the scalers' differences.
        for (const QPoint at : {QPoint(100, 384), QPoint(512, 384), QPoint(900, 384),
                                QPoint(512, 100), QPoint(512, 700)}) {
            EXPECT_NEAR(qRed(shown.pixel(at)), qRed(expected.pixel(at)), 6) << at.x() << at.y();
            EXPECT_NEAR(qGreen(shown.pixel(at)), qGreen(expected.pixel(at)), 6) << at.x() << at.y();
        }
        const ImageEntry e = storedRecord();
        EXPECT_EQ(QSize(e.ImageWidth, e.ImageHeight), c.picture->size());
        EXPECT_EQ(e.ColorDepth, 24);
        EXPECT_EQ(e.HasThumbnail, -1);
        expectFlagsClear();
    }
    ui.messages.clear();
    const QString cut = dir.write("cut.webp", webp.left(webp.size() / 2));
    addRecord(cut, 0);
    EXPECT_FALSE(MakeWallpaper(r, applier, 1));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, FileErrorMessage(PicCorrupt, cut));
    expectFlagsClear();
}

TEST_F(WallpaperFixture, AJpegWithOnlyStrayBytesBetweenMarkersIsStillAccepted) {
    QByteArray jpg = Encode(Gradient(640, 480), "jpeg", 90);
    // Junk before the quantisation tables: the decoder warns and goes on.
    const int dqt = int(jpg.indexOf("\xFF\xDB"));
    ASSERT_GT(dqt, 0);
    jpg.insert(dqt, QByteArray("\x00\x11\x22", 3));
    const QString path = dir.write("stray.jpg", jpg);
    addRecord(path, 0);
    EXPECT_TRUE(MakeWallpaper(r, applier, 1));
    EXPECT_TRUE(ui.messages.empty()) << ui.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(applier.calls.size(), 1u);
    EXPECT_EQ(storedRecord().HasThumbnail, -1);
}

// An entry of a type the program does not know is named, and counts as
// shown like any other file error: the next change moves past it instead
// of naming it again at every tick.
TEST_F(WallpaperFixture, AnUnknownExtensionIsNamedAndCountsAsShown) {
    const QString path = dir.write("notes.txt", "hello");
    addRecord(path, 2);
    p.ShowFileErrorsFlag = false; // shown regardless
    EXPECT_FALSE(MakeWallpaper(r, applier, 1));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, path + " is not a recognized file type.");
    EXPECT_EQ(storedHeader().LastShown, 1);
    expectFlagsClear();
}

std::set<QRgb> Colours(const QImage& img) {
    std::set<QRgb> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.insert(img.pixel(x, y) & 0xffffff);
    return out;
}

TEST_F(WallpaperFixture, PaletteScreensGetTheirColourCounts) {
    const struct {
        int depth;
        size_t most;
    } screens[] = {{8, 256}, {4, 16}};
    for (const auto& s : screens) {
        p.ScreenDepth = s.depth;
        addRecord(dir.write("photo.jpg", Encode(Gradient(300, 200), "jpeg", 90)), 2);
        ASSERT_TRUE(MakeWallpaper(r, applier, 1));
        EXPECT_EQ(applier.calls.back().file, p.TempBitmapPath);
        const auto colours = Colours(loadBitmap().Image());
        EXPECT_LE(colours.size(), s.most) << s.depth;
        EXPECT_GT(colours.size(), s.most / 2) << s.depth;
    }
    EXPECT_EQ(ui.held, 2);
}

// The bitmap is written while the desktop takes the picture from memory:
// the desktop shows the chosen picture even when the file cannot be
// written, and the failure is still reported, after the desktop has it.
TEST_F(WallpaperFixture, AnUnwritableBitmapIsReportedAndTheDesktopStillPointedAtIt) {
    addRecord(dir.write("a.png", Encode(Gradient(64, 48), "png")), 2);
    p.TempBitmapPath = dir.file("missing-folder/muralo32.bmp");
    p.ShowFileErrorsFlag = false; // this message is always shown
    size_t messagesWhenApplied = 99;
    applier.onApply = [&] { messagesWhenApplied = ui.messages.size(); };
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.contains(p.TempBitmapPath));
    EXPECT_EQ(messagesWhenApplied, 0u);
    EXPECT_EQ(applier.calls.at(0).file, p.TempBitmapPath);
    EXPECT_EQ(applier.calls.at(0).picture.size(), QSize(64, 48));
    EXPECT_EQ(storedHeader().LastShown, 1);
    expectFlagsClear();
}

TEST_F(WallpaperFixture, ShuttingDownDuringTheChangeAbandonsIt) {
    addRecord(dir.write("a.png", Encode(Gradient(64, 48), "png")), 0);
    p.TimerOnFlag = true;
    ui.onCountdown = [this] { p.ShuttingDown = true; };
    EXPECT_FALSE(MakeWallpaper(r, applier, 1));
    EXPECT_TRUE(applier.calls.empty());
    EXPECT_FALSE(QFile::exists(p.TempBitmapPath));
    EXPECT_EQ(storedHeader().LastShown, 0);
    EXPECT_FALSE(p.ChangeInProgress);
}

TEST_F(WallpaperFixture, AnIconBecomesAWallpaperOfItsOwnSizeOnGrey) {
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    icon.setPixel(16, 16, 0xffff0000);
    addRecord(dir.write("a.ico", Encode(icon, "ico")), 2);
    ASSERT_TRUE(MakeWallpaper(r, applier, 1));
    EXPECT_EQ(applier.calls.at(0).file, p.TempBitmapPath);
    Picbuf out = loadBitmap();
    EXPECT_EQ(QSize(out.Xresolution(), out.Yresolution()), QSize(32, 32));
    EXPECT_EQ(out.Image().pixel(0, 0) & 0xffffff, 0xc0c0c0u);
}

// An icon the icon decoder finds damaged is a damaged file: no other
// loader is tried around the component's checks (the toolkit's icon engine
// would take its second, sound entry, and needs a graphical application).
// A picture of another kind named .ico still loads, by its content.
TEST_F(WallpaperFixture, ADamagedIconIsAFileErrorAndAPictureNamedIcoStillLoads) {
    const QString damaged = dir.write(
        "damaged.ico", ReadAll(Regression("load_ico/first-entry-three-bits-a-pixel.ico")));
    addRecord(damaged, 2);
    EXPECT_FALSE(MakeWallpaper(r, applier, 1));
    ASSERT_EQ(ui.messages.size(), 1u) << ui.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(ui.messages[0].text, FileErrorMessage(PicCorrupt, damaged));
    EXPECT_TRUE(applier.calls.empty());
    expectFlagsClear();

    ui.messages.clear();
    addRecord(dir.write("png.ico", Encode(Gradient(24, 16), "png")), 2);
    ASSERT_TRUE(MakeWallpaper(r, applier, 1)) << ui.messageTexts().join(" | ").toStdString();
    Picbuf out = loadBitmap();
    EXPECT_EQ(QSize(out.Xresolution(), out.Yresolution()), QSize(24, 16));
}

} // namespace
