#pragma once
// Gamma correction: the mnuGamma command, GammaCorr ("Set Gamma
// Correction") with its live calibration picture, and the picture itself,
// gamma.pcx in the program folder: a solid grey centre in a surround of
// fine black and white lines, which look alike at the right gamma.

#include "app/UserInterface.h"
#include "platform/imaging/Picbuf.h"
#include "queue/QueueContext.h"

namespace muralo {

// The calibration picture: 120 x 120, a 60 x 60 centre of grey 187 (half
// the light of white on a standard screen) inside alternating one-pixel
// black and white lines.
QImage GammaCalibrationPicture();

// Where the program looks for the calibration picture.
QString CalibrationPicturePath(const Program& p);

// At start: copies the shipped gamma.pcx into the program folder when it
// is missing there. False when there was nothing to copy or the copy
// failed; the gamma dialog then says so.
bool InstallCalibrationPicture(const Program& p);

class GammaForm : public DialogForm {
public:
    // Opening: the value, the slider, the picture (or the message about
    // the missing one and a white square), and the correction shown.
    explicit GammaForm(QueueContext& c);

    QString Label1;
    QString Text1;        // the value, "0.00"
    int Slider1 = 100;    // 1 to 199
    Picbuf Shown;         // PicBuf1(0): the corrected picture
    Picbuf Original;      // PicBuf1(1): the picture as read
    double Parameter = 5; // ApplyGamma's parameter now shown

    // The slider moved (ignored while UiBusy is set).
    void MoveSlider(int position);
    bool Accepted = false;
    // OK's work: GammaValue and its setting, GammaOnFlag set.
    void Ok();

private:
    void showCorrection(double p);
    QueueContext& c_;
};

// mnuGamma: with correction on, switches it off without a dialog;
// otherwise GammaCorr decides. The check mark and the queue's GammaOn
// follow.
void GammaCommand(QueueContext& c);

} // namespace muralo
