#include "platform/SettingsStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace muralo;

// The file is replaced (a new file renamed over it) only when a value
// really changes; the same text again leaves it alone.
TEST(SettingsStore, OnlyAChangedValueRewritesTheFile) {
    test::TempFolder tmp;
    const QString path = tmp.file("Northfen.ini");
    SettingsStore store(path);
    const auto inode = [&] { return test::FileInode(path); };
    ASSERT_TRUE(store.Write("Muralo32", "FileAlias", "/pictures/a.jpg"));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    EXPECT_TRUE(store.Write("Muralo32", "FileAlias", "/pictures/a.jpg"));
    EXPECT_EQ(inode(), first);

    EXPECT_TRUE(store.Write("Muralo32", "FileAlias", "/pictures/b, c.jpg"));
    const ino_t second = inode();
    EXPECT_NE(second, first);
    EXPECT_EQ(store.Read("Muralo32", "FileAlias"), "/pictures/b, c.jpg");
    EXPECT_TRUE(store.Write("Muralo32", "FileAlias", "/pictures/b, c.jpg"));
    EXPECT_EQ(inode(), second);

    // An empty text is a value too, unlike no value at all.
    EXPECT_TRUE(store.Write("Muralo32", "Empty", ""));
    EXPECT_EQ(store.Read("Muralo32", "Empty"), std::optional<QString>(QString()));
}
