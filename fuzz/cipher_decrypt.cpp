// Deciphering arbitrary bytes: a response body from the wire.
#include "FuzzSupport.h"

#include "foundation/CryptoException.h"
#include "foundation/CryptoUtil.h"

// Hands the input to the decryption, which may refuse it with CryptoException but otherwise must
// return 1 to 16 bytes fewer. Encrypting and then decrypting the same input must give it back,
// with no exception tolerated there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    const QByteArray input = fuzzBytes(data, size);
    try {
        const QByteArray plain = CryptoUtil::zwDecrypt(input);
        fuzzCheck(plain.size() < input.size() && plain.size() >= input.size() - 16);
    } catch (const CryptoException&) {
    }
    fuzzCheck(CryptoUtil::zwDecrypt(CryptoUtil::zwEncrypt(input)) == input);
    return 0;
}
