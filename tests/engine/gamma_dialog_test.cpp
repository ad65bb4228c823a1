// Gamma correction: the command's switch, GammaCorr's value, slider and
// live picture, the missing-picture path, and the shipped calibration
// picture read back by our own PCX reader.
#include "engine/GammaDialog.h"
#include "engine/ImageOps.h"
#include "platform/imaging/PcxWriter.h"
#include "platform/store/Assets.h"
#include "queue/QueueTestKit.h"
#include "support/DiskFaults.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace muralo;
using muralo::test::Faults;
using muralo::test::QueueKit;
using muralo::test::RefusingDisk;

namespace {

struct GammaKit : QueueKit {
    GammaKit() {
        MakeQueue(file("q.qu2"), {});
        p.ScreenDepth = 24;
    }
    QueueHeader HeaderOnDisk() const {
        QueueHeader h;
        EXPECT_TRUE(Queue::ReadHeaderFile(p.QueueName, h));
        return h;
    }
    void InstallPicture() { ASSERT_TRUE(InstallCalibrationPicture(p)); }
};

// The grey of the picture's centre pixel as shown.
int CentreGrey(const Picbuf& b) {
    const QImage& img = b.Image();
    return qGray(img.pixel(img.width() / 2, img.height() / 2));
}

} // namespace

TEST(GammaPicture, TheShippedFileIsOursAndOurReaderLoadsIt) {
    const QString shipped = ShippedAssetPath(QStringLiteral("gamma.pcx"));
    ASSERT_FALSE(shipped.isEmpty());
    QFile f(shipped);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The committed file is exactly what the generator writes.
    EXPECT_EQ(f.readAll(), EncodePcx8(GammaCalibrationPicture()));

    Picbuf b;
    b.FileName = shipped;
    b.ImageFormat = FormatPcx;
    ASSERT_EQ(b.Load(), 0);
    ASSERT_EQ(b.Image().size(), QSize(120, 120));
    const QImage img = b.Image();
    EXPECT_EQ(img.pixel(60, 60), qRgb(187, 187, 187)); // the centre
    EXPECT_EQ(img.pixel(30, 30), qRgb(187, 187, 187));
    EXPECT_EQ(img.pixel(29, 30), qRgb(0, 0, 0)); // the surround: black lines on even rows
    EXPECT_EQ(img.pixel(5, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(5, 1), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(119, 119), qRgb(255, 255, 255));
    EXPECT_TRUE(ShippedAssetPath(QStringLiteral("no-such-asset.pcx")).isEmpty());
}

TEST(GammaPicture, StartCopiesItIntoTheProgramFolderOnlyWhenMissing) {
    GammaKit k;
    EXPECT_TRUE(InstallCalibrationPicture(k.p));
    EXPECT_TRUE(QFile::exists(k.file("gamma.pcx")));
    // A picture already there is left alone.
    k.dir.write("gamma.pcx", "mine");
    EXPECT_FALSE(InstallCalibrationPicture(k.p));
    QFile f(k.file("gamma.pcx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
}

TEST(GammaDialog, SliderShowsTheValueAndCorrectsThePictureLive) {
    struct Case {
        int position;
        const char* text;
        double parameter;
    } cases[] = {{150, "1.50", 3}, {100, "1.00", 5}, {40, "0.40", 8}, {199, "1.99", 1.04}};
    GammaKit k;
    k.InstallPicture();
    GammaForm f(k.c);
    EXPECT_TRUE(k.ui.messages.empty());
    EXPECT_EQ(f.Text1, QStringLiteral("1.00"));
    EXPECT_EQ(f.Slider1, 100);
    const int grey = CentreGrey(f.Original);
    for (const Case& cs : cases) {
        f.MoveSlider(cs.position);
        EXPECT_EQ(f.Text1, QString::fromLatin1(cs.text));
        EXPECT_NEAR(f.Parameter, cs.parameter, 1e-5) << cs.position;
        // Above 1 brightens the grey, below darkens it; the lines stay.
        const int shown = CentreGrey(f.Shown);
        const int direction = cs.position > 100 ? 1 : cs.position < 100 ? -1 : 0;
        EXPECT_EQ((shown > grey) - (shown < grey), direction) << cs.position;
        EXPECT_EQ(f.Shown.Image().pixel(0, 0), qRgb(0, 0, 0));
        EXPECT_EQ(f.Shown.Image().pixel(0, 1), qRgb(255, 255, 255));
    }
    // The original is never changed by the preview.
    EXPECT_EQ(CentreGrey(f.Original), grey);
    // Ignored while another operation runs.
    k.p.UiBusy = true;
    f.MoveSlider(20);
    EXPECT_EQ(f.Text1, QStringLiteral("1.99"));
}

TEST(GammaDialog, AMissingPictureGivesTheMessageAndAWhiteSquareAndStillWorks) {
    GammaKit k;
    k.p.ScreenDepth = 4;
    GammaForm f(k.c);
    ASSERT_EQ(k.ui.messages.size(), 1u);
    EXPECT_EQ(k.ui.messages[0].text,
              QStringLiteral("Could not find gamma.pcx, the calibration file.  The gamma value "
                             "will still apply, but there will not be a visual indicator for the "
                             "adjustment"));
    EXPECT_EQ(f.Original.Image().size(), QSize(56, 56)); // 840 twips at 15 per pixel
    EXPECT_EQ(f.Shown.Image().pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_TRUE(f.Label1.endsWith(
        QStringLiteral("  At monitor color depths less than 256 colors, the target will not "
                       "correctly indicate the gamma correction.  Experiment with various "
                       "values.")));
    f.MoveSlider(60);
    EXPECT_EQ(f.Text1, QStringLiteral("0.60"));
    EXPECT_FALSE(k.p.UiBusy);
}

TEST(GammaDialog, OkTurnsCorrectionOnAndTheCheckedItemTurnsItOffWithoutADialog) {
    GammaKit k;
    k.InstallPicture();
    k.ui.onDialog = [](DialogForm& form) {
        auto& f = dynamic_cast<GammaForm&>(form);
        f.MoveSlider(150);
        f.Accepted = true;
    };
    GammaCommand(k.c);
    EXPECT_TRUE(k.p.GammaOnFlag);
    EXPECT_FLOAT_EQ(k.p.GammaValue, 1.5f);
    EXPECT_EQ(k.setting("GammaCorrection"), QStringLiteral("1.50"));
    EXPECT_TRUE(k.view.GammaChecked);
    EXPECT_EQ(k.HeaderOnDisk().GammaOn, -1);

    // Checked: off at once, no dialog, the value kept.
    GammaCommand(k.c);
    EXPECT_EQ(k.ui.dialogsRun, 1);
    EXPECT_FALSE(k.p.GammaOnFlag);
    EXPECT_FALSE(k.view.GammaChecked);
    EXPECT_EQ(k.HeaderOnDisk().GammaOn, 0);
    EXPECT_FLOAT_EQ(k.p.GammaValue, 1.5f);

    // Cancel leaves it off; the dialog opened on the value in use.
    k.ui.onDialog = [](DialogForm& form) {
        auto& f = dynamic_cast<GammaForm&>(form);
        EXPECT_EQ(f.Slider1, 150);
        f.MoveSlider(30);
    };
    GammaCommand(k.c);
    EXPECT_FALSE(k.p.GammaOnFlag);
    EXPECT_FLOAT_EQ(k.p.GammaValue, 1.5f);
    EXPECT_EQ(k.setting("GammaCorrection"), QStringLiteral("1.50"));
}

// The switch lives in the queue's header: one the file refuses is said and
// not taken, so the menu and the changes go on as the file says.
TEST(GammaDialog, ASwitchTheQueueFileRefusesIsNotTaken) {
    GammaKit k;
    k.queue.Header.GammaOn = -1;
    ASSERT_TRUE(k.queue.SaveHeader());
    k.p.GammaOnFlag = true;
    {
        RefusingDisk disk;
        Faults faults(&disk);
        GammaCommand(k.c);
    }
    EXPECT_TRUE(k.p.GammaOnFlag);
    EXPECT_TRUE(k.view.GammaChecked);
    EXPECT_EQ(k.queue.Header.GammaOn, -1);
    EXPECT_EQ(k.HeaderOnDisk().GammaOn, -1);
    ASSERT_EQ(k.ui.messages.size(), 1u);
    EXPECT_EQ(k.ui.messages.back().text, FileNotSavedMessage(k.p.QueueName, EROFS));
}

TEST(GammaDialog, AValueOutsideTheRangeBecomesOne) {
    GammaKit k;
    k.InstallPicture();
    GammaForm f(k.c);
    for (const char* t : {"2.5", "0.001", "abc"}) {
        f.Text1 = QString::fromLatin1(t);
        f.Ok();
        EXPECT_FLOAT_EQ(k.p.GammaValue, 1.0f) << t;
        EXPECT_EQ(k.setting("GammaCorrection"), QStringLiteral("1.00"));
    }
}

TEST(PcxWriter, RunsLongLinesAndHighBytesComeBackExactly) {
    // Odd width (the line is padded to even), a run longer than 63, and
    // single bytes of 0xC0 and above that must be written as runs.
    QImage img(131, 3, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << qRgb(i, 255 - i, (i * 7) & 255);
    img.setColorTable(table);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 131; ++x)
            img.scanLine(y)[x] = uchar(x < 100 ? 200 : (x * 13 + y) & 255);
    Picbuf b;
    b.ImageFormat = FormatPcx;
    ASSERT_EQ(b.LoadFromMemory(EncodePcx8(img)), 0);
    ASSERT_EQ(b.Image().size(), img.size());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 131; ++x)
            ASSERT_EQ(b.Image().pixel(x, y), img.pixel(x, y)) << x << "," << y;
    EXPECT_TRUE(EncodePcx8(QImage()).isEmpty());
}
