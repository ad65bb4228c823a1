// The settings file reader: any bytes give values, and the file written
// for them reads back as the same values.
#include "FuzzSupport.h"
#include "platform/store/IniText.h"

#include <cstdio>

using namespace muralo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const IniValues values = ParseIniText(fuzz::Bytes(data, size));
    const QByteArray written = FormatIniText(values);
    FUZZ_CHECK(ParseIniText(written) == values);
    return 0;
}
