// Arbitrary bytes as a card file in the address book's folder, read the way the address book
// reads its folder, with every reader of every person. An edit of a person read from it is saved
// and read back: the person keeps its id and has the new handle, and nobody else is lost.
#include "AddressBookFuzzSupport.h"

namespace {

bool hasHandle(const AddressBookRecord& person, const QString& username)
{
    for (const InstantMessageHandle& handle : person.instantMessages()) {
        if (handle.username == username)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzAddressBookFiles files;
    files.write(files.folder() + QStringLiteral("/person.vcf"), fuzzBytes(data, size));

    AddressBook book(files.folder(), files.indexPath());
    readEveryone(book);
    if (book.count() == 0)
        return 0;
    const auto person = book.allPeople().first();
    const std::int32_t id = person->recordID();
    const QString handle = QStringLiteral("fuzzbuddy");
    person->addInstantMessage(QStringLiteral("AIM"), handle);
    if (!book.save())
        return 0;

    const AddressBook again(files.folder(), files.indexPath());
    readEveryone(again);
    fuzzCheck(again.count() == book.count());
    const auto saved = again.personWithRecordID(id);
    fuzzCheck(saved && hasHandle(*saved, handle));
    return 0;
}
