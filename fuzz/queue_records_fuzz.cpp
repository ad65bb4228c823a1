// The queue file decoders: the .qu2 header and record, the old .que header
// and record. The first byte picks the decoder. What decodes is encoded
// again and must decode to the same values.
#include "FuzzSupport.h"
#include "queue/QueueFormat.h"

#include <cstdio>

using namespace muralo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int which = data[0] % 4;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qint64 n = qint64(size - 1);
    switch (which) {
    case 0: {
        QueueHeader h;
        if (QueueHeader::Decode(bytes, n, h)) {
            const QByteArray again = h.Encode();
            FUZZ_CHECK(again.size() == kHeaderBytes);
            QueueHeader h2;
            FUZZ_CHECK(QueueHeader::Decode(again.constData(), again.size(), h2));
            FUZZ_CHECK(h2.Encode() == again);
        }
        break;
    }
    case 1: {
        ImageEntry e;
        if (ImageEntry::Decode(bytes, n, e)) {
            const QByteArray again = e.Encode();
            FUZZ_CHECK(again.size() == e.EncodedSize());
            ImageEntry e2;
            FUZZ_CHECK(ImageEntry::Decode(again.constData(), again.size(), e2));
            FUZZ_CHECK(e2.Encode() == again);
        }
        ImageEntry lead;
        int recordSize = 0;
        if (ImageEntry::DecodeLead(bytes, n, lead, recordSize)) FUZZ_CHECK(recordSize > 0);
        break;
    }
    case 2: {
        LegacyQueueHeader h;
        (void)LegacyQueueHeader::Decode(bytes, n, h);
        break;
    }
    default: {
        LegacyImageEntry e;
        (void)LegacyImageEntry::Decode(bytes, n, e);
        break;
    }
    }
    return 0;
}
