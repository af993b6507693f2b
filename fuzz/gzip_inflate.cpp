// Inflating arbitrary bytes: a compressed response body from the wire.
#include "FuzzSupport.h"

#include "foundation/DataCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    // Small enough that a run does not spend itself inflating to the cap, large enough for
    // a roster batch.
    DataCodecs::setMaxInflatedSize(64 * 1024);
    const QByteArray input = fuzzBytes(data, size);
    const std::optional<QByteArray> inflated = DataCodecs::gzipInflate(input);
    if (inflated)
        fuzzCheck(inflated->size() <= DataCodecs::maxInflatedSize());
    if (input.size() <= DataCodecs::maxInflatedSize()) {
        const std::optional<QByteArray> packed = DataCodecs::gzipDeflate(input);
        fuzzCheck(packed.has_value() && DataCodecs::gzipInflate(*packed) == input);
    }
    return 0;
}
