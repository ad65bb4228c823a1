/*
 * Runs the gamma correction dialog and its menu switch. GammaForm opens with the stored value and
 * loads the calibration picture from the program folder, or uses a white square after a message.
 * It shows the picture corrected through Picbuf's ApplyGamma; the slider redraws that preview, and
 * Ok stores the typed value. GammaCommand either turns correction off or runs the form, then
 * writes the result to the queue header and the menu's check mark, rolling back when the header
 * refuses. UiBusy keeps the slider quiet while the form sets itself up.
 */
#include "engine/GammaDialog.h"

#include "app/Guards.h"
#include "app/PathHelpers.h"
#include "app/TextRules.h"
#include "engine/ImageOps.h"
#include "platform/store/Assets.h"
#include "platform/store/SafeFile.h"

#include <QFile>
#include <algorithm>

namespace muralo {

namespace {

const QString kLabel = QStringLiteral(
    "When images are consistently too dark or too light on your monitor, you can choose to have a "
    "correction applied to every image when it is displayed.  There will be a slightly longer "
    "time to display the image as Muralo32 applies the correction.  To determine the proper Gamma "
    "value, move the scroll bar until the center grey area below matches the area around it as "
    "closely as possible.");
const QString kFewColours = QStringLiteral(
    "  At monitor color depths less than 256 colors, the target will not correctly indicate the "
    "gamma correction.  Experiment with various values.");
const QString kMissing = QStringLiteral(
    "Could not find gamma.pcx, the calibration file.  The gamma value will still apply, but there "
    "will not be a visual indicator for the adjustment");

QString TwoDecimals(double v) {
    return QString::number(v, 'f', 2);
}

} // namespace

QImage GammaCalibrationPicture() {
    constexpr int kSide = 120, kCentre = 60, kGrey = 187;
    QImage img(kSide, kSide, QImage::Format_Indexed8);
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(kGrey, kGrey, kGrey)});
    // The centre spans 30 to 89 on both axes: (120 - 60) / 2 = 30, and it ends at 30 + 60 = 90,
    // exclusive.
    const int from = (kSide - kCentre) / 2, to = from + kCentre;
    for (int y = 0; y < kSide; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < kSide; ++x) {
            const bool centre = x >= from && x < to && y >= from && y < to;
            // Outside the centre, the row's parity picks index 0 (black) on even rows or 1 (white)
            // on odd rows, giving one-pixel lines; index 2 is the grey.
            row[x] = centre ? 2 : uchar(y & 1);
        }
    }
    return img;
}

QString CalibrationPicturePath(const Program& p) {
    return p.ProgramFolder + QStringLiteral("/gamma.pcx");
}

bool InstallCalibrationPicture(const Program& p) {
    const QString target = CalibrationPicturePath(p);
    // An existing file is never overwritten; that case returns false, as does an empty program
    // folder.
    if (p.ProgramFolder.isEmpty() || QFile::exists(target)) return false;
    const QString shipped = ShippedAssetPath(QStringLiteral("gamma.pcx"));
    if (shipped.isEmpty()) return false;
    return CopyFileReplacing(shipped, target);
}

GammaForm::GammaForm(QueueContext& c) : c_(c) {
    Program& p = c.p;
    {
        FlagScope busy(p.UiBusy);
        Text1 = TwoDecimals(p.GammaValue);
        // A gamma of 1.00 puts the slider at 100, and values beyond its range are pinned: 2.5
        // gives 199 and 0 gives 1.
        Slider1 = std::clamp(RoundHalfEven(double(p.GammaValue) * 100), 1, 199);
        Label1 = kLabel;
        if (p.ScreenDepth < 8) Label1 += kFewColours;
        const QString picture = CalibrationPicturePath(p);
        // err starts non-zero so a missing file takes the same path as a failed load.
        int err = 1;
        if (FileExists(picture)) {
            Original.FileName = picture;
            Original.ImageFormat = FormatPcx;
            err = Original.Load();
        }
        if (err) {
            c.ui.MessageBox(kMissing, MsgButtons::Ok);
            // 840 twips make the square's side, so at 15 twips per pixel it is 56 pixels; max(1,
            // ...) keeps a zero scale from dividing by zero.
            const int w = RoundHalfEven(840.0 / std::max(1, p.TwipsPerPixelX));
            const int h = RoundHalfEven(840.0 / std::max(1, p.TwipsPerPixelY));
            Original.Init(p.ScreenDepth, w, h, qRgb(255, 255, 255));
        }
        showCorrection(GammaParameter(p.GammaValue));
    }
}

void GammaForm::showCorrection(double p) {
    Parameter = p;
    Shown.AssignMode = 0;
    Shown.Assign(Original);
    Shown.ApplyGamma(p);
}

void GammaForm::MoveSlider(int position) {
    if (c_.p.UiBusy) return;
    FlagScope busy(c_.p.UiBusy);
    Slider1 = position;
    const float v = float(position) / 100.0f;
    Text1 = TwoDecimals(double(v));
    // At exactly 1.00 the parameter is 5 directly; elsewhere GammaParameter maps the value, so
    // 1.50 gives 5 - 4 * 0.5 = 3.
    showCorrection(v == 1.0f ? 5.0 : GammaParameter(double(v)));
}

void GammaForm::Ok() {
    float g = float(NumericValue(Text1));
    // Text outside 0.01 to 1.99 falls back to 1.00, which is then saved as "1.00".
    if (g < 0.01f || g > 1.99f) g = 1.0f;
    c_.p.GammaValue = g;
    c_.SaveSetting(QStringLiteral("GammaCorrection"), TwoDecimals(double(g)));
    c_.p.GammaOnFlag = true;
}

void GammaCommand(QueueContext& c) {
    if (c.p.UiBusy) {
        // The menu's own check toggle is undone.
        c.view.GammaChecked = c.p.GammaOnFlag;
        c.view.Notify();
        return;
    }
    const bool before = c.p.GammaOnFlag;
    // With correction on, one click turns it off without opening the dialog; with it off, only an
    // accepted dialog turns it on.
    if (c.p.GammaOnFlag) {
        c.p.GammaOnFlag = false;
    } else {
        GammaForm form(c);
        c.ui.RunDialog(form);
        if (form.Accepted)
            form.Ok();
        else
            c.p.GammaOnFlag = false;
    }
    // The header holds -1 for on and 0 for off.
    const int16_t on = c.p.GammaOnFlag ? -1 : 0;
    // The queue keeps the switch; one its file refuses is not taken.
    if (!c.ChangeHeaderOrSay([on](QueueHeader& h) { h.GammaOn = on; })) c.p.GammaOnFlag = before;
    // The check mark follows the final flag, so a refused header write shows the state from before
    // the click.
    c.view.GammaChecked = c.p.GammaOnFlag;
    c.view.Notify();
}

} // namespace muralo
