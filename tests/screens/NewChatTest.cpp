/*
 * Drives the new-chat form as a user would, with typed keys and clicks, and checks which chat,
 * room form or alert comes out. The fixture adds an account and a room to the simulated server,
 * and its helpers open the form, type, pick results and wait for the chat. Most tests follow one
 * path: sign on, open, type, pick or press Return, then read the last chat in chats->shown. Since
 * that list and the form member are shared by the helpers, a test that opens several chats clears
 * the list in between. The two SMS number tests call static functions and need no screen.
 */
#include "ContactFlowTestSupport.h"

#include "AlertAnswering.h"
#include "HandedNavigator.h"

#include "chat/MultiTextFieldView.h"
#include "chat/NewChatController.h"
#include "chat/RoundedRectangleView.h"
#include "contacts/BuddyListController.h"
#include "contacts/BuddySearchDelegate.h"
#include "content/ForwardSender.h"
#include "content/LinkForwarder.h"
#include "content/LinkForwarderPort.h"
#include "media/ForwardingScreens.h"
#include "model/FileTransfer.h"
#include "model/GroupChat.h"
#include "platform/addressbookui/PeopleListController.h"
#include "platform/addressbookui/PersonPropertiesController.h"
#include "platform/ui/Button.h"
#include "rooms/EditGroupChatFieldsController.h"
#include "screenkit/AccountTile.h"
#include "screenkit/TileTableViewCell.h"
#include "shell/EditSelectionController.h"

namespace {

using ctest::ContactFlowTest;

// What the room screens are asked for; the form they would make is a bare screen here.
class RecordingRoomForms : public ScreenNavigator {
public:
    std::shared_ptr<ViewController> roomFormWithInvitees(const QList<std::shared_ptr<BuddyAccount>>& invitees,
                                                         const std::shared_ptr<UserAccount>& account,
                                                         const std::shared_ptr<GroupChat>& room) override
    {
        // Each call is kept, so a test can check both what was passed and that the form was asked
        // for only once.
        asked.push_back({invitees, account, room});
        // The made form stays held here so that a test can compare it by pointer with the
        // controller on top of the stack.
        made = std::make_shared<ViewController>();
        made->setTitle(QStringLiteral("Room"));
        return made;
    }
    struct Ask {
        QList<std::shared_ptr<BuddyAccount>> invitees;
        std::shared_ptr<UserAccount> account;
        std::shared_ptr<GroupChat> room;
    };
    std::vector<Ask> asked;
    std::shared_ptr<ViewController> made;
};

// Adds to the base scenario what these tests need: an msim account whose one contact is Max, and a
// room called lounge that already has Dave in it. Both overrides start from the base version, so
// the accounts of alice and jo stay as they are.
class NewChatTest : public ContactFlowTest {
protected:
    std::vector<std::pair<QString, QString>> simAccounts() const override
    {
        auto accounts = ContactFlowTest::simAccounts();
        accounts.emplace_back(QStringLiteral("msim"), QStringLiteral("mia"));
        return accounts;
    }
    void adjustScenario(SimScenario& scenario) override
    {
        ContactFlowTest::adjustScenario(scenario);
        for (SimAccount& account : scenario.accounts) {
            // Keys have the form service:username. The match relies on simAccounts() having added
            // this account; without it Max would be missing and no error would show here.
            if (account.key() == QLatin1String("msim:mia")) {
                SimContact max;
                max.user = QStringLiteral("max");
                max.nickname = QStringLiteral("Max");
                max.mode = QStringLiteral("available");
                account.contacts = {max};
            }
        }
        // The room is filed under jo's account with Dave as a participant, so jo finds him there
        // on joining and the invite test has someone to refuse.
        scenario.rooms.append(SimRoom{QStringLiteral("jabber:jo@jabber.example"),
                                      QStringLiteral("lounge"),
                                      {QStringLiteral("dave@jabber.example")}});
    }

    // Presents the form and returns only when its input can take keys. The pointer returned is
    // owned by the form member, so it is good until the next open() replaces that member.
    NewChatController* open(const std::shared_ptr<NewChatController>& made)
    {
        form = made;
        present(form);
        NewChatController* shown = waitForTop<NewChatController>();
        EXPECT_EQ(shown, form.get());
        // The field being first responder is not enough: type() sends keys to Qt's focus widget,
        // so the field's editor must hold that focus as well. Which field is meant depends on the
        // mode, since an SMS form has its own.
        EXPECT_TRUE(ptest::waitUntil([&] {
            settle();
            TextField* input =
                form->isSMSMode() ? form->smsTextField() : form->multiTextField()->inputField();
            return input->isFirstResponder() && QApplication::focusWidget() == input->editor();
        })) << "the input takes the keyboard";
        return shown;
    }
    // Keys go to whatever widget has the focus, not to a named field. Call it only after open(),
    // or another wait for the focus, or the text lands elsewhere.
    void type(const QString& text)
    {
        QTest::keyClicks(QApplication::focusWidget(), text);
        settle();
    }
    // Finds the tile on show for an account, or null. Only visible rows are searched, because the
    // tile is meant to be clicked; resultKeys() reads the whole list instead.
    AccountTile* resultTile(const std::shared_ptr<Account>& account)
    {
        TableView* results = form->searchDelegate()->searchTableView();
        // Lays out first, so that the visible rows are those of the current search and not of the
        // one before the last key.
        window->layoutIfNeeded();
        for (const IndexPath& path : results->indexPathsForVisibleRows())
            if (auto* cell = dynamic_cast<TileTableViewCell*>(results->cellForRowAtIndexPath(path)))
                if (cell->tile()->account() == account)
                    return cell->tile();
        return nullptr;
    }
    // Waits for the account to turn up in the results, then clicks it. A failed ASSERT leaves only
    // this helper and the test goes on, so callers check the effect of the pick themselves. The
    // account must not be null, because the failure text reads its key.
    void pickResult(const std::shared_ptr<Account>& account)
    {
        AccountTile* tile = nullptr;
        ASSERT_TRUE(ptest::waitUntil([&] { return (tile = resultTile(account)) != nullptr; }))
            << account->key().toStdString() << " is not among the results";
        clickView(tile);
    }
    // Reads the delegate's filtered list in its own order, rows out of view included. Tests
    // compare it as an ordered list, so a change of sorting shows up too.
    QStringList resultKeys()
    {
        QStringList keys;
        for (const auto& account : form->searchDelegate()->filteredAccounts())
            keys << account->key();
        return keys;
    }
    // The account picker the form pushes, answered with the account.
    void pickAccount(const std::shared_ptr<UserAccount>& account)
    {
        auto* picker = waitForTop<EditSelectionController>();
        ASSERT_NE(picker, nullptr) << "the account picker";
        EXPECT_EQ(picker->title(), QStringLiteral("Select Account"));
        // The picker is expected to list the online accounts in this order, so the index in the
        // list is the row to click. An account that is offline gives -1 and stops at the check
        // below.
        const auto online = user().allOnlineUserAccountsIncludingHoxa();
        const int row = int(online.indexOf(account));
        ASSERT_GE(row, 0);
        clickRow(picker->tableView(), IndexPath::forRow(row, 0));
    }
    // The form closed and the chat with the contact went to the chats pane.
    std::shared_ptr<BuddyAccount> waitForShownChat()
    {
        // Both conditions matter: a chat can be shown while the form is still closing, and the
        // next open() needs the screen free. On a timeout the result is null. A chat left in the
        // list from an earlier step would meet the first condition at once, hence the clear()
        // calls between steps.
        if (!ptest::waitUntil([&] { return !chats->shown.empty() && !isPresenting(); }))
            return nullptr;
        return contactOfStream(chats->shown.back());
    }

    // Shared ownership keeps the form alive after it is dismissed, so a test can still read its
    // title or fields once the chat is open.
    std::shared_ptr<NewChatController> form;
};

} // namespace

// A name typed and Return: the handle, on the account chosen, is the registry's contact.
TEST_F(NewChatTest, ATypedNameOrHandleOpensItsChatOnTheChosenAccount)
{
    startSignedOn();
    const auto bob = contactOf(alice, QStringLiteral("bob"));
    struct Case {
        QString typed;
        bool contact;
    };
    // The first case names a contact. The second names nobody and has blanks and a capital: " Zed
    // " has to come out as the handle "zed", so the text is trimmed and put in lower case on the
    // way.
    for (const Case& c : {Case{QStringLiteral("Bob"), true}, Case{QStringLiteral(" Zed "), false}}) {
        SCOPED_TRACE(c.typed.toStdString());
        // Drops the chat of the previous case, which waitForShownChat() would otherwise take for
        // the new one.
        chats->shown.clear();
        open(NewChatController::initForNewIM(screenstest::navigatorOver(*delegate)));
        EXPECT_EQ(form->navigationItem()->title(), QStringLiteral("New Chat"));
        type(c.typed);
        // The right button reads SMS while the form is empty. Waiting for Go makes sure the form
        // has taken in the typed text before Return is pressed.
        EXPECT_TRUE(ptest::waitUntil([&] {
            settle();
            const auto right = form->navigationItem()->rightBarButtonItem();
            return right != nullptr && right->title() == QLatin1String("Go");
        }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        pickAccount(alice);
        const auto opened = waitForShownChat();
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->userAccount(), alice);
        if (c.contact) {
            // Compares pointers, not keys: a second object for the same contact would fail here
            // even with an equal handle.
            EXPECT_EQ(opened, bob) << "one key, one contact object";
        } else {
            EXPECT_EQ(opened->username(), QStringLiteral("zed"));
            EXPECT_TRUE(opened->isNonBuddy()) << "a handle that is not a contact";
            EXPECT_EQ(opened, contactOf(alice, QStringLiteral("zed"))) << "filed in the registry";
        }
        // Only numbers reached through the SMS mode give mobile contacts; a typed name must not.
        EXPECT_FALSE(opened->isMobile());
    }
}

// Return on a half-typed name takes the contact the search shows, never a stranger of that name.
TEST_F(NewChatTest, ReturnOnAHalfTypedNameTakesTheMatchingContact)
{
    startSignedOn();
    const auto bob = contactOf(alice, QStringLiteral("bob"));
    open(NewChatController::initForNewIM(screenstest::navigatorOver(*delegate)));
    type(QStringLiteral("bo"));
    EXPECT_TRUE(ptest::waitUntil([&] {
        settle();
        const auto right = form->navigationItem()->rightBarButtonItem();
        return right != nullptr && right->title() == QLatin1String("Go");
    }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Here Return makes a token and opens nothing, so the wait is for the token and not for a
    // chat. No account is asked for either, as the contact found already belongs to one.
    ASSERT_TRUE(ptest::waitUntil([&] {
        settle();
        return form->multiTextField()->tokens().size() == 1u;
    }));
    EXPECT_EQ(form->multiTextField()->tokens()[0]->object(), bob);
    EXPECT_TRUE(chats->shown.empty()) << "no chat with a user called bo";
    // contactOf() gives null for a handle that was never filed, so this shows that the half-typed
    // text left no entry behind in the registry.
    EXPECT_EQ(contactOf(alice, QStringLiteral("bo")), nullptr);
}

// A pick from the search: a contact of a service without rooms opens its chat at once; one of a
// service with rooms becomes a recipient, after which only its account's contacts are offered.
TEST_F(NewChatTest, APickedSearchResultOpensTheChatOrBecomesARecipient)
{
    // The accounts are named so that mia signs on as well; the first half of the test needs a
    // contact on msim, the second one on aim.
    startSignedOn({QStringLiteral("aim:alice"), QStringLiteral("jabber:jo@jabber.example"),
                   QStringLiteral("msim:mia")});
    const auto mia = user().existingUserAccountFromKey(QStringLiteral("msim:mia"));
    // The lookup is repeated until Max is there, since the pointer is passed on to pickResult(),
    // which cannot work with null.
    ASSERT_TRUE(ptest::waitUntil([&] { return contactOf(mia, QStringLiteral("max")) != nullptr; }, kLimit));

    open(NewChatController::initForNewIM(screenstest::navigatorOver(*delegate)));
    type(QStringLiteral("ma"));
    pickResult(contactOf(mia, QStringLiteral("max")));
    EXPECT_EQ(waitForShownChat(), contactOf(mia, QStringLiteral("max"))) << "no Go step";

    // Without this, the check further down that no chat was opened would see Max's chat.
    chats->shown.clear();
    open(NewChatController::initForNewIM(screenstest::navigatorOver(*delegate)));
    type(QStringLiteral("bo"));
    pickResult(contactOf(alice, QStringLiteral("bob")));
    // The form's list of invitees and the tokens drawn in the field are checked one after the
    // other, with settle() letting pending events run before the tokens are read.
    ASSERT_TRUE(ptest::waitUntil([&] { return form->invitees().size() == 1; }));
    EXPECT_TRUE(chats->shown.empty());
    EXPECT_EQ(form->multiTextField()->typedText(), QString()) << "the typed text became the token";
    ASSERT_TRUE(ptest::waitUntil([&] {
        settle();
        return form->multiTextField()->tokens().size() == 1u;
    }));
    EXPECT_EQ(form->multiTextField()->tokens()[0]->object(), contactOf(alice, QStringLiteral("bob")));

    type(QStringLiteral("a"));
    EXPECT_EQ(resultKeys(), QStringList{QStringLiteral("aim:alice|carol")})
        << "only the first recipient's account; Dave and Max are not offered";
    // Taken before the Backspace below, while the token and the result list are both on screen.
    screenshot(QStringLiteral("new-chat-tokens-and-results"));

    // Go with text in the input would make it a recipient too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(form->multiTextField()->typedText(), QString());
    clickRight(*form);
    EXPECT_EQ(waitForShownChat(), contactOf(alice, QStringLiteral("bob")));
}

// Opens the form with the same two recipients three times and changes only the navigator: none,
// one that records, and the client's own. The last part joins a room and opens the form to invite
// into it. Each part has to dismiss its form, because with several recipients no chat opens that
// would close it.
TEST_F(NewChatTest, SeveralRecipientsGoToTheRoomFormAndAnOpenRoomInvitesMore)
{
    startSignedOn();
    const auto dave = contactOf(jo, QStringLiteral("dave@jabber.example"));
    const auto erin = contactOf(jo, QStringLiteral("erin@jabber.example"));

    // A form handed that navigator, with both picked.
    const auto openWithBoth = [&](std::shared_ptr<Navigator> navigator) {
        // A null navigator is a valid argument: the form opens and takes recipients as usual, and
        // the difference shows only when Go is clicked.
        open(NewChatController::initForNewIM(std::move(navigator)));
        type(QStringLiteral("dav"));
        pickResult(dave);
        // The first pick must be in before more is typed, because a pick turns the typed text into
        // a token. Typing "er" too early could add it to "dav".
        EXPECT_TRUE(ptest::waitUntil([&] { return form->invitees().size() == 1; }));
        type(QStringLiteral("er"));
        pickResult(erin);
        // Gives the outcome back to the caller's ASSERT_TRUE, since a fatal assertion cannot be
        // used in a lambda that returns a value.
        return ptest::waitUntil([&] { return form->invitees().size() == 2; });
    };
    ASSERT_TRUE(openWithBoth(nullptr));
    clickRight(*form);
    const auto [title, message] = takeAlert();
    EXPECT_EQ(title, QStringLiteral("Chat Room")) << "the room form comes with the room screens";
    EXPECT_TRUE(chats->shown.empty());
    EXPECT_TRUE(isPresenting()) << "the form stays";
    // The alert leaves the form up, so it is taken down by hand before the next one is presented.
    window->rootViewController()->dismissModalViewController(false);
    // With the room screens behind the navigator, Go pushes their form with both.
    auto rooms = std::make_shared<RecordingRoomForms>();
    ASSERT_TRUE(openWithBoth(rooms));
    clickRight(*form);
    ASSERT_EQ(waitForTop<ViewController>(), rooms->made.get());
    ASSERT_EQ(rooms->asked.size(), 1u);
    // The invitees arrive in the order they were picked, Dave and then Erin; the comparison is by
    // pointer and by position.
    EXPECT_EQ(rooms->asked[0].invitees, (QList{dave, erin}));
    EXPECT_EQ(rooms->asked[0].account, jo);
    // No room is passed, as the recipients were gathered for a new one.
    EXPECT_EQ(rooms->asked[0].room, nullptr);
    window->rootViewController()->dismissModalViewController(false);
    // The client's own room screens give the start form with both.
    ASSERT_TRUE(openWithBoth(screenstest::navigatorOver(*delegate)));
    clickRight(*form);
    auto* start = waitForTop<EditGroupChatFieldsController>();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->invitees(), (QList{dave, erin}));
    EXPECT_EQ(start->userAccount(), jo);
    window->rootViewController()->dismissModalViewController(false);

    // The open room: its participants are not offered again.
    ASSERT_TRUE(AccountServerCall::run(
        screenstest::navigatorOver(*delegate).get(), QStringLiteral("join"), [&](Server& server) {
            server.joinChatRoom(jo, QStringLiteral("lounge"), QString(), QString(), false, false);
        }));
    std::shared_ptr<GroupChat> room;
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            // Waits for three things in turn: the room exists, jo is in it, and Dave is known as a
            // participant. Without the last one, the pick of Dave below could come before the room
            // knows him and he would be taken as an invitee.
            room = user().chatFromRoom(QStringLiteral("lounge"), jo);
            return room != nullptr && room->isInRoom() && room->isParticipant(*dave);
        },
        kLimit));
    chats->shown.clear();
    // Without the room screens behind it, the invite form's Go says so.
    open(NewChatController::initForInvite(room, nullptr));
    EXPECT_EQ(form->navigationItem()->title(), QStringLiteral("Invite To Chat"));
    EXPECT_EQ(form->navigationItem()->rightBarButtonItem(), nullptr) << "no SMS for a room";
    type(QStringLiteral("e"));
    // The search itself still lists Dave. It is the pick that is refused, so two clicks leave one
    // invitee.
    EXPECT_EQ(resultKeys(), (QStringList{dave->key(), erin->key()}));
    pickResult(dave);
    pickResult(erin);
    ASSERT_TRUE(ptest::waitUntil([&] { return form->invitees().size() == 1; }));
    // The count alone would not tell who was taken: if Dave were accepted, the wait above could
    // end with him as the one entry.
    EXPECT_EQ(form->invitees().first(), erin) << "Dave is in the room already";
    clickRight(*form);
    EXPECT_EQ(takeAlert().first, QStringLiteral("Chat Room"));
}

// The cases sit on both sides of each limit: 10 and 15 digits pass, 9 and 16 fail, and the plus is
// not counted, so "+123456789012345" with its 15 digits is still valid. Blanks and dashes are
// refused, not stripped. The last case has ten characters, but one is a full-width 6, so a test
// for any Unicode digit would wrongly let it through.
TEST(NewChatSMSNumbers, AnSMSNumberIsTenToFifteenDigitsAfterAnOptionalPlus)
{
    struct Case {
        const char* number;
        bool valid;
    };
    for (const Case& c : {Case{"4155554567", true},
                          {"14155554567", true},
                          {"+14155554567", true},
                          {"+123456789012345", true},
                          {"123456789", false},
                          {"+1234567890123456", false},
                          {"+", false},
                          {"", false},
                          {"415 555 4567", false},
                          {"415-555-4567", false},
                          {"++4155554567", false},
                          {"4155554567+", false},
                          {"41555545６7", false}}) {
        // Read as UTF-8 because of the full-width digit; a Latin-1 reading would turn it into
        // three other characters and the case would no longer test what it should.
        EXPECT_EQ(NewChatController::isValidSMSNumber(QString::fromUtf8(c.number)), c.valid) << c.number;
    }
}

// The same number goes out in several shapes. AIM wants the plus and puts a 1 before ten digits,
// so 4155554567 becomes +14155554567; Yahoo drops the plus; GTalk has the plus and a mail-like
// suffix; for Jabber the number stays as given.
TEST(NewChatSMSNumbers, TheNumberTakesTheFormOfTheAccountsService)
{
    struct Case {
        std::int32_t service;
        const char* number;
        const char* sent;
    };
    for (const Case& c : {Case{ServiceAIM, "4155554567", "+14155554567"},
                          {ServiceAIM, "14155554567", "+14155554567"},
                          {ServiceAIM, "+14155554567", "+14155554567"},
                          {ServiceYahoo, "+14155554567", "14155554567"},
                          {ServiceYahoo, "14155554567", "14155554567"},
                          {ServiceGTalk, "14155554567", "+14155554567@sms.talk.google.com"},
                          {ServiceJabber, "+14155554567", "+14155554567"}}) {
        // Only the service of the account varies between the cases; the username is the same
        // throughout and appears in none of the results.
        UserAccount account(c.service, QStringLiteral("me"));
        EXPECT_EQ(NewChatController::formatSMSNumber(QString::fromLatin1(c.number), account),
                  QString::fromLatin1(c.sent))
            << c.service << " " << c.number;
    }
}

// "+" as the first text switches to SMS; the number goes out through the one SMS account as a
// mobile contact; a contact's nickname stays and no presence is made up for it.
TEST_F(NewChatTest, AnSMSGoesToAMobileContactThroughTheAIMAccount)
{
    startSignedOn();
    // The contact is there, with a nickname, before the form opens. That lets the end of the test
    // tell a contact that was found from one made anew.
    const auto known = user().buddyAccountByHandle(QStringLiteral("+14155550000"), alice, true);
    known->setNickname(QStringLiteral("Ma"));

    open(NewChatController::initForNewIM(screenstest::navigatorOver(*delegate)));
    ASSERT_EQ(form->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("SMS"));
    type(QStringLiteral("+"));
    // The switch moves the focus to another field. Typing on before that field is first responder
    // would send the digits to the wrong one.
    ASSERT_TRUE(
        ptest::waitUntil([&] { return form->isSMSMode() && form->smsTextField()->isFirstResponder(); }));
    EXPECT_EQ(form->navigationItem()->title(), QStringLiteral("New SMS Out"));
    EXPECT_EQ(form->smsTextField()->text(), QStringLiteral("+"));

    // Follows the plus already in the field, giving "+1415 555": seven digits and a blank, which
    // fails on both counts.
    type(QStringLiteral("1415 555"));
    clickRight(*form);
    EXPECT_EQ(takeAlert().first, QStringLiteral("Invalid SMS Number"));
    EXPECT_TRUE(chats->shown.empty());

    // Emptying the field does not lead back to the name input, so the number typed next, plus
    // included, goes into the same SMS field.
    form->smsTextField()->setText(QString());
    type(QStringLiteral("+14155550000"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // No account is picked on the way, unlike with a typed name: with one account able to send SMS
    // there is nothing to choose.
    const auto opened = waitForShownChat();
    ASSERT_EQ(opened, known) << "the AIM account is the only one that sends SMS";
    EXPECT_TRUE(opened->isMobile());
    EXPECT_EQ(opened->nickname(), QStringLiteral("Ma"));
    EXPECT_FALSE(opened->online()) << "no presence invented";
    EXPECT_TRUE(opened->resources().isEmpty());
}

// A number picked from a card keeps its digits, a ten-digit one with a leading 1, and the card's
// name becomes the new contact's nickname.
TEST_F(NewChatTest, ANumberPickedFromTheAddressBook)
{
    // The card is written before the people picker is opened, which then has exactly one person to
    // show.
    writeCardFile(QStringLiteral("rita.vcf"),
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:rita\r\nFN:Rita Quinn\r\n"
                  "N:Quinn;Rita;;;\r\nTEL;TYPE=CELL:(415) 555-4567\r\nEND:VCARD\r\n");
    startSignedOn();
    open(NewChatController::initForNewSMS(screenstest::navigatorOver(*delegate)));
    ASSERT_TRUE(form->isSMSMode());
    clickView(form->addressBookButton());
    auto* people = waitForPopoverTop<PeopleListController>();
    ASSERT_NE(people, nullptr) << "the people picker";
    ASSERT_EQ(people->people().size(), 1);
    // The first click opens the person's card, the second takes the card's first row, the phone
    // number.
    clickRow(people->tableView(), IndexPath::forRow(0, 0));
    auto* card = waitForPopoverTop<PersonPropertiesController>();
    ASSERT_NE(card, nullptr);
    clickRow(card->tableView(), IndexPath::forRow(0, 0));
    ASSERT_TRUE(ptest::waitUntil([&] { return PopoverController::visiblePopover() == nullptr; }));
    // "(415) 555-4567" loses its punctuation and becomes 4155554567; with ten digits it gets the
    // leading 1, which makes 14155554567.
    EXPECT_EQ(form->smsTextField()->text(), QStringLiteral("14155554567"));

    clickRight(*form);
    const auto opened = waitForShownChat();
    ASSERT_NE(opened, nullptr);
    // The field has no plus; it is added when the number is put into the form of the AIM account.
    EXPECT_EQ(opened->username(), QStringLiteral("+14155554567"));
    EXPECT_EQ(opened->nickname(), QStringLiteral("Rita Quinn"));
    EXPECT_TRUE(opened->isMobile());
}

// The link forwarder's IM choice: the new-chat form titled for the link, and the link is the
// first message of the chat it opens; a file is offered to the contact at once.
TEST_F(NewChatTest, AForwardedLinkOrFileIsTheFirstMessageOfTheNewChat)
{
    startSignedOn();
    const auto navigator = screenstest::navigatorOver(*delegate);
    ForwardingScreens::install(navigator);
    struct Uninstall {
        // The port is global, so it must be emptied before the next test. A destructor does this
        // even when an ASSERT leaves the test early.
        ~Uninstall() { LinkForwarderPort::install(nullptr); }
    } uninstall;
    const auto dave = contactOf(jo, QStringLiteral("dave@jabber.example"));
    auto home = std::make_shared<ViewController>();
    showRoot(home);
    // Walks the whole forwarding path once: action sheet, IM, form, one recipient, Go. The lambda
    // returns nothing, so it may use ASSERT, but a failure ends only the lambda and not the test
    // around it.
    const auto forwardByIM = [&](const std::shared_ptr<LinkForwarder>& forwarder) {
        auto anchor = std::make_shared<View>(QRectF(200, 200, 40, 40));
        home->view()->addSubview(anchor);
        forwarder->handleForward({nullptr, anchor.get(), std::nullopt});
        settle();
        ASSERT_NE(ptest::showingActionSheet(), nullptr);
        ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("IM")));
        NewChatController* shown = waitForTop<NewChatController>();
        ASSERT_NE(shown, nullptr) << "the new-chat form";
        // The forwarder makes this form itself, so open() is not used. The member has to be set by
        // hand, because pickResult() and the checks after the call read it.
        form = std::static_pointer_cast<NewChatController>(shown->shared_from_this());
        anchor->removeFromSuperview();
        // Takes the place of the wait in open(): no key may be sent before the input's editor has
        // the focus.
        ASSERT_TRUE(ptest::waitUntil([&] {
            settle();
            return QApplication::focusWidget() == form->multiTextField()->inputField()->editor();
        }));
        type(QStringLiteral("dav"));
        pickResult(dave);
        ASSERT_TRUE(ptest::waitUntil([&] { return form->invitees().size() == 1; }));
        clickRight(*form);
        ASSERT_EQ(waitForShownChat(), dave);
    };

    const QString link = QStringLiteral("http://example.org/tea?kind=oolong");
    forwardByIM(LinkForwarder::initWithUrl(link));
    EXPECT_EQ(form->navigationItem()->title(), QStringLiteral("Forward Link"));
    ASSERT_TRUE(waitForCall(QStringLiteral("sendmessage")));
    // Only the start of the address is compared, which allows for something after the username.
    EXPECT_TRUE(lastParam(QStringLiteral("sendmessage"), QStringLiteral("to")).startsWith(dave->username()));
    EXPECT_TRUE(lastParam(QStringLiteral("sendmessage"), QStringLiteral("body")).contains(link))
        << lastParam(QStringLiteral("sendmessage"), QStringLiteral("body")).toStdString();

    const QByteArray bytes("tea notes\n");
    // Builds a finished download from Erin without a server. The declared size is that of the
    // bytes appended, ten here, and the states are set in the order of a real transfer:
    // connecting, data, done.
    auto file = FileTransfer::initForReceiveFile(jo, QStringLiteral("erin@jabber.example"),
                                                 QStringLiteral("notes.txt"), std::uint32_t(bytes.size()),
                                                 QStringLiteral("tk"), QString());
    file->updateState(FileTransfer::StateConnecting, 0);
    file->appendDataForReceiving(bytes);
    file->updateState(FileTransfer::StateDone, file->length());
    chats->shown.clear();
    forwardByIM(LinkForwarder::initWithFileTransfer(file));
    // Checked again because a failure inside forwardByIM() does not stop the test, and back() on
    // an empty list is undefined.
    ASSERT_FALSE(chats->shown.empty());
    std::shared_ptr<FileTransfer> sent;
    for (const auto& message : chats->shown.back()->loadedMessages())
        if (const auto transfer = std::dynamic_pointer_cast<FileTransfer>(message))
            sent = transfer;
    ASSERT_NE(sent, nullptr) << "in the chat at once";
    // The received object must stay as it is; the chat with Dave gets one of its own that has the
    // same file name.
    EXPECT_NE(sent, file) << "a new outgoing transfer";
    EXPECT_EQ(sent->fileName(), QStringLiteral("notes.txt"));
    ASSERT_TRUE(waitForCall(QStringLiteral("sendfile")));
    EXPECT_EQ(lastParam(QStringLiteral("sendfile"), QStringLiteral("filename")), QStringLiteral("notes.txt"));
    EXPECT_TRUE(lastParam(QStringLiteral("sendfile"), QStringLiteral("to")).startsWith(dave->username()));
}
