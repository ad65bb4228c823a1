// The command channel's request parser on the bytes a connection sent.
#include "FuzzSupport.h"
#include "platform/system/InstanceChannel.h"

#include <cstdio>

using namespace muralo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    const auto got = InstanceChannel::ParseReceived(bytes);
    // Only outcomes after a newline may be Refused or a Request; without one, the input's size
    // against kMaxRequestBytes alone decides between Incomplete and Overlong.
    const bool line = bytes.contains('\n');
    switch (got.kind) {
    case InstanceChannel::Received::Incomplete:
        FUZZ_CHECK(!line && size <= size_t(InstanceChannel::kMaxRequestBytes));
        break;
    case InstanceChannel::Received::Overlong:
        FUZZ_CHECK(!line && size > size_t(InstanceChannel::kMaxRequestBytes));
        break;
    case InstanceChannel::Received::Refused:
        FUZZ_CHECK(line);
        break;
    case InstanceChannel::Received::Request:
        // The limit applies to the request's UTF-8 bytes, not its QChar count, and every character
        // kept must be printable.
        FUZZ_CHECK(line && got.request.toUtf8().size() <= InstanceChannel::kMaxRequestBytes);
        for (QChar c : got.request)
            FUZZ_CHECK(c.isPrint());
        break;
    }
    return 0;
}
