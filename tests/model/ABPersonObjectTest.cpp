/*
 * Checks how contacts are tied to address book cards: reading vCards from a folder, matching by
 * service and handle, ranking and reordering a person's contacts, linking, archiving and pictures.
 * The tests write cards into a temporary folder, let ABPersonObject read it, then make contacts
 * with state() or filed() and compare links, card bytes and log lines. Persons, the open address
 * book and the preferences are reached through static calls, so the fixture resets them before and
 * after a test. Cards are read before contacts are filed, because filing is what looks a handle
 * up.
 */
#include "model/ABPersonObject.h"
#include "model/Icon.h"
#include "platform/contacts/AddressBook.h"
#include "platform/core/ArchiveValue.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/UserDefaults.h"

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

using modeltest::ModelTest;

namespace {

// Expects bare "\n" line ends: text that already has "\r\n" would come out as "\r\r\n". Tests
// compare card bytes exactly, so the line ends matter.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

using ptest::pngData;

// A whole 1x1 picture in 43 bytes: a picture, but below the size the client takes from a card.
const QByteArray kTinyGif =
    QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");

// Cards of the fixture folder. Pat's card lists a Jabber handle before an AIM one.
const QByteArray kPat = crlf("BEGIN:VCARD\nVERSION:3.0\nUID:pat\nN:Smith;Pat;;;\nFN:Pat Smith\n"
                             "X-JABBER;TYPE=HOME:pat@jabber.example\nX-AIM:PatSmith\n"
                             "X-EVOLUTION-SPOUSE:Sam\nEND:VCARD\n");
// No messaging handle here, which makes this the card for persons made on demand and for links
// that must write a new field. One mail address and one number carry a TYPE, the other of each has
// none, to cover both kinds of label.
const QByteArray kQuinn = crlf("BEGIN:VCARD\nVERSION:3.0\nUID:quinn\nFN:Quinn Jones\n"
                               "EMAIL:quinn@example.org\nEMAIL;TYPE=WORK:q@work.example\n"
                               "TEL;TYPE=CELL:+1 555 0142\nTEL:+1 555 0143\nEND:VCARD\n");
// One AIM handle in lower case, so that a contact spelled "RAE" shows matching without regard to
// case.
const QByteArray kRae = crlf("BEGIN:VCARD\nVERSION:3.0\nUID:rae\nFN:Rae Kim\nX-AIM:rae\nEND:VCARD\n");

// GoogleTest builds a new fixture object for each test, so each one starts with an empty card
// folder of its own. What ABPersonObject and the defaults hold outlives that object and has to be
// put back by hand.
class ABPersonObjectTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // Drops persons and the address book an earlier test may have left, so the next use opens
        // the folder set on the line below.
        ABPersonObject::onApplicationShutdown();
        UserDefaults::standardUserDefaults().setString(cards.path(), QStringLiteral("addressBookFolder"));
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("exchangeWorkaround"));
        // A direct change to the defaults is followed by invalidate() throughout these tests, so
        // that Preferences does not go on answering from values it read earlier.
        Preferences::invalidate();
        Log::setLevel(Log::Error);
    }
    void TearDown() override
    {
        // A test may have installed a sink that captures one of its locals by reference. That
        // local is gone by now, so the sink is removed before the shutdown below can log anything.
        setPlatformLogSink(nullptr);
        ABPersonObject::onApplicationShutdown();
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("addressBookFolder"));
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("exchangeWorkaround"));
        Preferences::invalidate();
        ModelTest::TearDown();
    }

    // Replaces a card of the same name. A failed ASSERT returns from this helper only; the calling
    // test runs on with the failure recorded.
    void writeCard(const QString& name, const QByteArray& data) const
    {
        QFile f(QDir(cards.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    // A file that cannot be opened reads as an empty array, the same as an empty file, so a
    // negative check such as "does not contain X-JABBER" would also pass on a missing card.
    QByteArray readCard(const QString& name) const
    {
        QFile f(QDir(cards.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Snapshot of the folder as name to bytes. Comparing two of them catches a changed, added or
    // removed card at once, and hidden files are included so that a leftover temporary file would
    // show up too.
    QMap<QString, QByteArray> folder() const
    {
        QMap<QString, QByteArray> out;
        for (const QString& name : QDir(cards.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            out.insert(name, readCard(name));
        return out;
    }
    void writeFixture() const
    {
        writeCard(QStringLiteral("pat.vcf"), kPat);
        writeCard(QStringLiteral("quinn.vcf"), kQuinn);
        writeCard(QStringLiteral("rae.vcf"), kRae);
    }
    // Record ids are not fixed by the fixture, so tests name a card by its UID and get the id
    // here. The first match wins, and 0 means that no card has the UID.
    static std::int32_t idOf(const char* uid)
    {
        for (const auto& r : ABPersonObject::addressBook().allPeople()) {
            if (r->uid() == QLatin1String(uid))
                return r->recordID();
        }
        return 0;
    }
    // Goes through the record id, so it also makes the person for a card that got none while the
    // cards were read. An unknown UID becomes a lookup of id 0.
    static std::shared_ptr<ABPersonObject> person(const char* uid)
    {
        return ABPersonObject::lookupPersonByID(idOf(uid));
    }
    // A contact as the registry files it on its first roster state.
    static std::shared_ptr<BuddyAccount> filed(const std::shared_ptr<UserAccount>& owner, const QString& name,
                                               std::int32_t mode)
    {
        // state() alone makes a contact without linking it. Handing it to the registry is what
        // looks up its handle and sets its person, so the cards must have been read by then.
        // Callers keep the contact the registry returns.
        auto s = state(owner, name, mode);
        return user().updateBuddyAccountForKey(s->key(), s);
    }
    static void setExchangeWorkaround(bool on)
    {
        UserDefaults::standardUserDefaults().setBool(on, QStringLiteral("exchangeWorkaround"));
        Preferences::invalidate();
    }

    QTemporaryDir cards;
};

} // namespace

TEST_F(ABPersonObjectTest, ContactsAreGroupedByHandleInCardOrder)
{
    writeFixture();
    // The card has no END:VCARD line, so it is malformed. It must be skipped with one log line and
    // must not stop the other three from being read.
    writeCard(QStringLiteral("broken.vcf"), "BEGIN:VCARD\r\nFN:Half\r\nX-AIM:half\r\n");
    QStringList log;
    // The sink refers to this local list, which therefore has to be declared before anything in
    // the test that could log while being destroyed. TearDown removes the sink.
    setPlatformLogSink([&log](PlatformLogLevel, const QString& line) { log << line; });
    // Counts cards read, not persons made: Pat, Quinn and Rae give 3 although Quinn's card has no
    // handle.
    EXPECT_EQ(ABPersonObject::parseAddressBookForContacts(), 3);
    EXPECT_EQ(log.filter(QStringLiteral("skipped malformed card broken.vcf")).size(), 1)
        << log.join('\n').toStdString();
    ASSERT_NE(AddressBookPort::current(), nullptr);

    // An AIM contact filed first, then a Google Talk one: the card's Jabber handle comes first.
    auto aim = filed(account(ServiceAIM, QStringLiteral("me")), QStringLiteral("Pat Smith"), ModeAway);
    auto gtalk = filed(account(ServiceGTalk, QStringLiteral("me@gmail.com")),
                       QStringLiteral("pat@jabber.example"), ModeAway);
    // No card holds this handle, so filing the contact leaves it without a person.
    auto stranger = filed(account(ServiceJabber, QStringLiteral("me@jabber.example")),
                          QStringLiteral("nobody@x"), ModeAway);
    const auto pat = person("pat");
    ASSERT_NE(pat, nullptr);
    EXPECT_EQ(aim->ABPerson(), pat);
    EXPECT_EQ(gtalk->ABPerson(), pat);
    EXPECT_EQ(stranger->ABPerson(), nullptr);
    // The order follows the card and not the filing: the Google Talk contact matches X-JABBER,
    // which stands first, and the AIM one matches X-AIM below it. "Pat Smith" finds "PatSmith"
    // because spaces do not count in a match.
    EXPECT_EQ(pat->allExistingBuddyAccounts(), (QList{gtalk, aim}));
    EXPECT_EQ(ABPersonObject::lookupPerson(*gtalk), pat);

    // What a person answers for its contacts.
    EXPECT_EQ(pat->service(), ServiceAddressBook);
    // The key is built from the person's number, so a person with id 3 has the key "10:3" and the
    // username "3", while the names shown come from the card.
    EXPECT_EQ(pat->key(), QStringLiteral("10:%1").arg(pat->personID()));
    EXPECT_EQ(pat->username(), QString::number(pat->personID()));
    EXPECT_EQ(pat->display(), QStringLiteral("Pat Smith"));
    EXPECT_EQ(pat->usernameForDisplay(), QStringLiteral("Pat Smith"));
    EXPECT_EQ(pat->firstName(), QStringLiteral("Pat"));
    EXPECT_EQ(pat->lastName(), QStringLiteral("Smith"));
    EXPECT_TRUE(pat->isAddressBookObject());
    EXPECT_EQ(pat->ABPerson(), pat);
    // A person is of the address book service and so answers no to each question about a messaging
    // service, even with a Google Talk and an AIM contact linked.
    EXPECT_FALSE(pat->isGTalk() || pat->isXMPP() || pat->isOSCAR() || pat->isJabber() || pat->isFBIM());
    EXPECT_EQ(pat->iconObject(), nullptr);
    EXPECT_EQ(aim->display(), QStringLiteral("Pat Smith"));
    EXPECT_EQ(aim->metaBuddy(), pat);

    // A card without handles makes no person while reading, but one on demand, kept.
    const auto quinn = person("quinn");
    ASSERT_NE(quinn, nullptr);
    EXPECT_EQ(person("quinn"), quinn);
    EXPECT_TRUE(quinn->allExistingBuddyAccounts().isEmpty());
    // Only ids of existing cards get a person on demand; any other id gives null.
    EXPECT_EQ(ABPersonObject::lookupPersonByID(424242), nullptr);
}

TEST_F(ABPersonObjectTest, PreferredContactAndThePersonsPresence)
{
    writeFixture();
    ABPersonObject::parseAddressBookForContacts();
    const auto pat = person("pat");
    // A person with no linked contact must still answer: no preferred contact, offline, and a null
    // status message.
    EXPECT_EQ(pat->preferredBuddyAccount(), nullptr);
    EXPECT_EQ(pat->buddyAccountForChat(), nullptr);
    EXPECT_EQ(pat->mode(), ModeOffline);
    EXPECT_TRUE(pat->statusMessage().isNull());
    EXPECT_FALSE(pat->online());
    EXPECT_FALSE(pat->isMobile() || pat->isIdle() || pat->pelluneUser());

    auto gtalkAccount = account(ServiceGTalk, QStringLiteral("me@gmail.com"));
    auto aimAccount = account(ServiceAIM, QStringLiteral("me"));
    // The last number says which contact should win, 0 for the first and 1 for the second. Away
    // against available gives 1, and offline against extended away gives 1 as well. Two available
    // contacts give 0, because a tie keeps the card's order.
    const struct {
        std::int32_t first, second;
        int preferred;
    } cases[] = {
        {ModeAway, ModeAvailable, 1}, {ModeAvailable, ModeAvailable, 0}, {ModeAvailable, ModeAway, 0},
        {ModeDND, ModeInvisible, 0},  {ModeOffline, ModeXA, 1},
    };
    for (const auto& c : cases) {
        auto first = state(gtalkAccount, QStringLiteral("pat@jabber.example"), c.first);
        auto second = state(aimAccount, QStringLiteral("patsmith"), c.second);
        first->setABPerson(pat);
        second->setABPerson(pat);
        // Both contacts have a handle on Pat's card, Jabber before AIM, which is why the Google
        // Talk contact comes first and why ties go to it.
        ASSERT_EQ(pat->allExistingBuddyAccounts(), (QList{first, second}));
        const auto preferred = c.preferred == 0 ? first : second;
        EXPECT_EQ(pat->preferredBuddyAccount(), preferred) << c.first << " " << c.second;
        EXPECT_EQ(pat->buddyAccountForChat(), preferred);
        EXPECT_EQ(pat->mode(), preferred->mode());
        EXPECT_EQ(pat->online(), first->online() || second->online());
        // Unlinking both leaves the person empty for the next row; otherwise contacts of two rows
        // could mix in one list.
        first->setABPerson(nullptr);
        second->setABPerson(nullptr);
        EXPECT_TRUE(pat->allExistingBuddyAccounts().isEmpty());
    }

    // Any contact makes the person online or one of ours; the status is the preferred one's.
    auto away = state(gtalkAccount, QStringLiteral("pat@jabber.example"), ModeOffline);
    // The contact was made offline; setting it online and giving it an away resource provides the
    // status text the person is expected to pass on.
    away->setOnline(true);
    away->addResourceAllFields(QStringLiteral("r"), ModeAway, QStringLiteral("lunch"), 0);
    away->setPelluneUser(true);
    away->setABPerson(pat);
    away->setABPerson(pat); // linked once only
    EXPECT_EQ(pat->allExistingBuddyAccounts().size(), 1);
    EXPECT_TRUE(pat->pelluneUser());
    EXPECT_TRUE(pat->online());
    EXPECT_EQ(pat->statusMessage(), QStringLiteral("lunch"));
    EXPECT_EQ(pat->allOnlineBuddyAccounts(), QList{away});
    // A contact that goes away leaves the person without a trace.
    away.reset();
    // The person must not own its contacts. This one was never filed, so reset() drops the test's
    // only reference, and a strong reference in the person would keep it in the list.
    EXPECT_TRUE(pat->allExistingBuddyAccounts().isEmpty());
    EXPECT_FALSE(pat->online());
}

TEST_F(ABPersonObjectTest, ExchangeWorkaroundFindsJabberHandlesFiledUnderAIM)
{
    // The handle looks like a Jabber one but stands in an X-AIM field, the case the workaround
    // setting is for.
    writeCard(QStringLiteral("x.vcf"),
              crlf("BEGIN:VCARD\nVERSION:3.0\nUID:x\nFN:Xan\nX-AIM:jab@example.org\nEND:VCARD\n"));
    ABPersonObject::parseAddressBookForContacts();
    auto jabber = state(account(ServiceJabber, QStringLiteral("me@example.org")),
                        QStringLiteral("jab@example.org"), ModeAvailable);
    auto aimContact =
        state(account(ServiceAIM, QStringLiteral("me")), QStringLiteral("jab@example.org"), ModeAvailable);
    const auto xan = person("x");
    const auto handles = xan->imAccountsFromAddressBook();

    // With the setting off the service has to agree: the Jabber contact finds nothing, while an
    // AIM contact with the same name finds Xan.
    EXPECT_EQ(ABPersonObject::lookupPerson(*jabber), nullptr);
    EXPECT_EQ(ABPersonObject::indexForBuddyAccount(*jabber, handles, 0), -1);
    EXPECT_EQ(ABPersonObject::lookupPerson(*aimContact), xan);
    // The setting takes effect at lookup. The cards are not read again here, and the list of
    // handles is the one fetched before the change.
    setExchangeWorkaround(true);
    EXPECT_EQ(ABPersonObject::lookupPerson(*jabber), xan);
    // The last argument is where the search begins. The card has one handle, at 0, so a search
    // from 0 finds it and one from 1 gives -1.
    EXPECT_EQ(ABPersonObject::indexForBuddyAccount(*jabber, handles, 0), 0);
    EXPECT_EQ(ABPersonObject::indexForBuddyAccount(*jabber, handles, 1), -1);
    // The workaround adds a match and takes none away: the AIM contact still finds its handle.
    EXPECT_EQ(ABPersonObject::indexForBuddyAccount(*aimContact, handles, 0), 0);
}

TEST_F(ABPersonObjectTest, ReorderingChangesTheClientsOwnMapNotTheCard)
{
    writeFixture();
    ABPersonObject::parseAddressBookForContacts();
    auto gtalkAccount = account(ServiceGTalk, QStringLiteral("me@gmail.com"));
    auto aimAccount = account(ServiceAIM, QStringLiteral("me"));
    auto gtalk = filed(gtalkAccount, QStringLiteral("pat@jabber.example"), ModeAvailable);
    auto aim = filed(aimAccount, QStringLiteral("patsmith"), ModeAvailable);
    const auto pat = person("pat");
    ASSERT_EQ(pat->allExistingBuddyAccounts(), (QList{gtalk, aim}));
    EXPECT_EQ(pat->preferredBuddyAccount(), gtalk);
    const auto cardsBefore = folder();
    const QString index = QDir(Util::docPath()).filePath(QStringLiteral("pelluneAddressBookIndex"));
    // SetUp limits the log to errors; the lines checked below are written at debug level.
    Log::setLevel(Log::Debug);

    // Moves the AIM contact from place 1 to place 0. The list of handles must follow, giving AIM
    // before Jabber although the card has them the other way round.
    pat->setBuddyAccount(aim, 0);
    EXPECT_EQ(pat->allExistingBuddyAccounts(), (QList{aim, gtalk}));
    EXPECT_EQ(pat->preferredBuddyAccount(), aim); // among equals, the user's first
    const auto handles = pat->imAccountsFromAddressBook();
    ASSERT_EQ(handles.size(), 2);
    EXPECT_EQ(handles[0].service, QStringLiteral("AIM"));
    EXPECT_EQ(handles[1].service, QStringLiteral("Jabber"));
    // The user's order goes to the index file in the documents folder, so the cards must stay the
    // same byte for byte.
    EXPECT_EQ(folder(), cardsBefore);
    QFile indexFile(index);
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(indexFile.readAll().contains("aim:patsmith"));
    const QString log = Log::logContent();
    EXPECT_TRUE(log.contains(QStringLiteral("set buddy account at 0: aim:me|patsmith"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("buddy at index: 1, gtalk:me@gmail.com|pat@jabber.example")));
    // This is the place on the card, which the move does not change: Jabber is at 0 there and AIM
    // at 1. The line above gives the place in the new order, where the Google Talk contact is now
    // at 1.
    EXPECT_TRUE(log.contains(QStringLiteral("index in record store for aim:me|patsmith = 1")));

    // The next run sorts the person's contacts the user's way, whatever order they come in.
    ABPersonObject::onApplicationShutdown();
    // Stands in for a restart: persons and user are both dropped, so accounts and contacts have to
    // be made again. Google Talk is filed first on purpose, which means that AIM can lead only
    // through the saved order.
    User::resetForTesting();
    gtalkAccount = account(ServiceGTalk, QStringLiteral("me@gmail.com"));
    aimAccount = account(ServiceAIM, QStringLiteral("me"));
    ABPersonObject::parseAddressBookForContacts();
    gtalk = filed(gtalkAccount, QStringLiteral("pat@jabber.example"), ModeAvailable);
    aim = filed(aimAccount, QStringLiteral("patsmith"), ModeAvailable);
    EXPECT_EQ(person("pat")->allExistingBuddyAccounts(), (QList{aim, gtalk}));
    EXPECT_EQ(folder(), cardsBefore);
}

TEST_F(ABPersonObjectTest, ReorderingStopsAtAContactWithoutAHandle)
{
    writeFixture();
    ABPersonObject::parseAddressBookForContacts();
    const auto pat = person("pat");
    auto gtalk = filed(account(ServiceGTalk, QStringLiteral("me@gmail.com")),
                       QStringLiteral("pat@jabber.example"), ModeAvailable);
    // Linked by record id, though the card does not name it.
    auto other = state(account(ServiceMSN, QStringLiteral("me@live.example")),
                       QStringLiteral("zed@live.example"), ModeAvailable);
    // Linking by hand works for any contact, whether or not the card has its handle.
    other->setABPerson(pat);
    // A contact the card does not name sorts ahead of those it does, even though it was linked
    // later.
    ASSERT_EQ(pat->allExistingBuddyAccounts(), (QList{other, gtalk}));
    const QString index = QDir(Util::docPath()).filePath(QStringLiteral("pelluneAddressBookIndex"));
    QFile before(index);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // Reading the cards has already written the index file, so there is a state to compare with
    // after the failed reordering.
    const QByteArray indexBefore = before.readAll();

    // The list has two contacts, so place 5 means the end, where this one already stood. The
    // attempt to store the order then meets the MSN contact, finds no handle for it on the card,
    // logs that and leaves the index file as it was.
    pat->setBuddyAccount(gtalk, 5); // past the end: appended
    EXPECT_EQ(pat->allExistingBuddyAccounts(), (QList{other, gtalk}));
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral(
        "UNABLE TO GET INDEX FOR BUDDY: msn:me@live.example|zed@live.example, person: Pat Smith")));
    QFile after(index);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), indexBefore);

    // Only a linked contact moves.
    auto stranger = state(account(ServiceAIM, QStringLiteral("me")), QStringLiteral("x"), ModeAvailable);
    // The contact is not linked to Pat, so asking for place 0 must not bring it into the list.
    pat->setBuddyAccount(stranger, 0);
    EXPECT_EQ(pat->allExistingBuddyAccounts(), (QList{other, gtalk}));
}

TEST_F(ABPersonObjectTest, LinkingAndUnlinkingWriteOnlyTheLinkedCard)
{
    writeFixture();
    ABPersonObject::parseAddressBookForContacts();
    const auto original = folder();

    // A Google Talk contact with an icon, linked to a card with neither handle nor picture.
    auto gtalkAccount = account(ServiceGTalk, QStringLiteral("me@gmail.com"));
    auto quinnContact = filed(gtalkAccount, QStringLiteral("Quinn@gmail.com"), ModeAvailable);
    const QByteArray icon = pngData(30, 30, qRgb(10, 120, 200));
    // Quinn's card has no PHOTO, so linking is expected to fill it from the contact's icon as well
    // as adding the handle.
    quinnContact->setIcon(std::make_shared<Icon>(QStringLiteral("hash1"), icon));
    const auto quinn = ABPersonObject::linkBuddyAccount(quinnContact, idOf("quinn"));
    ASSERT_NE(quinn, nullptr);
    EXPECT_EQ(quinnContact->ABPerson(), quinn);
    EXPECT_EQ(quinn->allExistingBuddyAccounts(), QList{quinnContact});
    auto linked = folder();
    EXPECT_EQ(linked.value("pat.vcf"), original.value("pat.vcf"));
    EXPECT_EQ(linked.value("rae.vcf"), original.value("rae.vcf"));
    const QByteArray written = linked.value("quinn.vcf");
    EXPECT_TRUE(written.contains("\r\nX-JABBER:quinn@gmail.com\r\n")) << written.constData();
    EXPECT_TRUE(written.contains("\r\nPHOTO;ENCODING=b;TYPE=PNG:"));
    // New fields go in just before the last line. Cutting the 11 bytes of "END:VCARD\r\n" off the
    // old card leaves a text that the new card must begin with, so nothing already there was moved
    // or rewritten.
    EXPECT_TRUE(written.startsWith(original.value("quinn.vcf").chopped(QByteArray("END:VCARD\r\n").size())));
    EXPECT_FALSE(quinn->displayPicture().isNull());
    // The handle map knows the new handle the way reading the card would file it.
    auto sameHandle = state(account(ServiceGTalk, QStringLiteral("other@gmail.com")),
                            QStringLiteral("quinn@gmail.com"), ModeAvailable);
    // Matching uses service and handle, not the account that owns the contact: this one belongs to
    // another Google Talk account. It is never linked itself, so it can test the handle map again
    // after the unlink below.
    EXPECT_EQ(ABPersonObject::lookupPerson(*sameHandle), quinn);

    // An AIM contact linked to a card that has its handle in another spelling: nothing written.
    auto aimAccount = account(ServiceAIM, QStringLiteral("me"));
    auto raeContact = filed(aimAccount, QStringLiteral("RAE"), ModeAvailable);
    EXPECT_EQ(raeContact->ABPerson(), person("rae")); // by handle, when filed
    // Clearing the person directly touches the model only. Linking again then finds "rae" on the
    // card for "RAE" and has nothing to add.
    raeContact->setABPerson(nullptr);
    EXPECT_EQ(ABPersonObject::linkBuddyAccount(raeContact, idOf("rae")), person("rae"));
    EXPECT_EQ(folder(), linked);

    // A second AIM contact on the same card, then unlinked again: the card is as it was.
    auto second = filed(aimAccount, QStringLiteral("Rae Two"), ModeAvailable);
    ABPersonObject::linkBuddyAccount(second, idOf("rae"));
    EXPECT_EQ(person("rae")->allExistingBuddyAccounts(), (QList{raeContact, second}));
    // The handle is stored in lower case with its space kept, although a match ignores the space.
    EXPECT_TRUE(readCard(QStringLiteral("rae.vcf")).contains("\r\nX-AIM:rae two\r\n"));
    EXPECT_EQ(readCard(QStringLiteral("quinn.vcf")), written);
    ABPersonObject::unlinkBuddyAccount(second);
    EXPECT_EQ(second->ABPerson(), nullptr);
    EXPECT_EQ(person("rae")->allExistingBuddyAccounts(), QList{raeContact});
    // Unlinking takes out the one line that linking added, and Rae's own handle stays, so the
    // folder equals the earlier snapshot again.
    EXPECT_EQ(folder(), linked);
    EXPECT_EQ(ABPersonObject::lookupPerson(*second), nullptr);

    // Unlinking Quinn takes the handle out of Quinn's card only; the picture stays.
    ABPersonObject::unlinkBuddyAccount(quinnContact);
    EXPECT_EQ(quinnContact->ABPerson(), nullptr);
    EXPECT_TRUE(quinn->allExistingBuddyAccounts().isEmpty());
    EXPECT_FALSE(readCard(QStringLiteral("quinn.vcf")).contains("X-JABBER"));
    EXPECT_EQ(readCard(QStringLiteral("pat.vcf")), original.value("pat.vcf"));
    EXPECT_EQ(readCard(QStringLiteral("rae.vcf")), original.value("rae.vcf"));
    // The handle has to leave the map along with the card; otherwise new contacts would still be
    // tied to Quinn.
    EXPECT_EQ(ABPersonObject::lookupPerson(*sameHandle), nullptr);

    // A contact of a service the address book has no name for is linked in the model only.
    auto hoxa = state(account(ServiceZW, QStringLiteral("me")), QStringLiteral("h"), ModeAvailable);
    const auto before = folder();
    // abServiceFromService() gives a null name for this service, so there is no field to write.
    // The link and its removal must work all the same, with the folder unchanged.
    EXPECT_EQ(ABPersonObject::linkBuddyAccount(hoxa, idOf("pat")), person("pat"));
    EXPECT_EQ(hoxa->ABPerson(), person("pat"));
    ABPersonObject::unlinkBuddyAccount(hoxa);
    EXPECT_EQ(hoxa->ABPerson(), nullptr);
    EXPECT_EQ(folder(), before);
    // No such card: no link.
    EXPECT_EQ(ABPersonObject::linkBuddyAccount(hoxa, 999999), nullptr);
    EXPECT_EQ(hoxa->ABPerson(), nullptr);
}

TEST_F(ABPersonObjectTest, ArchivedContactsRelinkByRecordID)
{
    writeFixture();
    ABPersonObject::parseAddressBookForContacts();
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    auto linkedContact = state(owner, QStringLiteral("rae"), ModeOffline);
    linkedContact->setABPerson(person("rae"));
    auto gone = state(owner, QStringLiteral("gone"), ModeOffline);
    // A person whose id belongs to no card. Archiving a contact linked to it gives an id that
    // cannot be found again on decoding.
    auto ghost = std::make_shared<modeltest::FakePerson>(777777, QStringLiteral("Ghost"));
    gone->_setABPerson(ghost);
    const QByteArray bytes =
        KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(QList{linkedContact, gone}));

    // Dropping the persons makes sure that decoding has to find them by the archived id. Reading
    // the same folder again must give Rae's card the same id, or the link would be lost.
    ABPersonObject::onApplicationShutdown();
    ABPersonObject::parseAddressBookForContacts(); // the launch reads the cards first
    const auto back = KeyedUnarchiver::fromData(bytes).decodeRoot()->toObjectList<BuddyAccount>();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0]->ABPerson(), person("rae"));
    // The contact archived above is still alive, but it hangs on the person from before the
    // shutdown, so the new person lists the decoded contact alone.
    EXPECT_EQ(person("rae")->allExistingBuddyAccounts(), QList{back[0]});
    EXPECT_EQ(back[1]->ABPerson(), nullptr);
}

TEST_F(ABPersonObjectTest, CardDataForTheInformationScreen)
{
    writeFixture();
    // The cards are not parsed for contacts first: looking a person up by id is enough to reach
    // the card's data.
    const auto quinn = person("quinn");
    ASSERT_NE(quinn, nullptr);
    EXPECT_EQ(quinn->emailCount(), 2);
    EXPECT_EQ(quinn->phoneNumberCount(), 2);
    EXPECT_EQ(quinn->emailAtIndex(0), QStringLiteral("quinn@example.org"));
    // Without a TYPE the label names the kind of entry, "email" or "phone". WORK becomes "work"
    // and CELL becomes "mobile".
    EXPECT_EQ(quinn->emailLocalizedLabelAtIndex(0), QStringLiteral("email"));
    EXPECT_EQ(quinn->emailLocalizedLabelAtIndex(1), QStringLiteral("work"));
    EXPECT_EQ(quinn->phoneNumberAtIndex(0), QStringLiteral("+1 555 0142"));
    EXPECT_EQ(quinn->phoneLocalizedLabelAtIndex(0), QStringLiteral("mobile"));
    EXPECT_EQ(quinn->phoneLocalizedLabelAtIndex(1), QStringLiteral("phone"));
    // Quinn has two of each, so 0 and 1 are valid and 2 is the first place past the end. Bad
    // places give a null string.
    for (const int bad : {-1, 2, 100}) {
        EXPECT_TRUE(quinn->emailAtIndex(bad).isNull());
        EXPECT_TRUE(quinn->phoneNumberAtIndex(bad).isNull());
        EXPECT_TRUE(quinn->emailLocalizedLabelAtIndex(bad).isNull());
        EXPECT_TRUE(quinn->phoneLocalizedLabelAtIndex(bad).isNull());
    }
    // A person without a card has id 0 and no data, and it must not equal a real one.
    const ABPersonObject empty;
    EXPECT_EQ(empty.personID(), 0);
    EXPECT_EQ(empty.emailCount(), 0);
    EXPECT_EQ(empty.phoneNumberCount(), 0);
    EXPECT_FALSE(empty.isEqual(*quinn));
    EXPECT_TRUE(quinn->isEqual(*quinn));
    EXPECT_EQ(quinn->hash(), static_cast<size_t>(quinn->personID()));
}

TEST_F(ABPersonObjectTest, PicturesFromTheCardElseFromTheContacts)
{
    // Shows that the GIF can be decoded, so that its refusal below is due to its size and not to a
    // broken picture.
    ASSERT_FALSE(Image::fromData(kTinyGif).isNull());
    // Twice as wide as high, which lets the scaling check tell fitting into a box from stretching.
    const QByteArray wide = pngData(80, 40, qRgb(200, 10, 10));
    // The two cards write their pictures differently: version 3.0 with an ENCODING parameter,
    // version 4.0 as a data URI. Both forms need to be read.
    writeCard(QStringLiteral("tiny.vcf"),
              crlf("BEGIN:VCARD\nVERSION:3.0\nUID:tiny\nFN:Tiny\nPHOTO;ENCODING=b;TYPE=GIF:" +
                   kTinyGif.toBase64() + "\nEND:VCARD\n"));
    writeCard(QStringLiteral("wide.vcf"),
              crlf("BEGIN:VCARD\nVERSION:4.0\nUID:wide\nFN:Wide\nPHOTO:data:image/png;base64," +
                   wide.toBase64() + "\nEND:VCARD\n"));
    const auto book = ABPersonObject::addressBook().allPeople();
    // The folder holds these two cards only; the picture has to be null for "tiny" and present for
    // "wide".
    for (const auto& r : book)
        EXPECT_EQ(ABPersonObject::iconForABPerson(*r).isNull(), r->uid() == QLatin1String("tiny"))
            << r->uid().toStdString();

    const auto widePerson = person("wide");
    const Image own = widePerson->displayPicture();
    ASSERT_FALSE(own.isNull());
    EXPECT_TRUE(widePerson->iconForDisplay().isSameObject(own));
    const Image scaled = widePerson->iconForDisplay(20, 20);
    // The picture keeps its shape: 80x40 in a 20x20 box is scaled by 20/80 = 0.25, giving 20x10.
    EXPECT_EQ(scaled.size(), QSizeF(20, 10));
    // A second request for the same size must return the same image object, so the scaled picture
    // is kept and not made again.
    EXPECT_TRUE(widePerson->iconForDisplay(20, 20).isSameObject(scaled));

    // Without a picture of its own, the first contact by status that has one lends it.
    const auto tiny = person("tiny");
    EXPECT_TRUE(tiny->displayPicture().isNull());
    EXPECT_TRUE(tiny->iconForDisplay().isNull());
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    auto available = state(owner, QStringLiteral("a"), ModeAvailable);
    auto away = state(owner, QStringLiteral("b"), ModeAway);
    auto dnd = state(owner, QStringLiteral("c"), ModeDND);
    const QByteArray awayIcon = pngData(10, 10, qRgb(0, 200, 0));
    away->setIcon(std::make_shared<Icon>(QStringLiteral("h-b"), awayIcon));
    dnd->setIcon(std::make_shared<Icon>(QStringLiteral("h-c"), pngData(12, 12, qRgb(0, 0, 200))));
    // Linked out of status order on purpose. The available contact ranks first but has no icon, so
    // the away one lends its picture, ahead of the do-not-disturb contact that was linked before
    // it.
    dnd->setABPerson(tiny);
    available->setABPerson(tiny);
    away->setABPerson(tiny);
    EXPECT_EQ(tiny->iconForDisplay().qimage(), Image::fromData(awayIcon).qimage());
    EXPECT_EQ(tiny->iconForDisplay(5, 5).size(), QSizeF(5, 5));
}

TEST_F(ABPersonObjectTest, ServiceNamesAndTheHandleMap)
{
    // The last column is the service the name leads back to. It differs from the first for Google
    // Talk, which shares the name "Jabber" and so comes back as ServiceJabber. It is not read in
    // rows without a name.
    const struct {
        std::int32_t service;
        const char* abService;
        std::int32_t back;
    } table[] = {
        {ServiceAIM, "AIM", ServiceAIM},
        {ServiceGTalk, "Jabber", ServiceJabber},
        {ServiceICQ, "ICQ", ServiceICQ},
        {ServiceJabber, "Jabber", ServiceJabber},
        {ServiceMSN, "MSN", ServiceMSN},
        {ServiceMySpace, "myspace", ServiceMySpace},
        {ServiceSametime, "sametime", ServiceSametime},
        {ServiceYahoo, "Yahoo", ServiceYahoo},
        {ServiceFacebook, "facebook", ServiceFacebook},
        {ServiceZW, nullptr, 0},
        {ServiceAddressBook, nullptr, 0},
        {ServiceHoxa, nullptr, 0},
    };
    for (const auto& row : table) {
        const QString ab = ABPersonObject::abServiceFromService(row.service);
        if (row.abService == nullptr) {
            EXPECT_TRUE(ab.isNull()) << row.service;
            continue;
        }
        EXPECT_EQ(ab, QString::fromLatin1(row.abService));
        EXPECT_EQ(ABPersonObject::serviceFromABService(ab), row.back);
    }
    EXPECT_EQ(ABPersonObject::serviceFromABService(QStringLiteral("Skype")), ServiceZW);
    EXPECT_EQ(ABPersonObject::serviceFromABService(QStringLiteral("aim")), ServiceZW); // names are exact

    writeFixture();
    ABPersonObject::parseAddressBookForContacts();
    const auto pat = person("pat");
    const auto rae = person("rae");
    auto contact =
        state(account(ServiceMSN, QStringLiteral("me")), QStringLiteral("Some One"), ModeAvailable);
    // Added as "someone" and found by "Some One": the map ignores case and spaces. No card is
    // involved.
    ABPersonObject::addPerson(pat, ServiceMSN, QStringLiteral("someone"));
    EXPECT_EQ(ABPersonObject::lookupPerson(*contact), pat);
    // Removal needs the person to match as well as the handle, so Rae's id must leave Pat's entry
    // alone.
    ABPersonObject::removePerson(rae->personID(), ServiceMSN, QStringLiteral("SomeOne")); // not Rae's
    EXPECT_EQ(ABPersonObject::lookupPerson(*contact), pat);
    ABPersonObject::removePerson(pat->personID(), ServiceMSN, QStringLiteral("some one"));
    EXPECT_EQ(ABPersonObject::lookupPerson(*contact), nullptr);
}

TEST_F(ABPersonObjectTest, TheAddressBookFolderIsASetting)
{
    const QString docs = Util::docPath();
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("addressBookFolder"));
    Preferences::invalidate();
    EXPECT_EQ(ABPersonObject::addressBookFolder(), QDir(docs).filePath(QStringLiteral("AddressBook")));
    // Without a setting the default folder is used and is also created when the book is opened,
    // unlike a folder the user chose.
    EXPECT_EQ(ABPersonObject::addressBook().folder(), QDir(docs).filePath(QStringLiteral("AddressBook")));
    EXPECT_TRUE(QDir(QDir(docs).filePath(QStringLiteral("AddressBook"))).exists());

    // A bare name lies under the documents folder, "~" is the home folder, blanks alone count as
    // no setting, and an absolute path is tidied, so "/./sub/.." falls away. The last row must
    // stay last: its setting is still in force for the checks after the loop.
    const struct {
        QString setting, folder;
    } cases[] = {
        {QStringLiteral("Friends"), QDir(docs).filePath(QStringLiteral("Friends"))},
        {QStringLiteral("~/Contacts"), QDir::homePath() + QStringLiteral("/Contacts")},
        {QStringLiteral("  "), QDir(docs).filePath(QStringLiteral("AddressBook"))},
        {cards.path() + QStringLiteral("/./sub/.."), cards.path()},
        {cards.path() + QStringLiteral("/sub"), cards.path() + QStringLiteral("/sub")},
    };
    for (const auto& c : cases) {
        UserDefaults::standardUserDefaults().setString(c.setting, QStringLiteral("addressBookFolder"));
        Preferences::invalidate();
        EXPECT_EQ(ABPersonObject::addressBookFolder(), c.folder) << c.setting.toStdString();
    }
    // A chosen folder that is not there is not made: it may be on a drive not mounted.
    ABPersonObject::onApplicationShutdown();
    // After the shutdown the book is opened anew with the setting of the last row. The missing
    // folder gives an empty book and no error.
    EXPECT_EQ(ABPersonObject::addressBook().count(), 0);
    EXPECT_FALSE(QDir(cards.path() + QStringLiteral("/sub")).exists());
}

TEST_F(ABPersonObjectTest, ReadingTheCardsLogsItsStepsAtDebugAndTrace)
{
    writeFixture();
    // SetUp allows errors only, so the level has to be raised before the cards are read.
    Log::setLevel(Log::Trace);
    EXPECT_EQ(ABPersonObject::parseAddressBookForContacts(), 3);
    const QString log = Log::logContent();
    // Each entry is searched for as a part of the log, so the measured times after "elapsed" do
    // not matter. The 3 in "Loop Through 3" is the number of fixture cards and changes with them,
    // as does the count expected above.
    for (const char* line :
         {"elapsed ABAddressBookCreate: ", "elapsed ABAddressBookCopyArrayOfAllPeople: ",
          "elapsed Loop Through 3: ", "___START Pat Smith _____", "LABEL: home",
          "KEY: service, VALUE: Jabber", "KEY: username, VALUE: pat@jabber.example",
          "TRANSLATED SERVICE jabber", "TRANSLATED SERVICE aim", "___END Pat Smith _______"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
}
