// Base64 decoding of arbitrary text: icon data and images in callbacks.
#include "FuzzSupport.h"

#include "foundation/DataCodecs.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    const QByteArray input = fuzzBytes(data, size);
    // Latin-1 keeps each byte as one character, while UTF-8 turns malformed bytes into replacement
    // characters.
    for (const QString& text : {QString::fromUtf8(input), QString::fromLatin1(input)}) {
        const QByteArray decoded = DataCodecs::dataWithBase64EncodedString(text);
        fuzzCheck(decoded.size() <= text.size());
        // The first byte doubles as the line length, 0 to 255, so the round trip is tried with
        // many different wrappings.
        const quint16 lineLength = size >= 1 ? data[0] : 0;
        const QString encoded = DataCodecs::base64EncodedStringWithLineLength(decoded, lineLength);
        fuzzCheck(DataCodecs::dataWithBase64EncodedString(encoded) == decoded);
    }
    return 0;
}
