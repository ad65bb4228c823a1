/*
 * Checks that FileErrorFromErrno turns system error codes into the file-system error numbers
 * listed in the table, and that a zero code gives zero.
 */
#include "platform/system/FileErrorNumbers.h"
#include "support/TempFolder.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace muralo;
using namespace muralo::test;

TEST(FileErrorFromErrno, MapsSystemFailuresToFileSystemNumbers) {
    TempFolder dir;
    const QString inExisting = dir.file("a.jpg");
    const QString inMissing = dir.file("nope/a.jpg");
    // ENOENT appears twice with different paths and expects different numbers, so the mapping
    // looks at the path and not only at the code: one path is a file in the temporary folder, the
    // other sits under a folder named nope.
    const struct {
        int err;
        QString path;
        int number;
    } cases[] = {{ENOENT, inExisting, 53},
                 {ENOENT, inMissing, 76},
                 {ENOTDIR, inExisting, 76},
                 {EACCES, inExisting, 70},
                 {EROFS, inExisting, 70},
                 {ENOSPC, inExisting, 61},
                 {ENAMETOOLONG, inExisting, 52},
                 {EINVAL, inExisting, 64},
                 {EIO, inExisting, 57},
                 {ENXIO, inExisting, 68},
                 {ENOMEDIUM, inExisting, 71},
                 {ENOMEM, inExisting, 7},
                 {0, inExisting, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FileErrorFromErrno(c.err, c.path), c.number) << c.err;
}
