/*
 * Drives the add-buddy form against a simulated messaging service, first from an incoming
 * authorization request and then from the buddy list's add command. The fixture's helpers raise
 * the alert, fill in cells and answer the group picker, each waiting for the screen it needs, so a
 * test calls them in the order a user meets the screens. Results are read from two sides: the
 * calls the simulator recorded, and the form and contact objects in the app. Signing on and
 * showing the buddy list come first in each test, as the form is presented from there.
 */
#include "ContactFlowTestSupport.h"

#include <QTest>
#include <QWindow>

#include "AlertAnswering.h"

#include "contacts/AddBuddyController.h"
#include "contacts/BuddyListController.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditSelectionController.h"
#include "shell/LabelNameValueCell.h"
#include "shell/UsernameFieldWords.h"

namespace {

using ctest::ContactFlowTest;

// A failed ASSERT_ inside a helper ends only that helper; the calling test runs on, and its own
// checks report what follows.
class AddBuddyTest : public ContactFlowTest {
protected:
    // The requester asks through the simulator; the authorization alert shows.
    void askToAdd(const QString& from)
    {
        SimEvent request;
        request.kind = SimEvent::Kind::ContactRequest;
        request.from = from;
        sim.runEvent(QStringLiteral("aim:alice"), request);
        // The request reaches the app only while events run, so the alert is waited for before its
        // pointer is taken and read.
        ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }, kLimit));
        AlertView* alert = ptest::showingAlert();
        EXPECT_EQ(alert->title(), QStringLiteral("Authorization Request"));
        EXPECT_EQ(alert->message(),
                  QStringLiteral("Account: aim:alice\n\n%1 wants to add you as a buddy.").arg(from));
    }
    AddBuddyController* waitForForm() { return waitForTop<AddBuddyController>(); }
    void typeField(TableViewCell* cell, const QString& text)
    {
        // The cast gives null for a cell that is not editable, such as the fixed name label shown
        // while accepting a request, and the test then fails here instead of typing into nothing.
        auto* field = dynamic_cast<EditNameValueCell*>(cell);
        ASSERT_NE(field, nullptr);
        typeInto(field->value(), text);
    }
    // The group row's picker, answered with the group.
    void chooseGroup(AddBuddyController& form, const QString& group)
    {
        clickRow(form.tableView(), IndexPath::forRow(1, 2));
        auto* picker = waitForTop<EditSelectionController>();
        ASSERT_NE(picker, nullptr);
        // indexOf gives -1 for a group the user does not have, which the next check stops before
        // it becomes a row to click.
        const int row = int(user().groupNames().indexOf(group));
        ASSERT_GE(row, 0) << group.toStdString();
        // With an entry for a new group the picker's existing groups are in section 1, otherwise
        // in section 0. The row is the group's index in groupNames(), so the picker has to list
        // the groups in that same order.
        clickRow(picker->tableView(), IndexPath::forRow(row, picker->hasNewOption() ? 1 : 0));
        ASSERT_EQ(waitForForm(), &form);
    }
};

} // namespace

// The simulator hears each answer: Deny, Accept of a buddy already authorized, Accept and add
// with a nickname and group, and the Cancel sheet's accept without adding and deny.
TEST_F(AddBuddyTest, AnAddRequestFromTheSimulatorIsAnsweredEachWay)
{
    startSignedOn();
    showRoot(screens->buddyListController());
    struct Case {
        const char* from;
        const char* answer; // in the alert
        const char* inForm; // Save, or the Cancel sheet's button; none: no form
        const char* call;
        bool added;
    };
    // The last three cases press the same Accept in the alert and differ only in how the form is
    // left: the right button saves, the left one brings up the sheet that offers the other two
    // answers.
    const std::vector<Case> cases{
        {"zoe", "Deny", nullptr, "denycontact", false},
        {"carol", "Accept", nullptr, "acceptcontact", false},
        {"yuri", "Accept", "Save", "acceptcontact", true},
        {"xena", "Accept", "Accept Request", "acceptcontact", false},
        {"walt", "Accept", "Deny Request", "denycontact", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const QString from = QString::fromLatin1(c.from);
        // The recorded calls start afresh for each requester, otherwise the count of one answer
        // below would include the cases before.
        sim.clearCalls();
        askToAdd(from);
        ASSERT_TRUE(ptest::answerAlert(QString::fromLatin1(c.answer)));
        if (c.inForm != nullptr) {
            AddBuddyController* form = waitForForm();
            ASSERT_NE(form, nullptr) << "a requester not on the list may be added";
            EXPECT_TRUE(form->isAcceptingBuddyAddRequest());
            auto* name = dynamic_cast<LabelNameValueCell*>(form->usernameCell());
            ASSERT_NE(name, nullptr) << "the requester's name is not changed";
            EXPECT_EQ(name->valueString(), from);
            if (QLatin1String(c.inForm) == QLatin1String("Save")) {
                typeField(form->nicknameCell(), QStringLiteral("Yuri B"));
                chooseGroup(*form, QStringLiteral("Friends"));
                screenshot(QStringLiteral("add-contact-accepting"));
                clickRight(*form);
            } else {
                clickLeft(*form);
                ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingActionSheet() != nullptr; }));
                EXPECT_EQ(
                    ptest::showingActionSheet()->title(),
                    QStringLiteral("Do you want to accept the request without adding %1 to your buddy list?")
                        .arg(from));
                ASSERT_TRUE(ptest::answerActionSheet(QString::fromLatin1(c.inForm)));
            }
            // The form has to be gone before the next case raises its alert and looks for a form
            // of its own.
            ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); })) << "the form closes";
        }
        ASSERT_TRUE(waitForCall(QString::fromLatin1(c.call)));
        EXPECT_EQ(lastParam(QString::fromLatin1(c.call), QStringLiteral("contact")), from);
        EXPECT_EQ(lastParam(QString::fromLatin1(c.call), QStringLiteral("account")),
                  QStringLiteral("aim:alice"));
        // Both kinds are added up, so a stray second answer of the opposite kind fails too: for
        // yuri the sum must be 1 + 0.
        const int answers =
            sim.callCount(QStringLiteral("acceptcontact")) + sim.callCount(QStringLiteral("denycontact"));
        EXPECT_EQ(answers, 1) << "one answer";
        // After a denial there is no accept call to look at, so this is dereferenced only in cases
        // that expect acceptcontact, where waitForCall has already seen one.
        const auto accepted = sim.lastCall(QStringLiteral("acceptcontact"));
        if (QLatin1String(c.call) == QLatin1String("acceptcontact")) {
            EXPECT_EQ(accepted->has(QStringLiteral("add")), c.added);
        }
        if (c.added) {
            EXPECT_EQ(accepted->param(QStringLiteral("nickname")), QStringLiteral("Yuri B"));
            EXPECT_EQ(accepted->param(QStringLiteral("group")), QStringLiteral("Friends"));
            ASSERT_TRUE(ptest::waitUntil(
                [&] {
                    const auto yuri = contactOf(alice, from);
                    return yuri != nullptr && !yuri->isNonBuddy() &&
                           yuri->groups() == QStringList{QStringLiteral("Friends")};
                },
                kLimit))
                << "on the buddy list through the simulator's roster change";
        }
    }
}

// The buddy list's add command: the first online account, changeable; a name typed for a
// handle the registry knows adds that very contact.
TEST_F(AddBuddyTest, AddingAContactFindsOrCreatesItThroughTheRegistry)
{
    startSignedOn();
    // Kept for the whole test, so the pointer comparison at the end can tell this very object from
    // a second one made for the same handle.
    const auto known = user().buddyAccountByHandle(QStringLiteral("zed"), alice, true);
    ASSERT_TRUE(known->isNonBuddy());
    showRoot(screens->buddyListController());
    screens->buddyList()->addBuddy();
    AddBuddyController* form = waitForForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->userAccount(), alice) << "the first online account by service";
    EXPECT_TRUE(form->isAccountChangeable()) << "two accounts online";
    EXPECT_EQ(form->accountCell()->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    ASSERT_TRUE(ptest::waitUntil([&] {
        auto* name = dynamic_cast<EditNameValueCell*>(form->usernameCell());
        return name != nullptr && name->value()->isFirstResponder();
    })) << "the name field takes the keyboard";

    // An empty name on AIM.
    clickRight(*form);
    // The empty name is stopped before anything is sent, and the form stays open for the valid
    // entry that follows.
    const auto [title, message] = takeAlert();
    EXPECT_EQ(title, QStringLiteral("Invalid Screenname"));
    EXPECT_EQ(message, QStringLiteral("Please enter a valid Screenname"));
    EXPECT_EQ(sim.callCount(QStringLiteral("addcontact")), 0);

    // The blanks and the capital are deliberate: " Zed " has to be matched to the contact known as
    // "zed".
    typeField(form->usernameCell(), QStringLiteral(" Zed "));
    typeField(form->nicknameCell(), QStringLiteral("Zeddy"));
    chooseGroup(*form, QStringLiteral("Work"));
    screenshot(QStringLiteral("add-contact-form"));
    clickRight(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }));
    ASSERT_TRUE(waitForCall(QStringLiteral("addcontact")));
    EXPECT_EQ(lastParam(QStringLiteral("addcontact"), QStringLiteral("contact")), QStringLiteral("zed"))
        << "the registry's contact, in its spelling";
    EXPECT_EQ(lastParam(QStringLiteral("addcontact"), QStringLiteral("nickname")), QStringLiteral("Zeddy"));
    EXPECT_EQ(lastParam(QStringLiteral("addcontact"), QStringLiteral("group")), QStringLiteral("Work"));
    // The nickname is checked without waiting, whereas leaving the non-buddy state depends on the
    // simulator's roster change and is polled for.
    EXPECT_EQ(known->nickname(), QStringLiteral("Zeddy")) << "the registry's contact took the nickname";
    ASSERT_TRUE(ptest::waitUntil([&] { return !known->isNonBuddy(); }, kLimit))
        << "the roster change reached it";
    EXPECT_EQ(contactOf(alice, QStringLiteral("zed")), known) << "one key, one contact object";
    EXPECT_EQ(known->groups(), QStringList{QStringLiteral("Work")});
}

TEST_F(AddBuddyTest, TheGroupRowIsReachedAndChosenWithTheKeys)
{
    startSignedOn();
    showRoot(screens->buddyListController());
    screens->buddyList()->addBuddy();
    AddBuddyController* form = waitForForm();
    ASSERT_NE(form, nullptr);
    QWindow* keys = window->widget()->windowHandle();
    // Settling after each key lets focus and selection catch up, so the loops below test the state
    // that the last press produced.
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(keys, key);
        settle();
    };
    TableView* table = form->tableView();
    // The limit of ten presses turns a focus order that misses the table into a failed assertion
    // instead of an endless loop.
    for (int i = 0; i < 10 && !table->isFirstResponder(); ++i)
        press(Qt::Key_Tab);
    ASSERT_TRUE(table->isFirstResponder()) << "Tab comes to the form's rows";
    // The selected path is optional, and an empty one is unequal to any row, so the loop also
    // presses on from no selection at all.
    for (int i = 0; i < 10 && table->indexPathForSelectedRow() != IndexPath::forRow(1, 2); ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(1, 2)) << "the arrows come to Group";
    press(Qt::Key_Return);
    auto* picker = waitForTop<EditSelectionController>();
    ASSERT_NE(picker, nullptr);
    TableView* groups = picker->tableView();
    // Gives an empty string when no row is selected or its cell is not at hand, which the loop
    // below treats as not there yet.
    const auto selectedTitle = [groups] {
        const std::optional<IndexPath> path = groups->indexPathForSelectedRow();
        TableViewCell* cell = path ? groups->cellForRowAtIndexPath(*path) : nullptr;
        return cell != nullptr ? cell->textLabel()->text() : QString();
    };
    for (int i = 0; i < 10 && selectedTitle() != QStringLiteral("Work"); ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(selectedTitle(), QStringLiteral("Work"));
    press(Qt::Key_Return);
    ASSERT_EQ(waitForForm(), form);
    EXPECT_EQ(form->group(), QStringLiteral("Work"));
}

TEST_F(AddBuddyTest, AnotherAccountTakesItsOwnNameLabel)
{
    startSignedOn();
    showRoot(screens->buddyListController());
    screens->buddyList()->addBuddy();
    AddBuddyController* form = waitForForm();
    ASSERT_NE(form, nullptr);
    clickRow(form->tableView(), IndexPath::forRow(0, 0));
    auto* picker = waitForTop<EditSelectionController>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), QStringLiteral("Account"));
    clickRow(picker->tableView(), IndexPath::forRow(1, 0));
    ASSERT_EQ(waitForForm(), form);
    EXPECT_EQ(form->userAccount(), jo);
    // The name cell is fetched after the account has changed, because its label and example text
    // depend on the chosen account's service.
    auto* name = dynamic_cast<EditNameValueCell*>(form->usernameCell());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->nameString(), QStringLiteral("Username"));
    EXPECT_EQ(name->value()->placeholder(), UsernameFieldWords::exampleForUsername(ServiceJabber));
    EXPECT_EQ(form->accountCell()->textLabel()->text(), QStringLiteral("jo@jabber.example"));
}
