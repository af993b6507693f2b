/*
 * Checks how contacts are split into sections, counted and sorted for the whole list, one group,
 * one account and the favorites. Each test files contacts on an AIM and a Jabber account, asks a
 * data source for its sections, and compares them as short texts holding title, counts and row
 * names. Later steps change a contact's presence and ask the same source again, so updating and
 * the reuse of unchanged rows are tested too. Contacts joined by one address card count as a
 * single person while the metaContact flag is on.
 */
#include "contacts/BuddyListDataSource.h"
#include "contacts/AccountListCache.h"
#include "contacts/BuddyListDataSources.h"
#include "model/Group.h"
#include "model/Service.h"

#include "ContactListTestSupport.h"

using listtest::TwoAccountsTest;

namespace {

// A section as a text: its title and its rows by name, "Work (1/2): Pat".
QString describe(BuddyListGroupDataSource& group)
{
    // Rows keep the order the section gives them, so the text checks sorting too. With no rows it
    // ends after the colon and space, as in "Online (0/1): ".
    QStringList names;
    for (const std::shared_ptr<Account>& row : group.buddyAccountsOnlineViewSortedByName())
        names << row->display();
    return group.nameAndOnlineCountString() + QStringLiteral(": ") + names.join(QStringLiteral(", "));
}

QStringList describe(BuddyListDataSource& source, bool grouped, bool hideOffline)
{
    QStringList sections;
    for (const auto& group : source.groupsForBuddyListGrouped(grouped, hideOffline))
        sections << describe(*group);
    return sections;
}

// Five contacts, four on Jabber and one on AIM, from which the expected counts below follow. They
// are kept as members so that tests can change their presence.
class BuddyListDataSourceTest : public TwoAccountsTest {
protected:
    // Work: Pat (on), Quinn (off); Home: Rae (off); no group: Sam (away), Tom (off, AIM).
    void fileRoster()
    {
        pat = contact(jabber, QStringLiteral("pat@jabber.example"), ModeAvailable, {QStringLiteral("Work")},
                      QStringLiteral("Pat"));
        quinn = contact(jabber, QStringLiteral("quinn@jabber.example"), ModeOffline, {QStringLiteral("Work")},
                        QStringLiteral("Quinn"));
        rae = contact(jabber, QStringLiteral("rae@jabber.example"), ModeOffline, {QStringLiteral("Home")},
                      QStringLiteral("Rae"));
        sam = contact(jabber, QStringLiteral("sam@jabber.example"), ModeAway, {}, QStringLiteral("Sam"));
        tom = contact(aim, QStringLiteral("tom"), ModeOffline, {}, QStringLiteral("Tom"));
    }

    std::shared_ptr<BuddyAccount> pat, quinn, rae, sam, tom;
};

} // namespace

TEST_F(BuddyListDataSourceTest, TheWholeListByGroupingAndOfflineSettings)
{
    fileRoster();
    const auto all = BuddyListDataSources::allBuddiesDataSource();
    EXPECT_EQ(all->title(), QStringLiteral("All Buddies"));
    // The tab carries a title of its own, different from the screen's.
    EXPECT_EQ(all->makeTabBarItem().title, QStringLiteral("Buddy List"));
    EXPECT_EQ(all->makeTabBarItem().tag, 1);
    struct Case {
        bool grouped;
        bool hideOffline;
        QStringList sections;
    };
    // Counts read online/total. Work has Pat on and Quinn off, so 1/2; Sam is away, which counts
    // as online, and with Tom makes Unfiled 1/2. Home has nobody online and gets no section; Rae
    // appears under Offline instead. Ungrouped, Pat and Sam are 2 of 5. Hiding offline contacts
    // drops the last section but leaves the totals alone.
    const Case cases[] = {
        {true,
         false,
         {QStringLiteral("Work (1/2): Pat"), QStringLiteral("Unfiled (1/2): Sam"),
          QStringLiteral("Offline (3): Quinn, Rae, Tom")}},
        {true, true, {QStringLiteral("Work (1/2): Pat"), QStringLiteral("Unfiled (1/2): Sam")}},
        {false,
         false,
         {QStringLiteral("Online (2/5): Pat, Sam"), QStringLiteral("Offline (3): Quinn, Rae, Tom")}},
        {false, true, {QStringLiteral("Online (2/5): Pat, Sam")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(*all, c.grouped, c.hideOffline), c.sections) << c.grouped << c.hideOffline;

    // Everyone offline with offline contacts hidden: nothing to show, which is an answer too.
    setMode(pat, ModeOffline);
    setMode(sam, ModeOffline);
    EXPECT_TRUE(all->groupsForBuddyListGrouped(true, true).isEmpty());
}

TEST_F(BuddyListDataSourceTest, OneGroupInHalvesAndOneAccountsContacts)
{
    fileRoster();
    const auto work = BuddyListDataSources::groupDataSource(user().groupByName(QStringLiteral("Work")));
    EXPECT_EQ(work->title(), QStringLiteral("Work"));
    EXPECT_EQ(work->makeTabBarItem().tag, 299);
    // Both flags are true, yet the group still splits into Online and Offline, and Quinn stays
    // visible.
    EXPECT_EQ(describe(*work, true, true),
              (QStringList{QStringLiteral("Online (1/2): Pat"), QStringLiteral("Offline (1): Quinn")}))
        << "the settings do not apply to one group";
    const auto home = BuddyListDataSources::groupDataSource(user().groupByName(QStringLiteral("Home")));
    // Unlike the whole list, a single group keeps its Online section with no one in it: Rae alone
    // gives 0/1.
    EXPECT_EQ(describe(*home, true, false),
              (QStringList{QStringLiteral("Online (0/1): "), QStringLiteral("Offline (1): Rae")}));
    // No contact was filed under this name, and the answer is no sections at all rather than two
    // empty halves.
    const auto empty = BuddyListDataSources::groupDataSource(user().groupByName(QStringLiteral("Nobody")));
    EXPECT_TRUE(empty->groupsForBuddyListGrouped(true, false).isEmpty());

    const auto onAim = BuddyListDataSources::accountDataSource(aim);
    EXPECT_EQ(onAim->title(), QStringLiteral("me"));
    EXPECT_EQ(onAim->makeTabBarItem().tag, 99);
    EXPECT_EQ(onAim->makeTabBarItem().image.size(), QSizeF(24, 24));
    // Sections without a member of the account go, except Offline; Work has none of AIM's.
    EXPECT_EQ(describe(*onAim, true, false),
              (QStringList{QStringLiteral("Unfiled (0/1): "), QStringLiteral("Offline (1): Tom")}));
    // A second AIM account with no contacts shows what remains when there is nothing to list.
    const auto nobodyOnAim = account(ServiceAIM, QStringLiteral("other"));
    EXPECT_EQ(describe(*BuddyListDataSources::accountDataSource(nobodyOnAim), false, false),
              (QStringList{QStringLiteral("Offline (0): ")}))
        << "the account's empty Online section goes, its empty Offline section stays";
    setMode(quinn, ModeAvailable);
    const auto onJabber = BuddyListDataSources::accountDataSource(jabber);
    // Quinn's change lifts Work to 2/2, and Unfiled is 1/1 because Tom belongs to AIM. Home is
    // absent since Rae, its one member, is offline.
    EXPECT_EQ(describe(*onJabber, true, false),
              (QStringList{QStringLiteral("Work (2/2): Pat, Quinn"), QStringLiteral("Unfiled (1/1): Sam"),
                           QStringLiteral("Offline (1): Rae")}));
}

TEST_F(BuddyListDataSourceTest, APersonsContactsAreListedOnceAsThePerson)
{
    // One card with a handle for each service is what ties the two contacts to the same person.
    writeCard(QStringLiteral("pat"), QStringLiteral("Pat Smith"),
              {QStringLiteral("X-AIM:PatSmith"), QStringLiteral("X-JABBER:pat@jabber.example")});
    readCards();
    const auto patAim = contact(aim, QStringLiteral("PatSmith"), ModeAvailable, {QStringLiteral("Work")});
    const auto patJabber =
        contact(jabber, QStringLiteral("pat@jabber.example"), ModeAway, {QStringLiteral("Work")});
    contact(jabber, QStringLiteral("quinn@jabber.example"), ModeOffline, {QStringLiteral("Work")},
            QStringLiteral("Quinn"));
    ASSERT_NE(patAim->ABPerson(), nullptr);
    ASSERT_EQ(patAim->ABPerson(), patJabber->ABPerson());
    const auto all = BuddyListDataSources::allBuddiesDataSource();
    const auto work = BuddyListDataSources::groupDataSource(user().groupByName(QStringLiteral("Work")));

    // One presence combination for Pat's two contacts, with the sections expected from the whole
    // list and from the Work group.
    struct Step {
        const char* what;
        std::int32_t aimMode;
        std::int32_t jabberMode;
        QStringList all;
        QStringList work;
    };
    // Three contacts are filed in Work, but the two of Pat's count once, so the total is 2. One
    // contact online is enough to put the person online; with both off, the whole list loses its
    // Work section while the group source keeps "Online (0/2): ".
    const Step steps[] = {
        {"both online",
         ModeAvailable,
         ModeAway,
         {QStringLiteral("Work (1/2): Pat Smith"), QStringLiteral("Offline (1): Quinn")},
         {QStringLiteral("Online (1/2): Pat Smith"), QStringLiteral("Offline (1): Quinn")}},
        // The person shows among the online rows and not again among the offline ones.
        {"one online",
         ModeOffline,
         ModeAway,
         {QStringLiteral("Work (1/2): Pat Smith"), QStringLiteral("Offline (1): Quinn")},
         {QStringLiteral("Online (1/2): Pat Smith"), QStringLiteral("Offline (1): Quinn")}},
        {"both offline",
         ModeOffline,
         ModeOffline,
         {QStringLiteral("Offline (2): Pat Smith, Quinn")},
         {QStringLiteral("Online (0/2): "), QStringLiteral("Offline (2): Pat Smith, Quinn")}},
    };
    for (const Step& step : steps) {
        // Both modes are set in each round, so a step does not depend on the one before it.
        setMode(patAim, step.aimMode);
        setMode(patJabber, step.jabberMode);
        EXPECT_EQ(describe(*all, true, false), step.all) << step.what;
        EXPECT_EQ(describe(*work, true, false), step.work) << step.what;
    }

    // Without meta contacts each contact is a row of its own.
    setFlag("metaContact", false);
    setMode(patAim, ModeAvailable);
    // The Jabber contact is still offline from the last step, so Pat Smith now shows in both
    // halves, and the total rises from 2 to 3.
    EXPECT_EQ(describe(*work, true, false), (QStringList{QStringLiteral("Online (1/3): Pat Smith"),
                                                         QStringLiteral("Offline (2): Pat Smith, Quinn")}));
}

TEST_F(BuddyListDataSourceTest, AnUnchangedSectionAnswersTheSameRows)
{
    fileRoster();
    const auto all = BuddyListDataSources::allBuddiesDataSource();
    const auto first = all->groupsForBuddyListGrouped(true, false);
    // Work, Unfiled and Offline, in that order; the indexes 0 and 2 used below depend on it.
    ASSERT_EQ(first.size(), 3);
    // Rows are held from the first answer, as the base that later answers are compared with.
    const AccountList work = first[0]->buddyAccountsOnlineViewSortedByName();
    const AccountList offline = first[2]->buddyAccountsOnlineViewSortedByName();

    // Sam's presence changes only the Unfiled section.
    setMode(sam, ModeAvailable);
    // Sam goes from away to available and so stays online, which leaves the members of Work and
    // Offline untouched.
    const auto second = all->groupsForBuddyListGrouped(true, false);
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[0], first[0]) << "the section itself is kept";
    EXPECT_TRUE(AccountListCache::isSameList(second[0]->buddyAccountsOnlineViewSortedByName(), work));
    EXPECT_TRUE(AccountListCache::isSameList(second[2]->buddyAccountsOnlineViewSortedByName(), offline));

    setMode(quinn, ModeAvailable);
    const auto third = all->groupsForBuddyListGrouped(true, false);
    // Quinn moves from Offline to Work, so the rows held from the start no longer match.
    EXPECT_FALSE(AccountListCache::isSameList(third[0]->buddyAccountsOnlineViewSortedByName(), work));
    EXPECT_EQ(describe(*third[0]), QStringLiteral("Work (2/2): Pat, Quinn"));
}

TEST_F(BuddyListDataSourceTest, FavoritesInTheUsersOrder)
{
    fileRoster();
    // Sam is added before Pat, the reverse of alphabetical order, so sorting by name would be
    // noticed.
    user().addFavoriteBuddyAccount(sam);
    user().addFavoriteBuddyAccount(pat);
    setFlag("metaContact", false);
    const auto favorites = BuddyListDataSources::favoritesDataSource();
    EXPECT_EQ(favorites->title(), QStringLiteral("Favorites"));
    // Asking for grouping still gives one section, holding both favorites.
    const auto groups = favorites->groupsForBuddyListGrouped(true, true);
    ASSERT_EQ(groups.size(), 1);
    // An empty title leaves just the separator in front of the names.
    EXPECT_EQ(describe(*groups[0]), QStringLiteral(": Sam, Pat")) << "no title, the stored order";
    EXPECT_EQ(groups[0]->buddyAccountCount(), 2);
}
