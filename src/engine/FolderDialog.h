#pragma once
// NewFolder, "Temporary Wallpaper Directory": where the wallpaper bitmap
// muralo32.bmp is written. OK is the only way out.

#include "app/UserInterface.h"
#include "queue/QueueContext.h"

namespace muralo {

class TempFolderForm : public DialogForm {
public:
    explicit TempFolderForm(const Program& p) : Folder(p.TempFolder) {}

    QString Folder; // the dialog's folder
    // Label1's text for the dialog's folder.
    QString Text() const;
    // "Change": the folder chooser's answer; empty text (cancelled) keeps
    // the folder.
    void Change(const QString& chosen);
    // OK's work: an existing folder becomes the temporary folder; the
    // setting TempDirectory is saved in any case and TempBitmapPath follows.
    void Ok(QueueContext& c);
};

// mnuWallFolder.
void TempFolderCommand(QueueContext& c);

} // namespace muralo
