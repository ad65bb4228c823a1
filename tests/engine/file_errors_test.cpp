// The file error messages, word for word.

#include "engine/FileErrors.h"
#include "support/FakeUserInterface.h"

#include <gtest/gtest.h>

using namespace muralo;

namespace {

// Expected text shared by many error numbers. The double space in "drive or  the" is part of the
// text and must match word for word.
const QString kReading =
    "There is a problem reading the file named N.  It may be corrupted, or the file type and "
    "extension may not agree.  It may be on a disconnected drive or  the file or directory may "
    "not exist.  If the file has been moved, use 'ReLink' in the File menu to change the path.";

// Maps each error number to its exact message, with "N" as the file name. Several numbers share
// one text. 5 and -3 get the catch-all message, which embeds the number: 5 shows as "number  5"
// (two spaces) and -3 as "number -3", so the sign takes the place of the extra space.
TEST(FileErrorMessage, EveryRowOfTheTable) {
    // One text for the memory errors 7, 20102 and 20136, so a change to it is checked against all
    // three rows.
    const QString memory = "The system is too low on memory for Muralo32 to perform properly.";
    const struct {
        int number;
        QString text;
    } rows[] = {
        {7, memory},
        {20102, memory},
        {20136, memory},
        {52, "The filename N is bad"},
        {64, "The filename N is bad"},
        {53, kReading},
        {75, kReading},
        {76, kReading},
        {20100, kReading},
        {20101, kReading},
        {20103, kReading},
        {20104, kReading},
        {20106, kReading},
        {20109, kReading},
        {20130, kReading},
        {20131, kReading},
        {20180, kReading},
        {20181, kReading},
        {20183, kReading},
        {20300, kReading},
        {54, "Can't open the file N"},
        {55, "N is already open and must be closed before it can be used."},
        {57, "Internal Disk Error while accessing N"},
        {61, "Disk is full."},
        {68, "That device appears unavailable."},
        {70, "Error accessing N.  Permission denied."},
        {71, "Error with file N. The drive is apparently not ready."},
        {20107, "A file write error occurred.  There may be inadequate disk space available, or "
                "the file may be read-only."},
        {20133, "This appears to be a TIFF format that has an unsupported compression scheme.  "
                "Muralo32 cannot read it."},
        {20169, "This TIFF file was compressed with LZW.  Muralo32 is not licensed to read/write "
                "LZW TIFF.  Another application will have to be used to convert this file to "
                "uncompressed format before Muralo32 can read it."},
        {20174, "N is in a JPEG file type not supported by Muralo32.  Muralo32 supports only JFIF "
                "standard JPEG files.  If you have another utility that will read this file, try "
                "loading it and resaving it."},
        {5, " An error occurred that wasn't anticipated.  Please take a moment to note exactly "
            "what you were doing when it happened; then contact the author of Muralo32 and let "
            "him know that error number  5 happened when you did it.  See the Author Contact "
            "item in the Help menu."},
        {-3, " An error occurred that wasn't anticipated.  Please take a moment to note exactly "
             "what you were doing when it happened; then contact the author of Muralo32 and let "
             "him know that error number -3 happened when you did it.  See the Author Contact "
             "item in the Help menu."},
    };
    // EXPECT_EQ keeps going after a mismatch. Streaming row.number tags each failure with the
    // error it came from.
    for (const auto& row : rows)
        EXPECT_EQ(FileErrorMessage(row.number, "N"), row.text) << row.number;
}

// The name is placed into the text as given, with no quoting, trimming or checks.
TEST(FileErrorMessage, FileNameGoesInUnchangedEvenWhenEmpty) {
    EXPECT_TRUE(FileErrorMessage(53, "/pics/sunset.jpg")
                    .startsWith("There is a problem reading the file named /pics/sunset.jpg.  It"));
    EXPECT_EQ(FileErrorMessage(71, "/media/x.bmp"),
              "Error with file /media/x.bmp. The drive is apparently not ready.");
    // An empty name leaves the spaces on both sides of it, so "filename " plus "" plus " is bad"
    // gives two spaces.
    EXPECT_EQ(FileErrorMessage(52, ""), "The filename  is bad");
}

// ShowFileError shows the same text that FileErrorMessage gives for the number, in one plain Ok
// box.
TEST(ShowFileError, ShowsAnOkBoxWithoutIconUnderTheProgramTitleWithTheArrowPointer) {
    // The fake records each message box and counts pointer restores, so no real window appears.
    test::FakeUserInterface ui;
    ShowFileError(ui, 61, "/tmp/x");
    // ASSERT stops the test here if no box was shown, before messages[0] is read.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Disk is full.");
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(ui.messages[0].title, "Muralo32 Wallpaper Manager");
    // The pointer is put back to the arrow exactly once per error shown.
    EXPECT_EQ(ui.pointerRestored, 1);
}

} // namespace
