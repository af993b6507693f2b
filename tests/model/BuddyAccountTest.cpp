/*
 * Checks how a contact derives what it shows from its resources, properties and account, and how
 * that survives merging and archiving. Cases build contacts with the fixture's account() and
 * state(), change them through the public setters, and read back derived values such as mode,
 * status text and display name. updateState() is fed a second contact as the new state, so several
 * cases compare what the target keeps with what it takes over. The icon case depends on run loop
 * order, and the archive cases on which accounts are registered when decoding happens.
 */
#include "model/BuddyAccount.h"
#include "model/Icon.h"
#include "model/Resource.h"
#include "platform/core/ArchiveValue.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/Lifetime.h"
#include "platform/core/RunLoop.h"

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

using modeltest::FakeAddressBook;
using modeltest::ModelTest;
using modeltest::NoticeRecorder;

class BuddyAccountTest : public ModelTest {};

TEST_F(BuddyAccountTest, BestResourceByPriorityThenRawModeThenOrder)
{
    struct Res {
        std::int32_t mode, priority;
    };
    struct Case {
        QList<Res> resources;
        // Indexes both resources and the added list below, which are filled in the same order.
        int best; // index
    };
    // In the fourth row the two resources with priority 1 drop out first, then the mode decides
    // between indexes 2 and 3. The last row shows that a negative priority still wins when there
    // is no rival.
    const Case cases[] = {
        {{{ModeAway, 0}, {ModeDND, 0}}, 1},             // raw mode number, not the presence order
        {{{ModeAvailable, -1}, {ModeInvisible, 0}}, 1}, // priority first
        {{{ModeAvailable, 5}, {ModeAvailable, 5}}, 0},  // full tie keeps the earlier
        {{{ModeChat, 1}, {ModeDND, 1}, {ModeAvailable, 2}, {ModeAway, 2}}, 2},
        {{{ModeAway, -3}}, 0},
    };
    auto owner = account(ServiceJabber, QStringLiteral("me"));
    for (const Case& c : cases) {
        auto contact = state(owner, QStringLiteral("friend"), ModeOffline);
        // Online is set by the flag alone, so the resources competing here are the ones added
        // below.
        contact->setOnline(true);
        QList<std::shared_ptr<Resource>> added;
        // added.size() is read before the append, so the first resource becomes r0 with text s0,
        // the second r1 with s1. The text therefore names the winner by its index.
        for (const Res& r : c.resources)
            added.append(contact->addResourceAllFields(QStringLiteral("r%1").arg(added.size()), r.mode,
                                                       QStringLiteral("s%1").arg(added.size()), r.priority));
        EXPECT_EQ(contact->highestPriorityResource(), added[c.best]);
        EXPECT_EQ(contact->mode(), c.resources[c.best].mode);
        EXPECT_EQ(contact->statusMessage(), QStringLiteral("s%1").arg(c.best));
        // Once the contact is offline, the winning resource must no longer supply mode or text.
        // The text has to be null, not merely empty.
        contact->setOnline(false);
        EXPECT_EQ(contact->mode(), ModeOffline);
        EXPECT_TRUE(contact->statusMessage().isNull());
    }
}

TEST_F(BuddyAccountTest, ResourceCacheFollowsChanges)
{
    auto owner = account(ServiceJabber, QStringLiteral("me"));
    auto contact = state(owner, QStringLiteral("friend"), ModeAway);
    // Reading the mode before the next resource is added matters: a best resource remembered from
    // this read would show up below as a stale ModeAway.
    EXPECT_EQ(contact->mode(), ModeAway);
    contact->addResourceAllFields(QStringLiteral("phone"), ModeAvailable, QString(), 10);
    EXPECT_EQ(contact->mode(), ModeAvailable);
    EXPECT_EQ(contact->resourceByName(QStringLiteral("phone"))->priority(), 10);
    // Resource names are matched with case, and a miss gives null.
    EXPECT_EQ(contact->resourceByName(QStringLiteral("Phone")), nullptr);
    // Going offline empties the resource list, so the best resource must turn null rather than
    // keep pointing at a dropped entry.
    contact->setOffline();
    EXPECT_TRUE(contact->resources().isEmpty());
    EXPECT_EQ(contact->highestPriorityResource(), nullptr);
    EXPECT_EQ(contact->mode(), ModeOffline);
}

TEST_F(BuddyAccountTest, FacebookStatusComesFromItsProperty)
{
    auto fb = account(ServiceFacebook, QStringLiteral("1"));
    auto contact = state(fb, QStringLiteral("2"), ModeOffline);
    contact->setOnline(true);
    // For this service the resource's text is ignored: the status stays null until the property is
    // set, even though the contact is online with a resource that has a text.
    contact->addResourceAllFields(QStringLiteral("r"), ModeAvailable, QStringLiteral("resource text"), 0);
    EXPECT_TRUE(contact->statusMessage().isNull());
    contact->setExtendedProperty(QStringLiteral("facebookStatus"), QStringLiteral("on holiday"));
    EXPECT_EQ(contact->statusMessage(), QStringLiteral("on holiday"));
    contact->setNickname(QStringLiteral("Jane Roe"));
    EXPECT_EQ(contact->usernameForDisplay(), QStringLiteral("Jane Roe"));
}

TEST_F(BuddyAccountTest, UpdateStateCopiesRosterDataAndMovesResources)
{
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    FakeAddressBook book;
    auto person = book.add(7, QStringLiteral("Jane Person"), QStringLiteral("jane"));
    // "Jane" here and "jane" in the later states are the same contact, because names are compared
    // without case.
    auto contact = state(owner, QStringLiteral("Jane"), ModeOffline, {QStringLiteral("A")});
    contact->setNickname(QStringLiteral("JJ"));
    contact->setExtendedProperty(QStringLiteral("idle"), QStringLiteral("5"));
    // Linking also registers the contact with the person, which is why the person's list grows to
    // one.
    contact->_setABPerson(person);
    EXPECT_EQ(person->linked.size(), 1);

    NoticeRecorder notices({BuddyPounceNotification.name()});
    auto next = state(owner, QStringLiteral("jane"), ModeAvailable, {QStringLiteral("B")});
    next->setBlocked(true);
    next->setPending(QStringLiteral("subscribe"));
    next->setPelluneUser(true);
    // next differs from the contact in every field checked below, so each expectation tells a
    // copied value from a kept one.
    contact->updateState(next);
    EXPECT_TRUE(contact->nickname().isNull()); // a state without nickname clears it
    EXPECT_EQ(contact->ABPerson(), person);    // a state without person keeps the link
    EXPECT_TRUE(contact->extendedProperty(QStringLiteral("idle")).isNull()); // replaced, not merged
    EXPECT_EQ(contact->groups(), QStringList{QStringLiteral("B")});
    EXPECT_TRUE(contact->isBlocked());
    EXPECT_TRUE(contact->isSubscribePending());
    EXPECT_TRUE(contact->pelluneUser());
    ASSERT_EQ(contact->resources().size(), 1);
    // The resource came from next, so its back pointer has to be turned to the contact that now
    // holds it.
    EXPECT_EQ(contact->resources()[0]->buddyAccount(), contact);
    EXPECT_EQ(contact->mode(), ModeAvailable);
    // The step from offline to available posts one notice, with the updated contact as its sender
    // and not the state passed in.
    EXPECT_EQ(notices.count(BuddyPounceNotification.name(), contact.get()), 1);

    // Between two online states: no pounce notice.
    contact->updateState(state(owner, QStringLiteral("jane"), ModeAway));
    // Still the one from the first update, counted here for any sender.
    EXPECT_EQ(notices.count(BuddyPounceNotification.name()), 1);
    EXPECT_EQ(contact->mode(), ModeAway);

    // A state of another contact is refused and changes nothing.
    contact->updateState(state(owner, QStringLiteral("other"), ModeOffline));
    EXPECT_EQ(contact->mode(), ModeAway);
    auto otherAccount = account(ServiceICQ, QStringLiteral("me"));
    // The name matches this time but the account does not. Both are part of a contact's identity,
    // so the state is refused as well.
    contact->updateState(state(otherAccount, QStringLiteral("jane"), ModeOffline));
    EXPECT_EQ(contact->mode(), ModeAway);
}

TEST_F(BuddyAccountTest, FacebookContactKeepsPropertiesTheStateLacks)
{
    auto fb = account(ServiceFacebook, QStringLiteral("1"));
    auto contact = state(fb, QStringLiteral("2"), ModeAvailable);
    // The later states carry no Email, so this value survives only if the properties are merged.
    // The AIM contact in the case above loses its old properties in the same situation.
    contact->setExtendedProperty(QStringLiteral("Email"), QStringLiteral("aGVsbG8="));
    contact->setExtendedProperty(QStringLiteral("facebookStatus"), QStringLiteral("old"));
    auto next = state(fb, QStringLiteral("2"), ModeAvailable);
    next->setExtendedProperty(QStringLiteral("facebookStatus"), QStringLiteral("new"));
    contact->updateState(next);
    EXPECT_EQ(contact->extendedProperty(QStringLiteral("Email")), QStringLiteral("aGVsbG8="));
    EXPECT_EQ(contact->extendedProperty(QStringLiteral("facebookStatus")), QStringLiteral("new"));
    // A state with no properties at all removes nothing: the status stays at the value from the
    // previous update.
    contact->updateState(state(fb, QStringLiteral("2"), ModeAvailable));
    EXPECT_EQ(contact->extendedProperty(QStringLiteral("facebookStatus")), QStringLiteral("new"));
}

TEST_F(BuddyAccountTest, PropertiesTimesAndDisplay)
{
    auto owner = account(ServiceJabber, QStringLiteral("me"));
    auto contact = state(owner, QStringLiteral("Jane.Doe@Example.org"), ModeAvailable);
    EXPECT_EQ(contact->idleDuration(), 0);
    // The property holds minutes as text and the duration is in seconds: 5 * 60 = 300.
    contact->setExtendedProperty(QStringLiteral("idle"), QStringLiteral("5"));
    EXPECT_EQ(contact->idleDuration(), 300);
    EXPECT_TRUE(contact->isIdle());
    // Text that is no number reads as -1 through longProperty(). idleDuration() must turn that
    // into 0, not into -1 * 60 = -60.
    contact->setExtendedProperty(QStringLiteral("idle"), QStringLiteral("soon"));
    EXPECT_EQ(contact->idleDuration(), 0);
    EXPECT_FALSE(contact->isIdle());
    EXPECT_EQ(contact->intProperty(QStringLiteral("missing")), -1);
    EXPECT_EQ(contact->longProperty(QStringLiteral("idle")), -1);

    EXPECT_FALSE(contact->onlineTime().isValid());
    // Milliseconds since the epoch, as text. The value does not fit in 32 bits, so it has to be
    // parsed as a 64-bit number.
    contact->setExtendedProperty(QStringLiteral("onSince"), QStringLiteral("1700000000000"));
    EXPECT_EQ(contact->onlineTime().toMSecsSinceEpoch(), 1700000000000LL);
    // Measured against the current time, so this relies on the machine's clock being later than
    // onSince.
    EXPECT_GT(contact->onlineDuration(), 0);

    // Without a nickname, both forms use the lowercased name, and the group chat form also cuts it
    // at the '@'. A nickname replaces both, with its case kept.
    EXPECT_EQ(contact->displayForGroupChat(), QStringLiteral("jane.doe"));
    EXPECT_EQ(contact->display(), QStringLiteral("jane.doe@example.org"));
    contact->setNickname(QStringLiteral("Jane"));
    EXPECT_EQ(contact->display(), QStringLiteral("Jane"));
    EXPECT_EQ(contact->displayForGroupChat(), QStringLiteral("Jane"));
    auto plain = state(owner, QStringLiteral("nobody"), ModeOffline);
    EXPECT_EQ(plain->displayForGroupChat(), QStringLiteral("nobody"));

    EXPECT_FALSE(contact->isMobile());
    // The domain after the '@' makes a contact mobile. The status text is then SMS, although its
    // mode is ModeAvailable.
    auto sms = state(owner, QStringLiteral("+15551234@") + BuddyAccount::smsGatewayDomain(), ModeAvailable);
    EXPECT_TRUE(sms->isMobile());
    EXPECT_EQ(Resource::formatedDisplayStatusForAccount(*sms, false), QStringLiteral("SMS"));
}

TEST_F(BuddyAccountTest, SubscriptionQuestions)
{
    auto jabber = account(ServiceJabber, QStringLiteral("me"));
    auto aim = account(ServiceAIM, QStringLiteral("me"));
    struct Row {
        const char* subscription;
        bool subscribed, unsubscribed;
    };
    // The values are matched with case: "Both" is neither subscribed nor unsubscribed, so the two
    // questions are not opposites of each other.
    const Row rows[] = {{"both", true, false},
                        {"to", true, false},
                        {"from", false, true},
                        {"none", false, true},
                        {"Both", false, false}};
    for (const Row& r : rows) {
        auto x = state(jabber, QStringLiteral("x"), ModeOffline);
        auto o = state(aim, QStringLiteral("x"), ModeOffline);
        x->setSubscription(QLatin1String(r.subscription));
        o->setSubscription(QLatin1String(r.subscription));
        EXPECT_EQ(x->isSubscribed(), r.subscribed) << r.subscription;
        EXPECT_EQ(x->isUnsubscribed(), r.unsubscribed) << r.subscription;
        // Unauthorized follows from not being subscribed, so on Jabber the unknown value "Both"
        // counts as unauthorized too.
        EXPECT_EQ(x->isUnauthorized(), !r.subscribed) << r.subscription;
        // The AIM contact has the same subscription values, yet the question is answered with no
        // for each of them.
        EXPECT_FALSE(o->isUnauthorized()) << r.subscription;
    }
}

TEST_F(BuddyAccountTest, ResourceTexts)
{
    auto owner = account(ServiceJabber, QStringLiteral("me"));
    auto contact = state(owner, QStringLiteral("f"), ModeOffline);
    Resource xa(contact, QStringLiteral("laptop"), ModeXA);
    EXPECT_EQ(xa.formatedDisplayStatus(), QStringLiteral("Xa"));
    // The parts are the account key, the contact name and the resource name. With an empty
    // resource name the slash goes as well, as the second description below shows.
    EXPECT_EQ(xa.description(), QStringLiteral("jabber:me|f/laptop"));
    EXPECT_EQ(Resource(contact, QString(), ModeDND).formatedDisplayStatus(), QStringLiteral("Dnd"));
    EXPECT_EQ(Resource(contact, QString(), ModeDND).description(), QStringLiteral("jabber:me|f"));
    // A number outside the known modes is turned into ModeOffline by the constructor.
    EXPECT_EQ(Resource(contact, QString(), 42).mode(), ModeOffline);
    // "F" and "f" are one contact, and the mode takes no part in equality: ModeXA and ModeAway
    // still compare equal. The hashes must agree, or equal resources would be missed in a hashed
    // container.
    auto sameContact = state(owner, QStringLiteral("F"), ModeOffline);
    Resource same(sameContact, QStringLiteral("laptop"), ModeAway);
    EXPECT_TRUE(xa.isEqual(same));
    EXPECT_EQ(xa.hash(), same.hash());
}

TEST_F(BuddyAccountTest, RoomMemberPlaceholderShowsAvailable)
{
    auto owner = account(ServiceJabber, QStringLiteral("me"));
    auto member = state(owner, QStringLiteral("m"), ModeOffline);
    member->setAvailableIfOfflineNonBuddyForChat();
    EXPECT_FALSE(member->online()); // roster contacts are left alone
    member->setNonBuddy(true);
    member->setAvailableIfOfflineNonBuddyForChat();
    EXPECT_TRUE(member->online());
    EXPECT_EQ(member->mode(), ModeAvailable);
    ASSERT_EQ(member->resources().size(), 1);
    // With -1 the placeholder loses to a real resource of priority 0 or more, so true presence
    // takes over as soon as it arrives.
    EXPECT_EQ(member->resources()[0]->priority(), -1);
}

TEST_F(BuddyAccountTest, IconLoadIsQueuedOnceAndAnnouncedOnTheNextTurn)
{
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    auto contact = state(owner, QStringLiteral("pic"), ModeAvailable);
    NoticeRecorder notices({BuddyIconChangeNotification.name()});
    // The first request returns null and queues the load. The second one, while the load is
    // pending, must not queue another.
    EXPECT_EQ(contact->iconObject(), nullptr);
    EXPECT_TRUE(contact->isLoadPending());
    EXPECT_EQ(contact->iconObject(), nullptr);
    // Queued behind the load: by then the icon is in and its notice still waits for the next turn.
    Lifetime probe;
    bool probed = false;
    // Calls with no delay run in the order they were queued, so this one finds the load finished.
    // The notice count of 0 proves that the notice is not posted from inside the load.
    RunLoop::performLater(probe, 0, [&] {
        probed = true;
        EXPECT_NE(contact->iconObject(), nullptr);
        EXPECT_FALSE(contact->isLoadPending());
        EXPECT_TRUE(contact->iconObject()->hash().isNull()); // no file: an empty icon
        EXPECT_EQ(notices.count(BuddyIconChangeNotification.name()), 0);
    });
    ASSERT_TRUE(
        ptest::waitUntil([&] { return probed && notices.count(BuddyIconChangeNotification.name()) == 1; }));
    // Gives a surplus notice time to arrive. The wait above ends at the first one, so a second
    // load would go unnoticed without this.
    ptest::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(notices.count(BuddyIconChangeNotification.name(), contact.get()), 1);
}

TEST_F(BuddyAccountTest, ArchiveRoundTripKeepsResourcesPointingAtTheirContact)
{
    auto owner = account(ServiceJabber, QStringLiteral("me@host"));
    FakeAddressBook book;
    auto person = book.add(31, QStringLiteral("Pat"), QStringLiteral("pat@host"));
    // The book lives on the stack, so the deleter does nothing; the default one would call delete
    // on a local object.
    AddressBookPort::install(std::shared_ptr<AddressBookPort>(&book, [](AddressBookPort*) {}));

    auto contact = state(owner, QStringLiteral("Pat@Host"), ModeOffline,
                         {QStringLiteral("Friends"), QStringLiteral("Work")});
    contact->setOnline(true);
    contact->addResourceAllFields(QStringLiteral("desk"), ModeAway, QStringLiteral("coffee"), 3);
    // An unnamed resource with a negative priority: both have to survive, and it must still lose
    // to desk after decoding.
    contact->addResourceAllFields(QString(), ModeAvailable, QString(), -1);
    contact->setNickname(QStringLiteral("Patty"));
    contact->setPending(QStringLiteral("subscribe"));
    contact->setExtendedProperty(QStringLiteral("idle"), QStringLiteral("2"));
    contact->setPelluneUser(true);
    contact->_setABPerson(person);
    auto placeholder = state(owner, QStringLiteral("stranger"), ModeOffline);
    placeholder->setNonBuddy(true);
    placeholder->setBlocked(true);

    const QByteArray bytes =
        KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(QList{contact, placeholder}));
    // Kept in a variable because the damage report is read from the reader after decoding.
    KeyedUnarchiver reader = KeyedUnarchiver::fromData(bytes);
    const auto back = reader.decodeRoot()->toObjectList<BuddyAccount>();
    EXPECT_FALSE(reader.isDamaged()) << reader.problems().join(QStringLiteral("; ")).toStdString();
    ASSERT_EQ(back.size(), 2);
    const auto& c = back[0];
    EXPECT_EQ(c->userAccount(), owner); // the registered account, not a copy
    // The key is in lower case, although the contact was created as "Pat@Host".
    EXPECT_EQ(c->key(), QStringLiteral("jabber:me@host|pat@host"));
    EXPECT_EQ(c->nickname(), QStringLiteral("Patty"));
    EXPECT_TRUE(c->online());
    EXPECT_EQ(c->groups(), (QStringList{QStringLiteral("Friends"), QStringLiteral("Work")}));
    EXPECT_EQ(c->pending(), QStringLiteral("subscribe"));
    EXPECT_EQ(c->subscription(), QStringLiteral("both"));
    EXPECT_EQ(c->extendedProperty(QStringLiteral("idle")), QStringLiteral("2"));
    EXPECT_TRUE(c->pelluneUser());
    // Compared by pointer, so the link has to lead back to the book's own person and not to a
    // copy.
    EXPECT_EQ(c->ABPerson(), person);
    ASSERT_EQ(c->resources().size(), 2);
    // Each resource must point at the decoded contact, not at the one that was archived.
    for (const auto& r : c->resources())
        EXPECT_EQ(r->buddyAccount(), c);
    EXPECT_EQ(c->resources()[0]->name(), QStringLiteral("desk"));
    EXPECT_EQ(c->resources()[0]->statusMessage(), QStringLiteral("coffee"));
    EXPECT_EQ(c->resources()[0]->priority(), 3);
    EXPECT_EQ(c->resources()[1]->priority(), -1);
    // desk wins with priority 3 against -1, so the best resource is worked out correctly from
    // decoded data.
    EXPECT_EQ(c->mode(), ModeAway);
    EXPECT_TRUE(back[1]->isNonBuddy());
    EXPECT_TRUE(back[1]->isBlocked());
    EXPECT_EQ(back[1]->ABPerson(), nullptr);
    // Uninstalled while the book is still in scope, since the port points at this local.
    AddressBookPort::install(nullptr);
}

TEST_F(BuddyAccountTest, ContactOfARemovedAccountIsDroppedWithoutRegisteringItAgain)
{
    auto kept = account(ServiceAIM, QStringLiteral("kept"));
    auto removed = account(ServiceAIM, QStringLiteral("removed"));
    auto zwContact = state(UserAccount::zwAccount(), QStringLiteral("System"), ModeOffline);
    // Written while both accounts are registered; only the reading below happens after the
    // removal.
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(
        ArchiveValue::fromObjects(QList{state(kept, QStringLiteral("a"), ModeOffline),
                                        state(removed, QStringLiteral("b"), ModeOffline), zwContact}));
    user().removeUserAccount(removed);
    // zwAccount() is not among the user's counted accounts: only "kept" is left.
    ASSERT_EQ(user().userAccountCount(), 1);

    const auto back = KeyedUnarchiver::fromData(bytes).decodeRoot()->toObjectList<BuddyAccount>();
    // Three contacts went in. The one of the removed account is left out altogether, with no null
    // in its place, and the others keep their order.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0]->key(), QStringLiteral("aim:kept|a"));
    EXPECT_EQ(back[1]->userAccount(), UserAccount::zwAccount());
    // Decoding the contact's account key must not bring the account back, so count and lookup are
    // checked after the read.
    EXPECT_EQ(user().userAccountCount(), 1);
    EXPECT_EQ(user().existingUserAccountFromKey(QStringLiteral("aim:removed")), nullptr);
}

TEST_F(BuddyAccountTest, OutOfRangeResourceModeFromAnArchiveReadsAsOffline)
{
    auto owner = account(ServiceAIM, QStringLiteral("me"));
    auto contact = state(owner, QStringLiteral("x"), ModeAvailable);
    QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveValue::fromObjects(QList{contact}));
    // The archive is a CBOR map whose "objects" array holds pairs of class name and key map, which
    // lets the test alter a stored mode directly.
    QCborMap top = QCborValue::fromCbor(bytes).toMap();
    QCborArray objects = top.value(QStringLiteral("objects")).toArray();
    for (qsizetype i = 0; i < objects.size(); ++i) {
        QCborArray entry = objects.at(i).toArray();
        if (entry.at(0).toString() != QStringLiteral("Resource"))
            continue;
        QCborMap keys = entry.at(1).toMap();
        keys.insert(QStringLiteral("mode"), 1000);
        // Qt's CBOR containers are values, so keys and entry are copies. Each level has to be
        // written back into the one above, up to top, or the change would be lost.
        entry[1] = keys;
        objects[i] = entry;
    }
    top.insert(QStringLiteral("objects"), objects);
    const auto back =
        KeyedUnarchiver::fromData(QCborValue(top).toCbor()).decodeRoot()->toObjectList<BuddyAccount>();
    ASSERT_EQ(back.size(), 1);
    // The contact was archived as available, so this also proves that the loop above found and
    // changed its resource.
    EXPECT_EQ(back[0]->mode(), ModeOffline);
    EXPECT_EQ(Resource::compareModes(back[0]->mode(), ModeOffline), 0);
}
