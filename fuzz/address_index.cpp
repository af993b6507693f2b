// Arbitrary bytes as the address book's own index of record ids and handle orders, read beside a
// folder of two cards. Whatever the index holds, every person gets an id of its own, and the
// ids stay the same when the book is read again.
#include "AddressBookFuzzSupport.h"

#include <QSet>

namespace {

QHash<QString, std::int32_t> idsByFile(const AddressBook& book)
{
    QHash<QString, std::int32_t> ids;
    QSet<std::int32_t> seen;
    for (const auto& person : book.allPeople()) {
        fuzzCheck(person->recordID() > 0 && !seen.contains(person->recordID()));
        seen.insert(person->recordID());
        ids.insert(person->fileName(), person->recordID());
    }
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzAddressBookFiles files;
    files.write(files.folder() + QStringLiteral("/ann.vcf"),
                "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ann-1\r\nFN:Ann Lee\r\nX-AIM:annlee\r\nEND:VCARD\r\n");
    files.write(files.folder() + QStringLiteral("/bo.vcf"),
                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo\r\nIMPP:xmpp:bo@pellune.example\r\nEND:VCARD\r\n");
    files.write(files.indexPath(), fuzzBytes(data, size));

    const AddressBook first(files.folder(), files.indexPath());
    readEveryone(first);
    const QHash<QString, std::int32_t> ids = idsByFile(first);
    const AddressBook again(files.folder(), files.indexPath());
    fuzzCheck(idsByFile(again) == ids);
    return 0;
}
