/*
 * Drives the whole path of a new account through the visible screens: form, list, status screen
 * and sign-on against the simulator. The helpers must run in that order, since adding starts from
 * an empty launch, saving closes the form and shows the list, and opening the status screen clicks
 * a row of that list. One test follows a successful sign-on and the other a refused one, and both
 * end by reading the status row again.
 */
#include "AccountScreensTestSupport.h"

#include "contacts/AccountController.h"
#include "contacts/MainAccountTile.h"
#include "contacts/ServiceSelectionController.h"
#include "contacts/SetStatusController.h"
#include "model/Resource.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Screenshot.h"
#include "screenkit/AccountInfoHeadingView.h"
#include "shell/EditNameValueCell.h"

namespace {

using atest::AccountScreensTest;

class AccountSignOnFlowTest : public AccountScreensTest {
protected:
    // From the empty start: the launch opens the add-account form; a service, a name and a
    // password, Save.
    AccountController* addAccount(int serviceRow, const QString& name, const QString& password)
    {
        // The launch must come from here and not from SetUp, because the form opens by itself only
        // on this empty start.
        launch(false);
        EXPECT_TRUE(isPresenting()) << "the launch opened the form";
        auto* editor = waitForTop<AccountController>();
        EXPECT_NE(editor, nullptr);
        // The expectation above records the failure but doesn't stop the helper, so null is handed
        // back and each caller asserts on it.
        if (editor == nullptr)
            return nullptr;
        EXPECT_NE(editor->serviceSelection(), nullptr);
        // The row decides the service. Row 0 leads to keys starting with "aim:" and row 6 to keys
        // starting with "yahoo:".
        clickRow(editor->serviceSelection()->tableView(), IndexPath::forRow(serviceRow, 0));
        EXPECT_TRUE(ptest::waitUntil([&] { return editor->accountTable() != nullptr; }));
        settle();
        EXPECT_TRUE(ptest::waitUntil([&] { return editor->usernameCell()->value()->isFirstResponder(); }))
            << "the user name field takes the keyboard";
        // The keys go to whichever widget has the focus, so the wait for the first responder has
        // to come before this.
        QTest::keyClicks(QApplication::focusWidget(), name);
        typeInto(editor->passwordCell()->value(), password);
        return editor;
    }

    // Save: the form closes, the accounts popover is asked for and the list shows.
    void save(AccountController& editor)
    {
        // A failed assertion in here leaves only this helper, and the calling test goes on. The
        // popover count is compared with exactly 1, so the helper suits one save per test.
        clickRight(editor);
        ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); })) << "the form closes";
        ASSERT_TRUE(ptest::waitUntil([&] { return popover->opened() == 1; })) << "the accounts popover opens";
        showAccountList();
    }

    // The account's status row, then a presence row of the status screen.
    SetStatusController* openStatus(int section)
    {
        // Each account is a section of the list, and its row 1 shows the status.
        clickRow(list->tableView(), IndexPath::forRow(1, section));
        return waitForTop<SetStatusController>();
    }

    // Pending updates are let through before the cell is read. A row without a cell gives an empty
    // string, which makes the comparison fail instead of crashing.
    QString statusRowText(int section)
    {
        settle();
        TableViewCell* cell = list->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, section));
        return cell != nullptr ? cell->textLabel()->text() : QString();
    }
};

TEST_F(AccountSignOnFlowTest, ANewAccountIsAddedFromTheEmptyStartAndSignsOnFromTheList)
{
    AccountController* editor = addAccount(0, QStringLiteral("Alice"), QStringLiteral("secret"));
    ASSERT_NE(editor, nullptr);
    // Behind the form, the list of the empty profile.
    EXPECT_EQ(list->numberOfSectionsInTableView(list->tableView()), 1);
    EXPECT_EQ(list->titleForHeaderInSection(list->tableView(), 0), QStringLiteral("No Accounts Configured"));
    EXPECT_EQ(list->numberOfRowsInSection(list->tableView(), 0), 0);
    ASSERT_TRUE(editor->saveButton()->isEnabled()) << "a name was typed";
    // "Alice" was typed, yet the heading shows "alice", the same form that appears in the key
    // "aim:alice" below.
    EXPECT_EQ(editor->headerView()->displayNameLabel()->text(), QStringLiteral("alice"));
    EXPECT_TRUE(editor->passwordCell()->value()->isSecureTextEntry());
    Screenshot::save(*window, QStringLiteral("account-add-aim"));

    save(*editor);
    const auto alice = user().existingUserAccountFromKey(QStringLiteral("aim:alice"));
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->password(), QStringLiteral("secret"));
    EXPECT_TRUE(alice->isEditable());
    EXPECT_FALSE(alice->online());
    // The archive is written some time after the save, so it is polled and not read once.
    EXPECT_TRUE(ptest::waitUntil([&] {
        return archivedAccountKeys() == QStringList{QStringLiteral("aim:alice")};
    })) << "saved shortly after";
    EXPECT_EQ(statusRowText(0), QStringLiteral("Offline"));

    SetStatusController* status = openStatus(0);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->selectedRowIndexPath(), IndexPath::forRow(0, 0)) << "Offline is marked";
    // Section 0 holds Offline and section 1 starts with Available, so this click asks for a
    // sign-on.
    clickRow(status->tableView(), IndexPath::forRow(0, 1));
    ASSERT_TRUE(ptest::waitUntil([&] { return alice->online(); }, kLimit)) << "signed on with the simulator";
    EXPECT_EQ(alice->mode(), ModeAvailable);
    EXPECT_TRUE(sim.signedOnAccounts(sim.lastSessionToken()).contains(QStringLiteral("aim:alice")));
    // The simulator's record shows that the typed password reached the sign-on request unchanged.
    EXPECT_EQ(sim.lastCall(QStringLiteral("signon"))->param(QStringLiteral("password0")),
              QStringLiteral("secret"));
    EXPECT_EQ(waitForTop<AccountListController>(), list.get()) << "the status screen closes";
    // The status text is polled because the list may catch up with the new mode later than the
    // account object does.
    EXPECT_TRUE(ptest::waitUntil([&] { return statusRowText(0) == QStringLiteral("Available"); }));
    EXPECT_FALSE(alice->isEditable()) << "once online the account is no longer changed freely";
    // A line known to be written is looked for first. An empty log would otherwise pass the
    // password check without proving anything.
    const QString log = Log::logContent();
    EXPECT_TRUE(log.contains(QStringLiteral("loadView, SetStatusController"))) << "the log was written";
    EXPECT_FALSE(log.contains(QStringLiteral("secret"))) << "no password in the log";
    Screenshot::save(*window, QStringLiteral("account-list-signed-on"));
}

TEST_F(AccountSignOnFlowTest, AWrongPasswordShowsTheServersErrorAndLeavesTheAccountOffline)
{
    AccountController* editor = addAccount(6, QStringLiteral("heidi"), QStringLiteral("wrong"));
    ASSERT_NE(editor, nullptr);
    save(*editor);
    const auto heidi = user().existingUserAccountFromKey(QStringLiteral("yahoo:heidi"));
    ASSERT_NE(heidi, nullptr);

    SetStatusController* status = openStatus(0);
    ASSERT_NE(status, nullptr);
    clickRow(status->tableView(), IndexPath::forRow(0, 1));
    // The alert has to be taken before the list is examined. The account itself was saved
    // normally, as the wrong password comes to light only at sign-on.
    const auto [title, message] = takeAlert();
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(message, QStringLiteral("Invalid username or password"));
    EXPECT_FALSE(heidi->online());
    EXPECT_TRUE(heidi->isEditable()) << "never online: still freely changed";
    ASSERT_EQ(waitForTop<AccountListController>(), list.get());
    EXPECT_EQ(statusRowText(0), QStringLiteral("Offline"));
}

} // namespace
