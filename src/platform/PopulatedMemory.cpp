#include "platform/PopulatedMemory.h"

#include <sys/mman.h>

namespace muralo {

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14
#endif

void* mapPresent(size_t bytes) {
    if (bytes == 0) return nullptr;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void unmap(void* info) {
    auto* b = static_cast<PopulatedBuffer*>(info);
    delete b;
}

} // namespace

void PopulatePages(void* p, size_t n) {
    if (!p || n == 0) return;
    const auto page = size_t(4096);
    const auto start = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const size_t length = reinterpret_cast<uintptr_t>(p) + n - start;
    ::madvise(reinterpret_cast<void*>(start), length, MADV_POPULATE_WRITE);
}

PopulatedBuffer::PopulatedBuffer(size_t bytes)
    : data_(mapPresent(bytes)), size_(data_ ? bytes : 0) {}

PopulatedBuffer::~PopulatedBuffer() {
    if (data_) ::munmap(data_, size_);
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
