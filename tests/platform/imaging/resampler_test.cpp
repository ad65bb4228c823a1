#include "platform/imaging/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

using namespace muralo;

namespace {

// Feeds a picture to the sink `batch` rows at a time and returns the result.
QImage Shrink(const QImage& source, QSize target, int batch, bool allRows = true) {
    QImage out(target, QImage::Format_RGB32);
    out.fill(0);
    DownscaleSink sink(source.size(), out);
    std::vector<uint8_t*> rows(static_cast<size_t>(batch));
    int y = 0;
    const int stop = allRows ? source.height() : source.height() / 2;
    while (y < stop) {
        const int n = sink.Claim(rows.data(), std::min(batch, stop - y));
        if (n == 0) break;
        for (int i = 0; i < n; ++i)
            std::memcpy(rows[size_t(i)], source.constScanLine(y + i), size_t(source.width()) * 4);
        sink.Commit(n);
        y += n;
    }
    EXPECT_EQ(sink.Finish(), allRows);
    return out;
}

QImage Painted(QSize size, const std::function<QRgb(int, int)>& f) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, f(x, y));
    return img;
}

// Every byte drawn at random, the ignored top one too; with `extremes`
// each is 0 or 255, so the filter's overshoot runs into the clamps.
QImage Noise(QSize size, unsigned seed, bool extremes) {
    QImage img(size, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < size.height(); ++y) {
        uint8_t* row = img.scanLine(y);
        for (int i = 0; i < size.width() * 4; ++i)
            row[i] = extremes ? uint8_t(random() & 1 ? 255 : 0) : uint8_t(random());
    }
    return img;
}

// Sinks made while it lives use `code`; the fastest again after.
class RowCodeInUse {
public:
    explicit RowCodeInUse(detail::RowCode code) : taken_(detail::UseRowCode(code)) {}
    ~RowCodeInUse() { detail::UseRowCode(detail::RowCode::Fastest); }
    RowCodeInUse(const RowCodeInUse&) = delete;
    RowCodeInUse& operator=(const RowCodeInUse&) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_;
};

} // namespace

TEST(ResampleTaps, WeighToOneAndStayInsideThePicture) {
    struct Case {
        int from, to;
    };
    for (const Case k :
         {Case{5120, 1920}, Case{1000, 333}, Case{7, 3}, Case{100, 1}, Case{64, 64}}) {
        SCOPED_TRACE(std::to_string(k.from) + " -> " + std::to_string(k.to));
        const ResampleTaps t = MakeResampleTaps(k.from, k.to);
        ASSERT_EQ(int(t.first.size()), k.to);
        for (int o = 0; o < k.to; ++o) {
            int sum = 0;
            for (int i = 0; i < t.count[size_t(o)]; ++i)
                sum += t.weights[size_t(t.offset[size_t(o)] + i)];
            EXPECT_EQ(sum, 1 << 14) << "output " << o;
            EXPECT_GE(t.first[size_t(o)], 0);
            EXPECT_LE(t.first[size_t(o)] + t.count[size_t(o)], k.from);
            EXPECT_LE(t.count[size_t(o)], t.widest);
        }
    }
    // The same size: every output is its own input, untouched.
    const ResampleTaps same = MakeResampleTaps(64, 64);
    for (int o = 0; o < 64; ++o) {
        EXPECT_EQ(same.first[size_t(o)], o);
        EXPECT_EQ(same.count[size_t(o)], 1);
    }
}

// Every weight is the Lanczos-3 kernel, widened by the scale, at its
// position's distance from the output's centre, over the sum of the
// weights that fall inside the picture: at the edges as in the middle, and
// for every output, however many share the same place between positions.
TEST(ResampleTaps, AreTheKernelAtEachDistance) {
    const auto kernel = [](double x) {
        x = std::fabs(x);
        if (x < 1e-12) return 1.0;
        if (x >= 3) return 0.0;
        return 3 * std::sin(M_PI * x) * std::sin(M_PI * x / 3) / (M_PI * M_PI * x * x);
    };
    struct Case {
        int from, to;
    };
    for (const Case k : {Case{5120, 1920}, Case{2880, 1080}, Case{3000, 900}, Case{1920, 1080},
                         Case{2592, 1080}, Case{4000, 2250}, Case{1000, 333}, Case{97, 13}}) {
        SCOPED_TRACE(std::to_string(k.from) + " -> " + std::to_string(k.to));
        const ResampleTaps t = MakeResampleTaps(k.from, k.to);
        const double scale = double(k.from) / k.to;
        int wrong = 0;
        for (int o = 0; o < k.to; ++o) {
            const double centre = (o + 0.5) * scale;
            double sum = 0;
            for (int i = 0; i < k.from; ++i)
                sum += kernel((i + 0.5 - centre) / scale);
            // Each weight is rounded; the largest also takes what the
            // rounding left over, at most half a unit for each weight.
            int beyondRounding = 0;
            for (int i = 0; i < k.from; ++i) {
                const int at = i - t.first[size_t(o)];
                const int weight = at >= 0 && at < t.count[size_t(o)]
                                       ? t.weights[size_t(t.offset[size_t(o)] + at)]
                                       : 0;
                const double off =
                    std::fabs(weight - kernel((i + 0.5 - centre) / scale) / sum * (1 << 14));
                if (off > 0.5 + 1e-6) ++beyondRounding;
                if (off > 0.5 * t.count[size_t(o)] + 0.5) ++wrong;
            }
            if (beyondRounding > 1) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(DownscaleSink, AFlatColourStaysExactlyThatColour) {
    const QRgb colour = qRgb(201, 7, 90);
    const QImage flat = Painted(QSize(1000, 700), [&](int, int) { return colour; });
    const QImage out = Shrink(flat, QSize(333, 211), 16);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            ASSERT_EQ(out.pixel(x, y), colour) << x << "," << y;
}

TEST(DownscaleSink, RampsLandWhereTheirPixelCentresSay) {
    // Red rises across, green down, blue stays: a shrink that shifts by
    // half a pixel, swaps channels or mixes rows up shows here.
    const QSize source(1200, 900), target(400, 300);
    const QImage ramp = Painted(source, [&](int x, int y) {
        return qRgb(x * 255 / (source.width() - 1), y * 255 / (source.height() - 1), 60);
    });
    const QImage out = Shrink(ramp, target, 16);
    const double sx = double(source.width()) / target.width();
    const double sy = double(source.height()) / target.height();
    // Away from the edges, where the filter is whole.
    for (int y = 4; y < target.height() - 4; y += 5)
        for (int x = 4; x < target.width() - 4; x += 5) {
            const double cx = (x + 0.5) * sx - 0.5, cy = (y + 0.5) * sy - 0.5;
            const QRgb px = out.pixel(x, y);
            ASSERT_NEAR(qRed(px), cx * 255 / (source.width() - 1), 1.5) << x << "," << y;
            ASSERT_NEAR(qGreen(px), cy * 255 / (source.height() - 1), 1.5) << x << "," << y;
            ASSERT_EQ(qBlue(px), 60);
            ASSERT_EQ(qAlpha(px), 255);
        }
}

TEST(DownscaleSink, RowsInAnyBatchesGiveTheSamePicture) {
    // Taller than the ring by far, so its rows are reused many times over.
    const QImage noise = Painted(QSize(97, 2000), [](int x, int y) {
        const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
        return qRgb(int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255));
    });
    const QImage whole = Shrink(noise, QSize(31, 50), 16);
    for (const int batch : {1, 7, 64}) {
        SCOPED_TRACE(batch);
        EXPECT_EQ(Shrink(noise, QSize(31, 50), batch), whole);
    }
}

TEST(DownscaleSink, MissingRowsAreReportedNotInvented) {
    const QImage img = Painted(QSize(40, 300), [](int, int) { return qRgb(1, 2, 3); });
    Shrink(img, QSize(10, 30), 16, /*allRows=*/false); // Finish says false
}

// The AVX2 rows are the SSE2 rows' arithmetic, wider: the same pictures to
// the byte, whatever the sizes leave over for the narrower code to finish.
TEST(DownscaleSink, Avx2RowsAreTheSse2RowsByteForByte) {
    if (!RowCodeInUse(detail::RowCode::Avx2).taken()) GTEST_SKIP() << "no AVX2 on this processor";
    struct Case {
        QSize source, target;
    };
    const Case cases[] = {
        {QSize(1000, 30), QSize(999, 29)},  // barely shrunk
        {QSize(5000, 40), QSize(37, 3)},    // hundreds of taps across
        {QSize(37, 5000), QSize(5, 37)},    // and down
        {QSize(2560, 24), QSize(1920, 18)}, // the usual desktop's share
        {QSize(333, 90), QSize(77, 41)},
        {QSize(101, 67), QSize(1, 13)}, // one pixel wide
        {QSize(12, 50), QSize(5, 7)},   // 48 values a row: 32 wide, 16 narrow
        {QSize(9, 40), QSize(8, 11)},   // 36: 32 wide, 4 plain
        {QSize(7, 20), QSize(3, 6)},    // too narrow for the wide code
        {QSize(23, 31), QSize(23, 31)}, // one tap each way
        // Two rows into one at half weight each, then one tap across: an
        // odd sum of two bytes lands exactly halfway and tests the rounding.
        {QSize(45, 2), QSize(45, 1)},
    };
    // The table must reach odd and even tap counts both ways, and across
    // every remainder of four pixels the wide multiply-add leaves.
    bool oddDown = false, evenDown = false, remainders[4] = {};
    for (const Case& c : cases) {
        const ResampleTaps down = MakeResampleTaps(c.source.height(), c.target.height());
        const ResampleTaps across = MakeResampleTaps(c.source.width(), c.target.width());
        for (const int n : down.count)
            (n % 2 ? oddDown : evenDown) = true;
        for (const int n : across.count)
            remainders[n % 4] = true;
    }
    EXPECT_TRUE(oddDown && evenDown);
    EXPECT_TRUE(remainders[0] && remainders[1] && remainders[2] && remainders[3]);

    unsigned seed = 1;
    for (const Case& c : cases)
        for (const bool extremes : {false, true}) {
            SCOPED_TRACE(std::to_string(c.source.width()) + "x" +
                         std::to_string(c.source.height()) + " -> " +
                         std::to_string(c.target.width()) + "x" +
                         std::to_string(c.target.height()) + (extremes ? ", 0 or 255" : ""));
            const QImage source = Noise(c.source, seed++, extremes);
            QImage wide, narrow;
            {
                RowCodeInUse avx2(detail::RowCode::Avx2);
                wide = Shrink(source, c.target, 16);
            }
            {
                RowCodeInUse sse2(detail::RowCode::Sse2);
                ASSERT_TRUE(sse2.taken());
                narrow = Shrink(source, c.target, 16);
            }
            ASSERT_EQ(wide.size(), narrow.size());
            int differ = 0;
            for (int y = 0; y < wide.height(); ++y)
                differ += std::memcmp(wide.constScanLine(y), narrow.constScanLine(y),
                                      size_t(wide.width()) * 4) != 0;
            EXPECT_EQ(differ, 0) << "rows differ";
        }
}
