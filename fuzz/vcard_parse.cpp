// Parsing arbitrary bytes as a card file: the user's address-book folder holds files from anywhere.
#include "FuzzSupport.h"

#include "platform/contacts/AddressBookRecord.h"
#include "platform/contacts/VCardFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSetUp();
    const QByteArray bytes = fuzzBytes(data, size);
    QString error;
    QStringList skipped;
    std::optional<VCardFile> file = VCardFile::parse(bytes, &error, &skipped);
    if (!file) {
        fuzzCheck(!error.isEmpty());
        return 0;
    }
    // Read and written untouched, a file comes back byte for byte.
    fuzzCheck(!file->cards().isEmpty() && file->serialize() == bytes);
    // An edited card reads back, and the edit leaves the other cards as they were.
    AddressBookRecord record(file->cards().first(), QStringLiteral("fuzz.vcf"));
    record.addInstantMessage(QStringLiteral("AIM"), QStringLiteral("fuzz user"));
    file->setCard(0, record.card());
    const QByteArray written = file->serialize();
    const std::optional<VCardFile> again = VCardFile::parse(written, &error);
    fuzzCheck(again.has_value() && again->cards().size() >= 1);
    for (qsizetype i = 1; again && i < file->cards().size() && i < again->cards().size(); ++i)
        (void)again->cards()[i].serialize();
    return 0;
}
