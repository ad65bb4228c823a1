#pragma once
// Large buffers whose pages are present from the start. Where every first
// touch of a page traps to the kernel (common under virtualisation), a
// screen-sized buffer filled page by page costs more than the decoding
// that fills it; asking for all its pages in one call costs a tenth.

#include <QImage>
#include <QSize>

#include <cstddef>

namespace muralo {

// A new image of the size and a 32-bit format, its pixels uninitialised and
// present; null when there is no memory for it.
QImage NewPopulatedImage(QSize size, QImage::Format format);

// Raw memory, present and uninitialised, freed with the object.
class PopulatedBuffer {
public:
    explicit PopulatedBuffer(size_t bytes);
    ~PopulatedBuffer();
    PopulatedBuffer(const PopulatedBuffer&) = delete;
    PopulatedBuffer& operator=(const PopulatedBuffer&) = delete;
    void* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace muralo
