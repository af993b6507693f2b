/*
 * Drives the thread screens as a user would: the thread list, registering, verifying, composing
 * and the info screen. Clicks and keys go to the widgets, and the tests then read the screens as
 * well as the calls that reached the simulated service, sim. Its answers arrive later, so checks
 * that depend on them wait up to kLimit, often running due calls with settle on the way. What
 * Compose opens depends on the account: without one the registration form, with an unverified one
 * the code form, with a verified one the new-thread form. Tests that need a thread or that last
 * form therefore begin with signedOnHoxa.
 */
#include "AccountScreensTestSupport.h"

#include "chat/MultiTextFieldView.h"
#include "chat/NewChatController.h"
#include "chat/NewThreadController.h"
#include "chat/RegisterController.h"
#include "chat/ThreadCell.h"
#include "chat/ThreadCellView.h"
#include "chat/ThreadInfoController.h"
#include "chat/ThreadsController.h"
#include "chat/VerifyController.h"
#include "contacts/BuddySearchDelegate.h"
#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/GroupChatAccount.h"
#include "model/HoxaAccount.h"
#include "model/InstantMessage.h"
#include "model/Thread.h"
#include "platform/addressbookui/PeopleListController.h"
#include "platform/addressbookui/PeoplePickerNavigationController.h"
#include "platform/contacts/AddressBook.h"
#include "platform/core/Paths.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TextView.h"
#include "rooms/BigRedButton.h"
#include "screenkit/AccountTile.h"
#include "screenkit/TileTableViewCell.h"
#include "shell/ConnectingOverlay.h"
#include "shell/EditableCell.h"
#include "shell/EditNameValueCell.h"
#include "shell/PlaceholderChatController.h"

namespace {

using atest::AccountScreensTest;

// Launches the application and then swaps its root screen for a stack holding just the thread
// list. The window, the stack and the simulated service live in the base fixture; threads is the
// one member added here.
class ThreadScreensTest : public AccountScreensTest {
protected:
    std::vector<std::pair<QString, QString>> simAccounts() const override
    {
        // signedOnHoxa and the verification test use this same address, so the three have to
        // change together.
        return {{QStringLiteral("hoxa"), QStringLiteral("me@pellune.example")}};
    }
    void SetUp() override
    {
        AccountScreensTest::SetUp();
        launch(false);
        // The add-account form the launch opened for an empty profile goes first.
        if (isPresenting())
            window->rootViewController()->dismissModalViewController(false);
        threads = std::make_shared<ThreadsController>(navigator);
        nav = std::make_shared<PelluneNavigationController>(threads);
        window->setRootViewController(nav);
        settle();
    }
    void TearDown() override
    {
        // Lets go of the list before the base fixture takes its parts down; otherwise this pointer
        // would keep the list alive beyond that.
        threads.reset();
        AccountScreensTest::TearDown();
    }

    // The thread service's own account, signed on.
    std::shared_ptr<UserAccount> signedOnHoxa()
    {
        auto account = user().hoxaAccountFromUsername(QStringLiteral("me@pellune.example"), 0, 0);
        account->setPassword(QString::fromLatin1(atest::kPassword));
        // Set by hand to skip the code form: Compose would open VerifyController for an unverified
        // account.
        account->setVerified(true);
        signOn({account});
        return account;
    }
    std::shared_ptr<Thread> startThread(const std::shared_ptr<UserAccount>& account, const QString& subject,
                                        const QString& text)
    {
        // Taken before the request, so the wait below ends when one more thread than now exists.
        const int before = int(user().allThreads().size());
        const std::shared_ptr<Account> pal =
            user().buddyAccountByHandle(QStringLiteral("pal@pellune.example"), account, true);
        delegate->server()->startThread(account, subject, text, {pal});
        // The result is not checked here: if no thread arrives, the search finds none and callers
        // assert on the null. The search takes the first match, so a test must give its threads
        // different subjects.
        ptest::waitUntil([&] { return user().allThreads().size() > before; }, kLimit);
        for (const auto& thread : user().allThreads())
            if (thread->subject() == subject)
                return thread;
        return nullptr;
    }
    ThreadCellView* rowView(int row)
    {
        // Pending layout is done first so that the row has its cell. The result is null when there
        // is no ThreadCell at that row, and tests fetch it again once the list may have changed.
        window->layoutIfNeeded();
        auto* cell = dynamic_cast<ThreadCell*>(threads->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
        return cell != nullptr ? cell->threadView() : nullptr;
    }
    void typeKeys(TextField* field, const QString& text)
    {
        typeInto(field, text);
        // Runs what the typing queued, so a check straight after sees the form's reaction.
        settle();
    }
    bool overlayShowing() const
    {
        // The overlay may not exist yet, which counts as not showing.
        return delegate->connectingOverlay() != nullptr && delegate->connectingOverlay()->isShowing();
    }

    // Compose on the list, with a verified account signed on.
    NewThreadController* openNewThreadForm()
    {
        clickRight(*threads);
        auto* form = waitForTop<NewThreadController>();
        if (form != nullptr) {
            // The keyboard focus can come after the form does, and keys sent earlier would miss
            // the field. A missing form is passed on as null for the caller to assert on.
            EXPECT_TRUE(ptest::waitUntil([&] {
                settle();
                return QApplication::focusWidget() == form->multiFieldView()->inputField()->editor();
            })) << "the recipients take the keyboard";
        }
        return form;
    }
    void pickResult(NewThreadController* form, const std::shared_ptr<Account>& account)
    {
        TableView* results = form->searchDelegate()->searchTableView();
        AccountTile* tile = nullptr;
        // Results can come in after the typing, so each pass lays the window out and looks again.
        // Visible rows alone are searched, and the account must be the same object, not merely one
        // with an equal name. On failure the assertion leaves the helper before the null tile
        // could be clicked.
        ASSERT_TRUE(ptest::waitUntil([&] {
            window->layoutIfNeeded();
            for (const IndexPath& path : results->indexPathsForVisibleRows())
                if (auto* cell = dynamic_cast<TileTableViewCell*>(results->cellForRowAtIndexPath(path)))
                    if (cell->tile()->account() == account)
                        tile = cell->tile();
            return tile != nullptr;
        }, kLimit)) << account->key().toStdString() << " is not among the results";
        clickView(tile);
        settle();
    }
    void typeMessage(NewThreadController* form, const QString& text)
    {
        clickView(form->messageView());
        // Typing waits until the click has really moved the focus, so a message field that does
        // not take the keyboard fails here and not in a later text comparison.
        ASSERT_TRUE(ptest::waitUntil([&] { return QApplication::focusWidget() == form->messageView()->editor(); }));
        QTest::keyClicks(form->messageView()->editor(), text);
        settle();
    }
    static void writeCard(const QString& fileName, const QByteArray& bytes)
    {
        // Cards are plain files in this folder; the reload makes the shared address book pick up
        // one written after the launch.
        const QString folder = QDir(Paths::documentsPath()).filePath(QStringLiteral("AddressBook"));
        QDir().mkpath(folder);
        ptest::writeFile(QDir(folder).filePath(fileName), bytes);
        ABPersonObject::sharedAddressBook()->reload();
    }

    std::shared_ptr<ThreadsController> threads;
};

TEST_F(ThreadScreensTest, ThreadsListNewestFirstWithTheLastMessageAndOpenTheirChat)
{
    const auto account = signedOnHoxa();
    const auto lunch = startThread(account, QStringLiteral("Lunch on Friday"), QStringLiteral("Who is in?"));
    ASSERT_NE(lunch, nullptr);
    // The row's text and time come from the last message, so it has to be in before the list is
    // read.
    ASSERT_TRUE(ptest::waitUntil([&] { return lunch->lastMessage() != nullptr; }, kLimit));
    // A thread without messages shows dots and no time.
    const auto quiet = startThread(account, QStringLiteral("Quiet one"), QString());
    ASSERT_NE(quiet, nullptr);
    settle();
    ASSERT_EQ(threads->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(threads->tableView()->rowHeight(), 52);
    // Lunch stands first although it was started earlier: it has a message and the quiet thread
    // has none.
    ThreadCellView* lunchRow = rowView(0);
    ASSERT_NE(lunchRow, nullptr);
    EXPECT_EQ(lunchRow->subjectLabel()->text(), QStringLiteral("Lunch on Friday"));
    // The account's own messages carry "Me: " in front.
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
    // The new order and the unread count need not arrive in the same turn, so the wait asks for
    // both. The row is fetched anew on every pass, since another thread may be in it by then.
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            settle();
            ThreadCellView* top = rowView(0);
            return top != nullptr && top->thread() == quiet && quiet->unreadMessageCount() == 1;
        },
        kLimit));
    ThreadCellView* top = rowView(0);
    // Only the end is compared, which leaves the sender's displayed name open.
    EXPECT_TRUE(top->lastMsgLabel()->text().endsWith(QStringLiteral(": Count me in")));
    // 38 points narrower than a row without unread messages: in a row 320 wide the text gets 254
    // instead of 292.
    EXPECT_EQ(top->lastMsgLabel()->frame().width(), top->bounds().width() - 66);
    Screenshot::save(*window, QStringLiteral("thread-list"));

    // A tap opens the thread's chat window.
    clickRow(threads->tableView(), IndexPath::forRow(1, 0));
    ASSERT_TRUE(ptest::waitUntil([&] { return nav->topViewController() != threads.get(); }, kLimit));
    auto* chat = dynamic_cast<ChatControllerInterface*>(nav->topViewController());
    ASSERT_NE(chat, nullptr);
    // Row 1 is Lunch by now, because the message moved the quiet thread above it.
    EXPECT_EQ(chat->chatStream(), std::static_pointer_cast<ChatStream>(lunch));
}

TEST_F(ThreadScreensTest, ComposeWithoutAnAccountRegistersOne)
{
    clickRight(*threads);
    // No account has been added to the user yet, and that is what leads Compose to registration.
    auto* form = waitForTop<RegisterController>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->registerButton()->isEnabled());
    // Four rows for registering; login mode, tested further down, has two.
    EXPECT_EQ(form->tableView()->numberOfRowsInSection(0), 4);
    // Characters outside letters, digits and "_.@-" are refused as they are typed.
    typeKeys(form->usernameCell()->value(), QStringLiteral("new user+x@pellune.example"));
    EXPECT_EQ(form->usernameCell()->valueString(), QStringLiteral("newuserx@pellune.example"));
    // The address alone enables the button; whether the passwords agree is checked on submitting.
    EXPECT_TRUE(form->registerButton()->isEnabled());
    typeKeys(form->displayNameCell()->value(), QStringLiteral("  New User "));
    typeKeys(form->passwordCell()->value(), QStringLiteral("pw1"));
    typeKeys(form->passwordConfirmCell()->value(), QStringLiteral("pw2"));
    Screenshot::save(*window, QStringLiteral("thread-register"));
    clickRight(*form);
    // The second part of the pair is the alert's message, the first its title.
    EXPECT_EQ(takeAlert().second, QStringLiteral("Password does not match, please try again."));
    // The form stays open with the refused password gone, so it is typed again below.
    EXPECT_EQ(form->passwordCell()->valueString(), QString());
    typeKeys(form->passwordCell()->value(), QStringLiteral("pw1"));
    typeKeys(form->passwordConfirmCell()->value(), QStringLiteral("pw1"));
    clickRight(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }, kLimit));
    // One account after two submissions: the mismatch must not have created any.
    ASSERT_EQ(user().allHoxaAccounts().size(), 1);
    const auto account = user().allHoxaAccounts().constFirst();
    EXPECT_EQ(account->username(), QStringLiteral("newuserx@pellune.example"));
    // Typed as "  New User ", the name is sent without the spaces around it.
    EXPECT_EQ(sim.lastCall(QStringLiteral("CreateUser"))->param(QStringLiteral("realName")), QStringLiteral("New User"));
    // Registered, it signs on.
    EXPECT_TRUE(ptest::waitUntil([&] { return account->online(); }, kLimit));
}

TEST_F(ThreadScreensTest, AnUnverifiedAccountIsAskedForItsCodeUntilTheServiceTakesIt)
{
    const auto account = user().hoxaAccountFromUsername(QStringLiteral("me@pellune.example"), 5, 6);
    account->setPassword(QString::fromLatin1(atest::kPassword));
    // The account exists but is not verified, which makes Compose ask for the code and not for a
    // registration.
    account->setVerified(false);
    clickRight(*threads);
    auto* verify = waitForTop<VerifyController>();
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(verify->account(), account);
    ASSERT_NE(verify->textInputTraits(), nullptr);
    EXPECT_EQ(verify->textInputTraits()->keyboardType(), KeyboardType::NumberPad);
    // The controller gives its input as a general widget, so the test first makes sure that it is
    // a text field.
    auto* field = dynamic_cast<TextField*>(verify->textWidget());
    ASSERT_NE(field, nullptr);
    typeKeys(field, QStringLiteral("0000"));
    Screenshot::save(*window, QStringLiteral("thread-verify"));
    // A wrong code: the failure is shown and the screen stays.
    clickRight(*verify);
    EXPECT_EQ(takeAlert().second, QStringLiteral("invalid verification code"));
    // The very same controller must still be on top, not a new one opened in its place.
    EXPECT_EQ(dynamic_cast<VerifyController*>(topScreen()), verify);
    EXPECT_FALSE(account->isVerified());
    EXPECT_TRUE(ptest::waitUntil([&] { return !overlayShowing(); }, kLimit));

    // Removes the refused code, so that the field holds just the new one.
    field->setText(QString());
    typeKeys(field, QStringLiteral("1234"));
    clickRight(*verify);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }, kLimit));
    EXPECT_TRUE(account->isVerified());
    EXPECT_TRUE(ptest::waitUntil([&] { return !overlayShowing(); }, kLimit));
    // Nothing here signs the account on; taking the code has to lead to that.
    EXPECT_TRUE(ptest::waitUntil([&] { return account->online(); }, kLimit));
}

TEST_F(ThreadScreensTest, TheFormSwitchesToLoginAndComesBackEmptyInRegistrationMode)
{
    auto form = std::make_shared<RegisterController>(navigator);
    // Shown through prompt and not through Compose, so the test owns the form and can prompt the
    // same object a second time.
    form->prompt();
    ASSERT_EQ(waitForTop<RegisterController>(), form.get());
    typeKeys(form->usernameCell()->value(), QStringLiteral("a@b.example"));
    EXPECT_EQ(form->switchToLoginButton()->alpha(), 1);
    clickView(form->switchToLoginButton());
    settle();
    EXPECT_FALSE(form->isRegister());
    EXPECT_EQ(form->tableView()->numberOfRowsInSection(0), 2);
    // The switch is put out of sight by its alpha. With the form now in login mode, the same
    // registerButton reads "Login".
    EXPECT_EQ(form->switchToLoginButton()->alpha(), 0);
    EXPECT_EQ(form->registerButton()->title(), QStringLiteral("Login"));
    EXPECT_TRUE(form->headingLabel()->text().contains(QStringLiteral("Login now")));
    Screenshot::save(*window, QStringLiteral("thread-login"));
    // Deleting the whole address disables the button.
    form->usernameCell()->value()->becomeFirstResponder();
    settle();
    // Selecting everything and deleting it empties the field in one edit, the way a user would do
    // it.
    QTest::keyClick(form->usernameCell()->value()->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->usernameCell()->value()->editor(), Qt::Key_Backspace);
    settle();
    EXPECT_FALSE(form->registerButton()->isEnabled());
    // An address without "@" is refused before anything is sent.
    typeKeys(form->usernameCell()->value(), QStringLiteral("nobody"));
    clickRight(*form);
    // The alert comes from the form's own check, with no answer from the service awaited.
    EXPECT_EQ(takeAlert().second, QStringLiteral("Please enter a valid email address"));

    clickLeft(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }, kLimit));
    form->prompt();
    ASSERT_EQ(waitForTop<RegisterController>(), form.get());
    // The same object is back in registration mode with its four rows and an empty address,
    // although it was left in login mode with "nobody" typed.
    EXPECT_TRUE(form->isRegister());
    EXPECT_EQ(form->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(form->usernameCell()->valueString(), QString());
    EXPECT_TRUE(form->headingLabel()->text().contains(QStringLiteral("Register now")));
}

TEST_F(ThreadScreensTest, AnAnswerAfterTheFormWentReachesNoScreen)
{
    auto form = std::make_shared<RegisterController>(navigator);
    form->prompt();
    ASSERT_EQ(waitForTop<RegisterController>(), form.get());
    typeKeys(form->usernameCell()->value(), QStringLiteral("late@pellune.example"));
    typeKeys(form->passwordCell()->value(), QStringLiteral("pw"));
    typeKeys(form->passwordConfirmCell()->value(), QStringLiteral("pw"));
    clickRight(*form);
    // The form goes before the answer is handled.
    window->rootViewController()->dismissModalViewController(false);
    // Once the test gives up its own pointer, the weak one shows whether the stack or the request
    // still underway keeps the form alive.
    std::weak_ptr<RegisterController> gone = form;
    form.reset();
    settle();
    EXPECT_TRUE(gone.expired());
    // The registration still takes effect: its answer adds the account although the form that
    // asked is gone.
    ASSERT_TRUE(ptest::waitUntil([&] { return user().allHoxaAccounts().size() == 1; }, kLimit));
    // The spinner it started does not stay.
    EXPECT_TRUE(ptest::waitUntil([&] { return !overlayShowing(); }, kLimit));
}

TEST_F(ThreadScreensTest, ThreadInfoShowsLoadingThenTheMembersFromTheServer)
{
    const auto account = signedOnHoxa();
    const auto thread = startThread(account, QStringLiteral("Weekend"), QStringLiteral("Plans?"));
    ASSERT_NE(thread, nullptr);
    auto info = std::make_shared<ThreadInfoController>(thread, navigator);
    // Loading is already reported before the screen is pushed or anything has been answered.
    EXPECT_TRUE(info->isLoading());
    nav->pushViewController(info, false);
    settle();
    // The optional stays without a value until the answer is in, which tells "not known yet" from
    // an empty list.
    ASSERT_TRUE(ptest::waitUntil([&] { return info->participants().has_value(); }, kLimit));
    settle();
    // The one participant is the pal startThread invited; the thread's own account is not listed.
    ASSERT_EQ(info->participants()->size(), 1);
    EXPECT_EQ(info->participants()->constFirst()->username(), QStringLiteral("pal@pellune.example"));
    EXPECT_FALSE(info->spinner()->isAnimating());
    // Section 0 has a single row of its own, and the members follow in section 1, one row each.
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
    // Set before the screen exists, so the failure is in place when the request goes out.
    sim.answerWith(QStringLiteral("GetThreadUsers"), SimXml::failure(QStringLiteral("no such thread")));
    auto info = std::make_shared<ThreadInfoController>(thread, navigator);
    nav->pushViewController(info, false);
    settle();
    // A failure fills the optional too, with an empty list; that is why section 1 has no rows at
    // the end.
    ASSERT_TRUE(ptest::waitUntil([&] { return info->participants().has_value(); }, kLimit));
    // The screen's own alert, whatever the session showed besides.
    bool shown = false;
    EXPECT_TRUE(ptest::waitUntil(
        [&] {
            // Whatever alert is showing gets answered, so that the next one can come up. Once the
            // awaited message has been seen, shown stays true, whichever alerts follow.
            if (AlertView* alert = ptest::showingAlert()) {
                shown = shown || alert->message() == QStringLiteral("failed to load participants");
                ptest::answerAlert(QStringLiteral("OK"));
            }
            return shown;
        },
        kLimit));
    EXPECT_EQ(info->tableView()->numberOfRowsInSection(1), 0);
}

TEST_F(ThreadScreensTest, ThreadInfoAddOpensTheInviteFormAndKeepsRoomForTheDetachButton)
{
    const auto account = signedOnHoxa();
    const auto thread = startThread(account, QStringLiteral("Weekend"), QStringLiteral("Plans?"));
    ASSERT_NE(thread, nullptr);
    auto info = std::make_shared<ThreadInfoController>(thread, navigator);
    nav->pushViewController(info, false);
    settle();
    ASSERT_TRUE(ptest::waitUntil([&] { return info->participants().has_value(); }, kLimit));
    settle();

    // The buttons are made but not shown; the last section keeps the room of the one that applies.
    ASSERT_NE(info->leaveChatButton(), nullptr);
    EXPECT_EQ(info->leaveChatButton()->text(), QStringLiteral("Deattach Thread"));
    EXPECT_EQ(info->rejoinChatButton()->text(), QStringLiteral("Reattach Thread"));
    // Without a window the button is not on screen, though it exists and has its text.
    EXPECT_EQ(info->leaveChatButton()->window(), nullptr);
    TableView* table = info->tableView();
    // The section above the members keeps no room at its foot.
    EXPECT_EQ(info->heightForFooterInSection(table, 0), 0);
    // A started thread's own account is online: the room of Deattach Thread.
    ASSERT_TRUE(thread->groupChatAccount()->online());
    EXPECT_EQ(info->footerButton(), info->leaveChatButton());
    EXPECT_EQ(info->heightForFooterInSection(table, 1), info->leaveChatButton()->preferredHeight());
    // Rules out that the comparison above holds merely because both heights are 0.
    EXPECT_GT(info->leaveChatButton()->preferredHeight(), 0);

    // Editing marks the members.
    info->startReinvite();
    settle();
    EXPECT_TRUE(table->isEditing());
    window->layoutIfNeeded();
    // A member's row gets the checkmark, while the row in section 0 stays unmarked.
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(0, 1))->editingAccessoryType(),
              TableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(0, 0))->editingAccessoryType(),
              TableViewCellAccessoryType::None);
    // Ends editing without animation, so that the button is clicked with the table back in its
    // normal state.
    table->setEditing(false, false);

    clickRight(*info);
    auto* form = waitForTop<NewChatController>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(isPresenting()) << "presented modally";
    EXPECT_EQ(form->navigationItem()->title(), QStringLiteral("Invite To Chat"));
    Screenshot::save(*window, QStringLiteral("thread-info-invite"));
}

TEST_F(ThreadScreensTest, RecipientsPickedAndTypedWithAFirstMessageStartAThread)
{
    const auto account = signedOnHoxa();
    // Fetched before the form opens; pickResult looks for this very object among the results.
    const auto pal = user().buddyAccountByHandle(QStringLiteral("pal@pellune.example"), account, true);
    NewThreadController* form = openNewThreadForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), QStringLiteral("New Thread"));
    EXPECT_EQ(form->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("Send"));
    // Part of the address is enough to bring the contact up.
    typeKeys(form->multiFieldView()->inputField(), QStringLiteral("pal"));
    pickResult(form, pal);
    ASSERT_TRUE(ptest::waitUntil([&] { return form->invitees().size() == 1; }, kLimit)) << "a tapped contact is added";
    // Picking a result uses up the typed text, so the next address starts in an empty field.
    EXPECT_EQ(form->multiFieldView()->typedText(), QString());
    // A typed address becomes a recipient on Send, in lower case.
    typeKeys(form->multiFieldView()->inputField(), QStringLiteral("Bob@Pellune.example"));
    // The spaces are taken off on sending: the call carries "Lunch", and so does the row in the
    // list.
    typeKeys(form->subjectField(), QStringLiteral("  Lunch  "));
    typeMessage(form, QStringLiteral("Who is in?"));
    // The subject row sits under the recipients, the message under the heading.
    EXPECT_GE(form->subjectField()->frame().top(), form->multiFieldView()->frame().bottom());
    EXPECT_GE(form->messageView()->frame().top(), form->headingView()->frame().bottom());
    Screenshot::save(*window, QStringLiteral("thread-new"));
    clickRight(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }, kLimit)) << "the form closes once started";
    const auto call = sim.lastCall(QStringLiteral("startthread"));
    // The optional is dereferenced below, so a call that was not made has to end the test here.
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->param(QStringLiteral("subject")), QStringLiteral("Lunch"));
    EXPECT_EQ(call->param(QStringLiteral("msg")), QStringLiteral("Who is in?"));
    // Looks for each address by itself, leaving their order and separator open.
    EXPECT_TRUE(call->param(QStringLiteral("invite")).contains(QStringLiteral("pal@pellune.example")));
    EXPECT_TRUE(call->param(QStringLiteral("invite")).contains(QStringLiteral("bob@pellune.example")));
    // The row appears some time after the form has closed, hence the further wait.
    ASSERT_TRUE(ptest::waitUntil([&] {
        settle();
        return threads->tableView()->numberOfRowsInSection(0) == 1;
    }, kLimit));
    ThreadCellView* row = rowView(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->subjectLabel()->text(), QStringLiteral("Lunch"));
    EXPECT_TRUE(ptest::waitUntil([&] { return !overlayShowing(); }, kLimit));
}

TEST_F(ThreadScreensTest, EmptyInvalidAndRefusedSendsLeaveTheFormOpen)
{
    signedOnHoxa();
    NewThreadController* form = openNewThreadForm();
    ASSERT_NE(form, nullptr);
    // Nothing to send to.
    typeMessage(form, QStringLiteral("hello"));
    clickRight(*form);
    // Runs what the click queued, so that an alert or a request would show up before the next two
    // lines rule them out.
    settle();
    EXPECT_EQ(ptest::showingAlert(), nullptr);
    EXPECT_FALSE(sim.lastCall(QStringLiteral("startthread")).has_value());

    typeKeys(form->multiFieldView()->inputField(), QStringLiteral(" nobody "));
    clickRight(*form);
    // Typed as " nobody ", the address is named in the alert without its spaces.
    EXPECT_EQ(takeAlert(), std::make_pair(QStringLiteral("Invalid email"),
                                          QStringLiteral("nobody is not a valid email address")));
    EXPECT_FALSE(sim.lastCall(QStringLiteral("startthread")).has_value());
    // A refused address does not turn into a recipient, and the request is not sent either.
    EXPECT_TRUE(form->invitees().isEmpty());

    // Clears away the invalid text, so the valid address is typed by itself.
    form->multiFieldView()->clearTypedText();
    typeKeys(form->multiFieldView()->inputField(), QStringLiteral("x@pellune.example"));
    QTest::keyClick(form->multiFieldView()->inputField()->editor(), Qt::Key_Return);
    settle();
    ASSERT_EQ(form->invitees().size(), 1) << "Return adds the address";
    // Prepared before Send is clicked, so the service's first answer to this request is the
    // refusal.
    sim.answerWith(QStringLiteral("startthread"), SimXml::failure(QStringLiteral("thread refused")));
    clickRight(*form);
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.lastCall(QStringLiteral("startthread")).has_value(); }, kLimit));
    // The form shows its own wording and not the service's "thread refused".
    EXPECT_EQ(takeAlert().second, QStringLiteral("The thread could not be started"));
    EXPECT_TRUE(ptest::waitUntil([&] { return !overlayShowing(); }, kLimit));
    EXPECT_EQ(waitForTop<NewThreadController>(), form) << "a refused thread leaves the form";
    // The recipient is kept, so the user could send again without entering the address once more,
    // and no thread is left in the model.
    EXPECT_EQ(form->invitees().size(), 1);
    EXPECT_TRUE(user().allThreads().isEmpty());
}

TEST_F(ThreadScreensTest, AddressBookAddressesBecomeRecipientsOnce)
{
    // The address has a capital letter on purpose: the recipient must end up with the lower-case
    // form.
    writeCard(QStringLiteral("rita.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:rita\r\nFN:Rita Quinn\r\n"
                                          "N:Quinn;Rita;;;\r\nEMAIL:Rita@Pellune.example\r\nEND:VCARD\r\n");
    const auto account = signedOnHoxa();
    NewThreadController* form = openNewThreadForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->addressBookButton()->isHidden()) << "the address book button shows beside the recipients";
    Screenshot::save(*window, QStringLiteral("thread-new-empty"));
    // Used twice, to see how the form treats an address it already has. The assertion inside
    // leaves just the lambda, so the checks after each call stand on their own.
    const auto pickRita = [&] {
        clickView(form->addressBookButton());
        PeopleListController* people = nullptr;
        ASSERT_TRUE(ptest::waitUntil([&] {
            settle();
            auto* picker = dynamic_cast<PeoplePickerNavigationController*>(form->modalViewController());
            // The picker can be up before its list is filled, so the wait also asks for people.
            // The pointer is set anew on each pass and does not outlast a picker that went away.
            people = picker != nullptr ? dynamic_cast<PeopleListController*>(picker->topViewController()) : nullptr;
            return people != nullptr && !people->people().isEmpty();
        }, kLimit)) << "the people picker";
        EXPECT_EQ(people->navigationItem()->prompt(), QStringLiteral("Choose a contact email address"));
        // The first row is the card written above.
        clickRow(people->tableView(), IndexPath::forRow(0, 0));
        settle();
    };
    pickRita();
    ASSERT_TRUE(ptest::waitUntil([&] { return form->modalViewController() == nullptr; }, kLimit))
        << "one address is taken at once and the picker closes";
    // The name comes from the card and the account from the one signed on, so the recipient is
    // complete without having been a contact.
    ASSERT_EQ(form->invitees().size(), 1);
    const auto rita = form->invitees().constFirst();
    EXPECT_EQ(rita->username(), QStringLiteral("rita@pellune.example"));
    EXPECT_EQ(rita->userAccount(), account);
    EXPECT_EQ(rita->nickname(), QStringLiteral("Rita Quinn"));
    // The same address again: still one recipient, and the picker stays.
    pickRita();
    settle();
    // A repeated address adds nothing, and the picker stays open for another choice.
    EXPECT_NE(form->modalViewController(), nullptr);
    EXPECT_EQ(form->invitees().size(), 1);
    auto* picker = dynamic_cast<PeoplePickerNavigationController*>(form->modalViewController());
    ASSERT_NE(picker, nullptr);
    // The test closes the picker itself here, since choosing the known address did not.
    picker->cancel();
    EXPECT_TRUE(ptest::waitUntil([&] { return form->modalViewController() == nullptr; }, kLimit));
}

} // namespace
