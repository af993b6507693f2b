/*
 * Drives the one User registry that holds the accounts, contacts and groups. Accounts are filed
 * first; then contacts go through updateBuddyAccountForKey, which files or updates the object and
 * sorts it into its named groups and the all, unfiled and offline groups. The tests read the
 * result back as group titles, contact keys and recorded notifications. The registry is shared, so
 * what is filed stays until it is removed or User::resetForTesting starts over. Contacts saved to
 * disk come back by the same road, after their accounts.
 */
#include "model/User.h"
#include "model/Group.h"
#include "model/HoxaAccount.h"
#include "model/Icon.h"
#include "platform/core/ArchiveValue.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include "ModelTestSupport.h"
#include "platform/core/MemoryWarning.h"

using modeltest::FakeAddressBook;
using modeltest::ModelTest;
using modeltest::NoticeRecorder;

namespace {

// Turns groups into their titles, such as Friends (1/2), so a single comparison checks which
// groups are listed, in what order and with what counts.
QStringList titles(const QList<std::shared_ptr<Group>>& groups)
{
    QStringList out;
    for (const auto& g : groups)
        out.append(g->nameAndOnlineCountString());
    return out;
}

QStringList keys(const QList<std::shared_ptr<BuddyAccount>>& contacts)
{
    QStringList out;
    for (const auto& c : contacts)
        out.append(c->key());
    return out;
}

void expectInvalidArgument(const std::function<void()>& call, const QString& reason)
{
    // A call that returns normally is recorded as a failure. An exception of another type isn't
    // caught here and leaves the helper. The reason is compared as a prefix, so the message may
    // carry details after it.
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << reason.toStdString();
    } catch (const PelluneException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSInvalidArgumentException"));
        EXPECT_TRUE(e.reason().startsWith(reason)) << e.reason().toStdString();
    }
}

} // namespace

class UserTest : public ModelTest {};

TEST_F(UserTest, OneRegistry)
{
    EXPECT_EQ(&User::instance(), &user());
    // An account filed by one caller is the one every other caller finds, until the registry
    // starts over.
    const auto filed = user().userAccountFromKey(QStringLiteral("aim:shared"));
    ASSERT_NE(filed, nullptr);
    EXPECT_EQ(User::instance().existingUserAccountFromKey(QStringLiteral("aim:shared")), filed);
    EXPECT_EQ(user().userAccountFromKey(QStringLiteral("aim:shared")), filed);
    // The account object itself lives on through filed, so the last check shows that the lookup no
    // longer finds it, not that the object is gone.
    User::resetForTesting();
    EXPECT_EQ(user().existingUserAccountFromKey(QStringLiteral("aim:shared")), nullptr);
}

TEST_F(UserTest, AccountLookupsAndCreation)
{
    // A hoxa key gives back a HoxaAccount but doesn't file it: the lookup right after finds
    // nothing, and it isn't in the count of 2 further down.
    auto hoxa = user().userAccountFromKey(QStringLiteral("hoxa:someone"));
    EXPECT_NE(std::dynamic_pointer_cast<HoxaAccount>(hoxa), nullptr);
    EXPECT_EQ(user().existingUserAccountFromKey(QStringLiteral("hoxa:someone")), nullptr);

    auto aim = user().userAccountFromKey(QStringLiteral("aim:Someone Else"));
    EXPECT_EQ(aim->key(), QStringLiteral("aim:someone else"));
    EXPECT_EQ(user().existingUserAccountFromKey(QStringLiteral("aim:someone else")), aim);
    // Another spelling of the same key finds it instead of filing a second object.
    EXPECT_EQ(user().userAccountFromKey(QStringLiteral("aim:SOMEONE ELSE")), aim);
    EXPECT_EQ(user().userIMAccountFromService(ServiceAIM, QStringLiteral("Someone Else")), aim);
    EXPECT_TRUE(user().userIMAccountExistsForService(ServiceAIM, QStringLiteral("someone else")));
    EXPECT_EQ(user().imAccountCount(), 1);

    // A user name may hold ":".
    EXPECT_EQ(user().userAccountFromKey(QStringLiteral("jabber:a:b"))->username(), QStringLiteral("a:b"));

    // Service 9 is never registered.
    auto zw = user().userAccountFromKey(QStringLiteral("zw:other"));
    EXPECT_EQ(zw->service(), ServiceZW);
    EXPECT_EQ(user().userAccountFromKey(UserAccount::zwAccount()->key()), UserAccount::zwAccount());
    EXPECT_EQ(user().userAccountCount(), 2);

    // The bad keys are refused before anything is filed, which the unchanged count of 2 at the end
    // confirms.
    expectInvalidArgument([] { user().userAccountFromKey(QString()); },
                          QStringLiteral("account key is null"));
    expectInvalidArgument([] { user().existingUserAccountFromKey(QString()); },
                          QStringLiteral("account key is null"));
    expectInvalidArgument([] { user().userAccountFromKey(QStringLiteral("no-colon")); },
                          QStringLiteral("account key without service"));
    EXPECT_EQ(user().userAccountCount(), 2);
}

TEST_F(UserTest, HoxaAccountsAndLists)
{
    auto h = user().hoxaAccountFromUsername(QStringLiteral("me@mail"), 0, 0);
    EXPECT_FALSE(h->isRegistered());
    // The ids are filled in while the account is unregistered, so 0 becomes 5. Once set they stay:
    // asking with 7 still gives 5.
    EXPECT_EQ(user().hoxaAccountFromUsername(QStringLiteral("me@mail"), 5, 6), h);
    EXPECT_EQ(h->hoxaUserId(), 5);
    EXPECT_EQ(user().hoxaAccountFromUsername(QStringLiteral("me@mail"), 7, 8)->hoxaUserId(), 5);
    h->setVerified(true);
    account(ServiceYahoo, QStringLiteral("b"));
    account(ServiceAIM, QStringLiteral("z"), false);
    account(ServiceAIM, QStringLiteral("a"));

    EXPECT_EQ(user().hoxaAccountCount(), 1);
    EXPECT_EQ(user().imAccountCount(), 3);
    EXPECT_EQ(user().userAccountCount(), 4);
    QStringList order;
    for (const auto& a : user().allUserAccountsIncludingHoxa())
        order.append(a->key());
    // Sorted by service number and then by name, whatever the filing order: aim is 0, yahoo 7 and
    // hoxa 11.
    EXPECT_EQ(order, (QStringList{"aim:a", "aim:z", "yahoo:b", "hoxa:me@mail"}));
    EXPECT_EQ(user().allOnlineIMAccounts().size(), 2);
    EXPECT_EQ(user().onlineIMAccountsCount(), 2);
    EXPECT_EQ(user().allOfflineVerifiedHoxaAccounts().size(), 1);
    EXPECT_EQ(user().userAccountCountForService(ServiceAIM), 2);
    EXPECT_TRUE(user().isOnlineForSMSEnabledAccount());
    EXPECT_TRUE(user().isOnlineForChatroomEnabledAccount());
    EXPECT_EQ(user().onlineModes(), QList<std::int32_t>{ModeAvailable});
}

TEST_F(UserTest, OverallStatusMessage)
{
    // A message comes back only when the online accounts share one. No accounts, no messages, or
    // one account without a message all give null.
    EXPECT_TRUE(user().overallStatusMessage().isNull());
    auto a = account(ServiceAIM, QStringLiteral("a"));
    auto b = account(ServiceICQ, QStringLiteral("b"));
    EXPECT_TRUE(user().overallStatusMessage().isNull()); // all missing
    a->updateStatus(ModeAway, QStringLiteral("lunch"));
    EXPECT_TRUE(user().overallStatusMessage().isNull()); // one missing differs
    b->updateStatus(ModeAvailable, QStringLiteral("lunch"));
    EXPECT_EQ(user().overallStatusMessage(), QStringLiteral("lunch"));
    EXPECT_EQ(user().onlineModes(), (QList<std::int32_t>{ModeAway, ModeAvailable}));
    // Once offline, b no longer counts, so the null message it is given here doesn't spoil the
    // agreement.
    b->updateStatus(ModeOffline, QString());
    EXPECT_EQ(user().overallStatusMessage(), QStringLiteral("lunch"));
}

TEST_F(UserTest, RosterFlowFilesUpdatesAndSortsContactsIntoGroups)
{
    auto me = account(ServiceAIM, QStringLiteral("me"));
    FakeAddressBook book;
    auto person = book.add(3, QStringLiteral("Ann Person"), QStringLiteral("ann"));
    // The port wants a shared_ptr, but book lives on the stack, so the deleter does nothing. The
    // port must be taken out again before book goes out of scope, which the last line of this test
    // does.
    AddressBookPort::install(std::shared_ptr<AddressBookPort>(&book, [](AddressBookPort*) {}));
    NoticeRecorder notices({BuddyStateChangeNotification.name(), BuddyPounceNotification.name()});

    // New contacts.
    bool added = false;
    // Ann is in two groups at once and counts in both. The state is named Ann, yet its own key is
    // aim:me|ann and so fits the key given.
    auto ann = user().updateBuddyAccountForKey(
        QStringLiteral("aim:me|ann"), state(me, QStringLiteral("Ann"), ModeAvailable, {"Friends", "Work"}),
        &added);
    EXPECT_TRUE(added);
    EXPECT_EQ(ann->ABPerson(), person); // linked by handle when first filed
    auto bob = user().updateBuddyAccountForKey(QStringLiteral("aim:me|bob"),
                                               state(me, QStringLiteral("Bob"), ModeOffline, {"Friends"}));
    auto cal = user().updateBuddyAccountForKey(QStringLiteral("aim:me|cal"),
                                               state(me, QStringLiteral("Cal"), ModeAway));
    EXPECT_EQ(user().buddyAccountCount(), 3);
    EXPECT_EQ(user().groupNames(), (QStringList{"Friends", "Work"}));
    // Friends holds Ann online and Bob offline, hence 1/2. Cal has no group and lands in Unfiled.
    // Bob is listed under Offline as well, and passing true drops that last group without changing
    // the other counts.
    EXPECT_EQ(titles(user().groupsByGroupWithOfflineOption(false)),
              (QStringList{"Friends (1/2)", "Work (1/1)", "Unfiled (1/1)", "Offline (1)"}));
    EXPECT_EQ(titles(user().groupsByGroupWithOfflineOption(true)),
              (QStringList{"Friends (1/2)", "Work (1/1)", "Unfiled (1/1)"}));
    EXPECT_EQ(titles(user().groupsNoneWithOfflineOption(false)),
              (QStringList{"Online (2/3)", "Offline (1)"}));
    EXPECT_EQ(keys(user().allBuddiesGroup()->buddyAccountsOnlineViewSortedByStatus()),
              (QStringList{"aim:me|ann", "aim:me|cal"}));
    EXPECT_EQ(keys(user().offlineGroup()->buddyAccountsOnlineViewSortedByStatus()),
              QStringList{"aim:me|bob"});
    EXPECT_EQ(notices.count(BuddyStateChangeNotification.name(), ann.get()),
              2); // the person link and the update

    // A changed state updates the same object: Ann moves from Work to Home, Bob comes online.
    notices.clear();
    // The group list in the new state replaces the old one: Ann stays in Friends, leaves Work and
    // joins Home. The object is kept, so pointers held elsewhere go on showing the current state.
    auto annAgain = user().updateBuddyAccountForKey(
        QStringLiteral("aim:me|ann"), state(me, QStringLiteral("ann"), ModeAway, {"Friends", "Home"}),
        &added);
    EXPECT_FALSE(added);
    EXPECT_EQ(annAgain, ann);
    auto bobAgain = user().updateBuddyAccountForKey(
        QStringLiteral("aim:me|bob"), state(me, QStringLiteral("bob"), ModeAvailable, {"Friends"}));
    EXPECT_EQ(bobAgain, bob);
    // A pounce is posted when a contact comes online. Bob goes from offline to available; Ann was
    // online already and only changes mode, so she causes none.
    EXPECT_EQ(notices.count(BuddyPounceNotification.name(), bob.get()), 1);
    EXPECT_EQ(notices.count(BuddyPounceNotification.name()), 1);
    EXPECT_EQ(notices.count(BuddyStateChangeNotification.name()), 2);
    EXPECT_EQ(titles(user().groupsByGroupWithOfflineOption(false)),
              (QStringList{"Friends (2/2)", "Home (1/1)", "Unfiled (1/1)"})); // Work emptied, Offline empty
    EXPECT_EQ(user().groupByName(QStringLiteral("Work"))->buddyAccountCount(), 0);
    EXPECT_EQ(keys(user().groupByName(QStringLiteral("Friends"))->buddyAccountsOnlineViewSortedByStatus()),
              (QStringList{"aim:me|bob", "aim:me|ann"})); // available before away

    // Cal gains a group: leaves Unfiled.
    user().updateBuddyAccountForKey(QStringLiteral("aim:me|cal"),
                                    state(me, QStringLiteral("cal"), ModeAway, {"Work"}));
    EXPECT_EQ(user().unfiledGroup()->buddyAccountCount(), 0);
    EXPECT_EQ(user().groupByName(QStringLiteral("Work"))->nameAndOnlineCountString(),
              QStringLiteral("Work (1/1)"));

    // Offline through a null state.
    notices.clear();
    // A null state means the contact has gone offline, and its groups are kept. Friends drops from
    // 2/2 to 1/2 and Ann appears under Offline. Unfiled has been empty since Cal moved, so it
    // isn't listed.
    EXPECT_EQ(user().updateBuddyAccountForKey(QStringLiteral("aim:me|ann"), nullptr), ann);
    EXPECT_FALSE(ann->online());
    EXPECT_EQ(notices.count(BuddyStateChangeNotification.name(), ann.get()), 1);
    EXPECT_EQ(titles(user().groupsByGroupWithOfflineOption(false)),
              (QStringList{"Friends (1/2)", "Work (1/1)", "Offline (1)"}));
    // Home keeps Ann as an offline member: its title counts her, the grouped list skips it.
    EXPECT_EQ(user().groupByName(QStringLiteral("Home"))->nameAndOnlineCountString(),
              QStringLiteral("Home (0/1)"));

    // A null state for an unknown contact changes nothing.
    notices.clear();
    EXPECT_EQ(user().updateBuddyAccountForKey(QStringLiteral("aim:me|nobody"), nullptr), nullptr);
    EXPECT_TRUE(notices.notices.isEmpty());
    EXPECT_EQ(user().buddyAccountCount(), 3);
    AddressBookPort::install(nullptr);
}

TEST_F(UserTest, UpdateEntryRefusesBadArguments)
{
    auto me = account(ServiceAIM, QStringLiteral("me"));
    expectInvalidArgument([] { user().updateBuddyAccountForKey(QString(), nullptr); },
                          QStringLiteral("buddy key null"));
    // The key names x and the state names y. Filing it would put a contact under a key that isn't
    // its own, so the call throws, and the final count shows that nothing was added.
    expectInvalidArgument(
        [&] {
            user().updateBuddyAccountForKey(QStringLiteral("aim:me|x"),
                                            state(me, QStringLiteral("y"), ModeOffline));
        },
        QStringLiteral("buddy key doesn match new state"));
    expectInvalidArgument([] { user().buddyAccountByHandle(QStringLiteral("x"), nullptr); },
                          QStringLiteral("account is null"));
    expectInvalidArgument([&] { user().buddyAccountByHandle(QString(), me); },
                          QStringLiteral("username is null"));
    EXPECT_EQ(user().buddyAccountCount(), 0);
}

TEST_F(UserTest, AccountWithASpaceInItsNameKeepsOneContactPerUser)
{
    auto spaced = account(ServiceICQ, QStringLiteral("My Name"));
    // The same contact arrives three times: available, away, available. Each time the key must be
    // brought to icq:my name|palfriend, with the account's own space left in, to meet the contact
    // filed first.
    for (int i = 0; i < 3; ++i) {
        user().updateBuddyAccountForKey(
            QStringLiteral("icq:my name|Pal Friend"),
            state(spaced, QStringLiteral("Pal Friend"), i % 2 ? ModeAway : ModeAvailable));
    }
    EXPECT_EQ(user().buddyAccountCount(), 1);
    const auto pal = user().buddyAccountFromKey(QStringLiteral("icq:my name|palfriend"));
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(user().buddyAccountFromKey(QStringLiteral("icq:my name|Pal Friend")), pal);
    EXPECT_EQ(user().buddyAccountFromKey(QStringLiteral("icq:my name|PALFRIEND"), true), pal);
    EXPECT_EQ(user().buddyAccountByHandle(QStringLiteral("pal friend"), spaced), pal);
    EXPECT_EQ(user().allBuddiesGroup()->buddyAccountCount(), 1);
    EXPECT_EQ(user().buddyAccountCount(), 1);
}

TEST_F(UserTest, PlaceholdersFromKeys)
{
    auto me = account(ServiceAIM, QStringLiteral("me"));
    // With true, an unknown contact on a known account is created as a non-buddy. It goes into the
    // table, so the next lookup returns the same object.
    auto made = user().buddyAccountFromKey(QStringLiteral("aim:me|New Pal"), true);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isNonBuddy());
    EXPECT_EQ(made->userAccount(), me);
    EXPECT_EQ(user().buddyAccountFromKey(QStringLiteral("aim:me|newpal"), true), made);
    EXPECT_EQ(user().buddyAccountCount(), 1);
    EXPECT_EQ(user().allBuddiesGroup()->buddyAccountCount(), 0); // placeholders are in no group

    // Without the flag a miss is just null. The flag doesn't help with a null key, a key without a
    // bar, an empty account part or an account that isn't filed, and none of these throws or files
    // an account.
    EXPECT_EQ(user().buddyAccountFromKey(QStringLiteral("aim:me|other")), nullptr);
    EXPECT_EQ(user().buddyAccountFromKey(QString(), true), nullptr);
    EXPECT_EQ(user().buddyAccountFromKey(QStringLiteral("no bar"), true), nullptr);
    EXPECT_EQ(user().buddyAccountFromKey(QStringLiteral("|x"), true), nullptr);
    EXPECT_EQ(user().buddyAccountFromKey(QStringLiteral("aim:gone|x"), true), nullptr);
    EXPECT_EQ(user().userAccountCount(), 1);
    EXPECT_EQ(user().buddyAccountCount(), 1);

    auto byHandle = user().buddyAccountByHandle(QStringLiteral("Some One"), me, true);
    EXPECT_EQ(byHandle->key(), QStringLiteral("aim:me|someone"));
    EXPECT_TRUE(byHandle->isNonBuddy());
    EXPECT_EQ(user().buddyAccountByHandle(QStringLiteral("SOMEONE"), me), byHandle);
}

TEST_F(UserTest, AccountGoingOfflineEmptiesItsGroupsAndRemovalDropsItsContacts)
{
    auto me = account(ServiceAIM, QStringLiteral("me"));
    auto other = account(ServiceJabber, QStringLiteral("other"));
    user().updateBuddyAccountForKey(QStringLiteral("aim:me|a"),
                                    state(me, QStringLiteral("a"), ModeAvailable, {"G"}));
    user().updateBuddyAccountForKey(QStringLiteral("aim:me|b"), state(me, QStringLiteral("b"), ModeOffline));
    user().updateBuddyAccountForKey(QStringLiteral("jabber:other|c"),
                                    state(other, QStringLiteral("c"), ModeAvailable, {"G"}));
    EXPECT_EQ(user().groupByName(QStringLiteral("G"))->buddyAccountCount(), 2);

    me->updateStatus(ModeOffline, QString());
    // An account's disconnect takes its contacts out of the groups altogether, unlike a null state
    // for a single contact, which leaves it as an offline member. G goes from two members to 1/1
    // and Offline stays at 0, although a and b are both offline. The table still holds all three.
    user().updateBuddyAccountsOnAccountDisconnect(me);
    EXPECT_EQ(user().groupByName(QStringLiteral("G"))->nameAndOnlineCountString(), QStringLiteral("G (1/1)"));
    EXPECT_EQ(user().allBuddiesGroup()->buddyAccountCount(), 1);
    EXPECT_EQ(user().offlineGroup()->buddyAccountCount(), 0);
    EXPECT_FALSE(user().buddyAccountFromKey(QStringLiteral("aim:me|a"))->online());
    EXPECT_EQ(user().buddyAccountCount(), 3);

    // Removing the account also drops c, its one contact, from the groups and the table, so 3
    // contacts become 2. The account me is offline but still filed with its two.
    user().removeUserAccount(other); // online: signs off first
    EXPECT_FALSE(other->online());
    EXPECT_EQ(user().buddyAccountCount(), 2);
    EXPECT_EQ(user().allBuddiesGroup()->buddyAccountCount(), 0);
    EXPECT_EQ(user().userAccountCount(), 1);
    EXPECT_EQ(user().imAccountCount(), 1);
    EXPECT_EQ(user().buddyAccountsForUserAccount(other).size(), 0);
    EXPECT_EQ(user().buddyAccountsForUserAccount(me).size(), 2);
}

TEST_F(UserTest, RemovedRosterContactLeavesEveryGroupAndTheTable)
{
    auto me = account(ServiceAIM, QStringLiteral("me"));
    auto a = user().updateBuddyAccountForKey(QStringLiteral("aim:me|a"),
                                             state(me, QStringLiteral("a"), ModeAvailable, {"G", "H"}));
    // Created after the contact is filed, so the notices from filing don't count towards the one
    // expected from the removal.
    NoticeRecorder notices({BuddyStateChangeNotification.name()});
    user().removeBuddyAccount(a);
    EXPECT_EQ(notices.count(BuddyStateChangeNotification.name(), a.get()), 1);
    EXPECT_EQ(user().buddyAccountCount(), 0);
    for (const auto& g : user().groups())
        EXPECT_EQ(g->buddyAccountCount(), 0) << g->name().toStdString();
    EXPECT_EQ(user().allBuddiesGroup()->buddyAccountCount(), 0);
    EXPECT_EQ(user().offlineGroup()->buddyAccountCount(), 0);
}

TEST_F(UserTest, GroupListsAndSortCache)
{
    EXPECT_TRUE(user().groupsByGroupWithOfflineOption(false).isEmpty());
    EXPECT_TRUE(user().groupsNoneWithOfflineOption(false).isEmpty());
    auto me = account(ServiceAIM, QStringLiteral("me"));
    user().updateBuddyAccountForKey(QStringLiteral("aim:me|x"),
                                    state(me, QStringLiteral("x"), ModeAvailable, {"b"}));
    user().updateBuddyAccountForKey(QStringLiteral("aim:me|y"),
                                    state(me, QStringLiteral("y"), ModeAvailable, {"A"}));
    EXPECT_EQ(user().groupNames(), (QStringList{"A", "b"}));
    // This list keeps an empty Offline as Offline (0), whereas the list by group leaves it out.
    EXPECT_EQ(titles(user().groupsNoneWithOfflineOption(false)),
              (QStringList{"Online (2/2)", "Offline (0)"}));
    EXPECT_EQ(titles(user().groupsNoneWithOfflineOption(true)), QStringList{"Online (2/2)"});

    auto all = user().allBuddiesGroup();
    // QList shares its data, so equal constData pointers mean the same buffer and not just equal
    // contents. Holding first keeps that buffer alive, so a list sorted again later can't happen
    // to reuse its address.
    const auto first = all->buddyAccountsOnlineViewSortedByName();
    EXPECT_EQ(keys(first), (QStringList{"aim:me|x", "aim:me|y"}));
    EXPECT_TRUE(all->buddyAccountsOnlineViewSortedByName().constData() == first.constData()); // kept
    // Changing x's mode must throw away the kept sort, even though the order by name is the same
    // as before.
    user().updateBuddyAccountForKey(QStringLiteral("aim:me|x"),
                                    state(me, QStringLiteral("x"), ModeAway, {"b"}));
    EXPECT_FALSE(all->buddyAccountsOnlineViewSortedByName().constData() == first.constData()); // sorted again
    EXPECT_EQ(keys(all->buddyAccountsOnlineViewSortedByStatus()), (QStringList{"aim:me|y", "aim:me|x"}));
}

TEST_F(UserTest, CollapsedGroups)
{
    // There is no value at all until a state is first set, which is different from an empty list.
    EXPECT_FALSE(user().collapsedGroups().has_value());
    user().setGroupStateForGroup(QStringLiteral("Work"), true);
    EXPECT_TRUE(user().isCollapsed(QStringLiteral("Work")));
    user().setGroupStateForGroup(QStringLiteral("Work"), false);
    EXPECT_FALSE(user().isCollapsed(QStringLiteral("Work")));
    user().setCollapsedGroups({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(user().collapsedGroups()->size(), 2);
}

TEST_F(UserTest, MemoryWarningDropsPictureCaches)
{
    auto me = account(ServiceAIM, QStringLiteral("me"));
    auto pal = user().updateBuddyAccountForKey(QStringLiteral("aim:me|pal"),
                                               state(me, QStringLiteral("pal"), ModeAvailable));
    pal->setIcon(std::make_shared<Icon>(QStringLiteral("h"), QByteArray("data")));
    me->setIcon(std::make_shared<Icon>(QStringLiteral("own"), QByteArray("data")));
    // The picture goes but its hash stays, so the contact still knows which one to load.
    // iconObject() then returns null and queues that load, so isLoadPending() is asked after it.
    // The account gives an icon object straight away instead of null.
    MemoryWarningNotification.post();
    EXPECT_EQ(pal->iconHash(), QStringLiteral("h")); // the hash stays
    EXPECT_EQ(pal->iconObject(), nullptr);           // a load is queued again
    EXPECT_TRUE(pal->isLoadPending());
    EXPECT_NE(me->iconObject()->hash(), QStringLiteral("own")); // reloaded from its (absent) file
}

TEST_F(UserTest, ArchivedContactsGoBackThroughTheUpdateEntry)
{
    auto me = account(ServiceAIM, QStringLiteral("me"));
    user().updateBuddyAccountForKey(QStringLiteral("aim:me|a"),
                                    state(me, QStringLiteral("a"), ModeAvailable, {"G"}));
    user().updateBuddyAccountForKey(QStringLiteral("aim:me|b"), state(me, QStringLiteral("b"), ModeOffline));
    const QString path = Util::docPath() + QStringLiteral("/pelluneIMBuddies");
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(ArchiveValue::fromObjects(user().buddyAccounts()), path));
    const QString accounts = Util::docPath() + QStringLiteral("/pelluneIMAccounts");
    ASSERT_TRUE(KeyedArchiver::archiveRootObject(
        ArchiveValue::fromObjects(user().allUserAccountsIncludingHoxa()), accounts));

    User::resetForTesting();
    // Accounts are added first, so the contacts' owner is already filed when they arrive. The
    // account count of 1 below shows that the contacts bring in no second one.
    for (const auto& a : KeyedUnarchiver::unarchiveObjectWithFile(accounts)->toObjectList<UserAccount>())
        user().addUserAccount(a);
    // Each contact serves as its own new state under its own key, so the check for a mismatched
    // key passes. No group list is saved here; filing the contacts rebuilds it, with a in G and b
    // under Offline.
    for (const auto& c : KeyedUnarchiver::unarchiveObjectWithFile(path)->toObjectList<BuddyAccount>())
        user().updateBuddyAccountForKey(c->key(), c);
    EXPECT_EQ(user().buddyAccountCount(), 2);
    EXPECT_EQ(user().userAccountCount(), 1);
    EXPECT_TRUE(user().existingUserAccountFromKey(QStringLiteral("aim:me"))->online());
    EXPECT_EQ(titles(user().groupsByGroupWithOfflineOption(false)), (QStringList{"G (1/1)", "Offline (1)"}));
}
