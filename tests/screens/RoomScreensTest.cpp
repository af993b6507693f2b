/*
 * Drives the chat room screens (the join form, the start and invitation form, and the room info)
 * against a simulated server, checking both what the cells show and which calls reach the
 * simulator. An action goes out through a click or through the delegate's server; the effect comes
 * back later as a changed room object, an alert or a recorded call, so the tests poll for it
 * before asserting. Accounts are not online by themselves after the fixture's set-up, and tests
 * that need a connection sign on first. The simulator's call counts run on within a test, so an
 * expected count includes the calls of earlier steps.
 */
#include "AccountScreensTestSupport.h"

#include "SimXml.h"
#include "chat/MultiChatController.h"
#include "chat/ScreenNavigator.h"
#include "foundation/Preferences.h"
#include "model/BuddyAccount.h"
#include "model/GroupChatAccount.h"
#include "model/Service.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Switch.h"
#include "rooms/BigRedButton.h"
#include "rooms/EditGroupChatFieldsController.h"
#include "rooms/GroupChatInfoController.h"
#include "rooms/JoinChatRoomController.h"
#include "screenkit/AccountTile.h"
#include "shell/Alerts.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueSwitchCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/EditSelectionController.h"
#include "shell/LabelNameValueCell.h"

#include <QDateTime>

namespace {

using atest::AccountScreensTest;
using namespace std::chrono_literals;

const QString kGail = QStringLiteral("gail@gmail.example");
const QString kJo = QStringLiteral("jo@jabber.example");
// Shared by the scenario's locked room and the tests that join it. It is also searched for in the
// saved archive and in the log, so it must be a string that cannot turn up there for another
// reason.
const QString kRoomPassword = QStringLiteral("door-7f3q");

// The screens the room info reaches through its links, recorded; the application's parts are
// those the application's navigator lends.
class RecordingLinks : public ScreenNavigator {
public:
    explicit RecordingLinks(std::shared_ptr<Navigator> application) : application_(std::move(application)) {}
    ScreenParts* parts() override { return application_->parts(); }
    std::shared_ptr<ViewController> roomInviteForm(const std::shared_ptr<GroupChat>& room) override
    {
        // Recorded by pointer, so a test can check that the form was asked for the very room the
        // info shows.
        inviteRooms.append(room);
        // The caller presents what it gets, so an empty controller is enough for a test to see a
        // presentation open and to dismiss it again.
        return std::make_shared<ViewController>();
    }
    void showContactDetails(const std::shared_ptr<Account>& contact, ViewController&, View*) override
    {
        // Nothing is put on screen, so the info stays on top and the test can go on with its table
        // after the tap.
        detailsShown.append(contact);
    }
    QList<std::shared_ptr<GroupChat>> inviteRooms;
    QList<std::shared_ptr<Account>> detailsShown;

private:
    const std::shared_ptr<Navigator> application_;
};

// Fixture with one own account each on AIM, Jabber and Google Talk, four AIM contacts, an open AIM
// room and a Jabber room with a password. Tests reach the screens either through the application's
// navigator or through links, which records instead of showing.
class RoomScreensTest : public AccountScreensTest {
protected:
    void SetUp() override
    {
        AccountScreensTest::SetUp();
        links = std::make_shared<RecordingLinks>(navigator);
        launch();
        // These pointers belong to the present launch. A test that restarts the application has to
        // look its account up again by key before using it.
        alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
        jo = ownAccount(ServiceJabber, kJo);
        gail = ownAccount(ServiceGTalk, kGail);
    }
    void TearDown() override { AccountScreensTest::TearDown(); }

    std::vector<std::pair<QString, QString>> simAccounts() const override
    {
        // The order matters: adjustScenario() gives the contacts to accounts[0], which has to be
        // alice's.
        return {{QStringLiteral("aim"), QStringLiteral("alice")},
                {QStringLiteral("jabber"), kJo},
                {QStringLiteral("gtalk"), kGail}};
    }
    void adjustScenario(SimScenario& scenario) override
    {
        // These are alice's contacts alone. The Jabber people used in the tests are room members
        // or plain handles and get no contact entry here.
        for (const char* name : {"bob", "carol", "dave", "erin"}) {
            SimContact contact;
            contact.user = QString::fromLatin1(name);
            contact.mode = QStringLiteral("available");
            scenario.accounts[0].contacts.append(contact);
        }
        SimRoom lounge;
        // An account key is the service, a colon and the user name. The same form is built for jo
        // below and again when the account is looked up after a restart.
        lounge.account = QStringLiteral("aim:alice");
        lounge.name = QStringLiteral("lounge");
        lounge.members = {QStringLiteral("bob")};
        SimRoom vault;
        vault.account = QStringLiteral("jabber:") + kJo;
        vault.name = QStringLiteral("vault");
        vault.members = {QStringLiteral("kim@jabber.example"), QStringLiteral("lee@jabber.example")};
        // The lounge gets no password, which makes it the public case; a join to this room has to
        // bring the matching one.
        vault.password = kRoomPassword;
        scenario.rooms = {lounge, vault};
    }

    std::shared_ptr<BuddyAccount> contact(const QString& name, const std::shared_ptr<UserAccount>& account)
    {
        return user().buddyAccountByHandle(name, account, true);
    }

    // The join form as the chat list opens it for one account: a form sheet over the window.
    JoinChatRoomController* openJoinForm(const std::shared_ptr<UserAccount>& account)
    {
        // Nothing is kept from the launch itself; the form is found as the top controller once it
        // shows. The returned pointer may be null, which callers assert against, and it must not
        // be used after the form has closed.
        JoinChatRoomController::launch(account, *list, *links);
        return waitForTop<JoinChatRoomController>();
    }

    // A stand-in for the new-chat form: the first screen of a form sheet stack.
    NavigationController* presentNewChatStack()
    {
        // The empty root controller makes the form under test the second screen of the stack, so a
        // test can tell whether closing takes down the whole sheet and not just the pushed form.
        auto stack = EditScreenCloser::navigationControllerPelluneStyle(std::make_shared<ViewController>());
        delegate->launchFormSheetModalController(stack, list.get(), false);
        settle();
        // The local shared pointer ends here, so the result stays valid only as long as the
        // presentation holds the stack. Callers use it up to the dismissal and ask for a new one
        // for the next form.
        return stack.get();
    }

    std::shared_ptr<GroupChat> waitForJoinedRoom(const QString& room,
                                                 const std::shared_ptr<UserAccount>& account)
    {
        std::shared_ptr<GroupChat> found;
        ptest::waitUntil(
            [&] {
                // Looked up anew on each poll, since the room object may not exist until the join
                // has been processed.
                found = user().chatFromRoom(room, account);
                return found != nullptr && found->isInRoom();
            },
            kLimit);
        return found;
    }

    static QStringList names(const QList<std::shared_ptr<BuddyAccount>>& contacts)
    {
        QStringList out;
        for (const auto& c : contacts)
            out << c->username();
        // Participants are compared as a set: sorting removes the order of arrival, so expected
        // lists must be written alphabetically, as in bob, carol, dave.
        out.sort();
        return out;
    }

    // Plays a room event into one account's stream as if the server had sent it. The assertion
    // macro returns from this helper only, so after a failure the calling test records it and runs
    // on.
    void injectRoomEvent(const std::shared_ptr<UserAccount>& account, const QString& room,
                         const QString& type, const QStringList& members)
    {
        ASSERT_GE(sim.injectForAccount(account->key(),
                                       SimXml::roomEvent(account->key(), room, type,
                                                         QDateTime::currentMSecsSinceEpoch(), members)),
                  0);
    }

    std::shared_ptr<RecordingLinks> links;
    std::shared_ptr<UserAccount> alice;
    std::shared_ptr<UserAccount> jo;
    std::shared_ptr<UserAccount> gail;
};

TEST_F(RoomScreensTest, TheJoinFormShowsTheRowsOfTheAccountsService)
{
    struct Case {
        std::shared_ptr<UserAccount> account;
        int rows;
        QString server;
    };
    // Rows are those of section 1. AIM has two and no server cell; Jabber has four with an empty
    // server; Google Talk has four with the server already filled in from the preferences.
    const Case cases[] = {
        {alice, 2, QString()},
        {jo, 4, QString()},
        {gail, 4, Preferences::googleTalkGroupChatServer()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account->key().toStdString());
        JoinChatRoomController* form = openJoinForm(c.account);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->title(), QStringLiteral("Join Chat Room"));
        EXPECT_EQ(form->numberOfRowsInSection(form->tableView(), 1), c.rows);
        EXPECT_EQ(form->userAccountCell()->valueString(), c.account->username());
        // The server cell exists exactly in the four-row form, so 2 rows must go with a null cell
        // and 4 rows with a real one.
        EXPECT_EQ(form->serverCell() != nullptr, c.rows == 4);
        // The password cell is reached under the same condition, because the two-row form has
        // neither.
        if (form->serverCell() != nullptr) {
            EXPECT_EQ(form->serverCell()->value()->text(), c.server);
            EXPECT_TRUE(form->passwordCell()->value()->isSecureTextEntry());
            EXPECT_EQ(form->serverCell()->value()->placeholder(), Preferences::exampleChatRoomServer());
        }
        EXPECT_TRUE(ptest::waitUntil([&] { return form->chatRoomCell()->value()->isFirstResponder(); }))
            << "the keyboard goes to the room";
        EXPECT_FALSE(form->joinItem()->isEnabled());
        typeInto(form->chatRoomCell()->value(), QStringLiteral("x"));
        EXPECT_TRUE(form->joinItem()->isEnabled()) << "one character enables Join";
        // The key goes to the field's inner editor, so the change arrives as typing does and the
        // Join item is updated by it.
        QTest::keyClick(form->chatRoomCell()->value()->editor(), Qt::Key_Backspace);
        EXPECT_FALSE(form->joinItem()->isEnabled()) << "an empty room disables it again";
        // These entries are for the picture. They also make this the pass in which a filled-in
        // form is cancelled.
        if (c.account == jo) {
            typeInto(form->chatRoomCell()->value(), QStringLiteral("vault"));
            typeInto(form->serverCell()->value(), QStringLiteral("conference.jabber.example"));
            settle();
            Screenshot::save(*window, QStringLiteral("room-join-form"));
        }
        // The form must be gone before the next pass, or the wait for the top form could find this
        // one instead of the next account's.
        clickLeft(*form);
        ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); })) << "Cancel closes the form";
    }
    // Three forms were opened and cancelled, one of them with a room and a server typed in, and
    // none of them sent a join.
    EXPECT_EQ(sim.callCount(QStringLiteral("joinchat")), 0);
}

TEST_F(RoomScreensTest, TheChatListsNewRoomOpensThePickerAndTheFormIsPushedOverIt)
{
    // The application's navigator, as the chat list asks it.
    const std::shared_ptr<ScreenNavigator>& chats = navigator;
    // The one navigator serves as both arguments, so the list and the screens it opens share the
    // same parts.
    auto chatList = std::make_shared<MultiChatController>(chats, chats);
    chats->pickChatRoomAccount({alice, jo}, *chatList, *list);
    auto* picker = waitForTop<EditSelectionController>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title(), QStringLiteral("Join Chat Room"));
    // Rows follow the order of the accounts handed over: with alice and jo, row 1 is jo, which the
    // form's account confirms below.
    clickRow(picker->tableView(), IndexPath::forRow(1, 0));
    auto* form = waitForTop<JoinChatRoomController>();
    ASSERT_NE(form, nullptr) << "pushed over the picker";
    EXPECT_EQ(form->userAccount(), jo);
    // The picker and the form share one stack, which is why a single Cancel has to close both.
    EXPECT_EQ(form->navigationController()->viewControllers().size(), 2u);
    clickLeft(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); })) << "the picker goes with the form";

    // With the account already known there is no picker, and the form is waited for again because
    // the earlier pointer went with its sheet.
    chats->openJoinChatRoomForm(alice, *list);
    form = waitForTop<JoinChatRoomController>();
    ASSERT_NE(form, nullptr) << "a form sheet of its own";
    EXPECT_EQ(form->userAccount(), alice);
    clickLeft(*form);
    EXPECT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }));
}

TEST_F(RoomScreensTest, JoiningAPublicRoomOpensItWhenTheServerReportsItJoined)
{
    signOn({alice});
    JoinChatRoomController* form = openJoinForm(alice);
    ASSERT_NE(form, nullptr);
    typeInto(form->chatRoomCell()->value(), QStringLiteral("lounge"));
    // The right item is Join. The form is expected to close first, and the room is then found
    // through the user's chats, not through the form.
    clickRight(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); })) << "the form closes";
    const auto room = waitForJoinedRoom(QStringLiteral("lounge"), alice);
    ASSERT_NE(room, nullptr);
    const auto call = sim.lastCall(QStringLiteral("joinchat"));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->param(QStringLiteral("room")), QStringLiteral("lounge"));
    // What the AIM form has no row for is left out of the call altogether; has() would also report
    // a parameter sent empty.
    EXPECT_FALSE(call->has(QStringLiteral("server")));
    EXPECT_FALSE(call->has(QStringLiteral("password")));
    ASSERT_TRUE(ptest::waitUntil([&] { return popover->joinedRooms.contains(room); })) << "its chat opens";
    // The participant list may fill after the room counts as joined, so it is polled separately.
    EXPECT_TRUE(ptest::waitUntil([&] { return names(room->chatParticipants()) == QStringList{"bob"}; }));
    EXPECT_FALSE(room->isBookmarked()) << "Auto Join was off";
}

TEST_F(RoomScreensTest, AWrongPasswordIsShownAndAnOfflineAccountsJoinIsRefusedInTheForm)
{
    // No sign-on yet: this first half covers the refusal made before anything is sent.
    JoinChatRoomController* form = openJoinForm(jo);
    ASSERT_NE(form, nullptr);
    typeInto(form->chatRoomCell()->value(), QStringLiteral("vault"));
    clickRight(*form);
    const auto [title, message] = takeAlert();
    EXPECT_EQ(title, QStringLiteral("Unable to complete request"));
    EXPECT_FALSE(message.isEmpty());
    // Comparing with the old pointer shows that it is the same form and not a new one opened after
    // the alert.
    EXPECT_EQ(waitForTop<JoinChatRoomController>(), form) << "the form stays with its contents";
    EXPECT_EQ(form->chatRoomCell()->value()->text(), QStringLiteral("vault"));
    clickLeft(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }));

    signOn({jo});
    form = openJoinForm(jo);
    ASSERT_NE(form, nullptr);
    typeInto(form->chatRoomCell()->value(), QStringLiteral("vault"));
    typeInto(form->passwordCell()->value(), QStringLiteral("wr0ng-pw"));
    clickRight(*form);
    const auto [errorTitle, errorMessage] = takeAlert();
    EXPECT_EQ(errorTitle, QStringLiteral("Error")) << "the server's refusal is shown";
    // The signed-off attempt above sent nothing, so the wrong password's join is the first and
    // only call: 0 + 1 = 1.
    EXPECT_EQ(sim.callCount(QStringLiteral("joinchat")), 1);
    // Both outcomes are accepted: the refused join may leave no room object, or one that is not
    // joined.
    const auto room = user().chatFromRoom(QStringLiteral("vault"), jo);
    EXPECT_TRUE(room == nullptr || !room->isInRoom());
    EXPECT_FALSE(Log::logContent().contains(QStringLiteral("wr0ng-pw"))) << "no password in the log";
}

TEST_F(RoomScreensTest, AutoJoinKeepsThePasswordEncipheredWithTheBookmarkAndRejoinsWithIt)
{
    signOn({jo});
    JoinChatRoomController* form = openJoinForm(jo);
    ASSERT_NE(form, nullptr);
    typeInto(form->chatRoomCell()->value(), QStringLiteral("vault"));
    typeInto(form->passwordCell()->value(), kRoomPassword);
    // The tap goes to the switch itself, and the next check makes sure it took effect before the
    // form is submitted.
    clickView(form->autoJoinCell()->value());
    ASSERT_TRUE(form->autoJoinCell()->value()->isOn());
    clickRight(*form);
    auto room = waitForJoinedRoom(QStringLiteral("vault"), jo);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(sim.lastCall(QStringLiteral("joinchat"))->param(QStringLiteral("password")), kRoomPassword);
    // The bookmark is made apart from the join, so being in the room does not yet mean it is
    // bookmarked.
    ASSERT_TRUE(ptest::waitUntil([&] { return room->isBookmarked(); }));
    // Read back through the model the password is in plain form again, while the archive check
    // below looks at the stored bytes.
    EXPECT_EQ(user().bookmarkedGroupChatPassword(*room), kRoomPassword);
    // A new room and its events reach the store on a later turn.
    ASSERT_TRUE(ptest::waitUntil([&] { return room->status() == Domain::StatusRead; }));
    settle();
    // Writes the model's archives out now, so that there is a bookmark file to read without
    // quitting.
    delegate->saveBL();
    const QByteArray archive = ptest::readFile(archivePath(QStringLiteral("pelluneIMGCBookmarks")));
    // An empty file would pass the next check without proving anything, so the archive must be
    // shown to have content first.
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_FALSE(archive.contains(kRoomPassword.toUtf8())) << "enciphered in the bookmark";

    // Quitting and launching again: signing on joins the room with the password.
    popover->joinedRooms.clear();
    // The recorded rooms and this reference belong to the run that ends here. With the list
    // emptied, the later check that no chat opened covers just the joins after the relaunch.
    room.reset();
    sim.restart();
    restart();
    // The fixture's pointer is from the previous run, so the account is fetched again under its
    // service and user name.
    jo = user().existingUserAccountFromKey(QStringLiteral("jabber:") + kJo);
    ASSERT_NE(jo, nullptr);
    // The launch signs the account on again by itself, as it was online at the quit.
    if (!ptest::waitUntil([&] { return jo->online(); }, kLimit))
        signOn({jo});
    // One join from the form and one after the relaunch make 2: the simulator's count carries on
    // over its own restart. The test does nothing to cause the second join beyond having the
    // account online.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("joinchat")) == 2; }, kLimit))
        << "the bookmarked room is joined on its own";
    EXPECT_EQ(sim.lastCall(QStringLiteral("joinchat"))->param(QStringLiteral("password")), kRoomPassword);
    room = waitForJoinedRoom(QStringLiteral("vault"), jo);
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->isBookmarked());
    EXPECT_TRUE(popover->joinedRooms.isEmpty()) << "an automatic join opens no chat";

    // Signed off and on again: the same.
    delegate->server()->logoutSingleAccount(jo);
    // Both conditions are needed. If the room still counted as joined from before, the wait after
    // the next sign-on would succeed at once without a new join.
    ASSERT_TRUE(ptest::waitUntil([&] { return !jo->online() && !room->isInRoom(); }, kLimit));
    signOn({jo});
    // The third join, after 1 from the form and 1 from the relaunch; its password again comes from
    // the bookmark, since no form was involved.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("joinchat")) == 3; }, kLimit));
    EXPECT_EQ(sim.lastCall(QStringLiteral("joinchat"))->param(QStringLiteral("password")), kRoomPassword);
    EXPECT_NE(waitForJoinedRoom(QStringLiteral("vault"), jo), nullptr);
    EXPECT_FALSE(Log::logContent().contains(kRoomPassword)) << "never logged";
}

TEST_F(RoomScreensTest, TheStartFormShowsTheRowsOfTheAccountsServiceAndTheOpenRoom)
{
    const auto kim = contact(QStringLiteral("kim@jabber.example"), jo);
    const auto bob = contact(QStringLiteral("bob"), alice);
    // Makes the room object without joining it. The form depends on whether it is given a room, so
    // no account has to sign on for this test.
    const auto jabberRoom = user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("vault"), jo);
    struct Case {
        EditGroupChatFieldsController::Contacts invitees;
        std::shared_ptr<GroupChat> room;
        int rows;
    };
    // An AIM contact gives the invitation message row alone. A Jabber contact gives 3 rows for a
    // new room and 2 for an existing one.
    const Case cases[] = {
        {{bob}, nullptr, 1},
        {{kim}, nullptr, 3},
        {{kim}, jabberRoom, 2},
    };
    for (const Case& c : cases) {
        NavigationController* stack = presentNewChatStack();
        auto form = EditGroupChatFieldsController::pushOn(*stack, c.invitees, c.room, links);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(waitForTop<EditGroupChatFieldsController>(), form.get());
        EXPECT_EQ(form->numberOfRowsInSection(form->tableView(), 1), c.rows);
        // The separator follows each name, the last one included, so a single invitee already ends
        // in a semicolon and a space.
        EXPECT_EQ(form->inviteesCell()->valueString(), c.invitees.first()->display() + QStringLiteral("; "));
        EXPECT_EQ(form->inviteMessageCell()->value()->placeholder(), QStringLiteral("Join my chatroom"));
        // The one-row form has no room name to look at, so these cells are touched for Jabber
        // alone.
        if (c.rows > 1) {
            // For a room that already exists the name is shown but cannot be edited; for a new one
            // it is open for typing.
            EXPECT_EQ(form->chatRoomNameCell()->value()->isEnabled(), c.room == nullptr);
            EXPECT_EQ(form->chatRoomNameCell()->value()->placeholder(), QStringLiteral("enter chat room"));
        }
        if (c.room != nullptr) {
            EXPECT_EQ(form->chatRoomNameCell()->value()->text(), QStringLiteral("vault"));
        }
        // Dismissed from outside and not through the form's own buttons, so neither Start nor
        // Cancel runs between the passes.
        stack->dismissModalViewController(false);
        settle();
    }
}

TEST_F(RoomScreensTest, StartingARoomWithThreeContactsThenInvitingOneMore)
{
    signOn({alice, jo});
    const auto bob = contact(QStringLiteral("bob"), alice);
    const auto carol = contact(QStringLiteral("carol"), alice);
    const auto dave = contact(QStringLiteral("dave"), alice);
    const auto erin = contact(QStringLiteral("erin"), alice);
    const auto kim = contact(QStringLiteral("kim@jabber.example"), jo);

    NavigationController* stack = presentNewChatStack();
    // kim stands between alice's contacts on purpose of the check: the first invitee, bob, fixes
    // the account as alice, and a contact of another account is taken out wherever it stands in
    // the list.
    auto form = EditGroupChatFieldsController::pushOn(*stack, {bob, carol, kim, dave}, nullptr, links);
    ASSERT_EQ(waitForTop<EditGroupChatFieldsController>(), form.get());
    EXPECT_EQ(form->userAccount(), alice) << "the first invitee's account";
    EXPECT_EQ(form->inviteesCell()->valueString(),
              bob->display() + "; " + carol->display() + "; " + dave->display() + "; ");
    ASSERT_NE(form->refusedCell(), nullptr) << "the contact of another account is named, not invited";
    EXPECT_TRUE(form->refusedCell()->valueString().contains(kim->display()));
    EXPECT_TRUE(form->refusedCell()->valueString().contains(alice->display()));
    ASSERT_TRUE(ptest::waitUntil([&] { return form->inviteMessageCell()->value()->isFirstResponder(); }));
    // Spaces alone are trimmed to nothing, and the call is then expected to carry no message
    // parameter at all.
    typeInto(form->inviteMessageCell()->value(), QStringLiteral("   "));
    settle();
    Screenshot::save(*window, QStringLiteral("room-start-form"));
    clickRight(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); })) << "the whole presentation closes";
    ASSERT_TRUE(ptest::waitUntil([&] { return popover->joinedRooms.size() == 1; }, kLimit))
        << "the room opens";
    // The test never gave the room a name, so the opened chat is the way to learn which room was
    // started.
    const auto room = popover->joinedRooms.first();
    const auto call = sim.lastCall(QStringLiteral("startchat"));
    ASSERT_TRUE(call.has_value());
    // Invitees are joined by bars in the order they were chosen, with kim missing from between
    // carol and dave.
    EXPECT_EQ(call->param(QStringLiteral("invite")), QStringLiteral("bob|carol|dave"));
    EXPECT_FALSE(call->has(QStringLiteral("msg"))) << "spaces are no message";
    EXPECT_FALSE(call->has(QStringLiteral("room")));
    EXPECT_TRUE(ptest::waitUntil([&] {
        return names(room->chatParticipants()) == (QStringList{"bob", "carol", "dave"});
    }));

    stack = presentNewChatStack();
    form = EditGroupChatFieldsController::pushOn(*stack, {erin}, room, links);
    ASSERT_EQ(waitForTop<EditGroupChatFieldsController>(), form.get());
    // The outer spaces are cut and the inner one is kept, so the server gets "come in".
    typeInto(form->inviteMessageCell()->value(), QStringLiteral(" come in "));
    clickRight(*form);
    ASSERT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("invitechat")) == 1; }, kLimit));
    const auto invite = sim.lastCall(QStringLiteral("invitechat"));
    EXPECT_EQ(invite->param(QStringLiteral("room")), room->room());
    EXPECT_EQ(invite->param(QStringLiteral("msg")), QStringLiteral("come in"));
    EXPECT_EQ(invite->param(QStringLiteral("invite")), QStringLiteral("erin"));
    EXPECT_TRUE(ptest::waitUntil([&] {
        return names(room->chatParticipants()) == (QStringList{"bob", "carol", "dave", "erin"});
    }));

    // Only a contact of another account: nobody to invite, and the form says so.
    stack = presentNewChatStack();
    // The room is alice's and kim belongs to jo, which leaves the list of invitees empty.
    form = EditGroupChatFieldsController::pushOn(*stack, {kim}, room, links);
    ASSERT_EQ(waitForTop<EditGroupChatFieldsController>(), form.get());
    EXPECT_TRUE(form->invitees().isEmpty());
    clickRight(*form);
    const auto [title, message] = takeAlert();
    EXPECT_EQ(title, QStringLiteral("Unable to complete request"));
    EXPECT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }));
    // Still the one invitation sent for erin: with nobody to invite, the form raises its alert and
    // makes no call.
    EXPECT_EQ(sim.callCount(QStringLiteral("invitechat")), 1);
}

// Unlike the join form, which stays open with its contents when the account is offline, this form
// closes although the request was refused.
TEST_F(RoomScreensTest, AStartThatCannotGoOutIsShownAndTheFormStillCloses)
{
    const auto bob = contact(QStringLiteral("bob"), alice);
    NavigationController* stack = presentNewChatStack();
    auto form = EditGroupChatFieldsController::pushOn(*stack, {bob}, nullptr, links);
    ASSERT_EQ(waitForTop<EditGroupChatFieldsController>(), form.get());
    clickRight(*form);
    const auto [title, message] = takeAlert();
    EXPECT_EQ(title, QStringLiteral("Unable to complete request")) << "alice is signed off";
    EXPECT_TRUE(ptest::waitUntil([&] { return !isPresenting(); }));
    // The refusal comes before the simulator is reached, so the alert is not a server answer.
    EXPECT_EQ(sim.callCount(QStringLiteral("startchat")), 0);
}

TEST_F(RoomScreensTest, RoomInfoFollowsParticipantsThroughReinviteLeaveAndRejoin)
{
    signOn({alice});
    // Joined through the server object and not the form, since the subject here is the info
    // screen.
    delegate->server()->joinChatRoom(alice, QStringLiteral("lounge"), {}, {}, false, false);
    const auto room = waitForJoinedRoom(QStringLiteral("lounge"), alice);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return names(room->chatParticipants()) == QStringList{"bob"}; }));
    const auto carol = contact(QStringLiteral("carol"), alice);
    // This is the first invitechat call, which is why the re-invitation further down is expected
    // as the second.
    delegate->server()->inviteToChatRoom(alice, room->room(), {}, {carol});
    ASSERT_TRUE(ptest::waitUntil([&] { return room->chatParticipants().size() == 2; }, kLimit));

    auto info = GroupChatInfoController::pushFrom(room, *list, links);
    ASSERT_EQ(waitForTop<GroupChatInfoController>(), info.get());
    TableView* table = info->tableView();
    EXPECT_EQ(info->userAccountCell()->valueString(), alice->display());
    // Section 0 holds the account and section 1 the active participants. A section for former
    // participants exists only while there is one, so the count goes from 2 to 3 and back to 2
    // below.
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(info->titleForHeaderInSection(table, 1), QStringLiteral("Active In Chat"));
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    // The footer offers a single button that depends on the room's state: leave while joined,
    // rejoin after leaving, if the service allows it.
    EXPECT_EQ(info->footerButton(), info->leaveChatButton());
    EXPECT_EQ(info->editingStyleForRowAtIndexPath(table, IndexPath::forRow(0, 1)),
              TableViewCellEditingStyle::None)
        << "an active participant offers nothing";

    // Carol leaves: a former participant, offered for re-invitation.
    injectRoomEvent(alice, room->room(), QStringLiteral("r"), {QStringLiteral("carol")});
    // The table is not reloaded by the test; the open screen has to follow the room's event by
    // itself.
    ASSERT_TRUE(ptest::waitUntil([&] { return table->numberOfSections() == 3; }, kLimit));
    EXPECT_EQ(info->titleForHeaderInSection(table, 2), QStringLiteral("No Longer In Chat"));
    // The arguments are row, then section: row 0 of section 2.
    EXPECT_EQ(info->accountAtRow(0, 2), carol);
    // The table's delete gesture is borrowed for re-inviting. The style stays Delete and only the
    // button's title differs, so committing a Delete on this row sends an invitation and removes
    // nothing.
    EXPECT_EQ(info->editingStyleForRowAtIndexPath(table, IndexPath::forRow(0, 2)),
              TableViewCellEditingStyle::Delete);
    EXPECT_EQ(info->titleForDeleteConfirmationButtonForRowAtIndexPath(table, IndexPath::forRow(0, 2)),
              QStringLiteral("Re-Invite"));
    settle();
    Screenshot::save(*window, QStringLiteral("room-info-active-and-former"));

    // A tap on a participant's tile opens the details; the own account's does nothing.
    info->onMainAction(alice, nullptr);
    EXPECT_TRUE(links->detailsShown.isEmpty());
    TableViewCell* bobCell = table->cellForRowAtIndexPath(IndexPath::forRow(0, 1));
    ASSERT_NE(bobCell, nullptr);
    // The tile is found by its tag within the cell, so the tag must stay on the view that takes
    // the tap.
    clickView(bobCell->contentView()->viewWithTag(GroupChatInfoController::kTileTag));
    ASSERT_TRUE(ptest::waitUntil([&] { return links->detailsShown.size() == 1; }));
    EXPECT_EQ(links->detailsShown.first()->username(), QStringLiteral("bob"));

    // Stands for pressing the confirmation button on carol's row. The section index is valid only
    // while the former participants' section is still there.
    info->commitEditingStyle(table, TableViewCellEditingStyle::Delete, IndexPath::forRow(0, 2));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("invitechat")) == 2; }, kLimit));
    EXPECT_EQ(sim.lastCall(QStringLiteral("invitechat"))->param(QStringLiteral("invite")),
              QStringLiteral("carol"));
    EXPECT_FALSE(sim.lastCall(QStringLiteral("invitechat"))->has(QStringLiteral("msg")));
    ASSERT_TRUE(ptest::waitUntil([&] { return table->numberOfSections() == 2; }, kLimit)) << "carol is back";

    // Auto Join on and off again: the bookmark follows, the room stays joined.
    clickView(info->autoJoinCell()->value());
    // Checked without waiting: the bookmark has to change within the tap itself, not after a
    // server answer.
    EXPECT_TRUE(room->isBookmarked());
    clickView(info->autoJoinCell()->value());
    EXPECT_FALSE(room->isBookmarked());
    EXPECT_TRUE(room->isInRoom());

    // The Add button opens the invitation form for this room.
    clickRight(*info);
    ASSERT_EQ(links->inviteRooms.size(), 1);
    EXPECT_EQ(links->inviteRooms.first(), room);
    ASSERT_TRUE(ptest::waitUntil([&] { return isPresenting(); }));
    // The recorded empty form covers the info screen and has to go before the Leave button can be
    // clicked.
    window->rootViewController()->dismissModalViewController(false);
    settle();

    // Leave, confirmed.
    clickView(info->leaveChatButton()->button());
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Leave Chat"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Yes")));
    ASSERT_TRUE(ptest::waitUntil([&] { return !room->isInRoom(); }, kLimit));
    // The last leave call names the room, and the room object is kept after leaving, which is what
    // lets the info offer to rejoin it.
    EXPECT_EQ(sim.lastCall(QStringLiteral("leavechat"))->param(QStringLiteral("room")), room->room());
    ASSERT_TRUE(ptest::waitUntil([&] { return info->footerButton() == info->rejoinChatButton(); }))
        << "an AIM room can be joined again";
    settle();
    Screenshot::save(*window, QStringLiteral("room-info-left"));

    clickView(info->rejoinChatButton()->button());
    ASSERT_TRUE(ptest::waitUntil([&] { return room->isInRoom(); }, kLimit));
    const auto rejoin = sim.lastCall(QStringLiteral("joinchat"));
    // The rejoin uses the room's own name and, for a room without a password, leaves the parameter
    // out.
    EXPECT_EQ(rejoin->param(QStringLiteral("room")), QStringLiteral("lounge"));
    EXPECT_FALSE(rejoin->has(QStringLiteral("password")));
    EXPECT_TRUE(ptest::waitUntil([&] { return info->footerButton() == info->leaveChatButton(); }));
}

TEST_F(RoomScreensTest, ALeftJabberRoomOffersNoRejoinAndAnOfflineAccountNoButton)
{
    signOn({jo});
    delegate->server()->joinChatRoom(jo, QStringLiteral("vault"), {}, kRoomPassword, false, false);
    const auto room = waitForJoinedRoom(QStringLiteral("vault"), jo);
    ASSERT_NE(room, nullptr);
    // From the chats pane's info button: in a popover.
    auto infoPopover = GroupChatInfoController::presentInPopover(room, list->navigationItem()->rightBarButtonItem().get(), links);
    ASSERT_NE(infoPopover, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return infoPopover->isPopoverVisible(); }));
    // In a popover the info comes wrapped in a navigation controller, so it has to be looked for
    // as that controller's top screen.
    auto* shown = dynamic_cast<NavigationController*>(infoPopover->contentViewController());
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(dynamic_cast<GroupChatInfoController*>(shown->topViewController()), nullptr);
    settle();
    Screenshot::save(*window, QStringLiteral("room-info-popover"));
    // Closed before the info is pushed onto the list, so that the following checks concern one
    // info screen alone.
    infoPopover->dismissPopover(false);
    settle();

    auto info = GroupChatInfoController::pushFrom(room, *list, links);
    ASSERT_EQ(waitForTop<GroupChatInfoController>(), info.get());
    EXPECT_EQ(info->footerButton(), info->leaveChatButton());

    // An invitation or a leave the server refuses is shown; the room stays joined.
    sim.answerWith(QStringLiteral("invitechat"), SimXml::failure(QStringLiteral("not.allowed")));
    delegate->server()->inviteToChatRoom(jo, room->room(), {},
                                         {contact(QStringLiteral("max@jabber.example"), jo)});
    const auto [inviteTitle, inviteMessage] = takeAlert();
    EXPECT_EQ(inviteTitle, QStringLiteral("Error"));
    // The prepared refusal has to be used up by the next leave, because the leave after it must go
    // through to the simulator and succeed.
    sim.answerWith(QStringLiteral("leavechat"), SimXml::failure(QStringLiteral("not.allowed")));
    // Leaves without the confirmation that the button asks for, so the next alert is already the
    // server's refusal.
    info->doEnd();
    const auto [refusedTitle, refusedMessage] = takeAlert();
    EXPECT_EQ(refusedTitle, QStringLiteral("Error"));
    EXPECT_TRUE(room->isInRoom());
    // The footer follows the room's state and not the attempt: a refused leave keeps the Leave
    // button.
    EXPECT_EQ(info->footerButton(), info->leaveChatButton());

    delegate->server()->leaveChatRoom(jo, room->room());
    ASSERT_TRUE(ptest::waitUntil([&] { return !room->isInRoom(); }, kLimit));
    EXPECT_EQ(info->footerButton(), nullptr) << "a Jabber room is not joined again from here";
    delegate->server()->logoutSingleAccount(jo);
    ASSERT_TRUE(ptest::waitUntil([&] { return !jo->online(); }, kLimit));
    EXPECT_EQ(info->footerButton(), nullptr);
    // With no button to press, the method is called directly to show that it checks the connection
    // itself and reports it.
    info->rejoinChat();
    const auto [title, message] = takeAlert();
    EXPECT_EQ(message, Alerts::formattedMessage(QStringLiteral("Not Logged In")));
}

} // namespace
