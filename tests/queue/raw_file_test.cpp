// Reading a queue file: spans gathered from a mapping of the file.

#include "queue/RawFile.h"
#include "support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

#include <optional>

using namespace muralo;

namespace {

// The spans GatherAt hands over, each checked to come with its own index
// and in order; nothing when it fails.
std::optional<std::vector<QByteArray>> Gather(RawFile& f, const std::vector<qint64>& offsets,
                                              int size) {
    std::vector<QByteArray> spans;
    const bool ok = f.GatherAt(offsets, size, [&](const char* bytes, size_t index) {
        EXPECT_EQ(index, spans.size());
        spans.emplace_back(bytes, size);
    });
    if (!ok) return std::nullopt;
    EXPECT_EQ(spans.size(), offsets.size());
    return spans;
}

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
    // A few spans, and many more than one run of copying holds.
    std::vector<qint64> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back((qint64(i) * 4099) % (bytes.size() - 99));
    for (const auto& [offsets, size] :
         {std::pair{std::vector<qint64>{0, 4090, 8192, qint64(bytes.size()) - 10}, 10},
          std::pair{many, 99}}) {
        const auto spans = Gather(f, offsets, size);
        ASSERT_TRUE(spans);
        for (size_t i = 0; i < offsets.size(); ++i)
            ASSERT_EQ((*spans)[i], bytes.mid(offsets[i], size)) << offsets[i];
    }
    EXPECT_TRUE(Gather(f, {}, 10));
    // A span reaching past the end, or before the start, is refused.
    EXPECT_FALSE(Gather(f, {qint64(bytes.size()) - 9}, 10));
    EXPECT_FALSE(Gather(f, {-1}, 10));
    // Nothing to map: an empty file or none open.
    RawFile closed;
    EXPECT_FALSE(Gather(closed, {0}, 1));
    {
        QFile empty(dir.file("empty.qu2"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    RawFile none;
    ASSERT_TRUE(none.OpenRead(dir.file("empty.qu2")));
    EXPECT_FALSE(Gather(none, {0}, 1));
}

} // namespace
