// Parsing arbitrary bytes as a card file: the user's address-book folder holds files from anywhere.
#include "FuzzSupport.h"

#include "platform/contacts/VCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    QString error;
    const std::optional<VCard> card = VCard::parse(fuzzBytes(data, size), &error);
    if (!card) {
        fuzzCheck(!error.isEmpty());
        return 0;
    }
    // What we write must read back as the same card.
    const QByteArray written = card->serialize();
    const std::optional<VCard> again = VCard::parse(written, &error);
    fuzzCheck(again.has_value() && again->serialize() == written);
    return 0;
}
