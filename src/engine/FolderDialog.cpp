/*
 * Runs the temporary-folder dialog. The form starts from Program's TempFolder, and Change replaces
 * its folder with any non-empty choice. OK stores an existing folder back, saves TempDirectory and
 * points TempBitmapPath inside it.
 */
#include "engine/FolderDialog.h"

#include "app/PathHelpers.h"

namespace muralo {

QString TempFolderForm::Text() const {
    return QStringLiteral("Muralo32 uses a temporary BMP file called MURALO32.BMP to ") +
           QStringLiteral("provide the desktop with the file format it needs to make ") +
           QStringLiteral("a wallpaper image.  That file is currently maintained in ") +
           QStringLiteral("the ") + QStringLiteral("\r\n") + Folder + QStringLiteral("\r\n") +
           QStringLiteral(" folder, but you can modify that with the Change button below.");
}

void TempFolderForm::Change(const QString& chosen) {
    if (!chosen.isEmpty()) Folder = chosen;
}

void TempFolderForm::Ok(QueueContext& c) {
    QString folder = Folder;
    // A missing or empty folder leaves TempFolder as it was, yet the setting and the bitmap path
    // are still rewritten from it.
    if (!folder.isEmpty() && FolderExists(folder)) c.p.TempFolder = folder;
    c.SaveSetting(QStringLiteral("TempDirectory"), c.p.TempFolder);
    c.p.TempBitmapPath = c.p.TempFolder + QStringLiteral("/muralo32.bmp");
}

void TempFolderCommand(QueueContext& c) {
    TempFolderForm form(c.p);
    c.ui.RunDialog(form);
    if (!form.Cancelled) form.Ok(c);
}

} // namespace muralo
