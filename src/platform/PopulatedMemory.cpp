/*
 * Backs images with anonymous mappings requested with MAP_POPULATE. The image owns its
 * PopulatedBuffer and deletes it through the cleanup callback when its pixel data is released.
 */
#include "platform/PopulatedMemory.h"

#include <sys/mman.h>

namespace muralo {

namespace {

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

PopulatedBuffer::PopulatedBuffer(size_t bytes)
    : data_(mapPresent(bytes)), size_(data_ ? bytes : 0) {}

PopulatedBuffer::~PopulatedBuffer() {
    if (data_) ::munmap(data_, size_);
}

QImage NewPopulatedImage(QSize size, QImage::Format format) {
    if (size.isEmpty()) return {};
    // Four bytes per pixel with no row padding, for example 1920 wide gives 7680 bytes per row.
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
