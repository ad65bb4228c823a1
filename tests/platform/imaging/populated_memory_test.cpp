#include "platform/imaging/PopulatedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <vector>

using namespace muralo;

// Small and large requests alike give zeroed memory that can be written to
// its last byte and unmapped whole; large ones lie on huge page boundaries.
TEST(PopulatedMemory, GivesWholeZeroedMemoryOfAtLeastTheSize) {
    constexpr size_t kHuge = 2u << 20;
    for (const size_t bytes : {size_t(1), size_t(4096 * 3 + 5), kHuge - 1, kHuge, size_t(8294400),
                               size_t(3) * kHuge + 1}) {
        SCOPED_TRACE(bytes);
        size_t length = 0;
        auto* p = static_cast<unsigned char*>(MapPresent(bytes, length));
        ASSERT_NE(p, nullptr);
        EXPECT_GE(length, bytes);
        if (bytes >= kHuge / 2) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kHuge, 0u);
            EXPECT_EQ(length % kHuge, 0u);
            EXPECT_LT(length - bytes, kHuge);
        }
        // Every page is there before anything touches it.
        const size_t pages = (length + 4095) / 4096;
        std::vector<unsigned char> resident(pages);
        ASSERT_EQ(::mincore(p, length, resident.data()), 0);
        size_t absent = 0;
        for (const unsigned char r : resident)
            absent += (r & 1) == 0;
        EXPECT_EQ(absent, 0u);
        size_t nonzero = 0;
        for (size_t i = 0; i < length; i += 997)
            nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u);
        EXPECT_EQ(p[length - 1], 0);
        std::memset(p, 0xab, length);
        EXPECT_EQ(p[length - 1], 0xab);
        EXPECT_EQ(::munmap(p, length), 0);
    }
    size_t length = 7;
    EXPECT_EQ(MapPresent(0, length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(PopulatedMemory, ImagesOwnTheirMemory) {
    QImage image = NewPopulatedImage(QSize(1920, 1080), QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.bytesPerLine(), 1920 * 4);
    image.fill(Qt::red);
    const QImage copy = image; // shares the pixels until either changes
    image = QImage();
    EXPECT_EQ(copy.pixel(1919, 1079), QColor(Qt::red).rgb());
    EXPECT_TRUE(NewPopulatedImage(QSize(0, 10), QImage::Format_RGB32).isNull());
}
