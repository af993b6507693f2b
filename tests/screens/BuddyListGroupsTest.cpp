/*
 * Drives the groups navigator as a user would and checks what it lists and where its rows lead.
 * The fixture puts the controller in a navigation stack, reads the table back as one list of texts
 * per section, and looks at the top of the stack to see which buddy list a click opened. Section 0
 * holds the row for all buddies, section 1 the groups and section 2 the accounts. Accounts and
 * contacts have to exist before the navigator is shown; later changes reach it only after the
 * matching notification is posted and the event loop has settled.
 */
#include "contacts/BuddyListController.h"
#include "contacts/BuddyListGroupsController.h"
#include "model/Service.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"

#include "ContactListTestSupport.h"

using listtest::ContactListTest;

namespace {

class BuddyListGroupsTest : public ContactListTest {
protected:
    void showNavigator()
    {
        // Both pointers are kept: the tests read the table through groups, and compare it with the
        // top of nav to tell whether a click led anywhere.
        groups = BuddyListGroupsController::initBuddyListGroupsController(navigator);
        nav = EditScreenCloser::navigationControllerPelluneStyle(groups);
        show(nav);
    }
    TableView& table() { return *groups->tableView(); }
    TableViewCell* row(int row, int section)
    {
        // Pending layout is finished first, so the cell is looked up in the table's current state.
        // Callers use the result without a null check, so ask only for rows that have a cell on
        // screen.
        window->layoutIfNeeded();
        return table().cellForRowAtIndexPath(IndexPath::forRow(row, section));
    }
    // Each section's rows as their texts.
    std::vector<QStringList> texts()
    {
        std::vector<QStringList> sections;
        for (int s = 0; s < table().numberOfSections(); ++s) {
            QStringList rows;
            for (int r = 0; r < table().numberOfRowsInSection(s); ++r)
                rows << row(r, s)->textLabel()->text();
            sections.push_back(rows);
        }
        return sections;
    }
    BuddyListController* shownList() const
    {
        // Null while the navigator itself is on top, so tests assert on this before reading the
        // title or the table.
        return dynamic_cast<BuddyListController*>(nav->topViewController());
    }

    std::shared_ptr<BuddyListGroupsController> groups;
    std::shared_ptr<NavigationController> nav;
};

} // namespace

TEST_F(BuddyListGroupsTest, WithNothingOnlineOnlyAllBuddiesLeadsOn)
{
    account(ServiceJabber, QStringLiteral("me@jabber.example"), false);
    showNavigator();
    EXPECT_EQ(groups->title(), QStringLiteral("Groups"));
    EXPECT_EQ(texts(),
              (std::vector<QStringList>{
                  {QStringLiteral("All Buddies")}, {QStringLiteral("None")}, {QStringLiteral("Offline")}}));
    // Row 0 of section 1 is the None placeholder, and row 0 of section 0 is All Buddies, the one
    // row here with an arrow.
    EXPECT_EQ(row(0, 1)->accessoryType(), TableViewCellAccessoryType::None);
    EXPECT_FALSE(row(0, 1)->textLabel()->isEnabled()) << "placeholders are grey";
    EXPECT_TRUE(row(0, 1)->textLabel()->font().isItalic());
    EXPECT_EQ(row(0, 0)->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);

    for (int section : {1, 2}) {
        click(*row(0, section));
        // Settling before the check gives a late push the chance to show up and fail the test.
        settle();
        EXPECT_EQ(nav->topViewController(), groups.get()) << "a placeholder does nothing";
    }
    click(*row(0, 0));
    settle();
    ASSERT_NE(shownList(), nullptr);
    EXPECT_EQ(shownList()->title(), QStringLiteral("All Buddies"));
    EXPECT_EQ(shownList(), ContactListPort::get().allBuddiesController().get())
        << "the one list of all contacts";
    nav->popViewController(false);
    settle();
    EXPECT_FALSE(table().indexPathForSelectedRow().has_value()) << "rows are never left selected";
}

TEST_F(BuddyListGroupsTest, GroupsAndAccountsFollowTheRosterAndSignOns)
{
    const auto jabber = account(ServiceJabber, QStringLiteral("me@jabber.example"));
    const auto aim = account(ServiceAIM, QStringLiteral("me"));
    const auto pat = contact(jabber, QStringLiteral("pat@jabber.example"), ModeAvailable,
                             {QStringLiteral("Work")}, QStringLiteral("Pat"));
    contact(jabber, QStringLiteral("quinn@jabber.example"), ModeOffline, {QStringLiteral("Work")},
            QStringLiteral("Quinn"));
    contact(aim, QStringLiteral("sam"), ModeAway, {QStringLiteral("Friends")}, QStringLiteral("Sam"));
    contact(aim, QStringLiteral("val"), ModeAvailable, {}, QStringLiteral("Val"));
    showNavigator();
    // Val has no group and so brings in Unfiled, which comes after the named groups. Quinn is
    // offline, but Pat is enough to list Work.
    EXPECT_EQ(texts(), (std::vector<QStringList>{
                           {QStringLiteral("All Buddies")},
                           {QStringLiteral("Friends"), QStringLiteral("Work"), QStringLiteral("Unfiled")},
                           {QStringLiteral("me"), QStringLiteral("me@jabber.example")}}));
    EXPECT_EQ(row(0, 2)->imageView()->image().size(), QSizeF(24, 24));
    saveScreenshot(*window, QStringLiteral("buddy-groups-navigator"));

    // A group's list: its online and its offline members.
    click(*row(1, 1));
    settle();
    ASSERT_NE(shownList(), nullptr);
    EXPECT_EQ(shownList()->title(), QStringLiteral("Work"));
    TableView& work = *shownList()->tableView();
    // One section for Pat, who is online, and one for Quinn, who is not.
    EXPECT_EQ(rowCounts(work), (std::vector<int>{1, 1}));
    EXPECT_EQ(shownNames(work), (QStringList{QStringLiteral("Pat"), QStringLiteral("Quinn")}));
    nav->popViewController(false);
    settle();

    // An account's list: that account's contacts only.
    click(*row(0, 2));
    settle();
    ASSERT_NE(shownList(), nullptr);
    // Row 0 of the accounts is "me", the AIM account. Pat and Quinn belong to the Jabber account
    // and must not appear.
    EXPECT_EQ(shownNames(*shownList()->tableView()),
              (QStringList{QStringLiteral("Sam"), QStringLiteral("Val")}));
    nav->popViewController(false);
    settle();

    // Signing an account off changes the accounts at once; a group whose last online member
    // left goes with the next buddy-list change.
    aim->updateStatus(ModeOffline, QString());
    AccountsDataChangeNotification.post({}, {});
    settle();
    // Only the accounts section is checked here, as no buddy-list change has been posted yet.
    EXPECT_EQ(texts()[2], QStringList{QStringLiteral("me@jabber.example")});
    setMode(pat, ModeOffline);
    postBuddyListChange();
    settle();
    // Pat was the only member of Work online. Friends stays because Sam's own mode is still away,
    // although his account has signed off.
    EXPECT_EQ(texts()[1], (QStringList{QStringLiteral("Friends"), QStringLiteral("Unfiled")}));
}
