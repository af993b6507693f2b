/*
 * Drives chat rooms, threads and a person's merged chats through a first run and a restarted one,
 * and checks that the second run reaches the state the first one left. Events go through deliver,
 * which stores them before the room sees them; messages are built by said or by hand and added to
 * the chat. After restart the saved chats are selected from the store, loaded into the user and
 * looked up again, so what the checks see has come from the file. Calls to join a room end in a
 * recorder installed for each test, where they can be counted or made to fail.
 */
#include "model/ChatRoomEvent.h"
#include "model/GroupChat.h"
#include "model/GroupChatAccount.h"
#include "model/GroupChatKey.h"
#include "model/MetaChat.h"
#include "model/RoomCallPort.h"
#include "model/Thread.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"

#include "../model/ModelTestSupport.h"
#include "ChatStoreTestSupport.h"

using storetest::ChatStoreTest;

namespace {

// The session's room calls: recorded, or refused like a signed-off account.
class RoomCalls : public RoomCallPort {
public:
    // The arguments of one accepted join. joinChatRoom fills it from a braced list, so the fields
    // must stay in the order of that list: the three strings and the two flags could change places
    // without a compile error.
    struct Join {
        std::shared_ptr<UserAccount> account;
        QString room, server, password;
        bool autoJoin, setAutoJoin;
    };
    void joinChatRoom(const std::shared_ptr<UserAccount>& account, const QString& room, const QString& server,
                      const QString& password, bool isAutoJoin, bool setRoomToAutoJoinOnSuccess) override
    {
        // Thrown before the append, so a refused join leaves no entry and joins counts accepted
        // calls alone.
        if (refuse)
            throw PelluneException(QStringLiteral("NetworkException"), QStringLiteral("not.logged.in"));
        joins.append({account, room, server, password, isAutoJoin, setRoomToAutoJoinOnSuccess});
    }
    // Invitations play no part in these tests, so accepting and denying them leaves no trace.
    void acceptChatRoomInvite(const std::shared_ptr<ChatRoomInvite>&) override {}
    void denyChatRoomInvite(const std::shared_ptr<ChatRoomInvite>&) override {}
    QList<Join> joins;
    bool refuse = false;
};

// Keeps the order of the list and any duplicates, so comparing the result with a QStringList
// checks the order of arrival as well as who is there.
QStringList usernames(const BuddyAccountList& contacts)
{
    QStringList names;
    for (const auto& c : contacts)
        names.append(c->username());
    return names;
}

} // namespace

// Rooms, threads and a person's merged chats over a real store file: what is stored comes back
// in a new run and is replayed into the same state.
class RoomsTest : public ChatStoreTest {
protected:
    void SetUp() override
    {
        ChatStoreTest::SetUp();
        registerModelArchiveClasses();
        // The fixture keeps its own reference beside the installed one, so a test can read joins
        // and switch refuse while the application code holds the port.
        calls = std::make_shared<RoomCalls>();
        RoomCallPort::install(calls);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the port is taken out while the base fixture's state still
        // stands, and the next test does not find this test's recorder.
        RoomCallPort::install(nullptr);
        ChatStoreTest::TearDown();
    }

    std::shared_ptr<GroupChat> room(const QString& name)
    {
        return user().chatFromRoomAndUserAccountCreateIfNotExists(name, me);
    }

    // What the application does with a room event from the server: stored, then handed in.
    static void deliver(const std::shared_ptr<GroupChat>& chat, const std::shared_ptr<ChatRoomEvent>& event)
    {
        // The row's ChatID is what ties the event to its room in the next run, so it has to be set
        // before the event is stored.
        event->setChatID(chat->chatID());
        // Stored first, so a room that has not yet read its events can meet this one twice, once
        // in the store and once in the call below. The end of the join test checks that it still
        // counts once and that the room keeps the delivered object itself.
        DomainPort::store(event);
        chat->addEvent(event);
    }
    // One second apart, so the order of events and messages is the same once the store has cut
    // their times to the second.
    QDateTime tick() { return base_.addSecs(++ticks_); }

    // Builds an event stamped with the next tick. The names matter only for the three types that
    // carry a list; joined, closed and ended events ignore them.
    std::shared_ptr<ChatRoomEvent> event(std::int32_t type, const QStringList& names = {})
    {
        auto e = makeEvent(type, names, tick());
        // Events and messages are merged by local time, and said draws its local time from the
        // same clock, so the event needs it too for a fixed place among the messages.
        e->setLocalTime(e->serverTime());
        return e;
    }
    std::shared_ptr<ChatRoomEvent> makeEvent(std::int32_t type, const QStringList& names,
                                             const QDateTime& now)
    {
        switch (type) {
        case ChatRoomEvent::TypeMembersAdded:
            return ChatRoomEvent::initRoomMembersAddedWithUserAccount(me, QString(), names, now);
        case ChatRoomEvent::TypeMembersRemoved:
            return ChatRoomEvent::initRoomMembersRemovedWithUserAccount(me, QString(), names, now);
        case ChatRoomEvent::TypeMemberList:
            return ChatRoomEvent::initRoomListWithUserAccount(me, QString(), names, now);
        case ChatRoomEvent::TypeJoined:
            return ChatRoomEvent::initRoomJoinedWithUserAccount(me, QString(), now);
        case ChatRoomEvent::TypeClosed:
            return ChatRoomEvent::initRoomClosedWithUserAccount(me, QString(), now);
        // TypeEnded arrives here, and so would any type not listed above, without an error.
        default:
            return ChatRoomEvent::initRoomEndedWithUserAccount(me, QString(), now);
        }
    }
    // Builds a message in the room from the given sender but does not add it; the caller passes it
    // to addMessage.
    std::shared_ptr<InstantMessage> said(const std::shared_ptr<GroupChat>& chat, const QString& sender)
    {
        auto m = InstantMessage::initWithUserAccount(me, chat->room(), false, QDateTime::currentDateTimeUtc(),
                                                     QStringLiteral("hello from %1").arg(sender));
        // Replaces the moment of the call with the fixture's clock, which began a day earlier, so
        // the message falls between the events built just before and after it.
        m->setLocalTime(tick());
        // The message was created with the room's name, so the sender has to be set separately. A
        // sender such as eve in the join test becomes a participant though no event names her.
        m->setBuddyUsername(sender);
        m->setChatID(chat->chatID());
        return m;
    }
    // A new run with the saved rooms loaded as at launch.
    std::shared_ptr<GroupChat> reloaded(const QString& name)
    {
        // Room objects from the earlier run stay alive in the test's own pointers, but only a
        // fresh lookup reaches the new run's room. The lookup is the one without creation, so a
        // room that was not loaded shows as null and not as a new empty one.
        restart();
        user().loadSavedChats(DomainPort::select(QStringLiteral("groupchat"), QStringLiteral("Active<>0")));
        return user().chatFromRoom(name, me);
    }

    std::shared_ptr<RoomCalls> calls;

private:
    QDateTime base_ = QDateTime::currentDateTimeUtc().addDays(-1);
    // Not reset by restart, so an event built after a reload is later than the ones stored before
    // it.
    int ticks_ = 0;
};

// Takes one room through a join, a member list, arrivals, departures and a message, then compares
// a replay of the stored rows with the live state, and last delivers an event to a room that has
// not read its events yet.
TEST_F(RoomsTest, JoinEventsAndParticipantsAreStoredAndReplayed)
{
    const QString name = QStringLiteral("lounge@conf.example.org");
    auto lounge = room(name);
    // deliver and said copy this id into what they store, so the room must have it from the start.
    ASSERT_NE(lounge->chatID(), 0);
    modeltest::NoticeRecorder notices(
        {ChatRoomEventNotification.name(), ChatRoomStateChangeNotification.name()});
    deliver(lounge, event(ChatRoomEvent::TypeJoined));
    deliver(lounge, event(ChatRoomEvent::TypeMemberList,
                          {QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cy")}));
    deliver(lounge, event(ChatRoomEvent::TypeMembersAdded, {QStringLiteral("dee"), QStringLiteral("ann")}));
    // zed was not in the room, yet the removal still puts the name among the former participants.
    deliver(lounge, event(ChatRoomEvent::TypeMembersRemoved, {QStringLiteral("bob"), QStringLiteral("zed")}));
    lounge->addMessage(said(lounge, QStringLiteral("eve")));
    // The user's own name in a list is never a participant.
    deliver(lounge, event(ChatRoomEvent::TypeMembersAdded, {QStringLiteral("me@example.org")}));

    // In order of arrival: ann and cy from the list, bob having gone, then dee from the added
    // event and eve, who came in by writing.
    const QStringList current{QStringLiteral("ann"), QStringLiteral("cy"), QStringLiteral("dee"),
                              QStringLiteral("eve")};
    const QStringList former{QStringLiteral("bob"), QStringLiteral("zed")};
    EXPECT_TRUE(lounge->isInRoom());
    EXPECT_EQ(usernames(lounge->chatParticipants()), current);
    EXPECT_EQ(usernames(lounge->participantsNoLongerInChat()), former);
    // Lines: the join, dee coming in, bob going out; zed was not in, ann already was.
    ASSERT_EQ(lounge->chatEventItems().size(), 3);
    EXPECT_EQ(lounge->chatEventItems()[1]->buddyAccount()->username(), QLatin1String("dee"));
    EXPECT_EQ(notices.count(ChatRoomEventNotification.name(), lounge.get()), 3);
    EXPECT_EQ(notices.count(ChatRoomStateChangeNotification.name(), lounge.get()), 4);
    me->updateStatus(ModeAvailable, QString());
    // Four participants are listed; the total of five counts the user as well.
    EXPECT_EQ(lounge->groupChatAccount()->statusMessage(), QStringLiteral("5 total participants"));

    auto back = reloaded(name);
    ASSERT_NE(back, nullptr);
    // lounge still holds the old object, so its address cannot have been reused and a different
    // pointer means a room built anew.
    ASSERT_NE(back, lounge);
    EXPECT_EQ(back->chatID(), lounge->chatID());
    // The join, the list, two additions and one removal: the event naming only the user is stored
    // too, though it changed nobody.
    EXPECT_EQ(back->events().size(), 5);
    EXPECT_TRUE(back->loadedMessages().isEmpty()) << "replaying reads the senders, not the history";
    EXPECT_TRUE(back->isInRoom());
    EXPECT_EQ(usernames(back->chatParticipants()), current);
    EXPECT_EQ(usernames(back->participantsNoLongerInChat()), former);
    EXPECT_EQ(back->chatEventItems().size(), 3);
    // Five events plus eve's message. Unlike the three visible lines above, this count includes
    // events that changed nothing to show.
    EXPECT_EQ(back->chatEventsAndMessagesSortedByLocalTime().size(), 6);

    // An event stored before the room loaded its events is applied once.
    auto fresh = reloaded(name);
    // This room was loaded a moment ago and nothing has asked for its events, so the delivery
    // itself is the first thing to need them.
    auto closed = event(ChatRoomEvent::TypeClosed);
    deliver(fresh, closed);
    EXPECT_FALSE(fresh->isInRoom());
    EXPECT_EQ(fresh->events().size(), 6);
    // Compares pointers: the room holds the object handed in, not a second one read from its row.
    EXPECT_EQ(fresh->events().last(), closed);
    EXPECT_EQ(fresh->chatEventItems().size(), 4);
    EXPECT_TRUE(fresh->chatParticipants().isEmpty());
    // bob and zed from before, plus ann, cy, dee and eve, whom the closing moved over.
    EXPECT_EQ(fresh->participantsNoLongerInChat().size(), 6);
    EXPECT_FALSE(reloaded(name)->isInRoom()) << "the last event left the room";
}

// Follows a bookmarked room through going offline, coming back, a refused rejoin and a restart,
// with an unbookmarked room beside it for comparison.
TEST_F(RoomsTest, BookmarkedRoomsEndOfflineAndAreJoinedAgainOnline)
{
    auto lounge = room(QStringLiteral("lounge@conf.example.org"));
    auto other = room(QStringLiteral("other@conf.example.org"));
    lounge->setBookmarked(true);
    lounge->setBookmarked(true); // once only
    EXPECT_TRUE(lounge->isBookmarked());
    EXPECT_FALSE(other->isBookmarked());
    ASSERT_EQ(user().bookmarkedGroupChatKeys()->size(), 1);

    // The account's rooms end when it goes offline; the ended event is stored.
    modeltest::NoticeRecorder notices({ChatRoomStateChangeNotification.name()});
    // Neither room was sent a joined event, yet going offline still gives the lounge one ended
    // event and one state change.
    me->updateStatus(ModeOffline, QString());
    EXPECT_FALSE(lounge->isInRoom());
    EXPECT_FALSE(other->isInRoom());
    EXPECT_EQ(notices.count(ChatRoomStateChangeNotification.name(), lounge.get()), 1);
    ASSERT_EQ(lounge->events().size(), 1);
    EXPECT_EQ(lounge->events().first()->type(), ChatRoomEvent::TypeEnded);
    user().disconnectGroupChatsForUserAccountOnDisconnect(*me); // already out: nothing more
    EXPECT_EQ(lounge->events().size(), 1);
    user().checkBookmarkedGroupChatsForUserAccount(*me);
    EXPECT_TRUE(calls->joins.isEmpty()) << "offline";

    // Coming online again rejoins the bookmarked room only.
    me->updateStatus(ModeAvailable, QString());
    ASSERT_EQ(calls->joins.size(), 1);
    // A reference into the list, to be read before another join is appended, since that may move
    // the elements.
    const RoomCalls::Join& join = calls->joins.first();
    EXPECT_EQ(join.account, me);
    // The room's full name is split at the @ for the call, with the server passed separately.
    EXPECT_EQ(join.room, QLatin1String("lounge"));
    EXPECT_EQ(join.server, QLatin1String("conf.example.org"));
    EXPECT_TRUE(join.password.isNull());
    // An automatic join, which does not ask again for the room to be made auto-joined on success.
    EXPECT_TRUE(join.autoJoin);
    EXPECT_FALSE(join.setAutoJoin);
    deliver(lounge, event(ChatRoomEvent::TypeJoined));
    user().checkBookmarkedGroupChatsForUserAccount(*me);
    EXPECT_EQ(calls->joins.size(), 1) << "in the room already";

    // A refused rejoin is logged and goes no further.
    deliver(lounge, event(ChatRoomEvent::TypeEnded));
    // The ended event just delivered is needed here: while the room counts as joined, the check
    // makes no call and the refusal would never be met.
    calls->refuse = true;
    EXPECT_NO_THROW(user().checkBookmarkedGroupChatsForUserAccount(*me));

    // Bookmarks go to their archive and come back as equal keys; the room itself from the store.
    const QByteArray archive = KeyedArchiver::archivedDataWithRootObject(
        ArchiveValue::fromObjects(QList{std::make_shared<GroupChatKey>(*lounge)}));
    // Taken before the restart, like the archive, so the decoded key is compared with what the
    // first run called the room.
    const QString key = lounge->roomKey();
    restart();
    const auto keys = KeyedUnarchiver::fromData(archive).decodeRoot()->toObjectList<GroupChatKey>();
    ASSERT_EQ(keys.size(), 1);
    // The same account object, so the decoded key is bound to the session's account and not to a
    // copy of it.
    EXPECT_EQ(keys.first()->userAccount(), me);
    EXPECT_EQ(keys.first()->description(), key);
    user().setBookmarkedGroupChatKeys({*keys.first()});
    user().loadSavedChats(DomainPort::select(QStringLiteral("groupchat"), QStringLiteral("Active<>0")));
    auto back = user().chatFromRoom(QStringLiteral("lounge@conf.example.org"), me);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isBookmarked());
    // The last stored event was the ended one, and the replay leaves the room in that state, which
    // makes the rejoin below possible.
    EXPECT_FALSE(back->isInRoom());
    calls->refuse = false;
    user().checkBookmarkedGroupChatsForUserAccount(*me);
    // One join from coming online and this one; the refused attempt in between was not recorded.
    EXPECT_EQ(calls->joins.size(), 2);
}

// A room's title comes from its participants when its name is a generated one. It is worked out
// from the store without paging the history in or replaying the events, and it agrees with the
// full replay.
TEST_F(RoomsTest, TitlesOfGeneratedRoomsAgreeWithTheReplayWithoutLoadingIt)
{
    using Type = ChatRoomEvent::Type;
    struct Step {
        std::int32_t type; // 0: a message from the first name
        QStringList names;
    };
    // One room's steps and who should be in it at the end, in order; etAl is set where more than
    // one remains. In "senders" eve writes twice and keeps her first place, so the title names
    // her. In "back after leaving" cy returns behind dee, so dee leads. In "list drops" the member
    // list replaces what was known, and cy, who is not on it, goes.
    struct Case {
        const char* label;
        QList<Step> steps;
        QStringList current;
        bool etAl;
    } cases[] = {
        {"nobody", {}, {}, false},
        {"list", {{Type::TypeMemberList, {"ann", "bob"}}}, {"ann", "bob"}, true},
        {"one", {{Type::TypeMembersAdded, {"ann"}}}, {"ann"}, false},
        {"ended", {{Type::TypeMemberList, {"ann", "bob"}}, {Type::TypeEnded, {}}}, {}, false},
        {"senders", {{0, {"eve"}}, {0, {"dee"}}, {0, {"eve"}}}, {"eve", "dee"}, true},
        {"back after leaving",
         {{0, {"cy"}}, {Type::TypeMembersRemoved, {"cy"}}, {0, {"dee"}}, {0, {"cy"}}},
         {"dee", "cy"},
         true},
        {"list drops", {{0, {"cy"}}, {Type::TypeMemberList, {"ann"}}, {0, {"ann"}}}, {"ann"}, false},
        {"bar in a name", {{Type::TypeMembersAdded, {"x|y", "z\\"}}}, {"x|y", "z\\"}, true},
    };
    // Numbers the rooms from 1. The second loop counts again from 0 over the same table, so each
    // name leads back to its own case.
    int n = 0;
    QHash<QString, std::int32_t> ids;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("private-chat-%1@conf.example.org").arg(++n);
        auto chat = room(name);
        for (const Step& step : c.steps) {
            if (step.type == 0)
                chat->addMessage(said(chat, step.names.first()));
            else
                deliver(chat, event(step.type, step.names));
        }
        ids.insert(name, chat->chatID());
    }
    restart();
    user().loadSavedChats(DomainPort::select(QStringLiteral("groupchat"), QStringLiteral("Active<>0")));
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = QStringLiteral("private-chat-%1@conf.example.org").arg(++n);
        auto chat = user().chatFromRoom(name, me);
        ASSERT_NE(chat, nullptr);
        QString expected = QStringLiteral("Empty Chat");
        if (!c.current.isEmpty()) {
            auto first = user().buddyAccountByHandle(c.current.first(), me, true);
            // A lone participant is shown by display, the first of several by displayForGroupChat
            // with "et al" after it.
            expected =
                c.etAl ? QStringLiteral("%1, et al").arg(first->displayForGroupChat()) : first->display();
        }
        modeltest::NoticeRecorder notices({ChatRoomEventNotification.name(),
                                           ChatRoomStateChangeNotification.name(),
                                           ChatMessagesLoadedNotification.name()});
        EXPECT_EQ(chat->title(), expected);
        // The second call has to give the same answer and still not start a replay.
        EXPECT_EQ(chat->title(), expected);
        EXPECT_TRUE(notices.notices.isEmpty()) << "a title replays nothing";
        EXPECT_TRUE(chat->loadedMessages().isEmpty()) << "a title pages nothing in";

        // Asking for the participants brings on the full replay, so it must come after the checks
        // that the title caused no notices and no loading.
        EXPECT_EQ(usernames(chat->chatParticipants()), c.current);
        EXPECT_EQ(chat->title(), expected) << "the same after the full replay";
    }
    // Names holding the separator come back whole from the store.
    auto bar = user().chatFromRoom(QStringLiteral("private-chat-8@conf.example.org"), me);
    // This is the eighth case of the table, so moving that case means changing the room's number
    // here. The second name ends in a single backslash, which must survive next to the bar in the
    // first.
    ASSERT_EQ(bar->events().size(), 1);
    EXPECT_EQ(bar->events().first()->buddyUsernames(),
              (QStringList{QStringLiteral("x|y"), QStringLiteral("z\\")}));
}

TEST_F(RoomsTest, ThreadsAreRoomsWithASubject)
{
    auto hoxa = user().hoxaAccountFromUsername(QStringLiteral("me"), 5, 6);
    // Starts as false, and the flag of the second run starts as true, so each call has to write
    // its answer for the checks to pass.
    bool created = false;
    auto thread = user().threadWithHoxaAccount(hoxa, QStringLiteral("t-9"), &created);
    ASSERT_TRUE(created);
    EXPECT_TRUE(thread->isThread());
    EXPECT_EQ(thread->threadId(), QLatin1String("t-9"));
    EXPECT_EQ(thread->title(), QStringLiteral("(No subject)"));
    // A thread without messages answers null for both ends.
    EXPECT_EQ(thread->lastMessage(), nullptr);
    EXPECT_EQ(thread->firstMessage(), nullptr);

    thread->setSubject(QStringLiteral("Friday's plan"));
    EXPECT_EQ(thread->title(), QStringLiteral("Friday's plan"));
    auto first = InstantMessage::initWithUserAccount(hoxa, thread->threadId(), false,
                                                     QDateTime::currentDateTimeUtc(), QStringLiteral("one"));
    first->setBuddyUsername(QStringLiteral("ann"));
    first->setChatID(thread->chatID());
    thread->addMessage(first);
    EXPECT_EQ(thread->lastMessage(), first);
    auto second = InstantMessage::initWithUserAccount(hoxa, thread->threadId(), false,
                                                      QDateTime::currentDateTimeUtc(), QStringLiteral("two"));
    second->setChatID(thread->chatID());
    thread->addMessage(second);
    EXPECT_EQ(thread->lastMessage(), second) << "a new message moves the last one on";
    EXPECT_EQ(thread->firstMessage(), first);
    // Comes before the restart because the second run reads both messages from the store.
    settle();

    restart();
    // The same three arguments and the same thread id as in the first run, so the thread is found
    // and not created.
    hoxa = user().hoxaAccountFromUsername(QStringLiteral("me"), 5, 6);
    bool again = true;
    auto back = user().threadWithHoxaAccount(hoxa, QStringLiteral("t-9"), &again);
    EXPECT_FALSE(again);
    EXPECT_EQ(back->chatID(), thread->chatID());
    EXPECT_EQ(back->title(), QStringLiteral("Friday's plan"));
    ASSERT_NE(back->firstMessage(), nullptr);
    EXPECT_EQ(back->firstMessage()->text(), QLatin1String("one")) << "from the store, window unloaded";
    ASSERT_NE(back->lastMessage(), nullptr);
    EXPECT_EQ(back->lastMessage()->text(), QLatin1String("two"));
    // ann was the only sender set on a message, so she is the only participant.
    EXPECT_EQ(usernames(back->chatParticipants()), QStringList{QStringLiteral("ann")});
}

// Two contacts of one person, on two own accounts, read as one conversation in time order; the
// conversation answers through the chat where the person last wrote.
TEST_F(RoomsTest, APersonsChatsOnTwoAccountsReadAsOneStream)
{
    // Created once and outside the lambda, so both runs link their contacts to the same person.
    auto person = std::make_shared<modeltest::FakePerson>(4, QStringLiteral("Ann Smith"));
    // The second account, both contacts and their person, as every run has them.
    const auto linkPerson = [&] {
        auto aim = account(ServiceAIM, QStringLiteral("meaim"));
        auto homeState = std::make_shared<BuddyAccount>(aim, QStringLiteral("annhome"));
        homeState->setSubscription(QStringLiteral("both"));
        // The contact to link is the one this call returns; homeState only carries the values in.
        auto home = user().updateBuddyAccountForKey(ModelKeys::contact(aim->key(), QStringLiteral("annhome")),
                                                    homeState);
        auto work = contact(QStringLiteral("ann.work"));
        work->_setABPerson(person);
        home->_setABPerson(person);
        return std::pair{work, home};
    };
    auto [work, home] = linkPerson();
    auto workChat = user().chatFromBuddyAccountAndCreateIfNotExists(work);
    auto homeChat = user().chatFromBuddyAccountAndCreateIfNotExists(home);
    const auto write = [](const std::shared_ptr<Chat>& chat, const QString& text) {
        auto m = InstantMessage::initWithUserAccount(chat->userAccount(), chat->buddyUsername(), QString(),
                                                     false, QDateTime::currentDateTimeUtc(), text);
        m->setChatID(chat->chatID());
        chat->addMessage(m);
    };
    QStringList texts;
    // m0, m3, m6 and m9 go to the home chat and the other eight to the work chat, so neither chat
    // alone nor one after the other gives the expected order.
    for (int i = 0; i < 12; ++i) {
        texts.append(QStringLiteral("m%1").arg(i));
        write(i % 3 == 0 ? homeChat : workChat, texts.last());
    }
    settle();

    restart();
    // The contacts and their person are in place before the saved chats load; the single viewable
    // chat expected below stands for both of them.
    linkPerson();
    user().loadSavedChats(DomainPort::select(QStringLiteral("chat"), QStringLiteral("Active<>0")));
    ASSERT_EQ(user().viewableChatCount(), 1);
    auto merged = std::dynamic_pointer_cast<MetaChat>(user().viewableChats().first());
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->messageCount(), 12);
    QStringList read;
    for (const auto& m : merged->allMessages())
        read.append(m->text());
    // The twelve are written in quick succession and may share a second once stored, so the merged
    // order must also hold between messages of equal time.
    EXPECT_EQ(read, texts);
    EXPECT_EQ(merged->p2pChats().size(), 2);

    modeltest::NoticeRecorder notices({CurrentChatPeerChangeNotification.name()});
    // Writes into each chat in turn and replies through the merged one: the reply must leave from
    // the account, and go to the contact, of the chat just written in.
    for (const auto& chat : merged->p2pChats()) {
        write(chat, QStringLiteral("now from %1").arg(chat->buddyUsername()));
        EXPECT_EQ(merged->currentChat(), chat);
        EXPECT_EQ(merged->currentPeerBuddyAccount()->username(), chat->buddyUsername());
        ASSERT_TRUE(merged->generateMessage(QStringLiteral("reply")));
        EXPECT_EQ(queue->sent.last()->buddyUsername(), chat->buddyUsername());
        EXPECT_EQ(queue->sent.last()->userAccount(), chat->userAccount());
    }
    // At least one, not two: m11 went to the work chat, so if the loop starts there its first
    // message changes no peer and only the second does.
    EXPECT_GE(notices.count(CurrentChatPeerChangeNotification.name(), merged.get()), 1);
    EXPECT_EQ(merged->loadedMessages().last()->text(), QLatin1String("reply"));
}
