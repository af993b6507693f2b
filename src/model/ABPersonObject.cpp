/*
 * Ties chat contacts to the cards of a local address book. One lazily opened book and two
 * process-wide indexes, by card id and by service plus username, are shared by the class
 * functions; parsing the book fills both, linking adds to them, and a lookup by handle reads the
 * handle index alone, so it finds nothing before one of those has run. Linking and unlinking write
 * the card first and touch the index and the contact after that, so a failed write leaves both as
 * they were. Each person holds its contacts weakly, in an order matched to the card's handles, and
 * derives its status and fallback picture from them.
 */
#include "model/ABPersonObject.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/StringUtil.h"
#include "foundation/Util.h"
#include "model/AddressBookPort.h"
#include "model/BuddyAccount.h"
#include "model/Icon.h"
#include "model/ImageFit.h"
#include "model/ModelKeys.h"
#include "model/Resource.h"
#include "model/Service.h"
#include "platform/contacts/AddressBook.h"
#include "platform/core/Paths.h"
#include "platform/core/Tunable.h"
#include "platform/graphics/Graphics.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>

namespace {

const QLatin1String kMySpace("myspace");
const QLatin1String kSametime("sametime");
const QLatin1String kFacebook("facebook");

// What contacts see of the persons: the class lookups.
class PersonLookup : public AddressBookPort {
public:
    // The person converts to the port's base type and shares ownership with the index. A null
    // result means no card was found and is a normal answer.
    std::shared_ptr<AddressBookPerson> lookupPerson(const BuddyAccount& contact) override
    {
        return ABPersonObject::lookupPerson(contact);
    }
    std::shared_ptr<AddressBookPerson> lookupPersonByID(std::int32_t personID) override
    {
        return ABPersonObject::lookupPersonByID(personID);
    }
};

// State shared by the class functions. The maps own their persons, so a person once indexed stays
// alive, and keeps its identity, even when no contact points to it.
struct ClassState {
    std::shared_ptr<AddressBook> addressbook;
    std::shared_ptr<PersonLookup> port;
    // Guards only the one-time reserve in createMaps; the maps can be read before it is set.
    bool mapsCreated = false;
    QHash<std::int32_t, std::shared_ptr<ABPersonObject>> personIDToPersonMap;
    // Keyed by ModelKeys::handle(service, username). Several keys may lead to one person, as a
    // card can hold several handles, but one key leads to one person.
    QHash<QString, std::shared_ptr<ABPersonObject>> imHandleToPersonMap;
};

// The state is allocated on first use and not deleted here, so code that runs late in the
// process's exit doesn't meet a destroyed static.
ClassState& state()
{
    static auto* s = new ClassState;
    // The open book and the persons handed out are a cache of the folder a setting names: a test
    // bench drops what a test opened, so the next one opens the folder it names.
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(*s);
    return *s;
}

void createMaps()
{
    ClassState& s = state();
    if (s.mapsCreated)
        return;
    s.personIDToPersonMap.reserve(100);
    s.imHandleToPersonMap.reserve(100);
    s.mapsCreated = true;
}

// Reduces a comparison result to -1, 0 or 1: for 7 it gives 1 - 0 = 1, for -3 it gives 0 - 1 = -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Elapsed time in seconds with six decimals: 1,500,000 ns gives "0.001500".
QString seconds(const QElapsedTimer& timer)
{
    return QString::number(static_cast<double>(timer.nsecsElapsed()) / 1e9, 'f', 6);
}

// How the client ranks a handle of the card in its own index.
QString orderKey(const InstantMessageHandle& h)
{
    // Saving, sorting and unlinking must build this key the same way, as the ranking is searched
    // by exact string; spelling differences in the service's case or the username are evened out
    // first.
    return h.service.toLower() + QLatin1Char(':') + lowercaseStringNoSpace(h.username);
}

// An index out of range gives a null string; a value that exists but has no label of its own gives
// the localized default.
QString labelOrDefault(const QList<LabeledValue>& values, int index, const char* key, const char* fallback)
{
    if (index < 0 || index >= values.size())
        return QString();
    const QString label = values[index].label;
    if (!label.isEmpty())
        return label;
    return Util::localizedString(QString::fromLatin1(key), QString::fromLatin1(fallback));
}

// The card handle that names the contact on its service, or null.
const InstantMessageHandle* cardHandle(const QList<InstantMessageHandle>& handles, const QString& abService,
                                       const QString& username)
{
    // The username is normalized on both sides, while the service name must match exactly. The
    // pointer returned points into the caller's list and is valid only as long as that list is
    // unchanged.
    const QString user = lowercaseStringNoSpace(username);
    for (const InstantMessageHandle& h : handles) {
        if (h.service == abService && lowercaseStringNoSpace(h.username) == user)
            return &h;
    }
    return nullptr;
}

} // namespace

ABPersonObject::ABPersonObject() = default;

// Without a record the person stays empty. Names, emails and phone numbers are read once here,
// while handles and the picture are fetched later through the record kept in personRecord_.
ABPersonObject::ABPersonObject(const std::shared_ptr<AddressBook>& addressBook,
                               const std::shared_ptr<AddressBookRecord>& record)
    : addressBook_(addressBook)
{
    if (record == nullptr)
        return;
    personRecord_ = record;
    personID_ = record->recordID();
    username_ = stringFromInt(personID_);
    key_ = ModelKeys::person(personID_);
    firstName_ = record->firstName();
    lastName_ = record->lastName();
    displayName_ = record->compositeName();
    emails_ = record->emails();
    phoneNumbers_ = record->phoneNumbers();
}

ABPersonObject::~ABPersonObject() = default;

// Class operations

QString ABPersonObject::addressBookFolder()
{
    const QString fallback = QDir(Util::docPath()).filePath(QStringLiteral("AddressBook"));
    QString folder = Preferences::getOrInitStringProperty(QStringLiteral("addressBookFolder"),
                                                          QStringLiteral("addressBookFolder"), fallback)
                         .trimmed();
    // A setting of nothing but spaces is empty after trimming and falls back to the default
    // folder.
    if (folder.isEmpty())
        return fallback;
    if (folder == QLatin1String("~"))
        return QDir::homePath();
    // Dropping only the tilde keeps the slash that joins the parts: "~/cards" becomes the home
    // path followed by "/cards".
    if (folder.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + folder.mid(1));
    // A relative setting is taken from the document folder, not from the process's working
    // directory; an absolute one is kept.
    return QDir::cleanPath(QDir(Util::docPath()).absoluteFilePath(folder));
}

// The call to addressBook() opens the book if needed; without it the shared pointer could still be
// null.
std::shared_ptr<AddressBook> ABPersonObject::sharedAddressBook()
{
    addressBook();
    return state().addressbook;
}

// Opens the book on first use and makes sure contacts can reach the lookups through the port. The
// reference stays valid while the class state owns the book, that is, until onApplicationShutdown
// or a reset of the tracked state.
AddressBook& ABPersonObject::addressBook()
{
    ClassState& s = state();
    if (s.addressbook == nullptr) {
        const QString folder = addressBookFolder();
        // Our own folder is made for the user to find; a chosen one may be on a drive not mounted.
        if (folder == QDir(Util::docPath()).filePath(QStringLiteral("AddressBook")))
            Paths::makePrivateFolder(folder);
        s.addressbook = std::make_shared<AddressBook>(
            folder, QDir(Util::docPath()).filePath(QStringLiteral("pelluneAddressBookIndex")));
        Log::info([&] {
            return QStringLiteral("address book %1: %2 cards").arg(folder).arg(s.addressbook->count());
        });
    }
    // Tested on every call, not just when the book is opened, so a port that was replaced or taken
    // out in the meantime is installed anew.
    if (s.port == nullptr || AddressBookPort::current() != s.port.get()) {
        s.port = std::make_shared<PersonLookup>();
        AddressBookPort::install(s.port);
    }
    return *s.addressbook;
}

// Indexes the handles of the whole book and returns the number of cards read, including those
// without handles: ten cards of which four have handles give 10. Running it again reuses the
// persons already indexed.
int ABPersonObject::parseAddressBookForContacts()
{
    QElapsedTimer start;
    start.start();
    createMaps();
    Log::debug([&] { return QStringLiteral("elapsed ABAddressBookCreate: %1").arg(seconds(start)); });
    // Must come before s.addressbook is used below, as this call is what fills it.
    AddressBook& book = addressBook();
    const auto records = book.allPeople();
    Log::debug(
        [&] { return QStringLiteral("elapsed ABAddressBookCopyArrayOfAllPeople: %1").arg(seconds(start)); });
    ClassState& s = state();
    for (const auto& record : records) {
        // A card without handles can't match a contact, so no person is made for it here;
        // lookupPersonByID makes one when asked.
        const QList<InstantMessageHandle> handles = record->instantMessages();
        if (handles.isEmpty())
            continue;
        // A person already handed out keeps its identity: contacts may be linked to it.
        std::shared_ptr<ABPersonObject> person = s.personIDToPersonMap.value(record->recordID());
        if (person == nullptr)
            person = std::make_shared<ABPersonObject>(s.addressbook, record);
        for (const InstantMessageHandle& h : handles) {
            // A service name the client doesn't know is filed under ServiceZW instead of being
            // skipped.
            const std::int32_t service = serviceFromABService(h.service);
            // Tested first so that the strings below are not built for each handle when tracing is
            // off.
            const bool trace = Log::isDebugEnabled() && Log::isTraceEnabled();
            if (trace) {
                Log::trace(QStringLiteral("___START %1 _____").arg(person->description()));
                Log::trace(QStringLiteral("LABEL: %1").arg(h.label));
                Log::trace(QStringLiteral("KEY: %1, VALUE: %2").arg(QStringLiteral("service"), h.service));
                Log::trace(QStringLiteral("KEY: %1, VALUE: %2").arg(QStringLiteral("username"), h.username));
                Log::trace(QStringLiteral("TRANSLATED SERVICE %1").arg(StringFromService(service)));
                Log::trace(QStringLiteral("___END %1 _______").arg(person->description()));
            }
            // If two cards hold the same service and username, the card read later takes the index
            // entry.
            addPerson(person, service, h.username);
        }
        s.personIDToPersonMap.insert(record->recordID(), person);
    }
    Log::debug([&] {
        return QStringLiteral("elapsed Loop Through %1: %2").arg(records.size()).arg(seconds(start));
    });
    return static_cast<int>(records.size());
}

// Answers from the index, else reads the card and indexes a new person, so repeated calls for one
// id return the same object. An id without a card gives null and isn't remembered, so the book is
// asked again next time.
std::shared_ptr<ABPersonObject> ABPersonObject::lookupPersonByID(std::int32_t personID)
{
    createMaps();
    ClassState& s = state();
    if (auto found = s.personIDToPersonMap.value(personID))
        return found;
    auto record = addressBook().personWithRecordID(personID);
    if (record == nullptr)
        return nullptr;
    // s.addressbook is set by now because addressBook() was called just above.
    auto person = std::make_shared<ABPersonObject>(s.addressbook, record);
    s.personIDToPersonMap.insert(personID, person);
    return person;
}

// Finds a person by service and username in the index alone; it neither opens the book nor reads
// cards.
std::shared_ptr<ABPersonObject> ABPersonObject::lookupPerson(const BuddyAccount& contact)
{
    const ClassState& s = state();
    std::int32_t service = contact.service();
    if (service == ServiceGTalk)
        service = ServiceJabber; // the card knows Google Talk handles as Jabber ones
    if (auto found = s.imHandleToPersonMap.value(ModelKeys::handle(service, contact.username())))
        return found;
    // With this setting on, a handle filed as AIM also stands for the same username on another
    // service: an MSN contact with no MSN entry gets the person filed under AIM with its name, or
    // null.
    if (Preferences::isUsingExchangeWorkaroundForMeta())
        return s.imHandleToPersonMap.value(ModelKeys::handle(ServiceAIM, contact.username()));
    return nullptr;
}

// Files the person under the handle, replacing whoever held it. The person's handle list is
// dropped too, because the card may just have gained a handle.
void ABPersonObject::addPerson(const std::shared_ptr<ABPersonObject>& person, std::int32_t service,
                               const QString& username)
{
    if (person == nullptr)
        return;
    createMaps();
    state().imHandleToPersonMap.insert(ModelKeys::handle(service, username), person);
    person->clearIMAccountsCache();
}

// Takes the handle out of the index only if it still belongs to the given card; an entry since
// filed for another person stays.
void ABPersonObject::removePerson(std::int32_t personID, std::int32_t service, const QString& username)
{
    ClassState& s = state();
    const QString key = ModelKeys::handle(service, username);
    const auto found = s.imHandleToPersonMap.value(key);
    if (found == nullptr)
        return;
    if (found->personID() == personID)
        s.imHandleToPersonMap.remove(key);
    found->clearIMAccountsCache();
}

// Picture data under 64 bytes counts as no picture, and callers then fall back to a contact's
// icon.
Image ABPersonObject::iconForABPerson(const AddressBookRecord& record)
{
    const QByteArray data = record.imageData();
    if (data.size() < 64)
        return Image();
    return Image::fromData(data);
}

// Decodes for the size shown, in view of the screen's scale, with the same 64-byte lower limit as
// the full picture.
Image ABPersonObject::iconForABPerson(const AddressBookRecord& record, const QSizeF& size)
{
    const QByteArray data = record.imageData();
    if (data.size() < 64)
        return Image();
    return Image::fromData(data, size, Graphics::screenScale());
}

// The service name as written in a card. A null string means the service has no card name, and
// linking then stays in the model without touching the card. Google Talk and Jabber share one
// name, so the way back through serviceFromABService yields Jabber for both.
QString ABPersonObject::abServiceFromService(std::int32_t service)
{
    switch (service) {
    case ServiceAIM:
        return kInstantMessageServiceAIM;
    case ServiceGTalk:
    case ServiceJabber:
        return kInstantMessageServiceJabber;
    case ServiceICQ:
        return kInstantMessageServiceICQ;
    case ServiceMSN:
        return kInstantMessageServiceMSN;
    case ServiceMySpace:
        return kMySpace;
    case ServiceSametime:
        return kSametime;
    case ServiceYahoo:
        return kInstantMessageServiceYahoo;
    case ServiceFacebook:
        return kFacebook;
    default:
        return QString();
    }
}

// Matches the names exactly, including case. Names that match none become ServiceZW, which
// abServiceFromService turns into a null string, so such a handle doesn't survive the round trip.
std::int32_t ABPersonObject::serviceFromABService(const QString& abService)
{
    if (abService == kInstantMessageServiceAIM)
        return ServiceAIM;
    if (abService == kInstantMessageServiceJabber)
        return ServiceJabber;
    if (abService == kInstantMessageServiceYahoo)
        return ServiceYahoo;
    if (abService == kInstantMessageServiceMSN)
        return ServiceMSN;
    if (abService == kInstantMessageServiceICQ)
        return ServiceICQ;
    if (abService == kMySpace)
        return ServiceMySpace;
    if (abService == kSametime)
        return ServiceSametime;
    if (abService == kFacebook)
        return ServiceFacebook;
    return ServiceZW;
}

// Drops the book, the port and both indexes; a later call to addressBook() would open the book
// again. Persons still held elsewhere live on, but their weak link to the book yields null once
// nobody owns it.
void ABPersonObject::onApplicationShutdown()
{
    ClassState& s = state();
    // Another port may have been installed since; only our own is taken out.
    if (s.port != nullptr && AddressBookPort::current() == s.port.get())
        AddressBookPort::install(nullptr);
    s.port.reset();
    s.addressbook.reset();
    s.personIDToPersonMap.clear();
    s.imHandleToPersonMap.clear();
    s.mapsCreated = false;
}

// Card links

std::shared_ptr<ABPersonObject> ABPersonObject::linkBuddyAccount(const std::shared_ptr<BuddyAccount>& contact,
                                                                 std::int32_t personID, QString* error)
{
    // The order is: find the person, change and save the card, index the handle, then link the
    // contact. Each failure before the last two steps returns null with the contact's link
    // untouched; a missing card or a failed write also fills error if the caller passed one.
    if (contact == nullptr)
        return nullptr;
    auto person = lookupPersonByID(personID);
    if (person == nullptr) {
        const QString why =
            QStringLiteral("no address book card %1 to link %2 to").arg(personID).arg(contact->key());
        Log::error(why);
        if (error != nullptr)
            *error = why;
        return nullptr;
    }
    const QString abService = abServiceFromService(contact->service());
    std::int32_t filedService = contact->service();
    // A service without a card name, or a person without a record, is linked in the model only and
    // filed under the contact's own service.
    if (!abService.isNull() && person->personRecord_ != nullptr) {
        AddressBookRecord& record = *person->personRecord_;
        // Taken before the first change, so a failed save can put back the handle and the picture
        // together.
        const AddressBookRecord::Snapshot before = record.snapshot();
        // A handle already in the card is left alone, so linking the same contact twice adds no
        // second entry.
        if (cardHandle(record.instantMessages(), abService, contact->username()) == nullptr)
            record.addInstantMessage(abService, contact->username(), abService);
        // The contact's icon only fills a gap: a picture already in the card is not replaced.
        if (record.imageData().isEmpty()) {
            const auto icon = contact->iconObject();
            if (icon != nullptr && !icon->isNoIcon() && !icon->imageData().isEmpty())
                record.setImageData(icon->imageData());
        }
        // If the card already had both handle and picture there may be nothing to save, and the
        // write is skipped. When there is something, any result other than Written counts as
        // failure.
        if (record.hasUnsavedChanges() &&
            addressBook().saveRecord(record) != AddressBook::RecordSave::Written) {
            // Not linked in the model either, so the card and the client agree.
            record.restore(before);
            // The handle list may have been read while the card held the new handle, so it is read
            // again after the restore.
            person->clearIMAccountsCache();
            const QString why = QStringLiteral("address book card %1 could not be written; %2 not linked")
                                    .arg(personID)
                                    .arg(contact->key());
            Log::error(why);
            if (error != nullptr)
                *error = why;
            return nullptr;
        }
        // Filed as reading the card files it, so the next lookup finds it the same way.
        filedService = serviceFromABService(abService);
    }
    // For a Google Talk contact filedService is Jabber by now, which is also the service
    // lookupPerson searches for it.
    addPerson(person, filedService, contact->username());
    // Linked last, so the person sorts the contact by the handle now in the card.
    contact->setABPerson(person);
    return person;
}

// Returns false only for a null contact or a card that could not be written; in the latter case
// the contact stays linked. A contact with no person, or whose card is gone, is simply cleared.
bool ABPersonObject::unlinkBuddyAccount(const std::shared_ptr<BuddyAccount>& contact, QString* error)
{
    if (contact == nullptr)
        return false;
    // The contact knows its person only by the port's base type; a person of another type gives
    // null here and is just unlinked.
    const auto person = std::dynamic_pointer_cast<ABPersonObject>(contact->ABPerson());
    if (person != nullptr && person->personID() != 0) {
        AddressBook& book = addressBook();
        const auto record = book.personWithRecordID(person->personID());
        const QString abService = abServiceFromService(contact->service());
        if (abService.isNull())
            removePerson(person->personID(), contact->service(),
                         contact->username()); // linked in the model only
        else if (record != nullptr) {
            // Kept in a named list because h points into it and is used until the handle is
            // removed below.
            const QList<InstantMessageHandle> handles = record->instantMessages();
            if (const InstantMessageHandle* h = cardHandle(handles, abService, contact->username())) {
                const AddressBookRecord::Snapshot before = record->snapshot();
                // The ranking is stored apart from the card, so the record's snapshot doesn't
                // cover it and it needs a copy of its own.
                const QStringList rankedBefore = book.handleOrder(person->personID());
                QStringList ranked = rankedBefore;
                // The ranking is written back only if the handle was in it; a card that was never
                // ranked keeps an empty order.
                if (ranked.removeAll(orderKey(*h)) > 0)
                    book.setHandleOrder(person->personID(), ranked);
                record->removeInstantMessage(h->identifier);
                if (book.saveRecord(*record) == AddressBook::RecordSave::Failed) {
                    // Both halves are undone together, else the handle would be back in the card
                    // but missing from its ranking.
                    record->restore(before);
                    book.setHandleOrder(person->personID(), rankedBefore);
                    const QString why =
                        QStringLiteral("address book card %1 could not be written; %2 stays linked")
                            .arg(person->personID())
                            .arg(contact->key());
                    Log::error(why);
                    if (error != nullptr)
                        *error = why;
                    return false;
                }
                // The handle is removed under the service the card files it as: a Google Talk
                // contact was indexed as Jabber, so its own service would miss the entry.
                removePerson(person->personID(), serviceFromABService(abService), contact->username());
            }
        }
    }
    // Comes last, after the card has accepted the change, so that a failed write leaves the link
    // whole.
    contact->setABPerson(nullptr);
    return true;
}

// Account

std::shared_ptr<AddressBookPerson> ABPersonObject::ABPerson() const
{
    // In a const method weak_from_this gives a pointer to const, hence the cast. The result is
    // null if no shared_ptr owns this object.
    return std::const_pointer_cast<ABPersonObject>(weak_from_this().lock());
}

// Mobile, idle, status message and mode all come from the one contact that preferredBuddyAccount
// picks, so they describe the same account. Without a live contact they are false, empty or 0.
bool ABPersonObject::isMobile() const
{
    const auto c = preferredBuddyAccount();
    return c != nullptr && c->isMobile();
}

bool ABPersonObject::isIdle() const
{
    const auto c = preferredBuddyAccount();
    return c != nullptr && c->isIdle();
}

QString ABPersonObject::statusMessage() const
{
    const auto c = preferredBuddyAccount();
    return c != nullptr ? c->statusMessage() : QString();
}

std::int32_t ABPersonObject::mode() const
{
    const auto c = preferredBuddyAccount();
    return c != nullptr ? c->mode() : 0;
}

bool ABPersonObject::pelluneUser() const
{
    const auto contacts = linked();
    return std::any_of(contacts.begin(), contacts.end(), [](const auto& c) { return c->pelluneUser(); });
}

// Asks all linked contacts, not just the preferred one: a single contact online is enough.
bool ABPersonObject::online() const
{
    const auto contacts = linked();
    return std::any_of(contacts.begin(), contacts.end(), [](const auto& c) { return c->online(); });
}

std::int32_t ABPersonObject::service() const
{
    return ServiceAddressBook;
}

// Contacts of the person

QList<std::shared_ptr<BuddyAccount>> ABPersonObject::linked() const
{
    // Contacts are held weakly, so one may be gone by now. Only live ones are returned, in the
    // person's order, and the result keeps them alive while the caller works on it.
    QList<std::shared_ptr<BuddyAccount>> out;
    out.reserve(buddyAccounts_.size());
    for (const auto& weak : buddyAccounts_) {
        if (auto c = weak.lock())
            out.append(std::move(c));
    }
    return out;
}

void ABPersonObject::setLinked(const QList<std::shared_ptr<BuddyAccount>>& contacts)
{
    // Replaces the whole list, which also sheds entries whose contact is gone, since callers pass
    // what linked() returned.
    buddyAccounts_.clear();
    buddyAccounts_.reserve(std::max<qsizetype>(contacts.size(), 3));
    for (const auto& c : contacts)
        buddyAccounts_.append(c);
}

QList<std::shared_ptr<BuddyAccount>> ABPersonObject::allExistingBuddyAccounts() const
{
    return linked();
}

QList<std::shared_ptr<BuddyAccount>> ABPersonObject::allOnlineBuddyAccounts() const
{
    QList<std::shared_ptr<BuddyAccount>> out;
    for (const auto& c : linked()) {
        if (c->online())
            out.append(c);
    }
    return out;
}

// The contact that sorts first by status. Only a strictly better one replaces the one kept, so on
// a tie the person's own order decides.
std::shared_ptr<BuddyAccount> ABPersonObject::preferredBuddyAccount() const
{
    std::shared_ptr<BuddyAccount> kept;
    for (const auto& c : linked()) {
        if (kept == nullptr || c->compareStatus(*kept) < 0)
            kept = c;
    }
    return kept;
}

void ABPersonObject::buddyAccountAdded(const std::shared_ptr<BuddyAccount>& contact)
{
    if (contact == nullptr)
        return;
    auto contacts = linked();
    // Compares pointers, so the same object is not added twice, while a different object for the
    // same account would be.
    if (contacts.contains(contact))
        return;
    contacts.append(contact);
    const QList<InstantMessageHandle> handles = imAccountsFromAddressBook();
    // The sort is redone on each addition, by the place of each contact's handle. Being stable, it
    // keeps the former order of contacts that compare equal.
    std::stable_sort(contacts.begin(), contacts.end(), [&](const auto& a, const auto& b) {
        return compareBuddyAccountsByOrderInPersonObject(*a, *b, handles) < 0;
    });
    setLinked(contacts);
}

void ABPersonObject::buddyAccountRemoved(const std::shared_ptr<BuddyAccount>& contact)
{
    auto contacts = linked();
    // A size difference means some stored contacts have expired; the list is then rewritten even
    // if the given contact wasn't in it.
    if (contacts.removeAll(contact) > 0 || contacts.size() != buddyAccounts_.size())
        setLinked(contacts);
}

// Moves a linked contact to another place and stores the new order as the handle ranking. The
// position counts after the contact has been taken out: with A, B, C, moving A to 1 gives B, A, C.
// A negative or too large position puts it last.
void ABPersonObject::setBuddyAccount(const std::shared_ptr<BuddyAccount>& contact, int position)
{
    auto contacts = linked();
    if (contact == nullptr || !contacts.contains(contact)) {
        // Only a contact's own link adds it to the person.
        Log::error([&] {
            return QStringLiteral("set buddy account: %1 is not a contact of %2")
                .arg(contact ? contact->key() : QStringLiteral("(null)"), displayName_);
        });
        return;
    }
    contacts.removeAll(contact);
    if (position >= 0 && position < contacts.size())
        contacts.insert(position, contact);
    else
        contacts.append(contact);
    setLinked(contacts);
    if (Log::isDebugEnabled()) {
        Log::debug(QStringLiteral("set buddy account at %1: %2").arg(position).arg(contact->key()));
        for (qsizetype i = 0; i < contacts.size(); ++i)
            Log::debug(QStringLiteral("buddy at index: %1, %2").arg(i).arg(contacts[i]->key()));
    }
    // Runs after setLinked, because it reads the new contact order from there.
    checkABRecordForIMData();
}

// Finds the contact's handle from index first on, or returns -1. An exact match of service and
// username wins at once. With the exchange workaround an AIM handle of the same username is
// remembered as second choice, the last such one if there are several.
int ABPersonObject::indexForBuddyAccount(const BuddyAccount& contact,
                                         const QList<InstantMessageHandle>& handles, int first)
{
    const QString user = lowercaseStringNoSpace(contact.username());
    const QString abService = abServiceFromService(contact.service());
    const bool exchange = Preferences::isUsingExchangeWorkaroundForMeta();
    int remembered = -1;
    for (qsizetype i = std::max(first, 0); i < handles.size(); ++i) {
        const InstantMessageHandle& h = handles[i];
        if (lowercaseStringNoSpace(h.username) != user)
            continue;
        if (!abService.isNull() && h.service == abService)
            return static_cast<int>(i);
        if (exchange && contact.service() != ServiceAIM && h.service == kInstantMessageServiceAIM)
            remembered = static_cast<int>(i);
    }
    return remembered;
}

// Orders two contacts by the place of their handles, then by service name and username if the
// places are equal. A contact without a handle has place -1 and so comes before one at 0.
int ABPersonObject::compareBuddyAccountsByOrderInPersonObject(
    const BuddyAccount& a, const BuddyAccount& b, const QList<InstantMessageHandle>& handles) const
{
    const int pa = indexForBuddyAccount(a, handles, 0);
    const int pb = indexForBuddyAccount(b, handles, 0);
    if (pa != pb)
        return pa < pb ? -1 : 1;
    return a.compareByServiceNameThenUsername(b);
}

// Brings the handle ranking in line with the contact order. With handles x, y, z and contacts z,
// x, the first step moves z from 2 to 0, giving z, x, y; the second finds x at 1 already and moves
// nothing. The result is saved only if something moved.
void ABPersonObject::checkABRecordForIMData()
{
    const QList<InstantMessageHandle> handles = imAccountsFromAddressBook();
    if (handles.isEmpty())
        return;
    QList<InstantMessageHandle> copy = handles;
    bool moved = false;
    const auto contacts = linked();
    for (qsizetype i = 0; i < contacts.size(); ++i) {
        // The search starts at i because the places before it are already settled; from 0, a
        // handle placed for an earlier contact could be matched again.
        const int index = indexForBuddyAccount(*contacts[i], copy, static_cast<int>(i));
        Log::debug([&] {
            return QStringLiteral("index in record store for %1 = %2").arg(contacts[i]->key()).arg(index);
        });
        if (index < 0) {
            Log::error([&] {
                return QStringLiteral("UNABLE TO GET INDEX FOR BUDDY: %1, person: %2")
                    .arg(contacts[i]->key(), displayName_);
            });
            // Stops at the first contact without a handle; moves made for the contacts before it
            // are still saved.
            break;
        }
        if (index != static_cast<int>(i)) {
            copy.move(index, i);
            moved = true;
        }
    }
    if (!moved)
        return;
    // The ranking is the client's own: the user's card keeps its order.
    const auto book = addressBook_.lock();
    if (book == nullptr)
        return;
    QStringList order;
    for (const InstantMessageHandle& h : copy)
        order.append(orderKey(h));
    book->setHandleOrder(personID_, order);
    book->save();
    // The cached list still has the old ranking and must be read again.
    clearIMAccountsCache();
}

// Pictures

Image ABPersonObject::displayPicture()
{
    // The flag is separate from the picture, so a card without one is not asked again on each
    // call.
    if (!displayPictureLoaded_) {
        displayPicture_ = personRecord_ != nullptr ? iconForABPerson(*personRecord_) : Image();
        displayPictureLoaded_ = true;
    }
    return displayPicture_;
}

// The card's own picture goes before any contact's icon.
Image ABPersonObject::iconForDisplay()
{
    const Image own = displayPicture();
    return own.isNull() ? preferredBuddyAccountDisplayPicture() : own;
}

// Thumbnails are cached by exact width and height, so 32 by 32 and 32 by 40 are two entries. An
// empty result is not cached, and the next call tries again.
Image ABPersonObject::displayPicture(float width, float height)
{
    const auto size = std::make_pair(width, height);
    const auto found = iconThumbnails_.find(size);
    if (found != iconThumbnails_.end())
        return found->second;
    if (personRecord_ == nullptr)
        return Image();
    // The full picture when it is made already; else only the pixels shown.
    const Image picture = displayPictureLoaded_
                              ? imageScaledKeepingAspectRatioForSize(displayPicture_, QSizeF(width, height))
                              : iconForABPerson(*personRecord_, QSizeF(width, height));
    if (picture.isNull())
        return Image();
    return iconThumbnails_.emplace(size, picture).first->second;
}

Image ABPersonObject::iconForDisplay(float width, float height)
{
    const Image own = displayPicture(width, height);
    return own.isNull() ? preferredBuddyAccountDisplayPicture(width, height) : own;
}

namespace {
// Takes the list by value and sorts that copy, so the person's own contact order is unaffected.
QList<std::shared_ptr<BuddyAccount>> byStatus(QList<std::shared_ptr<BuddyAccount>> contacts)
{
    std::stable_sort(contacts.begin(), contacts.end(),
                     [](const auto& a, const auto& b) { return a->compareStatus(*b) < 0; });
    return contacts;
}
} // namespace

// Goes through the contacts from best status down and takes the first that has an image: if the
// best one has none, the second one's is shown.
Image ABPersonObject::preferredBuddyAccountDisplayPicture()
{
    for (const auto& c : byStatus(linked())) {
        const Image image = c->iconForDisplay();
        if (!image.isNull())
            return image;
    }
    return Image();
}

Image ABPersonObject::preferredBuddyAccountDisplayPicture(float width, float height)
{
    for (const auto& c : byStatus(linked())) {
        const Image image = c->iconForDisplay(width, height);
        if (!image.isNull())
            return image;
    }
    return Image();
}

// Card data

QString ABPersonObject::emailAtIndex(int index) const
{
    // An index out of range gives a null string, so callers need not check the count first.
    return index >= 0 && index < emails_.size() ? emails_[index].value : QString();
}

QString ABPersonObject::phoneNumberAtIndex(int index) const
{
    return index >= 0 && index < phoneNumbers_.size() ? phoneNumbers_[index].value : QString();
}

QString ABPersonObject::emailLocalizedLabelAtIndex(int index) const
{
    return labelOrDefault(emails_, index, "label.addressbook.email", "email");
}

QString ABPersonObject::phoneLocalizedLabelAtIndex(int index) const
{
    return labelOrDefault(phoneNumbers_, index, "label.addressbook.phone", "phone");
}

// Other

QList<InstantMessageHandle> ABPersonObject::imAccountsFromAddressBook()
{
    // Served from the cache until clearIMAccountsCache is called; whatever changes the card's
    // handles or their ranking has to call it, or the old list stays.
    if (imAccountsLoaded_)
        return imAccounts_;
    imAccounts_ = personRecord_ != nullptr ? personRecord_->instantMessages() : QList<InstantMessageHandle>();
    const auto book = addressBook_.lock();
    const QStringList order = book != nullptr ? book->handleOrder(personID_) : QStringList();
    if (!order.isEmpty()) {
        // Ranked handles first; the rest (added since) after them in card order.
        auto rank = [&](const InstantMessageHandle& h) {
            // With ranking b, a and card order a, b, c the ranks are 1, 0 and 2, which gives b, a,
            // c. Unranked handles share the rank order.size(), and the stable sort keeps them in
            // card order.
            const qsizetype at = order.indexOf(orderKey(h));
            return at < 0 ? order.size() : at;
        };
        std::stable_sort(imAccounts_.begin(), imAccounts_.end(),
                         [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    }
    imAccountsLoaded_ = true;
    return imAccounts_;
}

void ABPersonObject::clearIMAccountsCache()
{
    imAccountsLoaded_ = false;
    imAccounts_.clear();
}

// Persons are the same if their card ids are, even when they are separate objects.
bool ABPersonObject::isEqual(const ABPersonObject& other) const
{
    return this == &other || personID_ == other.personID_;
}

int ABPersonObject::compareDisplayCaseInsensitive(const Account& other) const
{
    return sign(display().compare(other.display(), Qt::CaseInsensitive));
}

// Mode decides first; the display name, ignoring case, breaks a tie.
int ABPersonObject::compareStatus(const Account& other) const
{
    const int order = Resource::compareModes(mode(), other.mode());
    return order != 0 ? order : compareDisplayCaseInsensitive(other);
}

int ABPersonObject::compareByServiceNameThenUsername(const Account& other) const
{
    // Compares the services by their names, not their numbers, so the order follows the alphabet.
    const int byService =
        sign(StringFromService(service()).compare(StringFromService(other.service()), Qt::CaseInsensitive));
    if (byService != 0)
        return byService;
    return sign(usernameForDisplay().compare(other.usernameForDisplay(), Qt::CaseInsensitive));
}
