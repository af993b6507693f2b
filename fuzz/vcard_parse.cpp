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
    // What we write must read back; after one rewrite (which settles stray carriage returns in a
    // file of line feeds) a card must come back unchanged.
    const std::optional<VCard> again = VCard::parse(card->serialize(), &error);
    fuzzCheck(again.has_value());
    const QByteArray settled = again->serialize();
    const std::optional<VCard> third = VCard::parse(settled, &error);
    fuzzCheck(third.has_value() && third->serialize() == settled);
    return 0;
}
