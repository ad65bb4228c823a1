#include "platform/imaging/PopulatedMemory.h"

#include <cstdint>
#include <sys/mman.h>

namespace muralo {

namespace {

constexpr size_t kHugePage = 2u << 20;
constexpr size_t kSmallPage = 4096;

void unmap(void* info) {
    auto* b = static_cast<PopulatedBuffer*>(info);
    delete b;
}

} // namespace

void* MapPresent(size_t bytes, size_t& length) {
    length = 0;
    if (bytes == 0) return nullptr;
    // From half a huge page up, the spare half costs less than the traps.
    if (bytes < kHugePage / 2) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        length = bytes;
        return p;
    }
    if (bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
    const size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* raw = ::mmap(nullptr, whole + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    // Trimmed to whole huge pages on a huge page boundary.
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) ::munmap(raw, aligned - start);
    const uintptr_t end = start + whole + kHugePage;
    if (end > aligned + whole)
        ::munmap(reinterpret_cast<void*>(aligned + whole), end - aligned - whole);
    void* piece = reinterpret_cast<void*>(aligned);
    ::madvise(piece, whole, MADV_HUGEPAGE);
    // Present in one call, in huge pages where there are any; a kernel
    // that cannot populate so (before 5.14) gets one store a page, of
    // which only the first in each huge page traps.
    if (::madvise(piece, whole, MADV_POPULATE_WRITE) != 0) {
        auto* p = static_cast<volatile unsigned char*>(piece);
        for (size_t at = 0; at < whole; at += kSmallPage)
            p[at] = 0;
    }
    length = whole;
    return piece;
}

PopulatedBuffer::PopulatedBuffer(size_t bytes) : size_(bytes), data_(MapPresent(bytes, length_)) {}

PopulatedBuffer::~PopulatedBuffer() {
    if (data_) ::munmap(data_, length_);
}

QImage NewPopulatedImage(QSize size, QImage::Format format) {
    if (size.isEmpty()) return {};
    const qsizetype stride = qsizetype(size.width()) * 4;
    auto* buffer = new PopulatedBuffer(size_t(stride) * size_t(size.height()));
    if (!buffer->data()) {
        delete buffer;
        return {};
    }
    return QImage(static_cast<uchar*>(buffer->data()), size.width(), size.height(), stride, format,
                  unmap, buffer);
}

} // namespace muralo
