#pragma once
// Large buffers whose pages are present from the start. Where every first
// touch of a page traps to the kernel (common under virtualisation), a
// screen-sized buffer filled page by page costs more than the decoding
// that fills it. Buffers from a megabyte up are mapped on huge page
// boundaries, asked for transparent huge pages and populated at once: an
// 8 MB picture then costs four traps instead of two thousand. (A huge
// page's first touch by a string instruction, as memset makes, is as slow
// as faulting it page by page; it must be present before it is filled.)

#include <QImage>
#include <QSize>

#include <cstddef>

namespace muralo {

// A new image of the size and a 32-bit format, its pixels zeroed and
// present; null when there is no memory for it.
QImage NewPopulatedImage(QSize size, QImage::Format format);

// Anonymous memory for at least `bytes`, present, zeroed; `length` gets
// what to unmap. Null when there is none.
void* MapPresent(size_t bytes, size_t& length);

// Raw memory, present and zeroed, freed with the object.
class PopulatedBuffer {
public:
    explicit PopulatedBuffer(size_t bytes);
    ~PopulatedBuffer();
    PopulatedBuffer(const PopulatedBuffer&) = delete;
    PopulatedBuffer& operator=(const PopulatedBuffer&) = delete;
    void* data() const { return data_; }
    size_t size() const { return data_ ? size_ : 0; }

private:
    size_t size_ = 0;
    size_t length_ = 0; // mapped
    void* data_ = nullptr;
};

} // namespace muralo
