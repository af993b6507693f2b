/*
 * Checks which contacts a group takes, how it counts and titles them, and that its counts and
 * sorted lists stay right through long random runs of changes. Contacts are built with the
 * fixture's state() and handed to a group by the test itself, through addBuddyAccount and
 * removeBuddyAccount. When a test changes a contact's presence or name it adds the contact again,
 * and that repeated add is what the group has to absorb without counting the contact twice.
 */
#include "model/Group.h"

#include "ModelTestSupport.h"

#include <QSet>

#include <random>

using modeltest::ModelTest;

class GroupTest : public ModelTest {};

TEST_F(GroupTest, MembershipRules)
{
    auto me = account(ServiceAIM, QStringLiteral("me"));
    Group friends(QStringLiteral("Friends"), false);
    Group all(Group::onlineGroupName(), true);
    Group offline(Group::offlineGroupName(), true);
    Group unfiled(Group::unfiledGroupName(), true);
    Group other(QStringLiteral("Something"), true);
    EXPECT_TRUE(all.isAllActiveBuddiesGroup());
    EXPECT_TRUE(offline.isOfflineGroup());
    EXPECT_TRUE(unfiled.isUnfiledGroup());
    EXPECT_FALSE(Group(Group::offlineGroupName(), false).isOfflineGroup()); // a roster group named Offline

    auto grouped =
        state(me, QStringLiteral("a"), ModeAvailable, {QStringLiteral("Friends"), QStringLiteral("Work")});
    auto loose = state(me, QStringLiteral("b"), ModeOffline);
    auto placeholder = state(me, QStringLiteral("c"), ModeAvailable);
    placeholder->setNonBuddy(true);
    struct Row {
        Group* group;
        bool grouped, loose, placeholder;
    };
    // The online group takes the offline contact b too, so belonging there is not a matter of the
    // contact's presence. Contact b is also unfiled, having no roster group. The placeholder is
    // online but marked as a non-buddy, which keeps it out of each group here.
    const Row rows[] = {{&friends, true, false, false},
                        {&all, true, true, false},
                        {&offline, false, true, false},
                        {&unfiled, false, true, false},
                        {&other, false, false, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.group->shouldBeInThisGroup(*grouped), r.grouped) << r.group->name().toStdString();
        EXPECT_EQ(r.group->shouldBeInThisGroup(*loose), r.loose) << r.group->name().toStdString();
        EXPECT_EQ(r.group->shouldBeInThisGroup(*placeholder), r.placeholder) << r.group->name().toStdString();
    }
    // Only the account is changed here, not the contact. With its account offline the contact
    // belongs to none of the groups, the offline one included.
    me->updateStatus(ModeOffline, QString());
    for (const Row& r : rows)
        EXPECT_FALSE(r.group->shouldBeInThisGroup(*grouped)) << r.group->name().toStdString();
}

TEST_F(GroupTest, ViewsAndTitles)
{
    auto me = account(ServiceAIM, QStringLiteral("me"));
    Group offline(Group::offlineGroupName(), true);
    Group named(QStringLiteral("Pals"), false);
    for (const char* name : {"x", "y", "z"}) {
        // The same contact joins two groups, so membership of one must not disturb the other.
        auto c = state(me, QLatin1String(name), ModeOffline, {QStringLiteral("Pals")});
        offline.addBuddyAccount(c);
        named.addBuddyAccount(c);
    }
    // state() sets online for any mode but ModeOffline, so an away contact counts as online and
    // the title becomes one of four.
    auto on = state(me, QStringLiteral("w"), ModeAway, {QStringLiteral("Pals")});
    named.addBuddyAccount(on);
    EXPECT_EQ(offline.nameAndOnlineCountString(), QStringLiteral("Offline (3)"));
    EXPECT_EQ(named.nameAndOnlineCountString(), QStringLiteral("Pals (1/4)"));
    EXPECT_EQ(offline.buddyAccountCountOnlineView(), 3);
    EXPECT_EQ(named.buddyAccountCountOnlineView(), 1);
    EXPECT_EQ(offline.buddyAccountsOnlineViewSortedByName().size(), 3); // Offline shows every member
    ASSERT_EQ(named.buddyAccountsOnlineViewSortedByName().size(), 1);
    EXPECT_EQ(named.buddyAccountsOnlineViewSortedByName()[0], on);
    EXPECT_EQ(named.buddyAccounts().size(), 4);
    EXPECT_EQ(named.buddyAccounts()[0], on); // by status: online first
}

TEST_F(GroupTest, JoiningAndLeavingInAnyOrderKeepsMembersAndOnlineCountsExact)
{
    auto me = account(ServiceJabber, QStringLiteral("me"));
    auto group = std::make_shared<Group>(QStringLiteral("G"), false);
    std::vector<std::shared_ptr<BuddyAccount>> contacts;
    for (int i = 0; i < 60; ++i)
        contacts.push_back(state(me, QStringLiteral("c%1").arg(i), ModeOffline, {QStringLiteral("G")}));

    // The seed is fixed, so a run repeats exactly and the step printed by a failure can be reached
    // again.
    std::mt19937 random(7);
    // A plain model of the right answer: each step is applied to these sets as well as to the
    // group, and the sizes are compared after it.
    QSet<const BuddyAccount*> members, online;
    for (int step = 0; step < 3000; ++step) {
        const auto& c = contacts[random() % contacts.size()];
        switch (random() % 3) {
        case 0: // comes online or goes offline, and is looked at again
            // The flip comes before the add, so a contact already in the group is added again
            // under a new presence. With 10 members, 4 of them online, one going offline must give
            // 10 and 3, not 11 and 4.
            c->setOnline(!c->online());
            group->addBuddyAccount(c);
            members.insert(c.get());
            if (c->online())
                online.insert(c.get());
            else
                online.remove(c.get());
            break;
        case 1:
            // Presence changes only in the case above, which updates the online set at once, so
            // nothing has to be taken out of that set here.
            group->addBuddyAccount(c);
            members.insert(c.get());
            if (c->online())
                online.insert(c.get());
            break;
        default:
            // The contact may not be a member at this point; removing it must then leave both
            // counts alone.
            group->removeBuddyAccount(c);
            members.remove(c.get());
            online.remove(c.get());
            break;
        }
        ASSERT_EQ(group->buddyAccountCount(), members.size()) << step;
        ASSERT_EQ(group->onlineCount(), online.size()) << step;
    }
    for (const auto& c : contacts)
        EXPECT_EQ(group->containsBuddyAccount(*c), members.contains(c.get()));
    // Collected into a set because only who is listed matters here, not the order.
    QSet<const BuddyAccount*> listed;
    for (const auto& c : group->onlineBuddyAccounts())
        listed.insert(c.get());
    EXPECT_EQ(listed, online);

    // A group that goes away leaves its members free to join another at the same place.
    group.reset();
    auto next = std::make_shared<Group>(QStringLiteral("G"), false);
    for (const auto& c : contacts)
        EXPECT_FALSE(next->containsBuddyAccount(*c));
    next->addBuddyAccount(contacts[0]);
    EXPECT_EQ(next->buddyAccountCount(), 1);
    next->removeBuddyAccount(contacts[0]);
    EXPECT_EQ(next->buddyAccountCount(), 0);
}

TEST_F(GroupTest, SortedListsStayInOrderAsMembersComeGoChangePresenceAndNames)
{
    auto me = account(ServiceJabber, QStringLiteral("me"));
    Group group(QStringLiteral("G"), false);
    std::vector<std::shared_ptr<BuddyAccount>> contacts;
    for (int i = 0; i < 80; ++i)
        contacts.push_back(state(me, QStringLiteral("c%1").arg(i), ModeOffline, {QStringLiteral("G")}));
    // Equal keys may stand in any order among themselves: the keys are compared.
    const auto keysOf = [](const QList<std::shared_ptr<BuddyAccount>>& list, Group::Comparison comparison) {
        // Gives one entry per neighbouring pair: 1 where the left contact sorts after the right
        // one, 0 where they are in order or equal. A sorted list of four gives 0, 0, 0; an empty
        // or single list gives no entries.
        std::vector<int> steps;
        for (qsizetype i = 1; i < list.size(); ++i)
            steps.push_back(((*list[i - 1]).*comparison)(*list[i]) > 0 ? 1 : 0);
        return steps;
    };
    const std::int32_t modes[] = {ModeOffline, ModeAvailable, ModeAway, ModeDND};
    std::mt19937 random(11);
    for (int step = 0; step < 2000; ++step) {
        const auto& c = contacts[random() % contacts.size()];
        switch (random() % 4) {
        case 0: {
            // A fresh state for the same username with a random mode. It takes over the current
            // nickname, so this case varies presence and leaves renaming to the next one.
            auto next = state(me, c->username(), modes[random() % 4], {QStringLiteral("G")});
            next->setNickname(c->nickname());
            c->updateState(next);
            group.addBuddyAccount(c);
            break;
        }
        case 1:
            // There are fewer names than contacts, so equal names can come up and the order has to
            // cope with ties.
            c->setNickname(QStringLiteral("Name %1").arg(random() % 50));
            group.addBuddyAccount(c);
            break;
        case 2:
            group.addBuddyAccount(c);
            break;
        default:
            group.removeBuddyAccount(c);
            break;
        }
        // Asked now and then, as the list asks after a batch: the lists live across a few changes,
        // and are sorted again after many.
        if (step % 7 != 0 || (step / 300) % 2 == 1)
            continue;
        // Steps 0 to 299 are checked at each seventh step, 300 to 599 not at all, and so on in
        // turn. Within a block seven changes lie between two checks; from step 294 to the next
        // check at 602 there are 308.
        const QList<std::shared_ptr<BuddyAccount>> byName = group.buddyAccountsOnlineViewSortedByName();
        const QList<std::shared_ptr<BuddyAccount>> all = group.buddyAccounts();
        ASSERT_EQ(all.size(), group.buddyAccountCount()) << step;
        ASSERT_EQ(byName.size(), group.onlineCount()) << step;
        // The expected vector is one zero per pair. The max keeps its length at 0 when the list is
        // empty, where size minus one would be -1.
        ASSERT_EQ(keysOf(all, &BuddyAccount::compareStatus), std::vector<int>(std::max<qsizetype>(0, all.size() - 1), 0))
            << "out of order at step " << step;
        ASSERT_EQ(keysOf(byName, &BuddyAccount::compareDisplayCaseInsensitive),
                  std::vector<int>(std::max<qsizetype>(0, byName.size() - 1), 0))
            << "out of order at step " << step;
        // A set drops repeats, so equal sizes mean that no contact is listed twice.
        ASSERT_EQ(QSet<std::shared_ptr<BuddyAccount>>(all.cbegin(), all.cend()).size(), all.size()) << step;
    }
}
