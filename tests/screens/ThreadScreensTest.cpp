#include "AccountScreensTestSupport.h"

#include "chat/RegisterController.h"
#include "chat/ThreadCell.h"
#include "chat/ThreadCellView.h"
#include "chat/ThreadInfoController.h"
#include "chat/ThreadsController.h"
#include "chat/VerifyController.h"
#include "model/BuddyAccount.h"
#include "model/HoxaAccount.h"
#include "model/InstantMessage.h"
#include "model/Thread.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screenshot.h"
#include "shell/ConnectingOverlay.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditableCell.h"
#include "shell/PlaceholderChatController.h"

namespace {

using atest::AccountScreensTest;

class ThreadScreensTest : public AccountScreensTest {
protected:
    std::vector<std::pair<QString, QString>> simAccounts() const override
    {
        return {{QStringLiteral("hoxa"), QStringLiteral("me@pellune.example")}};
    }
    void SetUp() override
    {
        AccountScreensTest::SetUp();
        launch(false);
        // The add-account form the launch opened for an empty profile goes first.
        if (isPresenting())
            window->rootViewController()->dismissModalViewController(false);
        threads = std::make_shared<ThreadsController>();
        nav = std::make_shared<PelluneNavigationController>(threads);
        window->setRootViewController(nav);
        settle();
    }
    void TearDown() override
    {
        threads.reset();
        AccountScreensTest::TearDown();
    }

    // The thread service's own account, signed on.
    std::shared_ptr<UserAccount> signedOnHoxa()
    {
        auto account = user().hoxaAccountFromUsername(QStringLiteral("me@pellune.example"), 0, 0);
        account->setPassword(QString::fromLatin1(atest::kPassword));
        account->setVerified(true);
        signOn({account});
        return account;
    }
    std::shared_ptr<Thread> startThread(const std::shared_ptr<UserAccount>& account, const QString& subject,
                                        const QString& text)
    {
        const int before = int(user().allThreads().size());
        const std::shared_ptr<Account> pal =
            user().buddyAccountByHandle(QStringLiteral("pal@pellune.example"), account, true);
        delegate->server()->startThread(account, subject, text, {pal});
        ptest::waitUntil([&] { return user().allThreads().size() > before; }, kLimit);
        for (const auto& thread : user().allThreads())
            if (thread->subject() == subject)
                return thread;
        return nullptr;
    }
    ThreadCellView* rowView(int row)
    {
        window->layoutIfNeeded();
        auto* cell = dynamic_cast<ThreadCell*>(threads->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
        return cell != nullptr ? cell->threadView() : nullptr;
    }
    void typeKeys(TextField* field, const QString& text)
    {
        typeInto(field, text);
        settle();
    }
    bool overlayShowing() const
    {
        return delegate->connectingOverlay() != nullptr && delegate->connectingOverlay()->isShowing();
    }

    std::shared_ptr<ThreadsController> threads;
};

TEST_F(ThreadScreensTest, ThreadsListNewestFirstWithTheLastMessageAndOpenTheirChat)
{
    const auto account = signedOnHoxa();
    const auto lunch = startThread(account, QStringLiteral("Lunch on Friday"), QStringLiteral("Who is in?"));
    ASSERT_NE(lunch, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return lunch->lastMessage() != nullptr; }, kLimit));
    // A thread without messages shows dots and no time.
    const auto quiet = startThread(account, QStringLiteral("Quiet one"), QString());
    ASSERT_NE(quiet, nullptr);
    settle();
    ASSERT_EQ(threads->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(threads->tableView()->rowHeight(), 52);
    ThreadCellView* lunchRow = rowView(0);
    ASSERT_NE(lunchRow, nullptr);
    EXPECT_EQ(lunchRow->subjectLabel()->text(), QStringLiteral("Lunch on Friday"));
    EXPECT_EQ(lunchRow->lastMsgLabel()->text(), QStringLiteral("Me: Who is in?"));
    EXPECT_FALSE(lunchRow->timestampLabel()->text().isEmpty());
    ThreadCellView* quietRow = rowView(1);
    ASSERT_NE(quietRow, nullptr);
    // Without unread messages the last message gets the whole width.
    EXPECT_EQ(quietRow->lastMsgLabel()->frame().width(), quietRow->bounds().width() - 28);
    EXPECT_EQ(quietRow->subjectLabel()->text(), QStringLiteral("Quiet one"));
    EXPECT_EQ(quietRow->lastMsgLabel()->text(), QStringLiteral("..."));
    EXPECT_EQ(quietRow->timestampLabel()->text(), QString());

    // A message from a member makes the quiet thread the newest, unread, with less room for its text.
    sim.injectForAccount(account->key(), SimXml::message({.account = account->key(),
                                                          .from = QStringLiteral("pal@pellune.example"),
                                                          .text = QStringLiteral("Count me in"),
                                                          .threadId = quiet->threadId(),
                                                          .msgId = QStringLiteral("pal-1"),
                                                          .ts = QDateTime::currentMSecsSinceEpoch()}));
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            settle();
            ThreadCellView* top = rowView(0);
            return top != nullptr && top->thread() == quiet && quiet->unreadMessageCount() == 1;
        },
        kLimit));
    ThreadCellView* top = rowView(0);
    EXPECT_TRUE(top->lastMsgLabel()->text().endsWith(QStringLiteral(": Count me in")));
    EXPECT_EQ(top->lastMsgLabel()->frame().width(), top->bounds().width() - 66);
    Screenshot::save(*window, QStringLiteral("thread-list"));

    // A tap opens the thread's chat window.
    clickRow(threads->tableView(), IndexPath::forRow(1, 0));
    ASSERT_TRUE(ptest::waitUntil([&] { return nav->topViewController() != threads.get(); }, kLimit));
    auto* chat = dynamic_cast<ChatControllerInterface*>(nav->topViewController());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->chatStream(), std::static_pointer_cast<ChatStream>(lunch));
}

TEST_F(ThreadScreensTest, ComposeWithoutAnAccountRegistersOne)
{
    clickRight(*threads);
    auto* form = waitForTop<RegisterController>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->registerButton()->isEnabled());
    EXPECT_EQ(form->tableView()->numberOfRowsInSection(0), 4);
    // Characters outside letters, digits and "_.@-" are refused as they are typed.
    typeKeys(form->usernameCell()->value(), QStringLiteral("new user+x@pellune.example"));
    EXPECT_EQ(form->usernameCell()->valueString(), QStringLiteral("newuserx@pellune.example"));
    EXPECT_TRUE(form->registerButton()->isEnabled());
    typeKeys(form->displayNameCell()->value(), QStringLiteral("  New User "));
    typeKeys(form->passwordCell()->value(), QStringLiteral("pw1"));
    typeKeys(form->passwordConfirmCell()->value(), QStringLiteral("pw2"));
    Screenshot::save(*window, QStringLiteral("thread-register"));
    clickRight(*form);
    EXPECT_EQ(takeAlert().second, QStringLiteral("Password does not match, please try again."));
    EXPECT_EQ(form->passwordCell()->valueString(), QString());
    typeKeys(form->passwordCell()->value(), QStringLiteral("pw1"));
    typeKeys(form->passwordConfirmCell()->value(), QStringLiteral("pw1"));
    clickRight(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }, kLimit));
    ASSERT_EQ(user().allHoxaAccounts().size(), 1);
    const auto account = user().allHoxaAccounts().constFirst();
    EXPECT_EQ(account->username(), QStringLiteral("newuserx@pellune.example"));
    EXPECT_EQ(sim.lastCall(QStringLiteral("CreateUser"))->param(QStringLiteral("realName")), QStringLiteral("New User"));
    // Registered, it signs on.
    EXPECT_TRUE(ptest::waitUntil([&] { return account->online(); }, kLimit));
}

TEST_F(ThreadScreensTest, AnUnverifiedAccountIsAskedForItsCodeUntilTheServiceTakesIt)
{
    const auto account = user().hoxaAccountFromUsername(QStringLiteral("me@pellune.example"), 5, 6);
    account->setPassword(QString::fromLatin1(atest::kPassword));
    account->setVerified(false);
    clickRight(*threads);
    auto* verify = waitForTop<VerifyController>();
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(verify->account(), account);
    ASSERT_NE(verify->textInputTraits(), nullptr);
    EXPECT_EQ(verify->textInputTraits()->keyboardType(), KeyboardType::NumberPad);
    auto* field = dynamic_cast<TextField*>(verify->textWidget());
    ASSERT_NE(field, nullptr);
    typeKeys(field, QStringLiteral("0000"));
    Screenshot::save(*window, QStringLiteral("thread-verify"));
    // A wrong code: the failure is shown and the screen stays.
    clickRight(*verify);
    EXPECT_EQ(takeAlert().second, QStringLiteral("invalid verification code"));
    EXPECT_EQ(dynamic_cast<VerifyController*>(topScreen()), verify);
    EXPECT_FALSE(account->isVerified());
    EXPECT_TRUE(ptest::waitUntil([&] { return !overlayShowing(); }, kLimit));

    field->setText(QString());
    typeKeys(field, QStringLiteral("1234"));
    clickRight(*verify);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }, kLimit));
    EXPECT_TRUE(account->isVerified());
    EXPECT_TRUE(ptest::waitUntil([&] { return !overlayShowing(); }, kLimit));
    EXPECT_TRUE(ptest::waitUntil([&] { return account->online(); }, kLimit));
}

TEST_F(ThreadScreensTest, TheFormSwitchesToLoginAndComesBackEmptyInRegistrationMode)
{
    auto form = std::make_shared<RegisterController>();
    form->prompt();
    ASSERT_EQ(waitForTop<RegisterController>(), form.get());
    typeKeys(form->usernameCell()->value(), QStringLiteral("a@b.example"));
    EXPECT_EQ(form->switchToLoginButton()->alpha(), 1);
    clickView(form->switchToLoginButton());
    settle();
    EXPECT_FALSE(form->isRegister());
    EXPECT_EQ(form->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(form->switchToLoginButton()->alpha(), 0);
    EXPECT_EQ(form->registerButton()->title(), QStringLiteral("Login"));
    EXPECT_TRUE(form->headingLabel()->text().contains(QStringLiteral("Login now")));
    Screenshot::save(*window, QStringLiteral("thread-login"));
    // Deleting the whole address disables the button.
    form->usernameCell()->value()->becomeFirstResponder();
    settle();
    QTest::keyClick(form->usernameCell()->value()->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->usernameCell()->value()->editor(), Qt::Key_Backspace);
    settle();
    EXPECT_FALSE(form->registerButton()->isEnabled());
    // An address without "@" is refused before anything is sent.
    typeKeys(form->usernameCell()->value(), QStringLiteral("nobody"));
    clickRight(*form);
    EXPECT_EQ(takeAlert().second, QStringLiteral("Please enter a valid email address"));

    clickLeft(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }, kLimit));
    form->prompt();
    ASSERT_EQ(waitForTop<RegisterController>(), form.get());
    EXPECT_TRUE(form->isRegister());
    EXPECT_EQ(form->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(form->usernameCell()->valueString(), QString());
    EXPECT_TRUE(form->headingLabel()->text().contains(QStringLiteral("Register now")));
}

TEST_F(ThreadScreensTest, AnAnswerAfterTheFormWentReachesNoScreen)
{
    auto form = std::make_shared<RegisterController>();
    form->prompt();
    ASSERT_EQ(waitForTop<RegisterController>(), form.get());
    typeKeys(form->usernameCell()->value(), QStringLiteral("late@pellune.example"));
    typeKeys(form->passwordCell()->value(), QStringLiteral("pw"));
    typeKeys(form->passwordConfirmCell()->value(), QStringLiteral("pw"));
    clickRight(*form);
    // The form goes before the answer is handled.
    window->rootViewController()->dismissModalViewController(false);
    std::weak_ptr<RegisterController> gone = form;
    form.reset();
    settle();
    EXPECT_TRUE(gone.expired());
    ASSERT_TRUE(ptest::waitUntil([&] { return user().allHoxaAccounts().size() == 1; }, kLimit));
    // The spinner it started does not stay.
    EXPECT_TRUE(ptest::waitUntil([&] { return !overlayShowing(); }, kLimit));
}

TEST_F(ThreadScreensTest, ThreadInfoShowsLoadingThenTheMembersFromTheServer)
{
    const auto account = signedOnHoxa();
    const auto thread = startThread(account, QStringLiteral("Weekend"), QStringLiteral("Plans?"));
    ASSERT_NE(thread, nullptr);
    auto info = std::make_shared<ThreadInfoController>(thread);
    EXPECT_TRUE(info->isLoading());
    nav->pushViewController(info, false);
    settle();
    ASSERT_TRUE(ptest::waitUntil([&] { return info->participants().has_value(); }, kLimit));
    settle();
    ASSERT_EQ(info->participants()->size(), 1);
    EXPECT_EQ(info->participants()->constFirst()->username(), QStringLiteral("pal@pellune.example"));
    EXPECT_FALSE(info->spinner()->isAnimating());
    EXPECT_EQ(info->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(info->tableView()->numberOfRowsInSection(1), 1);
    EXPECT_EQ(sim.lastCall(QStringLiteral("GetThreadUsers"))->param(QStringLiteral("threadId")), thread->threadId());
    Screenshot::save(*window, QStringLiteral("thread-info"));
}

TEST_F(ThreadScreensTest, AFailedMemberRequestIsShownAndLeavesTheParticipantsEmpty)
{
    const auto account = signedOnHoxa();
    const auto thread = startThread(account, QStringLiteral("Weekend"), QString());
    ASSERT_NE(thread, nullptr);
    sim.answerWith(QStringLiteral("GetThreadUsers"), SimXml::failure(QStringLiteral("no such thread")));
    auto info = std::make_shared<ThreadInfoController>(thread);
    nav->pushViewController(info, false);
    settle();
    ASSERT_TRUE(ptest::waitUntil([&] { return info->participants().has_value(); }, kLimit));
    // The screen's own alert, whatever the session showed besides.
    bool shown = false;
    EXPECT_TRUE(ptest::waitUntil(
        [&] {
            if (AlertView* alert = ptest::showingAlert()) {
                shown = shown || alert->message() == QStringLiteral("failed to load participants");
                ptest::answerAlert(QStringLiteral("OK"));
            }
            return shown;
        },
        kLimit));
    EXPECT_EQ(info->tableView()->numberOfRowsInSection(1), 0);
}

} // namespace
