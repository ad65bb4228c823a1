// Reading a queue file: spans gathered from a mapping of the file.

#include "queue/RawFile.h"
#include "support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace muralo;

namespace {

TEST(RawFileGather, CopiesEachSpanAndRefusesOnesPastTheEnd) {
    test::TempFolder dir;
    const QString path = dir.file("q.qu2");
    QByteArray bytes(3 * 4096 + 100, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    RawFile f;
    ASSERT_TRUE(f.OpenRead(path));
    const std::vector<qint64> offsets = {0, 4090, 8192, qint64(bytes.size()) - 10};
    std::vector<char> out(offsets.size() * 10, '\0');
    ASSERT_TRUE(f.GatherAt(offsets, 10, out.data()));
    for (size_t i = 0; i < offsets.size(); ++i)
        EXPECT_EQ(QByteArray(out.data() + i * 10, 10), bytes.mid(offsets[i], 10)) << offsets[i];
    EXPECT_TRUE(f.GatherAt({}, 10, out.data()));
    // A span reaching past the end, or before the start, is refused.
    EXPECT_FALSE(f.GatherAt({qint64(bytes.size()) - 9}, 10, out.data()));
    EXPECT_FALSE(f.GatherAt({-1}, 10, out.data()));
    // Nothing to map: an empty file or none open.
    RawFile closed;
    EXPECT_FALSE(closed.GatherAt({0}, 1, out.data()));
    {
        QFile empty(dir.file("empty.qu2"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    RawFile none;
    ASSERT_TRUE(none.OpenRead(dir.file("empty.qu2")));
    EXPECT_FALSE(none.GatherAt({0}, 1, out.data()));
}

} // namespace
