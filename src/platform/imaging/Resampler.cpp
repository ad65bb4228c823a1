#include "platform/imaging/Resampler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 is built into its own functions and taken only where the processor
// has it: the rest of the program stays on baseline x86-64.
#if defined(__x86_64__) && defined(__GNUC__)
#define MURALO_ROWS_AVX2 1
#include <immintrin.h>
#endif

namespace muralo {

namespace {

constexpr int kWeightBits = 14;
constexpr int kOne = 1 << kWeightBits;
constexpr double kLobes = 3.0;

double lanczos(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= kLobes) return 0.0;
    // sin(3a) = sin(a) (3 - 4 sin(a)^2): one sine for both factors.
    const double px = M_PI * x;
    const double s = std::sin(px / kLobes);
    return kLobes * s * s * (3.0 - 4.0 * s * s) / (px * px);
}

// a / b rounded down, for b > 0.
int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Ring rows a multiple of 4 KB apart put the same column of every row in
// one cache set, and the taps of a target row then evict each other.
int strideFor(int width) {
    const int padded = width + 16;
    return padded % 1024 == 0 ? padded + 16 : padded;
}

#if defined(__SSE2__)
// The across pass's steps, shared by its SSE2 and AVX2 code so both round
// alike: two pixels per multiply-add, their channels interleaved, each
// against its own weight; one pixel; the sum rounded and clamped.
inline __m128i addTwoPixels(__m128i sum, const int16_t* p, const int16_t* w) {
    const __m128i px = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4)));
    const __m128i wk =
        _mm_set1_epi32(int32_t(uint16_t(w[0])) | int32_t(uint32_t(uint16_t(w[1])) << 16));
    return _mm_add_epi32(sum, _mm_madd_epi16(px, wk));
}

inline __m128i addOnePixel(__m128i sum, const int16_t* p, int16_t w) {
    const __m128i px = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                          _mm_setzero_si128());
    return _mm_add_epi32(sum, _mm_madd_epi16(px, _mm_set1_epi32(int32_t(uint16_t(w)))));
}

inline uint32_t opaquePixel(__m128i sum) {
    sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << 19)), 20);
    // Saturating packs clamp to 0..255.
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(sum, sum), _mm_setzero_si128());
    return uint32_t(_mm_cvtsi128_si32(packed)) | 0xff000000u;
}
#endif

bool processorHasAvx2() {
#if defined(MURALO_ROWS_AVX2)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

std::atomic<detail::RowCode> rowCode{detail::RowCode::Fastest};

bool useAvx2() {
    const detail::RowCode code = rowCode.load(std::memory_order_relaxed);
    return code == detail::RowCode::Avx2 ||
           (code == detail::RowCode::Fastest && processorHasAvx2());
}

#if defined(MURALO_ROWS_AVX2)
// The SSE2 down pass on 32 channel values at a time: the same sums in the
// same order, the same rounding and packing. Returns where it stopped.
__attribute__((target("avx2"))) int downAvx2(const uint8_t* const* rp, const int32_t* pw, int pairs,
                                             int16_t* m, int n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(1 << 7);
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
        for (int i = 0; i < pairs; ++i) {
            const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rp[2 * i] + x));
            const __m256i r1 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rp[2 * i + 1] + x));
            const __m256i w = _mm256_set1_epi32(pw[i]);
            const __m256i lo0 = _mm256_unpacklo_epi8(r0, zero),
                          hi0 = _mm256_unpackhi_epi8(r0, zero);
            const __m256i lo1 = _mm256_unpacklo_epi8(r1, zero),
                          hi1 = _mm256_unpackhi_epi8(r1, zero);
            a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi16(lo0, lo1), w));
            a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi16(lo0, lo1), w));
            a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_unpacklo_epi16(hi0, hi1), w));
            a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_unpackhi_epi16(hi0, hi1), w));
        }
        a0 = _mm256_srai_epi32(_mm256_add_epi32(a0, round), 8);
        a1 = _mm256_srai_epi32(_mm256_add_epi32(a1, round), 8);
        a2 = _mm256_srai_epi32(_mm256_add_epi32(a2, round), 8);
        a3 = _mm256_srai_epi32(_mm256_add_epi32(a3, round), 8);
        // Each half unpacks and packs its own sixteen values: values 0-7
        // and 16-23 in the first, 8-15 and 24-31 in the second.
        const __m256i first = _mm256_packs_epi32(a0, a1);
        const __m256i second = _mm256_packs_epi32(a2, a3);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(m + x),
                            _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(m + x + 16),
                            _mm256_permute2x128_si256(first, second, 0x31));
    }
    return x;
}

// The across pass, four source pixels per multiply-add. The sums are the
// SSE2 pass's taken in another order, which wrapping 32-bit adds do not
// see, then rounded and packed as it does.
__attribute__((target("avx2"))) void acrossAvx2(const ResampleTaps& taps, const int16_t* m,
                                                uint32_t* out, int width) {
    // In each half, two pixels' channels side by side for the multiply-add.
    const __m256i interleave =
        _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                         11, 4, 5, 12, 13, 6, 7, 14, 15);
    // The first pair of weights to the first half, the second to the other.
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    for (int o = 0; o < width; ++o) {
        const int16_t* w = taps.weights.data() + taps.offset[size_t(o)];
        const int16_t* p = m + 4 * taps.first[size_t(o)];
        const int count = taps.count[size_t(o)];
        __m256i wide = _mm256_setzero_si256();
        int k = 0;
        for (; k + 4 <= count; k += 4, p += 16) {
            const __m256i px = _mm256_shuffle_epi8(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), interleave);
            const __m256i wk = _mm256_permutevar8x32_epi32(
                _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + k))),
                spread);
            wide = _mm256_add_epi32(wide, _mm256_madd_epi16(px, wk));
        }
        __m128i sum =
            _mm_add_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
        if (k + 2 <= count) {
            sum = addTwoPixels(sum, p, w + k);
            k += 2;
            p += 8;
        }
        if (k < count) sum = addOnePixel(sum, p, w[k]);
        out[o] = opaquePixel(sum);
    }
}
#endif

} // namespace

bool detail::UseRowCode(RowCode code) {
    if (code == RowCode::Avx2 && !processorHasAvx2()) return false;
    rowCode.store(code, std::memory_order_relaxed);
    return true;
}

ResampleTaps MakeResampleTaps(int from, int to) {
    ResampleTaps t;
    t.first.resize(size_t(to));
    t.count.resize(size_t(to));
    t.offset.resize(size_t(to));
    const double scale = double(from) / double(to);
    // Away from the edges an output's weights depend only on where its
    // centre falls between two source positions, which for sizes such as
    // 5120 and 1920 is one of a handful of places: each is worked out once.
    struct Known {
        int first; // from the unclipped lowest position
        std::vector<int16_t> weights;
    };
    std::unordered_map<int64_t, Known> known;
    std::vector<double> w;
    for (int o = 0; o < to; ++o) {
        const double center = (o + 0.5) * scale;
        // The reach's ends in whole numbers, exactly: outputs at the same
        // place must agree on them for the cached weights to line up.
        const int64_t twice = int64_t(2) * to;
        const int lowest = int(floorDiv((int64_t(2 * o + 1) - 2 * int64_t(kLobes)) * from, twice));
        const int highest =
            int(-floorDiv(-(int64_t(2 * o + 1) + 2 * int64_t(kLobes)) * from, twice));
        const bool inside = lowest >= 0 && highest <= from - 1;
        const int64_t place = (int64_t(2 * o + 1) * from) % twice;
        if (inside) {
            if (const auto it = known.find(place); it != known.end()) {
                t.first[size_t(o)] = lowest + it->second.first;
                t.count[size_t(o)] = int(it->second.weights.size());
                t.offset[size_t(o)] = int(t.weights.size());
                t.weights.insert(t.weights.end(), it->second.weights.begin(),
                                 it->second.weights.end());
                continue;
            }
        }
        const int lo = std::max(0, lowest);
        const int hi = std::min(from - 1, highest);
        w.assign(size_t(hi - lo + 1), 0.0);
        double sum = 0;
        for (int i = lo; i <= hi; ++i) {
            w[size_t(i - lo)] = lanczos((i + 0.5 - center) / scale);
            sum += w[size_t(i - lo)];
        }
        std::vector<int> iw(w.size());
        int isum = 0, largest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            iw[k] = int(std::lround(w[k] / sum * kOne));
            isum += iw[k];
            if (std::abs(iw[k]) > std::abs(iw[size_t(largest)])) largest = int(k);
        }
        // Rounding must not brighten or darken a flat area.
        iw[size_t(largest)] += kOne - isum;
        size_t a = 0, b = iw.size();
        while (a < b && iw[a] == 0)
            ++a;
        while (b > a && iw[b - 1] == 0)
            --b;
        t.first[size_t(o)] = lo + int(a);
        t.count[size_t(o)] = int(b - a);
        t.offset[size_t(o)] = int(t.weights.size());
        for (size_t k = a; k < b; ++k)
            t.weights.push_back(int16_t(iw[k]));
        t.widest = std::max(t.widest, int(b - a));
        if (inside)
            known.emplace(
                place, Known{t.first[size_t(o)] - lowest,
                             std::vector<int16_t>(t.weights.end() - int(b - a), t.weights.end())});
    }
    return t;
}

DownscaleSink::DownscaleSink(QSize source, QImage& target)
    : source_(source), target_(target), across_(MakeResampleTaps(source.width(), target.width())),
      down_(MakeResampleTaps(source.height(), target.height())),
      capacity_(std::min(source.height(), down_.widest + 48)), stride_(strideFor(source.width())),
      avx2_(useAvx2()), ringMemory_(size_t(capacity_) * size_t(stride_) * 4),
      ring_(static_cast<uint32_t*>(ringMemory_.data())) {
    if (ring_) worker_ = std::thread([this] { work(); });
}

DownscaleSink::~DownscaleSink() {
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> l(lock_);
            ended_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
}

int DownscaleSink::Claim(uint8_t** rows, int wanted) {
    std::unique_lock<std::mutex> l(lock_);
    const int height = source_.height();
    if (!ring_ || produced_ >= height || ended_) return 0;
    changed_.wait(l, [&] { return produced_ < lowestNeeded_ + capacity_ || done_; });
    const int n = std::min({wanted, height - produced_, lowestNeeded_ + capacity_ - produced_});
    for (int i = 0; i < n; ++i) {
        const size_t slot = size_t((produced_ + i) % capacity_);
        rows[i] = reinterpret_cast<uint8_t*>(ring_ + slot * size_t(stride_));
    }
    return std::max(n, 0);
}

void DownscaleSink::Commit(int count) {
    {
        std::lock_guard<std::mutex> l(lock_);
        produced_ = std::min(source_.height(), produced_ + count);
    }
    changed_.notify_all();
}

bool DownscaleSink::Finish() {
    {
        std::lock_guard<std::mutex> l(lock_);
        ended_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
    return done_ && produced_ == source_.height();
}

void DownscaleSink::work() {
    const int width = source_.width();
    std::vector<int16_t> mid(size_t(width) * 4);
    for (int y = 0; y < target_.height(); ++y) {
        const int need = down_.first[size_t(y)] + down_.count[size_t(y)];
        {
            std::unique_lock<std::mutex> l(lock_);
            changed_.wait(l, [&] { return produced_ >= need || ended_; });
            if (produced_ < need) return;
        }
        shrinkRow(y, mid);
        {
            std::lock_guard<std::mutex> l(lock_);
            lowestNeeded_ =
                y + 1 < target_.height() ? down_.first[size_t(y) + 1] : source_.height();
        }
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> l(lock_);
    done_ = true;
    changed_.notify_all();
}

void DownscaleSink::shrinkRow(int y, std::vector<int16_t>& mid) {
    const int n = source_.width() * 4;
    const int taps = down_.count[size_t(y)];
    const int16_t* wd = down_.weights.data() + down_.offset[size_t(y)];
    rowsOf_.clear();
    for (int k = 0; k < taps; ++k) {
        const int row = down_.first[size_t(y)] + k;
        rowsOf_.push_back(
            reinterpret_cast<const uint8_t*>(ring_ + size_t(row % capacity_) * size_t(stride_)));
    }
    int16_t* m = mid.data();
    int x = 0;
#if defined(__SSE2__)
    // Down, sixteen channel values at a time, two rows per multiply-add.
    const __m128i zero = _mm_setzero_si128();
    // Rows and weights in pairs; an odd last row pairs with itself at
    // weight zero.
    const int pairs = (taps + 1) / 2;
    pairRows_.resize(size_t(pairs) * 2);
    pairWeights_.resize(size_t(pairs));
    for (int i = 0; i < pairs; ++i) {
        const int k = 2 * i;
        const bool two = k + 1 < taps;
        pairRows_[size_t(k)] = rowsOf_[size_t(k)];
        pairRows_[size_t(k) + 1] = rowsOf_[size_t(two ? k + 1 : k)];
        pairWeights_[size_t(i)] =
            int32_t(uint16_t(wd[k])) | int32_t(uint32_t(uint16_t(two ? wd[k + 1] : 0)) << 16);
    }
    const uint8_t* const* rp = pairRows_.data();
    const int32_t* pw = pairWeights_.data();
#if defined(MURALO_ROWS_AVX2)
    if (avx2_) x = downAvx2(rp, pw, pairs, m, n);
#endif
    for (; x + 16 <= n; x += 16) {
        __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
        for (int i = 0; i < pairs; ++i) {
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rp[2 * i] + x));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rp[2 * i + 1] + x));
            const __m128i w = _mm_set1_epi32(pw[i]);
            const __m128i lo0 = _mm_unpacklo_epi8(r0, zero), hi0 = _mm_unpackhi_epi8(r0, zero);
            const __m128i lo1 = _mm_unpacklo_epi8(r1, zero), hi1 = _mm_unpackhi_epi8(r1, zero);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(lo0, lo1), w));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(lo0, lo1), w));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(hi0, hi1), w));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(hi0, hi1), w));
        }
        // Kept with six bits below the unit, signed: the filter overshoots.
        const __m128i round = _mm_set1_epi32(1 << 7);
        a0 = _mm_srai_epi32(_mm_add_epi32(a0, round), 8);
        a1 = _mm_srai_epi32(_mm_add_epi32(a1, round), 8);
        a2 = _mm_srai_epi32(_mm_add_epi32(a2, round), 8);
        a3 = _mm_srai_epi32(_mm_add_epi32(a3, round), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m + x), _mm_packs_epi32(a0, a1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m + x + 8), _mm_packs_epi32(a2, a3));
    }
#endif
    for (; x < n; ++x) {
        int32_t a = 0;
        for (int k = 0; k < taps; ++k)
            a += int32_t(wd[k]) * int32_t(rowsOf_[size_t(k)][x]);
        m[x] = int16_t(std::clamp((a + (1 << 7)) >> 8, -32768, 32767));
    }

    // Across: each target pixel from its span of the shrunk row.
    auto* out = reinterpret_cast<uint32_t*>(target_.scanLine(y));
#if defined(MURALO_ROWS_AVX2)
    if (avx2_) {
        acrossAvx2(across_, m, out, target_.width());
        return;
    }
#endif
    for (int o = 0; o < target_.width(); ++o) {
        const int16_t* w = across_.weights.data() + across_.offset[size_t(o)];
        const int16_t* p = m + 4 * across_.first[size_t(o)];
        const int count = across_.count[size_t(o)];
#if defined(__SSE2__)
        __m128i sum = _mm_setzero_si128();
        int k = 0;
        for (; k + 2 <= count; k += 2, p += 8)
            sum = addTwoPixels(sum, p, w + k);
        if (k < count) sum = addOnePixel(sum, p, w[k]);
        out[o] = opaquePixel(sum);
#else
        int32_t c[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k, p += 4)
            for (int i = 0; i < 4; ++i)
                c[i] += w[k] * p[i];
        uint8_t bytes[4];
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(std::clamp((c[i] + (1 << 19)) >> 20, 0, 255));
        uint32_t px;
        std::memcpy(&px, bytes, 4);
        out[o] = px | 0xff000000u;
#endif
    }
}

} // namespace muralo
