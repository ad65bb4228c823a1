// The resampler alone: source and target sizes from the first bytes, rows
// of pixels from the rest, handed over in claims of varying size.
#include "FuzzSupport.h"
#include "platform/imaging/Resampler.h"

#include <cstdio>
#include <cstring>

using namespace muralo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    // Each source side comes from a little-endian 16-bit value taken mod 700, then plus 1, so it
    // lies in 1..700.
    const int sw = 1 + (data[0] | data[1] << 8) % 700, sh = 1 + (data[2] | data[3] << 8) % 700;
    // Taking the value mod the source side keeps each target side in 1..source, so only
    // downscaling is tested. For example, 65535 with sw = 700 gives tw = 436.
    const int tw = 1 + (data[4] | data[5] << 8) % sw, th = 1 + (data[6] | data[7] << 8) % sh;
    // The sink is asked for 1 to 40 rows per claim.
    const int claim = 1 + data[8] % 40;
    data += 9;
    size -= 9;
    {
        const ResampleTaps taps = MakeResampleTaps(sw, tw);
        // Each target column has one tap run, lying inside the source, whose weights sum to
        // exactly 16384.
        FUZZ_CHECK(int(taps.first.size()) == tw);
        for (int i = 0; i < tw; ++i) {
            FUZZ_CHECK(taps.first[size_t(i)] >= 0 && taps.count[size_t(i)] >= 1);
            FUZZ_CHECK(taps.first[size_t(i)] + taps.count[size_t(i)] <= sw);
            int sum = 0;
            for (int k = 0; k < taps.count[size_t(i)]; ++k)
                sum += taps.weights[size_t(taps.offset[size_t(i)] + k)];
            FUZZ_CHECK(sum == 16384);
        }
    }
    QImage target(tw, th, QImage::Format_RGB32);
    DownscaleSink sink(QSize(sw, sh), target);
    size_t at = 0;
    std::vector<uint8_t*> rows(static_cast<size_t>(claim), nullptr);
    int given = 0;
    while (int n = sink.Claim(rows.data(), claim)) {
        for (int r = 0; r < n; ++r) {
            // A row holds sw * 4 bytes. Input bytes wrap around, and with no input left a ramp of
            // x fills the row.
            for (int x = 0; x < sw * 4; ++x)
                rows[size_t(r)][x] = size ? data[at++ % size] : uint8_t(x);
        }
        sink.Commit(n);
        given += n;
    }
    // Every source row must be claimed exactly once, no more and no fewer.
    FUZZ_CHECK(given == sh);
    FUZZ_CHECK(sink.Finish());
    return 0;
}
