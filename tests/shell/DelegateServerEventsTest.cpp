// The server-event hub: every kind of callback of a scripted scenario, from the simulator through
// the session, lands in the registry and the chat streams, in the store and in the notices.
#include "AlertAnswering.h"
#include "DelegateTestSupport.h"

#include "model/Chat.h"
#include "model/ChatRoomInvite.h"
#include "model/FileTransfer.h"
#include "model/Icon.h"
#include "model/InstantMessage.h"
#include "model/Thread.h"
#include "session/AccountPropertyChangeEvent.h"
#include "session/BuddyIconEvent.h"
#include "session/ConnectionState.h"
#include "session/ContactEvent.h"
#include "session/FileTransferRequest.h"
#include "session/InfoUpdatedEvent.h"
#include "session/ThreadInfo.h"

#include <QFile>

#include <functional>

using namespace dtest;

namespace {

// Account keys read service:user, and kMe has to match the hoxa account that makeScenario() adds.
// A contact's key is the account key, a '|' and the contact's name, so bob is "aim:alice|bob".
const QString kAlice = QStringLiteral("aim:alice");
const QString kMe = QStringLiteral("hoxa:me@pellune.example");

// Gives -1 when the query fails, so a failure can't pass for an empty result. A wait for == 0, ==
// 1 or >= 1 keeps polling on -1 and in the end times out, which fails the test.
qint64 count(const char* sql, const QVariantList& args = {})
{
    bool ok = false;
    const int n = SQL::queryLong(QLatin1String(sql), args, &ok);
    return ok ? n : -1;
}

// Fills in the fields that the event kinds share. Callers set the rest (mode, status, name, value,
// data) on the returned copy before they run it.
SimEvent event(SimEvent::Kind kind, const QString& from, const QString& text = {})
{
    SimEvent e;
    e.kind = kind;
    e.from = from;
    e.text = text;
    return e;
}

QStringList texts(const InstantMessageList& messages)
{
    QStringList out;
    for (const auto& m : messages)
        out << m->text();
    return out;
}

} // namespace

// The lookups ask the model anew on each call and give null for what isn't there yet, so a wait
// can poll them. delivered() instead counts on the simulator's side, which lets a test compare
// what the server took with what the store says about it.
class DelegateServerEventsTest : public DelegateTest {
protected:
    // How many times the simulator delivered a message of this text.
    int delivered(const QString& text) const
    {
        // The whole body is compared, so an answer such as "echo: ping" doesn't count as "ping". A
        // message that was sent twice and taken twice would give 2.
        int n = 0;
        for (const SimDelivery& d : sim.deliveredMessages())
            n += d.body == text ? 1 : 0;
        return n;
    }
    // Extends the base scenario rather than replacing it, so the accounts and contacts set up
    // there remain. The room belongs to kAlice and the thread to kMe, so a test that needs the
    // thread has to sign on kMe as well.
    SimScenario makeScenario() const override
    {
        SimScenario scenario = DelegateTest::makeScenario();
        SimAccount me{.service = QStringLiteral("hoxa"),
                      .user = QStringLiteral("me@pellune.example"),
                      .password = QStringLiteral("secret"),
                      .userId = 1001,
                      .credId = 2001};
        scenario.accounts.append(me);
        scenario.rooms.append(
            {.account = kAlice, .name = QStringLiteral("lounge"), .members = {QStringLiteral("bob")}});
        scenario.threads.append({.account = kMe,
                                 .id = QStringLiteral("t-1"),
                                 .subject = QStringLiteral("Weekend plans"),
                                 .membershipId = QStringLiteral("m-1"),
                                 .uniqueName = QStringLiteral("weekend"),
                                 .members = {QStringLiteral("ann@pellune.example")}});
        return scenario;
    }

    std::shared_ptr<UserAccount> account(const QString& key) const
    {
        return user().existingUserAccountFromKey(key);
    }
    // Looks among kAlice's contacts only. Null means the contact isn't in the roster, either
    // because it has not arrived yet or because it was removed.
    std::shared_ptr<BuddyAccount> contact(const QString& name) const
    {
        return user().buddyAccountFromKey(kAlice + QLatin1Char('|') + name);
    }
    // hasActiveChat() is asked first because the lookup after it creates a missing chat. Without
    // that check, a wait polling for a chat would open the very chat it is waiting for.
    std::shared_ptr<Chat> chatWith(const QString& name) const
    {
        const auto c = contact(name);
        return c && user().hasActiveChat(c) ? user().chatFromBuddyAccountAndCreateIfNotExists(c) : nullptr;
    }
    // A null chat counts as not holding the text, so the result of chatWith() or chatFromRoom()
    // can be passed in before the chat exists.
    bool chatHolds(const std::shared_ptr<Chat>& chat, const QString& text) const
    {
        return chat && texts(chat->allMessages()).contains(text);
    }
};

// Runs a table of cases in order against one launch and one session. The cases build on each
// other: carol gets a remove request before she is removed, "den" is an invitation before it is
// joined, and the accounts drop out only at the end. Moving a case can break the ones after it.
TEST_F(DelegateServerEventsTest, EveryCallbackKindLandsInTheModelTheStoreAndTheNotices)
{
    InstalledFor<ChatScreensPort, RecordingChatScreens> chats;
    InstalledFor<ContactScreensPort, RecordingContactScreens> contacts;
    // Created before the launch, so the notices of the sign-on itself are counted; the first case
    // relies on that. A notice named in a case has to be in this list.
    NoticeRecorder notices({QStringLiteral("QVBuddyListChange"), QStringLiteral("QVAccountsDataChange"),
                            QStringLiteral("QVThreadChange"), QStringLiteral("PelluneChatMessagePosted")});
    seedAccounts({kAlice, kMe}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(kAlice));
    ASSERT_TRUE(waitSignedOn(kMe));
    // Injected callbacks are addressed to the session by this token, so it is read once both
    // accounts are signed on. The same token serves callbacks for kAlice and for kMe.
    const QString token = sim.lastSessionToken();

    // act triggers the event, done is polled until it holds, and check then runs once. check may
    // therefore rely on what done has established, such as a contact that isn't null or a list
    // that isn't empty. With notice set, at least one more notice of that name must have been
    // posted since before act.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool()> done;
        std::function<void()> check;
        const char* notice = nullptr;
    };
    // The first case has nothing to trigger, since the launch has already done it; it only waits
    // for the results. The lambdas capture by reference and look objects up when they run, so an
    // entry may speak of contacts and chats that don't exist while the table is being built.
    const Case cases[] = {
        {"sign-on: roster, own status and the thread of the thread service", [] {},
         [&] { return contact(QStringLiteral("bob")) && !user().allThreads().isEmpty(); },
         [&] {
             EXPECT_TRUE(contact(QStringLiteral("bob"))->online());
             EXPECT_TRUE(contact(QStringLiteral("bob"))->hasGroupNamed(QStringLiteral("Friends")));
             // Mode 3 is also what "away" turns into in the presence and own-status cases below.
             EXPECT_EQ(contact(QStringLiteral("carol"))->mode(), 3);
             const auto thread = user().allThreads().first();
             EXPECT_EQ(thread->subject(), QStringLiteral("Weekend plans"));
             // The store is waited for separately, because done looked only at the model and the
             // rows may follow later.
             EXPECT_TRUE(ptest::waitUntil([&] {
                 return count("SELECT count(*) FROM Chat WHERE Subject=?",
                              {QStringLiteral("Weekend plans")}) == 1 &&
                        count("SELECT count(*) FROM ChatRoomEvent WHERE ChatID=?", {thread->chatID()}) >= 1;
             }));
             // Compared with 0 and not with a count taken before act: these notices may have been
             // posted during the launch, before the loop started.
             EXPECT_GT(notices.count(QStringLiteral("QVThreadChange")), 0);
             EXPECT_GT(notices.count(QStringLiteral("QVBuddyListChange")), 0);
         }},
        {"message from a contact",
         [&] {
             sim.runEvent(kAlice,
                          event(SimEvent::Kind::Message, QStringLiteral("bob"), QStringLiteral("hi there")));
         },
         [&] { return chatHolds(chatWith(QStringLiteral("bob")), QStringLiteral("hi there")); },
         [&] {
             EXPECT_EQ(count("SELECT count(*) FROM Message WHERE Message=?", {QStringLiteral("hi there")}),
                       1);
             // One unread message, and the badge below has to reach the same 1. Cases that come
             // earlier in the table must not leave unread messages behind, or both numbers change.
             EXPECT_EQ(chatWith(QStringLiteral("bob"))->unreadMessageCount(), 1);
             // The batch ends with the badge: the unread total. The application object puts it
             // before the window title; without one the title stays as it is.
             EXPECT_TRUE(ptest::waitUntil([&] { return delegate->applicationBadgeNumber() == 1; }));
             EXPECT_EQ(delegate->window()->widget()->windowTitle(), QStringLiteral("Pellune IM"));
         },
         "PelluneChatMessagePosted"},
        {"message naming a room and a thread goes to the room",
         [&] {
             // Carries both a room and a thread id, and the room decides. The text must turn up in
             // the lounge, and no thread may have been made for x-9.
             sim.injectCallback(token, SimXml::message({.account = kAlice,
                                                        .from = QStringLiteral("bob"),
                                                        .text = QStringLiteral("in the lounge"),
                                                        .room = QStringLiteral("lounge"),
                                                        .threadId = QStringLiteral("x-9")}));
         },
         [&] {
             return chatHolds(user().chatFromRoom(QStringLiteral("lounge"), account(kAlice)),
                              QStringLiteral("in the lounge"));
         },
         [&] {
             for (const auto& thread : user().allThreads())
                 EXPECT_NE(thread->room(), QStringLiteral("x-9"));
         }},
        {"thread id from an account outside the thread service goes to the one-to-one chat",
         [&] {
             // This time there is a thread id but no room, and it arrives for kAlice. The id is
             // passed over: the text lands in bob's chat and the thread count stays at 1, the
             // "Weekend plans" thread from the sign-on.
             sim.injectCallback(token, SimXml::message({.account = kAlice,
                                                        .from = QStringLiteral("bob"),
                                                        .text = QStringLiteral("threaded?"),
                                                        .threadId = QStringLiteral("x-8")}));
         },
         [&] { return chatHolds(chatWith(QStringLiteral("bob")), QStringLiteral("threaded?")); },
         [&] { EXPECT_EQ(user().allThreads().size(), 1); }},
        {"presence",
         [&] {
             SimEvent e = event(SimEvent::Kind::Presence, QStringLiteral("bob"));
             e.mode = QStringLiteral("away");
             e.status = QStringLiteral("lunch");
             sim.runEvent(kAlice, e);
         },
         [&] { return contact(QStringLiteral("bob"))->mode() == 3; },
         [&] { EXPECT_EQ(contact(QStringLiteral("bob"))->statusMessage(), QStringLiteral("lunch")); },
         "QVBuddyListChange"},
        {"authorization request",
         [&] {
             sim.runEvent(kAlice, event(SimEvent::Kind::ContactRequest, QStringLiteral("newfriend"),
                                        QStringLiteral("may I?")));
         },
         [&] { return !contacts->authorizationRequests.empty(); },
         [&] {
             // The name isn't in the roster, so the request has to bring a contact object of its
             // own, marked as a non-buddy.
             EXPECT_EQ(contacts->authorizationRequests.front()->username(), QStringLiteral("newfriend"));
             EXPECT_TRUE(contacts->authorizationRequests.front()->isNonBuddy());
         }},
        {"remove request",
         [&] { sim.runEvent(kAlice, event(SimEvent::Kind::RemoveRequest, QStringLiteral("carol"))); },
         [&] { return !contact(QStringLiteral("carol"))->online(); }, [] {}, "QVBuddyListChange"},
        {"contact removed",
         [&] { sim.runEvent(kAlice, event(SimEvent::Kind::ContactRemoved, QStringLiteral("carol"))); },
         [&] { return !contact(QStringLiteral("carol")); }, [] {}, "QVBuddyListChange"},
        {"file offer",
         [&] {
             sim.offerFile(kAlice, QStringLiteral("bob"), QStringLiteral("notes.txt"),
                           QByteArray("some notes"), QStringLiteral("for you"));
         },
         [&] {
             // The offer becomes a message row with IsFile set. In the chat it must be a
             // FileTransfer object, which the cast in the check proves.
             return count("SELECT count(*) FROM Message WHERE IsFile<>0 AND FileName=?",
                          {QStringLiteral("notes.txt")}) == 1;
         },
         [&] {
             const auto messages = chatWith(QStringLiteral("bob"))->allMessages();
             EXPECT_TRUE(std::dynamic_pointer_cast<FileTransfer>(messages.last()));
         }},
        {"file sent as a link",
         [&] {
             SimEvent e = event(SimEvent::Kind::FileLink, QStringLiteral("bob"));
             e.name = QStringLiteral("shared.txt");
             e.data = QByteArray("shared by link");
             sim.runEvent(kAlice, e);
         },
         [&] {
             // Found by its file name alone; unlike the offer above, nothing is required of IsFile
             // here.
             return count("SELECT count(*) FROM Message WHERE FileName=?", {QStringLiteral("shared.txt")}) ==
                    1;
         },
         [] {}},
        {"room invitation",
         [&] {
             sim.inviteToRoom(kAlice, QStringLiteral("bob"), QStringLiteral("den"),
                              QStringLiteral("join us"));
         },
         [&] { return user().openInvitationCount() == 1; },
         [&] { EXPECT_EQ(user().allOpenInvitations()->first()->roomName(), QStringLiteral("den")); }},
        {"system message",
         [&] {
             sim.runEvent(kAlice, event(SimEvent::Kind::System, QStringLiteral("Relay"),
                                        QStringLiteral("maintenance at noon")));
         },
         [&] {
             return count("SELECT count(*) FROM Message WHERE Message=?",
                          {QStringLiteral("maintenance at noon")}) == 1;
         },
         [] {}},
        {"session time-out from the server, and a 0 that changes nothing",
         [&] {
             // The three values go out in this order on purpose. The log line for "soon" shows
             // that the last one was handled, so by then 0 and the text that isn't a number have
             // both had their chance to overwrite 3600.
             sim.injectCallback(token, SimXml::info(QStringLiteral("timeout"), QStringLiteral("3600")));
             sim.injectCallback(token, SimXml::info(QStringLiteral("timeout"), QStringLiteral("0")));
             sim.injectCallback(token, SimXml::info(QStringLiteral("timeout"), QStringLiteral("soon")));
         },
         [&] { return logText().contains(QLatin1String("infoUpdated, name=timeout, value=soon")); },
         [&] { EXPECT_EQ(delegate->server()->connectionState()->sessionTimeout(), 3600); }},
        {"account property",
         [&] {
             // The sender is left empty, since the property belongs to the account that the event
             // is run for.
             SimEvent e = event(SimEvent::Kind::Property, {});
             e.name = QStringLiteral("privacy");
             e.value = QStringLiteral("2");
             sim.runEvent(kAlice, e);
         },
         [&] { return account(kAlice)->extendedProperty(QStringLiteral("privacy")) == QLatin1String("2"); },
         [] {}, "QVAccountsDataChange"},
        {"icons of a contact and of the account",
         [&] {
             // A contact name makes it that contact's icon, and an empty name makes it the
             // account's own. The account's icon is sent last and is the one waited for, so bob's
             // is expected to be in place when the check runs.
             sim.injectCallback(
                 token, SimXml::buddyIcon(kAlice, QStringLiteral("bob"), QStringLiteral("hash-bob"),
                                          QString::fromLatin1(ptest::pngData(4, 4, 0xff3366cc).toBase64())));
             sim.injectCallback(
                 token, SimXml::buddyIcon(kAlice, QString(), QStringLiteral("hash-me"),
                                          QString::fromLatin1(ptest::pngData(4, 4, 0xff00aa00).toBase64())));
         },
         [&] { return account(kAlice)->iconHash() == QLatin1String("hash-me"); },
         [&] {
             EXPECT_EQ(contact(QStringLiteral("bob"))->iconHash(), QStringLiteral("hash-bob"));
             EXPECT_TRUE(QFileInfo::exists(Icon::iconFilePath(*account(kAlice), QString(), QString())));
         }},
        {"own status from the server",
         [&] {
             sim.injectCallback(token,
                                SimXml::accountStatus(kAlice, QStringLiteral("away"), QStringLiteral("brb")));
         },
         [&] { return account(kAlice)->mode() == 3; },
         [&] {
             EXPECT_EQ(account(kAlice)->statusMessage(), QStringLiteral("brb"));
             // The last notice must name kAlice alone. A list that also held kMe would fail,
             // although kMe is signed on too.
             const auto changes = notices.accountChanges();
             ASSERT_FALSE(changes.empty());
             EXPECT_EQ(changes.back(), (QList<std::shared_ptr<UserAccount>>{account(kAlice)}));
         },
         "QVAccountsDataChange"},
        {"joined a room that was not open yet",
         [&] {
             // A "j" event may open the chat of a room that has none, unlike the "r" event in the
             // next case.
             sim.injectCallback(token, SimXml::roomEvent(kAlice, QStringLiteral("den"), QStringLiteral("j"),
                                                         sim.serverTime()));
         },
         [&] { return user().chatFromRoom(QStringLiteral("den"), account(kAlice)) != nullptr; },
         [&] {
             const auto room = user().chatFromRoom(QStringLiteral("den"), account(kAlice));
             EXPECT_TRUE(ptest::waitUntil([&] {
                 return count("SELECT count(*) FROM ChatRoomEvent WHERE ChatID=?", {room->chatID()}) == 1;
             }));
             // A fatal check, because front() on an empty list is undefined. The size of exactly 1
             // also shows that no earlier case reported a joined room.
             ASSERT_EQ(chats->joinedRooms.size(), 1u);
             EXPECT_EQ(chats->joinedRooms.front(), room);
         }},
        {"event of a room nobody opened is dropped",
         [&] {
             // The log line is the only sign that the event was handled, since nothing in the
             // model is meant to change. The lookup in the check must give null and so must not
             // create the room.
             sim.injectCallback(token,
                                SimXml::roomEvent(kAlice, QStringLiteral("nowhere"), QStringLiteral("r"),
                                                  sim.serverTime(), {QStringLiteral("bob")}));
         },
         [&] { return logText().contains(QLatin1String("No chat room found for the room nowhere")); },
         [&] { EXPECT_EQ(user().chatFromRoom(QStringLiteral("nowhere"), account(kAlice)), nullptr); }},
        {"thread event",
         [&] {
             sim.injectCallback(token, SimXml::threadEvent(kMe, QStringLiteral("t-1"), QStringLiteral("a"),
                                                           sim.serverTime(),
                                                           {QStringLiteral("cy@pellune.example")}));
         },
         [&] {
             const auto thread = user().allThreads().first();
             // Filtered by type 'a', because the thread already has at least one event stored from
             // the sign-on.
             return count("SELECT count(*) FROM ChatRoomEvent WHERE ChatID=? AND EventType='a'",
                          {thread->chatID()}) == 1;
         },
         [] {}},
        {"a message sent is confirmed, stored and answered",
         [&] { ASSERT_TRUE(chatWith(QStringLiteral("bob"))->generateMessage(QStringLiteral("ping"))); },
         [&] { return chatHolds(chatWith(QStringLiteral("bob")), QStringLiteral("echo: ping")); },
         [&] {
             int delivered = 0;
             for (const SimDelivery& d : sim.deliveredMessages())
                 delivered += d.body == QLatin1String("ping") ? 1 : 0;
             EXPECT_EQ(delivered, 1);
             EXPECT_TRUE(ptest::waitUntil([&] {
                 // OutgoingState 2 is the confirmed state. It is waited for because the echo can
                 // show up in the chat before the row has been updated.
                 return count("SELECT count(*) FROM Message WHERE Message=? AND OutgoingState=2",
                              {QStringLiteral("ping")}) == 1;
             }));
         }},
        {"a failing call is shown as an error",
         [&] {
             // A call that never hears its answer times out.
             sim.dropAnswer(QStringLiteral("setstatus"));
             delegate->server()->setStatusForAccounts({account(kAlice)}, 4, QString());
         },
         [&] { return ptest::showingAlert() != nullptr; },
         [&] {
             EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Error"));
             // The alert has to be closed here. The next case waits for a showing alert and would
             // otherwise find this one, with the wrong message.
             EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
         }},
        {"the service drops an account with an error",
         [&] { sim.runEvent(kMe, event(SimEvent::Kind::Disconnect, {}, QStringLiteral("kicked off"))); },
         [&] { return !account(kMe)->online(); },
         [&] {
             ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
             EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("kicked off"));
             EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
         },
         "QVAccountsDataChange"},
        {"an account signed off takes its contacts offline",
         [&] { sim.injectCallback(token, SimXml::disconnected(kAlice, false, QString())); },
         [&] { return !account(kAlice)->online(); },
         [&] { EXPECT_FALSE(contact(QStringLiteral("bob"))->online()); }, "QVBuddyListChange"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted before act, so notices of earlier cases can't satisfy this one. If the count was
        // 4, it must be at least 5 after the check; more than one new notice is fine.
        const int before = c.notice ? notices.count(QLatin1String(c.notice)) : 0;
        c.act();
        // Fatal, since the later cases build on this one. The end of the log is printed to show
        // how far the event got.
        ASSERT_TRUE(ptest::waitUntil(c.done)) << logText().right(1500).toStdString();
        c.check();
        if (c.notice) {
            EXPECT_GT(notices.count(QLatin1String(c.notice)), before) << c.notice;
        }
    }
    // Every change was saved together afterwards.
    ASSERT_TRUE(ptest::waitUntil([&] { return !delegate->archives().isSavePending(); }));
    const auto saved =
        readArchive(QStringLiteral("pelluneIMBuddies")).value_or(ArchiveValue()).toObjectList<BuddyAccount>();
    // carol was removed on the way but bob was not, so the saved list can't be empty.
    EXPECT_FALSE(saved.isEmpty());
}

// Takes both contacts offline, brings bob online for the alert, then carol while that alert is
// still up. Only bob's pounce is used up.
TEST_F(DelegateServerEventsTest, PounceAlertsOnceAndStartsTheChat)
{
    InstalledFor<ChatScreensPort, RecordingChatScreens> chats;
    seedAccounts({kAlice}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(kAlice));
    // A pounce is set on a contact object, so both contacts have to be in the roster first.
    ASSERT_TRUE(
        ptest::waitUntil([&] { return contact(QStringLiteral("bob")) && contact(QStringLiteral("carol")); }));
    const auto bob = contact(QStringLiteral("bob"));
    const auto carol = contact(QStringLiteral("carol"));
    user().addPounceForBuddyAccount(bob);
    user().addPounceForBuddyAccount(carol);
    // Sends whatever mode it is given, including "offline" in the first two calls.
    const auto comeOnline = [&](const QString& name, const QString& mode) {
        SimEvent e = event(SimEvent::Kind::Presence, name);
        e.mode = mode;
        sim.runEvent(kAlice, e);
    };

    // A pounce fires on the change from offline to online, so both contacts must be seen offline
    // first. Without this step, "available" might be no change at all.
    comeOnline(QStringLiteral("bob"), QStringLiteral("offline"));
    comeOnline(QStringLiteral("carol"), QStringLiteral("offline"));
    ASSERT_TRUE(ptest::waitUntil([&] { return !bob->online() && !carol->online(); }));
    comeOnline(QStringLiteral("bob"), QStringLiteral("available"));
    ASSERT_TRUE(ptest::waitUntil([&] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Buddy Pounce"));
    EXPECT_EQ(ptest::showingAlert()->message(),
              QStringLiteral("%1 just came online. Do you want to start a chat?").arg(bob->display()));
    EXPECT_TRUE(delegate->isPounceActive());

    // A second pounce while the first is up is ignored and stays set.
    comeOnline(QStringLiteral("carol"), QStringLiteral("available"));
    // The ignored pounce leaves no mark in the model, so its log line is what tells that carol's
    // presence was handled while the first alert was up.
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return logText().contains(QLatin1String("User already being alerted for a buddy pounce")); }));
    EXPECT_TRUE(user().isPounceSetForBuddyAccount(*carol));

    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Yes")));
    ASSERT_TRUE(ptest::waitUntil([&] { return !chats->shown.empty(); }));
    EXPECT_EQ(chats->shown.back().stream->chatKey(), bob->key());
    // The input text is present but empty, which is not the same as std::nullopt: the chat is
    // opened with an empty input.
    EXPECT_EQ(chats->shown.back().inputText, std::optional<QString>(QString()));
    // bob's pounce is gone after one alert, while carol's was still set above.
    EXPECT_FALSE(user().isPounceSetForBuddyAccount(*bob));
    EXPECT_FALSE(delegate->isPounceActive());
    // The ignored pounce was not queued: answering the first alert must not bring up one for
    // carol.
    EXPECT_EQ(ptest::showingAlert(), nullptr);
}

// Calls the hub directly, without the simulator, with null objects, half-filled ones and requests
// that would need a session. The calls have to return without a crash and leave the chats and
// contacts as they were.
TEST_F(DelegateServerEventsTest, CallbacksWithMissingPartsOrNoSessionChangeNothing)
{
    seedAccounts({kAlice}, false);
    // Launched without its session yet: the session starts on a later turn.
    delegate = std::make_unique<PelluneDelegate>();
    delegate->didFinishLaunchingWithOptions();
    // The precondition of the whole test: with a session in place, the calls below would take
    // other paths.
    ASSERT_EQ(delegate->server(), nullptr);
    const auto alice = account(kAlice);
    ASSERT_TRUE(alice);
    const int chatsBefore = user().viewableChatCount();

    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"account events without an account",
         [&] {
             delegate->serverEvents().accountConnected(nullptr);
             delegate->serverEvents().accountDisconnected(nullptr);
             delegate->serverEvents().accountPropertyChanged(nullptr);
             delegate->serverEvents().accountStatusChangesReceived({nullptr});
             delegate->serverEvents().infoUpdated(nullptr);
         }},
        {"time-out and icon requests before the session exists",
         [&] {
             delegate->serverEvents().infoUpdated(
                 std::make_shared<InfoUpdatedEvent>(QStringLiteral("timeout"), QStringLiteral("600")));
             delegate->serverEvents().buddyIconEventReceived(std::make_shared<BuddyIconEvent>(
                 QStringLiteral("new-hash"), alice, QStringLiteral("bob"), QString()));
             // An empty contact name means alice's own icon. No icon data comes with the hash and
             // there is no session to fetch it from, so the hash stays noted as pending.
             delegate->serverEvents().buddyIconEventReceived(
                 std::make_shared<BuddyIconEvent>(QStringLiteral("own-hash"), alice, QString(), QString()));
             EXPECT_EQ(alice->iconHashRequestPending(), QStringLiteral("own-hash"));
         }},
        {"contact events without an account or contact",
         [&] {
             delegate->serverEvents().contactEventReceived(nullptr);
             delegate->serverEvents().contactEventReceived(std::make_shared<ContactEvent>(
                 ContactEvent::kRemoved, nullptr, QStringLiteral("bob"), QString()));
             // Here the account is known but the contact is not. The lookup at the end checks that
             // the request did not create "nobody".
             delegate->serverEvents().contactEventReceived(std::make_shared<ContactEvent>(
                 ContactEvent::kRemoveRequest, alice, QStringLiteral("nobody"), QString()));
             delegate->serverEvents().contactChangesReceived({nullptr});
         }},
        {"messages and offers without a sender or account",
         [&] {
             delegate->serverEvents().messageReceived(nullptr);
             // Has a text but neither a sender nor an account, so there is no chat it could go to.
             auto orphan = std::make_shared<InstantMessage>();
             orphan->setText(QStringLiteral("from nowhere"));
             delegate->serverEvents().messageReceived(orphan);
             delegate->serverEvents().fileTransferRequestReceived(nullptr);
             delegate->serverEvents().fileTransferRequestReceived(std::make_shared<FileTransferRequest>(
                 QStringLiteral("f.txt"), 3, nullptr, QString(), QString(), QStringLiteral("t")));
             delegate->serverEvents().sendMessageStateUpdate(nullptr);
         }},
        {"room and thread events of unknown kinds or without an account",
         [&] {
             delegate->serverEvents().chatRoomEventReceived(nullptr);
             delegate->serverEvents().threadEventReceived(nullptr);
             delegate->serverEvents().threadInfoReceived(nullptr);
             delegate->serverEvents().threadInfoReceived(std::make_shared<ThreadInfo>());
             delegate->serverEvents().chatRoomInviteReceived(nullptr);
             delegate->serverEvents().accountsDisconnectedOnError(nullptr);
             // An alert may or may not come up for a null event. If one does, it is closed so that
             // it doesn't outlast the case.
             if (ptest::showingAlert() != nullptr)
                 ptest::answerAlert(QStringLiteral("OK"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
    }
    EXPECT_EQ(user().viewableChatCount(), chatsBefore);
    EXPECT_FALSE(user().buddyAccountFromKey(QStringLiteral("aim:alice|nobody")));
    // The argument is in milliseconds. Without a session there is no shift against the server's
    // clock to apply, so 1700000000123 comes back as second 1700000000.
    EXPECT_EQ(delegate->toLocalTime(1700000000123).toSecsSinceEpoch(), 1700000000);
}

// Gives the hub a roster too large for one turn, then sends events about contacts that are still
// to come. Those events must take effect as if the whole roster had gone in first.
TEST_F(DelegateServerEventsTest, ALargeRosterGoesInOverSeveralTurnsAndLaterEventsComeAfterIt)
{
    seedAccounts({kAlice}, false);
    delegate = std::make_unique<PelluneDelegate>();
    delegate->didFinishLaunchingWithOptions();
    const auto alice = account(kAlice);
    ASSERT_TRUE(alice);
    // Has to stay well above what goes in during one turn. If the whole roster fitted, the check
    // that buddy49999 is still missing would fail.
    constexpr int kRoster = 50000;
    QList<std::shared_ptr<BuddyAccount>> roster;
    for (int i = 0; i < kRoster; ++i) {
        auto state = std::make_shared<BuddyAccount>(alice, QStringLiteral("buddy%1").arg(i));
        // Spreads the contacts over 40 groups of 1250: buddy0, buddy40 and buddy80 all go into
        // "Group 0".
        state->addGroup(QStringLiteral("Group %1").arg(i % 40));
        roster.append(state);
    }
    NoticeRecorder notices({QStringLiteral("QVBuddyListChange")});
    delegate->serverEvents().contactChangesReceived(roster);
    // No turn of the event loop is run between the call and these two checks. They see just the
    // part that was put in directly.
    EXPECT_EQ(contact(QStringLiteral("buddy0"))->username(), QStringLiteral("buddy0"));
    EXPECT_FALSE(contact(QStringLiteral("buddy49999"))) << "the rest waits for later turns";

    // An icon of the roster's last contact waits for it; a removal of a contact still to come
    // finds the roster in first.
    delegate->serverEvents().buddyIconEventReceived(std::make_shared<BuddyIconEvent>(
        QStringLiteral("h-last"), alice, QStringLiteral("buddy49999"), QStringLiteral("aWNvbg==")));
    delegate->serverEvents().contactEventReceived(std::make_shared<ContactEvent>(
        ContactEvent::kRemoved, alice, QStringLiteral("buddy40000"), QString()));
    // Applied too early, the removal would find nothing and the roster would then bring buddy40000
    // in. buddy39999, the contact before it, has to be there without any waiting, which shows that
    // the roster was put in for the removal.
    EXPECT_FALSE(contact(QStringLiteral("buddy40000"))) << "removed after it went in, not before";
    EXPECT_TRUE(contact(QStringLiteral("buddy39999")));
    ASSERT_TRUE(ptest::waitUntil([&] { return contact(QStringLiteral("buddy49999")) != nullptr; }));
    // The icon waits behind the roster, so the calls that are due by now are run before its hash
    // is read.
    ptest::runDueCalls();
    EXPECT_EQ(contact(QStringLiteral("buddy49999"))->iconHash(), QStringLiteral("h-last"));
    // Asked a second time, because a part of the roster that went in late could have brought the
    // contact back.
    EXPECT_FALSE(contact(QStringLiteral("buddy40000")));
    // More than one notice is required, since the list changes in several steps and not in one.
    EXPECT_GT(notices.count(QStringLiteral("QVBuddyListChange")), 1);
}

TEST_F(DelegateServerEventsTest, MessagesLeftUnconfirmedAtACrashAreDeliveredOnceAndConfirmedAfterTheReattach)
{
    seedAccounts({kAlice}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(kAlice));
    // The roster goes in over turns of its own, after the sign-on.
    ASSERT_TRUE(ptest::waitUntil([&] { return contact(QStringLiteral("carol")) != nullptr; }, kLimit));
    const std::shared_ptr<Chat> chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("carol")));
    ASSERT_TRUE(chat);
    // The server takes the first and its answer is lost; the second waits behind it.
    sim.dropAnswer(QStringLiteral("sendmessage"));
    ASSERT_TRUE(chat->generateMessage(QStringLiteral("taken")));
    ASSERT_TRUE(chat->generateMessage(QStringLiteral("waiting")));
    // The state to be in before the kill: "taken" is with the server but unconfirmed (1),
    // "waiting" is not yet sent (0), and the network archive is written. The next start needs that
    // archive to re-attach to the old session.
    ASSERT_TRUE(ptest::waitUntil([&] {
        return delivered(QStringLiteral("taken")) == 1 &&
               count("SELECT count(*) FROM Message WHERE Message=? AND OutgoingState=1", {QStringLiteral("taken")}) ==
                   1 &&
               count("SELECT count(*) FROM Message WHERE Message=? AND OutgoingState=0", {QStringLiteral("waiting")}) ==
                   1 &&
               readArchive(QStringLiteral("pelluneIMNetwork")).has_value();
    }, kLimit));

    // Gone without a word, as a killed client is.
    restart();
    launch();
    ASSERT_TRUE(waitSignedOn(kAlice));
    EXPECT_TRUE(ptest::waitUntil([&] {
        return count("SELECT count(*) FROM Message WHERE Message IN ('taken','waiting') AND OutgoingState=2") == 2;
    }, kLimit)) << "both confirmed";
    // Still 1 after two launches, so the second launch took up the old session instead of signing
    // on again.
    EXPECT_EQ(sessionsSignedOn(), 1) << "re-attached";
    // Both messages are sent again after the re-attach, yet the count for "taken" stays at 1: the
    // repeated send doesn't lead to a second delivery.
    EXPECT_EQ(delivered(QStringLiteral("taken")), 1);
    EXPECT_EQ(delivered(QStringLiteral("waiting")), 1);
    // Sending again has to reuse the stored rows. New rows would make this 3 or 4.
    EXPECT_EQ(count("SELECT count(*) FROM Message WHERE Outgoing=1"), 2);
    EXPECT_TRUE(logText().contains(QLatin1String("sending again 2 messages unconfirmed at the last stop")));
}

// Starts like the test before it, but the old session can't be taken up again. Sending again could
// then deliver "taken" twice, so both messages are marked failed and left to the user.
TEST_F(DelegateServerEventsTest, MessagesLeftUnconfirmedWhenTheSessionIsLostShowAsFailedAndAreNotSentAgain)
{
    seedAccounts({kAlice}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(kAlice));
    ASSERT_TRUE(ptest::waitUntil([&] { return contact(QStringLiteral("carol")) != nullptr; }, kLimit));
    const std::shared_ptr<Chat> chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("carol")));
    ASSERT_TRUE(chat);
    // The number is kept because the chat is looked up anew after the restart, in the model of the
    // new launch.
    const std::int32_t chatID = chat->chatID();
    sim.dropAnswer(QStringLiteral("sendmessage"));
    ASSERT_TRUE(chat->generateMessage(QStringLiteral("taken")));
    ASSERT_TRUE(chat->generateMessage(QStringLiteral("waiting")));
    ASSERT_TRUE(ptest::waitUntil([&] {
        return delivered(QStringLiteral("taken")) == 1 &&
               count("SELECT count(*) FROM Message WHERE Message IN ('taken','waiting') AND OutgoingState IN (0,1)") == 2 &&
               readArchive(QStringLiteral("pelluneIMNetwork")).has_value();
    }, kLimit));

    // Killed, and the session it had is gone: the next start signs on afresh and cannot tell
    // what the old session delivered.
    restart();
    // Without this archive the next start has no session to re-attach to. It goes after restart(),
    // so the stopped client can't write it again, and a failed removal ends the test because the
    // re-attach would go ahead.
    ASSERT_TRUE(QFile::remove(archivePath(QStringLiteral("pelluneIMNetwork"))));
    launch();
    ASSERT_TRUE(waitSignedOn(kAlice));
    // One sign-on call for each of the two launches; a re-attach would have left it at 1.
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 2) << "signed on afresh";
    EXPECT_TRUE(ptest::waitUntil([&] {
        // 100 is how OutgoingFailed is stored. Both rows get it, "taken" as well, although the
        // simulator did deliver that one.
        return count("SELECT count(*) FROM Message WHERE Message IN ('taken','waiting') AND OutgoingState=100") == 2;
    }, kLimit)) << "stored as failed";
    const auto reread = user().chatFromChatID(chatID);
    ASSERT_TRUE(reread) << "the chat shown at the last stop comes back";
    // Checks the messages as the chat shows them, not only the rows. Incoming ones are skipped
    // because they have no outgoing state to judge.
    for (const auto& m : reread->messagesWithMinimumLoaded()) {
        if (m->isOutgoing()) {
            EXPECT_EQ(m->outgoingMessageState(), InstantMessage::OutgoingFailed) << m->text().toStdString();
        }
    }
    // Something that must not happen can't be waited for, so the event loop runs for 300 ms to
    // give an unwanted resend time to show up.
    ptest::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(delivered(QStringLiteral("taken")), 1);
    EXPECT_EQ(delivered(QStringLiteral("waiting")), 0) << "the user sends it again, or not";
}

// Leaves one unconfirmed message each in a chat the user closes, a chat that stays open and a
// thread. After the restart the first and the last are not loaded, so their confirmations have to
// reach the stored rows without a chat object.
TEST_F(DelegateServerEventsTest, MessagesLeftUnconfirmedAtACrashInAChatClosedMeanwhileOrReadAgainAreConfirmed)
{
    seedAccounts({kAlice, kMe}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(kAlice) && waitSignedOn(kMe));
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return contact(QStringLiteral("carol")) != nullptr && !user().allThreads().isEmpty(); }, kLimit));
    // Threads are not loaded at a launch: they come with the sign-on.
    const auto closed = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("carol")));
    const auto open = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("bob")));
    const auto thread = user().allThreads().first();
    ASSERT_TRUE(closed && open && thread);
    const std::int32_t closedID = closed->chatID();
    const std::int32_t openID = open->chatID();
    // The server takes the first and its answer is lost; the second waits behind it.
    sim.dropAnswer(QStringLiteral("sendmessage"));
    ASSERT_TRUE(closed->generateMessage(QStringLiteral("taken")));
    ASSERT_TRUE(open->generateMessage(QStringLiteral("waiting")));
    ASSERT_TRUE(thread->generateMessage(QStringLiteral("threaded")));
    // Counts rows still waiting (0) or unconfirmed (1). A failed query gives -1, which matches
    // neither the 3 nor the 0 it is compared with.
    const auto unsettled = [] {
        return count("SELECT count(*) FROM Message WHERE Message IN ('taken','waiting','threaded') AND OutgoingState IN (0,1)");
    };
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            return delivered(QStringLiteral("taken")) == 1 && unsettled() == 3 &&
                   readArchive(QStringLiteral("pelluneIMNetwork")).has_value();
        },
        kLimit));
    // Closed by the user: the next launch does not load it.
    user().inactivateChatStream(closed);
    ASSERT_TRUE(ptest::waitUntil([&] { return count("SELECT Active FROM Chat WHERE ChatID=?", {closedID}) == 0; },
                                 kLimit));

    // Gone without a word, as a killed client is. The new sends' answers come late enough for
    // the open chat to read its messages first.
    restart();
    // Set between restart() and launch(), since the sends begin once the session is back. The 3
    // covers the three messages that are sent again.
    sim.delayAnswer(QStringLiteral("sendmessage"), 500, 3);
    launch();
    ASSERT_TRUE(waitSignedOn(kAlice));
    // These two checks make sure that the messages really lack a loaded chat. If either was
    // loaded, the test would no longer cover confirmations for rows alone.
    EXPECT_FALSE(user().chatFromChatID(closedID)) << "not loaded at the launch";
    EXPECT_TRUE(user().allThreads().isEmpty()) << "not loaded at the launch";
    const auto reread = user().chatFromChatID(openID);
    ASSERT_TRUE(reread);
    // Reads the chat's own message objects, which were loaded while the answers were still out.
    // The confirmation has to reach these objects and not just the rows. Incoming messages are
    // left out.
    const auto shownStates = [&] {
        QList<std::int32_t> states;
        for (const auto& m : reread->messagesWithMinimumLoaded())
            if (m->isOutgoing())
                states << m->outgoingMessageState();
        return states;
    };
    // The whole list is compared, so there has to be exactly one outgoing message, "waiting", and
    // it has to be confirmed. A duplicate from sending again would fail here too.
    EXPECT_TRUE(ptest::waitUntil(
        [&] { return shownStates() == QList<std::int32_t>{InstantMessage::OutgoingConfirmed}; }, kLimit))
        << "shown: " << ::testing::PrintToString(shownStates());
    EXPECT_TRUE(ptest::waitUntil([&] { return unsettled() == 0; }, kLimit));
    EXPECT_EQ(count("SELECT count(*) FROM Message WHERE Message IN ('taken','waiting','threaded') AND OutgoingState=2"), 3);
    EXPECT_EQ(sessionsSignedOn(), 1) << "re-attached";
    EXPECT_EQ(delivered(QStringLiteral("taken")), 1);
    EXPECT_EQ(delivered(QStringLiteral("waiting")), 1);
    EXPECT_EQ(delivered(QStringLiteral("threaded")), 1);
    // The thread isn't loaded when its message is sent again, so the target must come from what
    // was stored. The delivery has to carry the thread's id t-1 as its room and not go to a single
    // contact.
    for (const SimDelivery& d : sim.deliveredMessages()) {
        if (d.body == QLatin1String("threaded")) {
            EXPECT_EQ(d.room, QStringLiteral("t-1"));
        }
    }
    EXPECT_TRUE(logText().contains(QLatin1String("sending again 3 messages unconfirmed at the last stop")));
}
