// The per-user store standing for the registry, and the file search.
#include "platform/store/FileSearch.h"
#include "platform/store/RegistryStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace muralo;
using muralo::test::TempFolder;

namespace {
const QString kDesk = QStringLiteral("Control Panel\\Desktop");
}

TEST(RegistryStore, NamesMatchWithoutRegardToCase) {
    TempFolder tmp;
    RegistryStore reg(tmp.file("r.json"));
    // The free functions address a value the same way as the member calls; here the name is
    // written in lower case.
    WriteRegistryText(reg, HKEY_CURRENT_USER, kDesk, QStringLiteral("wallpaperoriginx"),
                      QStringLiteral("-20"));
    // Key path and value name both match in another case.
    EXPECT_EQ(ReadRegistryText(reg, HKEY_CURRENT_USER, QStringLiteral("control panel\\DESKTOP"),
                               QStringLiteral("WallpaperOriginX")),
              QStringLiteral("-20"));
    // A rewrite under another spelling replaces the value, it adds none.
    WriteRegistryText(reg, HKEY_CURRENT_USER, kDesk, QStringLiteral("WALLPAPERORIGINX"),
                      QStringLiteral("7"));
    // The upper-case rewrite is found under a third spelling, so one entry holds the value.
    EXPECT_EQ(ReadRegistryText(reg, HKEY_CURRENT_USER, kDesk, QStringLiteral("WallpaperOriginX")),
              QStringLiteral("7"));
    // The store is shared: a second object sees what the first wrote.
    RegistryStore again(tmp.file("r.json"));
    // A second object on the same path reads the value, so each write reaches the file rather than
    // staying in one object's memory.
    EXPECT_EQ(again.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("wallpaperoriginx")),
              QStringLiteral("7"));
    // Other keys and roots are separate.
    EXPECT_TRUE(
        reg.ReadText(HKEY_LOCAL_MACHINE, kDesk, QStringLiteral("WallpaperOriginX")).isEmpty());
    // Anything not found reads as empty text rather than failing.
    EXPECT_TRUE(reg.ReadText(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Mouse"),
                             QStringLiteral("WallpaperOriginX"))
                    .isEmpty());
}

TEST(RegistryStore, ReadAndWriteRules) {
    TempFolder tmp;
    RegistryStore reg(tmp.file("r.json"));
    // Only predefined roots.
    EXPECT_FALSE(reg.WriteText(0x80000007u, kDesk, QStringLiteral("A"), QStringLiteral("x")));
    // A refused root makes WriteText return false, and reads of it give empty text.
    EXPECT_FALSE(reg.WriteText(0x7fffffffu, kDesk, QStringLiteral("A"), QStringLiteral("x")));
    EXPECT_TRUE(reg.ReadText(0x80000007u, kDesk, QStringLiteral("A")).isEmpty());
    // HKEY_DYN_DATA is accepted and reads back, so it is among the allowed roots.
    EXPECT_TRUE(reg.WriteText(HKEY_DYN_DATA, kDesk, QStringLiteral("A"), QStringLiteral("x")));
    EXPECT_EQ(reg.ReadText(HKEY_DYN_DATA, kDesk, QStringLiteral("A")), QStringLiteral("x"));
    // A missing key is created on write.
    EXPECT_TRUE(reg.WriteText(HKEY_CURRENT_USER, QStringLiteral("New\\Deep\\Key"),
                              QStringLiteral("V"), QStringLiteral("1")));
    // One write makes all three levels of the new key path, and the lower-case path finds them.
    EXPECT_EQ(
        reg.ReadText(HKEY_CURRENT_USER, QStringLiteral("new\\deep\\key"), QStringLiteral("v")),
        QStringLiteral("1"));
    // 255-byte buffer: 254 bytes and the terminator fit, 255 do not.
    const QString fits(254, u'a'), tooLong(255, u'a');
    reg.WriteText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Fits"), fits);
    reg.WriteText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Long"), tooLong);
    // The 254-character value reads back whole; the 255-character one reads as empty and is not
    // cut to fit.
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Fits")), fits);
    EXPECT_TRUE(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Long")).isEmpty());
    // Bytes count, not characters: 128 two-byte characters need 256 bytes.
    reg.WriteText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wide"), QString(128, QChar(0xe9)));
    // At two bytes each, 128 characters take 256 bytes, so this value is over the limit even
    // though 128 characters would fit.
    EXPECT_TRUE(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wide")).isEmpty());
    // Numbers come back as decimal text of at least three digits.
    reg.WriteNumber(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Mouse"),
                    QStringLiteral("DoubleClickSpeed"), 5);
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Mouse"),
                           QStringLiteral("DoubleClickSpeed")),
              QStringLiteral("005"));
    // Five was padded to 005; 1234 already has more than three digits and is left as it is.
    reg.WriteNumber(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Mouse"),
                    QStringLiteral("DoubleClickSpeed"), 1234);
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Mouse"),
                           QStringLiteral("DoubleClickSpeed")),
              QStringLiteral("1234"));
    // A text that looks like a number stays a text.
    reg.WriteText(HKEY_CURRENT_USER, kDesk, QStringLiteral("T"), QStringLiteral("dword:5"));
    // The text "dword:5" is kept as written and is not turned into the number 5.
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("T")),
              QStringLiteral("dword:5"));
}

TEST(RegistryStore, LiveValuesAnswerUntilRemoved) {
    TempFolder tmp;
    RegistryStore reg(tmp.file("r.json"));
    reg.WriteText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper"), QStringLiteral("/a.bmp"));
    std::optional<QString> live;
    // The live value is set under an upper-case name and answers reads in any spelling.
    reg.SetLiveValue(HKEY_CURRENT_USER, kDesk, QStringLiteral("WALLPAPER"), [&] { return live; });
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("wallpaper")),
              QStringLiteral("/a.bmp")); // unknown: the stored text
    live = QStringLiteral("dword:9");
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper")),
              QStringLiteral("dword:9")); // a desktop value is taken as text
    live = QString(300, u'x');
    // A live value is held to the same byte limit: 300 characters read as empty and are not cut
    // short.
    EXPECT_TRUE(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper")).isEmpty());
    // An empty callback removes the live value, and the stored text answers again.
    reg.SetLiveValue(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper"), {});
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesk, QStringLiteral("Wallpaper")),
              QStringLiteral("/a.bmp"));
}

TEST(FindFileName, NamesTheFirstMatch) {
    TempFolder tmp;
    tmp.write("Sound.WAV", "x");
    tmp.write("muralo32.bmp", "x");
    // Only the file name is returned, without the folder from the pattern.
    EXPECT_EQ(FindFileName(tmp.file("muralo32.bmp")), QStringLiteral("muralo32.bmp"));
    // The pattern *.wav matches Sound.WAV, so the extension is compared without regard to case.
    EXPECT_EQ(FindFileName(tmp.file("*.wav")), QStringLiteral("Sound.WAV"));
    // Each ? matches exactly one character, here the 3 and the 2.
    EXPECT_EQ(FindFileName(tmp.file("muralo??.bmp")), QStringLiteral("muralo32.bmp"));
    // No match, a missing file and an empty pattern all give empty text.
    EXPECT_TRUE(FindFileName(tmp.file("*.jpg")).isEmpty());
    EXPECT_TRUE(FindFileName(tmp.file("missing.bmp")).isEmpty());
    EXPECT_TRUE(FindFileName(QString()).isEmpty());
}
