/*
 * Builds account screens with prepared accounts and saves a named picture of each, failing when a
 * save yields no file name. The window, list and navigation stack come from the shared fixture,
 * which is launched before each test body. Two tests move a screen into a second, narrower window,
 * so the root controller is taken off the first window before the second gets it, and taken off
 * again at the end. The editor test reuses one stack for its cases and pops back to the list after
 * each.
 */
#include "AccountScreensTestSupport.h"
#include "CutTextAllowance.h"
#include "DrawnTexts.h"

#include "contacts/AccountController.h"
#include "contacts/SetStatusController.h"
#include "model/HoxaAccount.h"
#include "model/Icon.h"
#include "model/Resource.h"
#include "platform/ui/Screenshot.h"

namespace {

using atest::AccountScreensTest;

class AccountScreenshotsTest : public AccountScreensTest {
protected:
    void SetUp() override
    {
        AccountScreensTest::SetUp();
        launch();
    }

    // The list as the accounts popover shows it: 320 points wide.
    std::shared_ptr<Window> popoverSizedWindow(const std::shared_ptr<ViewController>& root)
    {
        // The caller must already have taken the root off the fixture's window. The exposure check
        // below is an EXPECT because a fatal assertion can't be used in a function that returns a
        // value.
        auto narrow = std::make_shared<Window>(QRectF(0, 0, 320, 640));
        narrow->setBackgroundColor(Color::whiteColor());
        narrow->setRootViewController(root);
        narrow->makeKeyAndVisible();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(narrow->widget()));
        return narrow;
    }
};

TEST_F(AccountScreenshotsTest, TheAccountListWithMixedPresences)
{
    auto hoxa = user().hoxaAccountFromUsername(QStringLiteral("me@pellune.example"), 1, 2);
    hoxa->updateStatus(ModeAvailable, QString());
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    alice->setNickname(QStringLiteral("Alice (work)"));
    alice->setIcon(std::make_shared<Icon>(QStringLiteral("a1"), ptest::pngData(64, 64, 0xff3c8c50)));
    alice->updateStatus(ModeAvailable, QStringLiteral("Working from home"));
    auto heidi = ownAccount(ServiceYahoo, QStringLiteral("heidi"));
    heidi->updateStatus(ModeAway, QStringLiteral("Out for lunch"));
    // Too long for the two lines of a name, even in the wide list: shortened, and seen so.
    ptest::allowCutText();
    auto jane = ownAccount(ServiceGTalk, QStringLiteral("jane.doe.with.a.rather.long.name@gmail.com"));
    jane->updateStatus(ModeDND, QStringLiteral("Busy"));
    ownAccount(ServiceJabber, QStringLiteral("jo@jabber.example"));
    // The accounts were added after the launch in SetUp, so the list is told to read its data
    // again before anything is counted or drawn.
    list->invalidateData();
    settle();
    // This is one more than the five accounts added above. Adding an account to this test means
    // raising the number too.
    EXPECT_EQ(list->tableView()->numberOfSections(), 6);
    ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("account-list-mixed")).isEmpty());

    // The same list at the popover's width.
    window->setRootViewController(nullptr);
    auto narrow = popoverSizedWindow(nav);
    // Event processing gets a moment before the layout is forced, so the picture shows the list
    // arranged for 320 points.
    ptest::spin(std::chrono::milliseconds(20));
    narrow->layoutIfNeeded();
    ASSERT_FALSE(Screenshot::save(*narrow, QStringLiteral("account-list-mixed-popover")).isEmpty());
    // The navigation controller belongs to the fixture and outlives this local window, so it is
    // detached before the window goes away.
    narrow->setRootViewController(nullptr);
}

TEST_F(AccountScreenshotsTest, TheEditorOfEachServiceFamily)
{
    struct Case {
        const char* name;
        std::int32_t service;
        QString user;
        bool online;
    };
    const Case cases[] = {
        {"account-editor-aim-online", ServiceAIM, QStringLiteral("alice"), true},
        {"account-editor-icq-online", ServiceICQ, QStringLiteral("1234567"), true},
        {"account-editor-gtalk-offline", ServiceGTalk, QStringLiteral("jane@gmail.com"), false},
        {"account-editor-jabber-offline", ServiceJabber, QStringLiteral("jo@jabber.example"), false},
        {"account-editor-msn-online", ServiceMSN, QStringLiteral("sam@hotmail.example"), true},
        {"account-editor-yahoo-online", ServiceYahoo, QStringLiteral("heidi"), true},
        {"account-editor-threads-online", ServiceHoxa, QStringLiteral("me@pellune.example"), true},
    };
    for (const Case& c : cases) {
        // Accounts of ServiceHoxa are obtained from the user object, the others through the
        // fixture's helper. The rest of the loop treats both alike.
        std::shared_ptr<UserAccount> account = c.service == ServiceHoxa
                                                   ? user().hoxaAccountFromUsername(c.user, 1, 2)
                                                   : ownAccount(c.service, c.user);
        account->setNickname(QStringLiteral("My %1").arg(StringDisplayFromService(c.service)));
        account->setExtendedProperty(
            QStringLiteral("Sailing, chess and long walks on the beach. Ask me about "
                           "my cat, who has opinions about keyboards."),
            QStringLiteral("profile"));
        account->setExtendedProperty(QStringLiteral("Sam the Tester"), QStringLiteral("displayName"));
        // Host, port and priority are filled in for the Jabber case alone.
        if (c.service == ServiceJabber) {
            account->setHost(QStringLiteral("talk.jabber.example"));
            account->setPort(5223);
            account->setPriority(5);
        }
        // Cases marked offline get no status update, so the editor is pictured for an account that
        // was never given a presence here.
        if (c.online)
            account->updateStatus(ModeAway, QStringLiteral("In a meeting"));
        nav->pushViewController(AccountController::initWithAccount(account, navigator), false);
        ASSERT_NE(waitForTop<AccountController>(), nullptr) << c.name;
        ASSERT_FALSE(Screenshot::save(*window, QString::fromLatin1(c.name)).isEmpty());
        // A saved picture alone proves little, so the nickname, for example "My " followed by the
        // service's display name, must also be among the texts drawn in the window.
        const QStringList drawn = ptest::textsDrawnWhole(*window);
        EXPECT_TRUE(drawn.contains(account->nickname()))
            << c.name << ": " << drawn.join(QLatin1Char('|')).toStdString();
        // Without this the next editor would be pushed on top of this one.
        nav->popToRootViewController(false);
        settle();
    }
}

TEST_F(AccountScreenshotsTest, TheAllAccountsStatusScreenAtThePopoversWidth)
{
    ownAccount(ServiceAIM, QStringLiteral("alice"))->updateStatus(ModeAvailable, QString());
    ownAccount(ServiceYahoo, QStringLiteral("heidi"))->updateStatus(ModeAway, QStringLiteral("Away"));
    // No account is passed, so the screen has to sum up both accounts. One is available and the
    // other away, which is why no row may be selected below.
    auto status = std::make_shared<SetStatusController>(nullptr, false, navigator);
    window->setRootViewController(nullptr);
    auto narrow = popoverSizedWindow(std::make_shared<PelluneNavigationController>(status));
    ptest::spin(std::chrono::milliseconds(20));
    narrow->layoutIfNeeded();
    EXPECT_FALSE(status->selectedRowIndexPath().has_value()) << "two modes: nothing marked";
    ASSERT_FALSE(Screenshot::save(*narrow, QStringLiteral("account-status-all-popover")).isEmpty());
    narrow->setRootViewController(nullptr);
}

} // namespace
