/*
 * Fills in and applies the Sound Options form. In mode 1 it works on the queue header's
 * no-default-sound flag; in mode 2 it works on the sound option and file of each selected record.
 * SoundCommand calls Open, runs the dialog, calls Ok only when the form was accepted, and then
 * refreshes the panel. Choose and ChooseWavFile only change the form's fields, except that in mode
 * 1 a chosen WAV file becomes the default sound and its setting is saved at once.
 */
#include "engine/SoundDialog.h"

#include "app/PathHelpers.h"
#include "queue/ListOperations.h"

namespace muralo {

namespace {

const QString kNone = QStringLiteral("(None)");

} // namespace

bool SoundForm::Open(int mode) {
    QueueContext& c = c_;
    SoundDialogMode = mode;
    const QString& def = c.p.DefaultSoundFile;
    // The default sound's name shows only when the file exists and the header does not turn the
    // default sound off; otherwise the form shows "(None)".
    Label2[0] = !def.isEmpty() && FileExists(def) && c.queue.Header.NoDefaultSound != 1
                    ? SplitPath(def).NameAndExtension
                    : kNone;
    if (mode == 1) {
        Label1Shown[0] = true;
        Label1Shown[1] = false;
        Option2Shown = false;
        Label2OneShown = false;
        // In mode 1, Option1 1 means no default sound, and the chooser button is shown only while
        // the default sound is in use.
        if (c.queue.Header.NoDefaultSound == 1) {
            Option1 = 1;
        } else {
            Option1 = 0;
            Command1Shown = true;
        }
        return true;
    }
    Label1Shown[0] = false;
    Label1Shown[1] = true;
    // With several rows selected the form starts with option 0 and no chosen file. OK then gives
    // that option and file to every selected record unless the user picks otherwise.
    if (SeveralSelected(c)) {
        Label2[1].clear();
        Option1 = 0;
        ChosenFile.clear();
        return true;
    }
    const int row = FirstSelectedRow(c, 1);
    // A missing row or an unreadable record makes Open fail, so SoundCommand shows no dialog.
    if (row <= 0) return false;
    if (!c.queue.ReadEntry(c.queue.RecordOf(c.list.Row(row).Position()))) return false;
    const ImageEntry& e = c.queue.CurrentEntry;
    // A stored option outside 0 to 2 leaves no button chosen (-1), and Ok then treats it as 0.
    Option1 = e.SoundOption >= 0 && e.SoundOption <= 2 ? e.SoundOption : -1;
    const QString own = e.SoundFile.trimmed();
    // An own sound whose file is gone shows as "(None)" and clears ChosenFile, so OK stores an
    // empty file name.
    if (!own.isEmpty() && FileExists(own)) {
        Label2[1] = SplitPath(own).NameAndExtension;
        ChosenFile = own;
    } else {
        Label2[1] = kNone;
        ChosenFile.clear();
    }
    Command1Shown = e.SoundOption == 2;
    return true;
}

void SoundForm::Choose(int index) {
    Option1 = index;
    // Only in mode 1 does "default sound" keep the chooser, because there the chooser picks the
    // default file itself.
    if (index == 0) Command1Shown = SoundDialogMode == 1;
    if (index == 1) Command1Shown = false;
    if (index == 2) Command1Shown = true;
}

void SoundForm::ChooseWavFile() {
    QueueContext& c = c_;
    const QString file = c.ui.ChooseFile(ChooserModes::SoundFile, c.p.SoundPath);
    // A cancelled chooser (an empty name) or a file that does not exist changes nothing.
    if (file.isEmpty() || !FileExists(file)) return;
    const PathParts parts = SplitPath(file);
    // The chosen file's folder becomes the chooser's next starting point and is saved in both
    // modes.
    c.p.SoundPath = StripTrailingSeparators(parts.Folder);
    c.SaveSetting(QStringLiteral("SoundPath"), c.p.SoundPath);
    if (SoundDialogMode == 1) {
        Label2[0] = parts.NameAndExtension;
        c.p.DefaultSoundFile = file;
        c.SaveSetting(QStringLiteral("DefaultSoundFile"), file);
    } else {
        Label2[1] = parts.NameAndExtension;
        ChosenFile = file;
    }
}

void SoundForm::Ok() {
    QueueContext& c = c_;
    if (SoundDialogMode == 1) {
        // Mode 1 stores only the flag, because ChooseWavFile has already saved the default file.
        const int16_t none = Option1 == 1 ? 1 : 0;
        c.ChangeHeaderOrSay([none](QueueHeader& h) { h.NoDefaultSound = none; });
        return;
    }
    const int index = Option1 >= 0 ? Option1 : 0;
    // Each pass searches again from the row after the one just handled, and the loop ends when
    // FirstSelectedRow gives a value of 0 or less.
    for (int row = FirstSelectedRow(c, 1); row > 0; row = FirstSelectedRow(c, row + 1)) {
        const int slot = c.queue.RecordOf(c.list.Row(row).Position());
        // Records that cannot be read or written are skipped.
        if (!c.queue.ReadEntry(slot)) continue;
        c.queue.CurrentEntry.SoundOption = int16_t(index);
        c.queue.CurrentEntry.SoundFile = ChosenFile;
        c.queue.WriteEntry(c.queue.Path(), slot);
    }
}

void SoundCommand(QueueContext& c, int mode) {
    SoundForm form(c);
    if (form.Open(mode)) {
        c.ui.RunDialog(form);
        if (form.Accepted) form.Ok();
    }
    // The panel's sound line (and, with nothing selected, the defaults).
    if (c.p.SelectionState == Selection::One || mode == 1) c.ui.RefreshPropertiesPanel();
}

} // namespace muralo
