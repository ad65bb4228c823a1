#pragma once
// Downscaling a picture while it is being decoded. Rows of the large
// picture go in from top to bottom; a worker thread turns them into rows
// of the small one as soon as it has the rows each needs, so the decoder
// never holds the whole large picture and the two cores share the work.
//
// The filter is Lanczos-3, widened by the scale factor so every source
// pixel counts; edges are handled by leaving out the taps that fall
// outside and weighting the rest back to one.

#include "platform/imaging/PopulatedMemory.h"

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace muralo {

// For each output position along one axis: the first source position it
// reads, how many, and their weights in 1/16384ths, summing to 16384.
struct ResampleTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset; // into weights
    std::vector<int16_t> weights;
    int widest = 0;
};

// Taps for shrinking `from` positions to `to` (1 <= to <= from).
ResampleTaps MakeResampleTaps(int from, int to);

namespace detail {
// The code that shrinks each row: SSE2 (plain C++ where the build has no
// SSE2) or AVX2, which must give the same bytes. Fastest takes AVX2 when
// the processor has it.
enum class RowCode { Fastest, Sse2, Avx2 };
// For sinks made from now on; false, and no change, when this processor
// cannot run it.
bool UseRowCode(RowCode code);
} // namespace detail

// Takes rows of 32-bit pixels (QImage's RGB32 layout; the top byte is
// ignored) of a `source`-sized picture and fills `target`, an RGB32 image
// no larger than the source in either direction.
class DownscaleSink {
public:
    DownscaleSink(QSize source, QImage& target);
    ~DownscaleSink(); // abandons the work if Finish was not called
    DownscaleSink(const DownscaleSink&) = delete;
    DownscaleSink& operator=(const DownscaleSink&) = delete;

    // Room for the next rows, at most `wanted` of them: their addresses go
    // to `rows` (each source-width pixels). Waits while the worker still
    // needs the rows they would replace. 0 when every row has been taken.
    int Claim(uint8_t** rows, int wanted);
    // The first `count` claimed rows hold pixels now.
    void Commit(int count);
    // Waits for the worker; true when every source row came and every
    // target row was made.
    bool Finish();

private:
    void work();
    void shrinkRow(int y, std::vector<int16_t>& mid);

    const QSize source_;
    QImage& target_;
    const ResampleTaps across_, down_;
    const int capacity_; // rows the ring holds
    const int stride_;   // pixels from one ring row to the next
    const bool avx2_;
    PopulatedBuffer ringMemory_;
    uint32_t* ring_;
    std::vector<const uint8_t*> rowsOf_; // the worker's rows for one target row
    std::vector<const uint8_t*> pairRows_;
    std::vector<int32_t> pairWeights_;

    std::mutex lock_;
    std::condition_variable changed_;
    int produced_ = 0;     // source rows committed
    int lowestNeeded_ = 0; // the worker's oldest row still to read
    bool ended_ = false;   // no more rows will come
    bool done_ = false;
    std::thread worker_;
};

} // namespace muralo
