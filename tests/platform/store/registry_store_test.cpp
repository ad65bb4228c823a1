/*
 * Exercises RegistryStore, which keeps values in a JSON file addressed by root, key path and name:
 * case-insensitive matching that keeps the first spelling, read limits and refusals, live values
 * that override stored ones, profile text, recovery from an unparsable file, and rewriting the
 * file only on a real change.
 */
#include "platform/store/RegistryStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace muralo;

namespace {
const QString kDesktop = QStringLiteral("Control Panel\\Desktop");
}

TEST(RegistryStore, NamesMatchWithoutRegardToCaseAndKeepTheirSpelling) {
    test::TempFolder tmp;
    RegistryStore reg(tmp.file("r.json"));
    EXPECT_TRUE(reg.WriteText(HKEY_CURRENT_USER, kDesktop, "wallpaperoriginx", "12"));
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, "control panel\\desktop", "WallpaperOriginX"), "12");
    // A write under an upper-case spelling updates the existing entry instead of adding a second
    // one.
    reg.WriteText(HKEY_CURRENT_USER, kDesktop, "WALLPAPERORIGINX", "13");
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "wallpaperoriginx"), "13");
    QFile f(tmp.file("r.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray json = f.readAll();
    EXPECT_TRUE(json.contains("\"wallpaperoriginx\"")); // first spelling kept
    EXPECT_FALSE(json.contains("WALLPAPERORIGINX"));
}

TEST(RegistryStore, ReadRules) {
    test::TempFolder tmp;
    RegistryStore reg(tmp.file("r.json"));
    reg.WriteText(HKEY_CURRENT_USER, kDesktop, "Wallpaper", "/tmp/muralo32.bmp");
    // Only predefined roots.
    EXPECT_EQ(reg.ReadText(0x80000007u, kDesktop, "Wallpaper"), "");
    EXPECT_EQ(reg.ReadText(0x7FFFFFFFu, kDesktop, "Wallpaper"), "");
    // A root that is not allowed reads as empty text, and WriteText returns false for it.
    EXPECT_FALSE(reg.WriteText(0x10u, kDesktop, "Wallpaper", "x"));
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "Missing"), "");
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, "Control Panel\\Nothing", "Wallpaper"), "");
    // 254 bytes and the terminator fit the 255-byte buffer; 255 do not.
    reg.WriteText(HKEY_CURRENT_USER, kDesktop, "Long", QString(254, u'a'));
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "Long").size(), 254);
    reg.WriteText(HKEY_CURRENT_USER, kDesktop, "Long", QString(255, u'a'));
    // Too-long text is not cut short: the 255-character value reads back as empty rather than as
    // its first 254 characters.
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "Long"), "");
    // Numbers read as decimal text of at least three digits.
    reg.WriteNumber(HKEY_CURRENT_USER, kDesktop, "Number", 7);
    // Seven gets two leading zeros, while 12345 keeps all five digits, so three digits is a
    // minimum width and not a fixed one.
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "Number"), "007");
    reg.WriteNumber(HKEY_CURRENT_USER, kDesktop, "Number", 12345);
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "Number"), "12345");
}

TEST(RegistryStore, LiveValuesWinOverStoredOnes) {
    test::TempFolder tmp;
    RegistryStore reg(tmp.file("r.json"));
    reg.WriteText(HKEY_CURRENT_USER, kDesktop, "Wallpaper", "/stored.bmp");
    std::optional<QString> live;
    reg.SetLiveValue(HKEY_CURRENT_USER, kDesktop, "Wallpaper", [&] { return live; });
    // While the callback answers nullopt, the stored text is used; once it holds a value, that
    // value is returned, and the name matches without regard to case.
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "wallpaper"), "/stored.bmp");
    live = "/desktop/own.png";
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "wallpaper"), "/desktop/own.png");
}

TEST(RegistryStore, ProfileTextIsCutToItsLimit) {
    test::TempFolder tmp;
    RegistryStore reg(tmp.file("r.json"));
    // A missing profile value returns the default given.
    EXPECT_EQ(reg.ReadProfileText("Colors", "Background", "192 192 192", 80), "192 192 192");
    reg.WriteProfileText("Colors", "Background", QString(100, u'1'));
    // The 100 characters written come back cut to the 80 asked for, and section and key match in
    // lower case.
    EXPECT_EQ(reg.ReadProfileText("colors", "background", "", 80).size(), 80);
}

TEST(RegistryStore, AStoreFileThatIsNotJsonReadsAsEmpty) {
    test::TempFolder tmp;
    const QString path = tmp.write("r.json", "{{{ not json");
    RegistryStore reg(path);
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "Wallpaper"), "");
    // An unparsable file reads as an empty store, and a write still succeeds and then reads back.
    EXPECT_TRUE(reg.WriteText(HKEY_CURRENT_USER, kDesktop, "Wallpaper", "/x.bmp"));
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "Wallpaper"), "/x.bmp");
}

// The file is replaced (a new file renamed over it) only when a value
// really changes; the same value again, in any spelling of its name, leaves
// it alone, while the same digits as another kind of value do not.
TEST(RegistryStore, OnlyAChangedValueRewritesTheFile) {
    test::TempFolder tmp;
    const QString path = tmp.file("r.json");
    RegistryStore reg(path);
    const auto inode = [&] { return test::FileInode(path); };
    ASSERT_TRUE(reg.WriteText(HKEY_CURRENT_USER, kDesktop, "TileWallpaper", "1"));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    EXPECT_TRUE(reg.WriteText(HKEY_CURRENT_USER, kDesktop, "tilewallpaper", "1"));
    EXPECT_EQ(inode(), first);

    // The number 1 replaces the text "1"; the kind differs, so the file is rewritten, and the
    // value now reads as 001.
    EXPECT_TRUE(reg.WriteNumber(HKEY_CURRENT_USER, kDesktop, "TileWallpaper", 1));
    const ino_t second = inode();
    EXPECT_NE(second, first);
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "TileWallpaper"), "001");

    // Back to text, "0" differs again, so another rewrite follows.
    EXPECT_TRUE(reg.WriteText(HKEY_CURRENT_USER, kDesktop, "TileWallpaper", "0"));
    EXPECT_NE(inode(), second);
    EXPECT_EQ(reg.ReadText(HKEY_CURRENT_USER, kDesktop, "TileWallpaper"), "0");
}
