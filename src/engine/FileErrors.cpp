/*
 * Maps an error number from the file system or the imaging component to the text shown to the
 * person, and shows that text in an OK box under the program's title. Numbers with the same cause
 * share one message. Most messages insert the file name unchanged, and any number not listed gets
 * the general message that quotes the number itself. FileErrorNumber passes a failed call's errno
 * through the platform's table to get such a number.
 */
#include "engine/FileErrors.h"

#include "platform/system/FileErrorNumbers.h"

namespace muralo {

namespace {

const QString kTitle = QStringLiteral("Muralo32 Wallpaper Manager");

// E in the unanticipated message: a leading space when not negative.
QString numberText(int n) {
    // Negative numbers keep their minus sign and other numbers get a space in its place, so 53
    // reads " 53" and -5 reads "-5". Because the message already ends in a space, 53 appears after
    // two spaces.
    return n < 0 ? QString::number(n) : " " + QString::number(n);
}

} // namespace

QString FileErrorMessage(int number, const QString& n) {
    // Several numbers share a case when they give the same advice. The memory case and 61, 68,
    // 20107, 20133 and 20169 ignore the file name.
    switch (number) {
    case 7:
    case 20102:
    case 20136:
        return "The system is too low on memory for Muralo32 to perform properly.";
    case 52:
    case 64:
        return "The filename " + n + " is bad";
    case 53:
    case 75:
    case 76:
    case 20100:
    case 20101:
    case 20103:
    case 20104:
    case 20106:
    case 20109:
    case 20130:
    case 20131:
    case 20180:
    case 20181:
    case 20183:
    case 20300:
        // The reading message names the file and points to ReLink in the File menu for files that
        // have moved.
        return "There is a problem reading the" + QString(" file named ") + n +
               ".  It may be corrupted, or the file type and extension may not agree.  " +
               "It may be on a disconnected drive or" +
               "  the file or directory may not exist.  If the" +
               " file has been moved, use 'ReLink' in the File menu to change the path.";
    case 54:
        return "Can't open the file " + n;
    case 55:
        return n + " is already open and must be closed before it can be used.";
    case 57:
        return "Internal Disk Error while accessing " + n;
    case 61:
        return "Disk is full.";
    case 68:
        return "That device appears unavailable.";
    case 70:
        return "Error accessing " + n + ".  Permission denied.";
    case 71:
        return "Error with file " + n + ". The drive is apparently not ready.";
    case 20107:
        return "A file write error occurred.  There may be inadequate disk space available, or "
               "the file may be read-only.";
    case 20133:
        return "This appears to be a TIFF format that has an unsupported compression scheme.  "
               "Muralo32 cannot read it.";
    case 20169:
        return "This TIFF file was compressed with LZW.  Muralo32 is not licensed to read/write "
               "LZW TIFF.  Another application will have to be used to convert this file to "
               "uncompressed format before Muralo32 can read it.";
    case 20174:
        return n + " is in a JPEG file type not supported by Muralo32.  Muralo32 supports only "
                   "JFIF standard JPEG files.  If you have another utility that will read this "
                   "file, try loading it and resaving it.";
    default:
        return " An error occurred that wasn't anticipated.  Please take a moment to note exactly "
               "what you were doing when it happened; then contact the author of Muralo32 and "
               "let him know that error number " +
               numberText(number) +
               " happened when you did it.  See the Author Contact item in the Help menu.";
    }
}

void ShowFileError(UserInterface& ui, int number, const QString& fileName) {
    // The pointer is restored first so the box does not appear under the hourglass.
    ui.RestorePointer();
    ui.MessageBox(FileErrorMessage(number, fileName), MsgButtons::Ok, MsgIcon::None, kTitle);
}

// A direct pass-through, so callers need only this header rather than the platform's table.
int FileErrorNumber(int err, const QString& path) {
    return FileErrorFromErrno(err, path);
}

} // namespace muralo
