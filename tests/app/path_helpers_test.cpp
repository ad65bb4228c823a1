/*
 * Tests the path helpers on Linux paths: the parts SplitPath returns, FolderExists with its
 * trailing separator, FileExists with wildcards, and the one-based LastIndexOf.
 */
#include "app/PathHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace muralo;

// In these cases a last dot followed by one to four characters splits off as the extension.
// "notes.backup" and "name." keep their dot in the base name. NameAndExtension always joins base
// and extension with a dot, so "README" becomes "README." and a bare folder gives ".".
TEST(SplitPath, LinuxPaths) {
    const struct {
        const char *path, *folder, *base, *ext, *nameExt;
    } cases[] = {
        {"/home/ann/pics/beach.jpg", "/home/ann/pics/", "beach", ".jpg", "beach.jpg"},
        {"/home/ann/photo.jpeg", "/home/ann/", "photo", ".jpeg", "photo.jpeg"},
        {"/home/ann/phone.HEIC", "/home/ann/", "phone", ".HEIC", "phone.HEIC"},
        {"/a/notes.backup", "/a/", "notes.backup", "", "notes.backup."},
        {"/a/b.c", "/a/", "b", ".c", "b.c"},
        {"/a/README", "/a/", "README", "", "README."},
        {"/a/name.", "/a/", "name.", "", "name.."},
        {"/a/folder/", "/a/folder/", "", "", "."},
        {"relative/x.bmp", "relative/", "x", ".bmp", "x.bmp"},
        {"x.tga", "", "x", ".tga", "x.tga"},
        {"/", "/", "", "", "."},
        {"/a/arch.tar.gz", "/a/", "arch.tar", ".gz", "arch.tar.gz"},
    };
    for (const auto& c : cases) {
        const PathParts p = SplitPath(QString::fromUtf8(c.path));
        EXPECT_EQ(p.Folder, c.folder) << c.path;
        EXPECT_EQ(p.BaseName, c.base) << c.path;
        EXPECT_EQ(p.Extension, c.ext) << c.path;
        EXPECT_EQ(p.NameAndExtension, c.nameExt) << c.path;
        // FullPath is rebuilt from the folder and NameAndExtension, so "/a/README" comes back as
        // "/a/README.".
        EXPECT_EQ(p.FullPath, QString::fromUtf8(c.folder) + c.nameExt) << c.path;
    }
}

TEST(FolderExists, StripsOneTrailingSeparatorAndSeesFiles) {
    test::TempFolder tmp;
    const QString file = tmp.write("f.txt", "x");
    QString folder = tmp.path() + "/";
    EXPECT_TRUE(FolderExists(folder));
    // FolderExists takes the path by reference and removes the trailing "/" from the caller's
    // string.
    EXPECT_EQ(folder, tmp.path());
    QString f = file;
    EXPECT_TRUE(FolderExists(f)); // a file counts too
    QString missing = tmp.path() + "/nope";
    EXPECT_FALSE(FolderExists(missing));
    QString dot = tmp.path() + "/.";
    // A trailing "/." is not stripped, and it does not count as the folder.
    EXPECT_FALSE(FolderExists(dot));
}

TEST(FileExists, WildcardsMatchWithoutRegardToCase) {
    test::TempFolder tmp;
    tmp.write("IMG_1.jpg", "x");
    EXPECT_TRUE(FileExists(tmp.path() + "/IMG_1.jpg"));
    EXPECT_TRUE(FileExists(tmp.path() + "/*.JPG"));
    EXPECT_TRUE(FileExists(tmp.path() + "/img_?.*"));
    EXPECT_FALSE(FileExists(tmp.path() + "/*.png"));
    // Wildcard patterns ignore case, but an exact name goes straight to the file system, which
    // here tells "img_1.jpg" from "IMG_1.jpg".
    EXPECT_FALSE(FileExists(tmp.path() + "/img_1.jpg")); // exact names are the file system's
    EXPECT_FALSE(FileExists(""));
}

TEST(LastIndexOf, OneBasedOrZero) {
    // The position of the last match, counted from 1: the last "/" in "a/b/c" is character 4, the
    // last "ab" in "abab" starts at 3, and no match gives 0.
    EXPECT_EQ(LastIndexOf("a/b/c", "/"), 4);
    EXPECT_EQ(LastIndexOf("abc", "x"), 0);
    EXPECT_EQ(LastIndexOf("abab", "ab"), 3);
}
