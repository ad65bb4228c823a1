#pragma once
// SoundForm, "Sound Options": the default sound (mode 1) or the sound of
// the selected images (mode 2). The dialog has a close box, which skips
// OK's work; a default sound chosen with "Choose a .WAV file" is saved at
// once all the same.

#include "app/UserInterface.h"
#include "queue/QueueContext.h"

namespace muralo {

class SoundForm : public DialogForm {
public:
    explicit SoundForm(QueueContext& c) : c_(c) {}

    // Fills the form for the mode; in mode 2 reads the first selected
    // record. False when mode 2 finds no selected row: the dialog is not
    // shown.
    bool Open(int mode);

    int SoundDialogMode = 1;
    int Option1 = -1;         // 0 default sound, 1 no sound, 2 a different sound
    QString Label2[2];        // the default sound's name, the image's own sound's name
    bool Label1Shown[2] = {}; // the mode's explanation
    bool Option2Shown = true; // Option1(2)
    bool Label2OneShown = true;
    bool Command1Shown = false; // "Choose a .WAV file"
    QString ChosenFile;         // mode 2: the file given to the records

    void Choose(int index);
    // "Choose a .WAV file": the file chooser in its sound mode.
    void ChooseWavFile();
    // OK's work.
    void Ok();
    bool Accepted = false;

private:
    QueueContext& c_;
};

// mnuDefSound (mode 1) and mnuSound (mode 2): the dialog, then the panel.
void SoundCommand(QueueContext& c, int mode);

} // namespace muralo
