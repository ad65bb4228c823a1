// The EXIF orientation reader on an APP1 segment's payload.
#include "FuzzSupport.h"
#include "platform/imaging/ExifOrientation.h"

#include <cstdio>
#include <vector>

using namespace muralo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so any read past it is caught.
    const std::vector<uint8_t> block(data, data + size);
    const int o = ExifOrientation(block.data(), block.size());
    FUZZ_CHECK(o >= 0 && o <= 8);
    return 0;
}
