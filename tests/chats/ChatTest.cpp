/*
 * Drives Chat, its ordering functions and MetaChat against a real store and a simulated server,
 * and checks what stays in memory, what reaches the database and which notices go out. Messages
 * arrive through addMessage or leave through generateMessage and sendFile; the tests then compare
 * the loaded window with rows read back by raw SQL. Much of the work is deferred to the next turn
 * of the event loop, so a test calls settle() or waits before it checks coalesced notices or the
 * stored chat row. Preferences, the visible chat and the installed message port are shared state
 * that tests change and put back. Log text is checked by writing a snapshot through ChatLogWriter,
 * once from a second thread.
 */
#include "model/Chat.h"
#include "foundation/DateUtil.h"
#include "foundation/Log.h"
#include "model/ChatLogBuilder.h"
#include "model/FileTransfer.h"
#include "model/MetaChat.h"
#include "model/OutgoingMessagePort.h"
#include "model/User.h"
#include "store/ChatLogWriter.h"
#include "store/SQL.h"

#include "ChatsTestSupport.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QScopeGuard>

#include <limits>
#include <thread>

using chatstest::ChatsTest;
using modeltest::NoticeRecorder;

namespace {

QList<std::int32_t> ids(const InstantMessageList& messages)
{
    QList<std::int32_t> out;
    for (const auto& m : messages)
        out.append(m->messageID());
    return out;
}

// The log the mail job writes: the snapshot, then the stored messages over a connection of its own.
QString writtenLog(const ChatLogSnapshot& snapshot)
{
    // The buffer writes into bytes, so bytes must be declared first and outlive it. A failed write
    // is reported with the writer's own reason but does not end the test; whatever was written so
    // far is still returned and compared.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QString reason;
    EXPECT_TRUE(ChatLogWriter::write(snapshot, SQL::persistence()->path(), out, &reason))
        << reason.toStdString();
    return QString::fromUtf8(bytes);
}

// The order is strict, so two equal ids fail too and a duplicated message is caught along with a
// misplaced one. The loop starts at the second message, which makes an empty or one-message list
// ascending.
bool ascending(const InstantMessageList& messages)
{
    for (qsizetype i = 1; i < messages.size(); ++i) {
        if (messages[i - 1]->messageID() >= messages[i]->messageID())
            return false;
    }
    return true;
}

} // namespace

// Adds two reads of the database to the shared fixture. Both go through raw(), which does not see
// rows the chat has written but not yet committed, so tests can tell "written" from "committed".
class ChatTest : public ChatsTest {
protected:
    // The chat's stored row: its message count as the store last wrote it.
    int storedMessageCount(const Chat& chat)
    {
        return raw()
            .one(QStringLiteral("SELECT MessageCount FROM Chat WHERE ChatID=%1").arg(chat.chatID()).toUtf8())
            .toInt();
    }
    // Counts the message rows themselves, whereas the function above reads the counter kept in the
    // chat's row. The two are written at different moments, so a test that wants both to agree has
    // to let the turn finish first.
    int storedMessages(const Chat& chat)
    {
        return raw()
            .one(QStringLiteral("SELECT COUNT(*) FROM Message WHERE ChatID=%1").arg(chat.chatID()).toUtf8())
            .toInt();
    }
};

// The first page always holds every unread message; sums of "no limit" settings do not wrap.
TEST_F(ChatTest, PageSizeCoversEveryUnreadMessage)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // An empty QVariant means the preference is unset, and the rows then show 25 for the first
    // page and 50 for later ones. The initial setting applies while fewer messages are loaded than
    // it allows: 24 loaded still gives 25, 25 loaded gives 50. Unread messages enlarge a page only
    // when they exceed loaded plus limit: with 25 loaded, 75 unread fits in 25 + 50 and stays at
    // 50, while 100 does not and gives 100.
    struct Case {
        int loaded;
        std::int64_t unread;
        QVariant initial, subsequent;
        std::int32_t expected;
    } cases[] = {
        {0, 0, {}, {}, 25},
        {0, 10, {}, {}, 25},
        {0, 30, {}, {}, 30},
        {25, 0, {}, {}, 50},
        {25, 100, {}, {}, 100},
        {24, 0, {}, {}, 25},
        {25, 75, {}, {}, 50},
        {10, 0, 5, 7, 7},
        {3, 0, 5, 7, 5},
        // 0 means "no limit": the page is the whole history and never turns into a small sum.
        {5, 10, 0, {}, kMax},
        {30, 10, {}, 0, kMax},
        {1000, kMax, {}, {}, kMax},
    };
    for (const Case& c : cases) {
        setPreference(QStringLiteral("initialMessageLoadCount"), c.initial);
        setPreference(QStringLiteral("subsequentMessageLoadCount"), c.subsequent);
        EXPECT_EQ(Chat::pageSize(c.loaded, c.unread), c.expected)
            << "loaded " << c.loaded << " unread " << c.unread;
    }
    // Unsets both preferences again, so that the last row's values do not decide page sizes for
    // code that runs later.
    setPreference(QStringLiteral("initialMessageLoadCount"), {});
    setPreference(QStringLiteral("subsequentMessageLoadCount"), {});
}

// Walks a long history back to its start. With everything read, the 120 messages come as 25, then
// 50, then the remaining 45, with one loaded notice for each page. The other chat's rows lie
// between the two halves of this one, so a query that forgot to filter by chat would show up in
// the final loop.
TEST_F(ChatTest, PagesComeNewestFirstAndAscendingInsideAPage)
{
    auto chat = chatWith(QStringLiteral("ann"));
    auto other = chatWith(QStringLiteral("bob"));
    storeHistory(chat, 60);
    storeHistory(other, 5);
    storeHistory(chat, 60); // ids of the two chats interleave in the sequence
    ASSERT_EQ(chat->messageCount(), 120);
    // Without this all 120 messages would be unread, and the first page would grow to hold them
    // all instead of stopping at 25.
    chat->setReadMessagesCount(120);

    NoticeRecorder notices({ChatMessagesLoadedNotification.name()});
    InstantMessageList pages;
    QList<int> sizes;
    while (!chat->isFullyLoaded()) {
        const auto before = chat->loadedMessages();
        chat->loadMessagesBefore();
        const auto window = chat->loadedMessages();
        // Older messages are put in front of the window, so the new page is its first
        // after-minus-before entries. When the window grows from 25 to 75, that is the first 50.
        const auto page = window.mid(0, window.size() - before.size());
        // This has to be an ASSERT: a page that brings nothing would leave the chat not fully
        // loaded, and the while loop would never end.
        ASSERT_FALSE(page.isEmpty());
        EXPECT_TRUE(ascending(page));
        if (!pages.isEmpty()) { // each page is older than the one before
            EXPECT_LT(page.last()->messageID(), pages.first()->messageID());
        }
        pages = page + pages;
        sizes.append(int(page.size()));
    }
    EXPECT_EQ(sizes, (QList<int>{25, 50, 45}));
    EXPECT_EQ(notices.count(ChatMessagesLoadedNotification.name(), chat.get()), 3);
    EXPECT_TRUE(ascending(chat->loadedMessages()));
    for (const auto& m : chat->loadedMessages())
        EXPECT_EQ(m->chatID(), chat->chatID());
}

TEST_F(ChatTest, FirstPageOfAnUnreadChatHoldsAllUnreadAndWithoutIdNothingIsAsked)
{
    auto chat = chatWith(QStringLiteral("ann"));
    storeHistory(chat, 40);
    chat->setReadMessagesCount(10); // 30 unread
    // 30 unread is more than the usual first page of 25, so the page grows to 30. Asking for the
    // unread messages then loads just that page, and the 10 read messages stay in the store.
    EXPECT_EQ(chat->numberOfMessagesToLoad(), 30);
    EXPECT_EQ(chat->unreadMessages().size(), 30);
    EXPECT_EQ(chat->loadedMessages().size(), 30) << "one page of exactly the unread messages";

    // A chat that was never given an id. The count of 5 makes it look as if it had history to
    // fetch, so only the missing id can keep it from querying the message table or posting a
    // loaded notice.
    auto loose = std::make_shared<Chat>();
    loose->lazyLoadWithMessageCount(5);
    NoticeRecorder notices({ChatMessagesLoadedNotification.name()});
    storetest::StatementCounter statements(SQL::persistence()->connection(), QStringLiteral("Message"));
    loose->loadMessagesBeforeWithCount(10);
    loose->allMessages();
    EXPECT_EQ(statements.count(), 0);
    EXPECT_EQ(notices.notices.size(), 0);
}

// A page may reach into the window that is already loaded. The window holds 10, 11, 12 and the
// page brings 7, 8, 10, 11; 10 and 11 are in both, so only 7 and 8 are new and the result is 7, 8,
// 10, 11, 12. An empty page must leave the window as it is.
TEST_F(ChatTest, OverlappingPageMessagesAreDropped)
{
    auto chat = chatWith(QStringLiteral("ann"));
    InstantMessageList window, page;
    for (int id : {10, 11, 12}) {
        window.append(incoming(chat, QStringLiteral("w")));
        window.last()->setMessageID(id);
    }
    for (int id : {7, 8, 10, 11}) {
        page.append(incoming(chat, QStringLiteral("p")));
        page.last()->setMessageID(id);
    }
    chat->setMessagesBeforeInList(window);
    chat->setMessagesBeforeInList(page);
    EXPECT_EQ(ids(chat->loadedMessages()), (QList<std::int32_t>{7, 8, 10, 11, 12}));
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("OVERLAP MESSAGE 11, REMOVING DUPLICATE")));
    chat->setMessagesBeforeInList({});
    EXPECT_EQ(chat->loadedMessages().size(), 5);
}

// Separates what happens inside addMessage from what waits for the next turn. The posted notice
// goes out per message at once, while the unread notice is held back and sent once for all three.
// Nothing may run the event loop between the adds and the first group of checks, or the deferred
// half would already be done.
TEST_F(ChatTest, MessagesInOneTurnPostAtOnceAndTheUnreadNoticeOnceOnTheNextTurn)
{
    auto chat = chatWith(QStringLiteral("ann"));
    NoticeRecorder notices({ChatMessagePostedNotification.name(), ChatUnreadChangeNotification.name()});
    for (int i = 0; i < 3; ++i)
        chat->addMessage(incoming(chat, QStringLiteral("hi %1").arg(i), i));
    EXPECT_EQ(notices.count(ChatMessagePostedNotification.name(), chat.get()), 3);
    // This query runs on the store's own connection, which sees its uncommitted rows and finds 3.
    // The raw reads below it still find 0 until settle() has let the commit happen.
    EXPECT_EQ(notices.count(ChatUnreadChangeNotification.name()), 0);
    // Messages are written at once (the store reads them back), the chat on the next turn, and
    // that turn commits them all in one transaction.
    EXPECT_EQ(SQL::queryLong(QStringLiteral("SELECT COUNT(*) FROM Message WHERE ChatID=?"), {chat->chatID()}), 3);
    EXPECT_EQ(storedMessages(*chat), 0);
    EXPECT_EQ(storedMessageCount(*chat), 0);
    settle();
    EXPECT_EQ(notices.count(ChatUnreadChangeNotification.name(), chat.get()), 1);
    EXPECT_EQ(storedMessages(*chat), 3);
    EXPECT_EQ(storedMessageCount(*chat), 3);
    EXPECT_EQ(chat->unreadMessageCount(), 3);
    EXPECT_EQ(chat->messageCount(), 3);
    EXPECT_EQ(chat->firstMessageID(), chat->loadedMessages().first()->messageID());
    EXPECT_EQ(chat->lastMessageID(), chat->loadedMessages().last()->messageID());
    // The third message is two seconds after the first, so it sets the last-message time, while
    // the creation time stays with the first. Both are kept relative to the chat's reference
    // offset, hence the subtraction.
    EXPECT_DOUBLE_EQ(chat->lastMessageLocalTimeInAbsoluteTime(), 1700000002.0 - Chat::kReferenceOffset);
    // An earlier message moves the creation time back.
    EXPECT_DOUBLE_EQ(chat->createTimeInAbsoluteTime(), 1700000000.0 - Chat::kReferenceOffset);
}

// A message arriving in the chat on screen counts as read straight away. A chat that had nothing
// unread stays at zero and posts no unread notice; one that had an earlier unread message drops
// from one to zero and posts exactly one.
TEST_F(ChatTest, TheVisibleChatIsReadAtOnce)
{
    for (bool unreadBefore : {false, true}) {
        auto chat = chatWith(unreadBefore ? QStringLiteral("bob") : QStringLiteral("ann"));
        if (unreadBefore)
            chat->addMessage(incoming(chat, QStringLiteral("earlier")));
        // Lets the unread notice of the earlier message go out now, before the recorder exists.
        // Otherwise it would fall into the same turn as the change under test and blur the count.
        settle();
        delegate->visibleChatID = chat->chatID();
        NoticeRecorder notices({ChatUnreadChangeNotification.name()});
        chat->addMessage(incoming(chat, QStringLiteral("now")));
        settle();
        EXPECT_EQ(chat->unreadMessageCount(), 0);
        EXPECT_EQ(chat->readMessagesCount(), chat->messageCount());
        EXPECT_EQ(notices.count(ChatUnreadChangeNotification.name(), chat.get()), unreadBefore ? 1 : 0);
        delegate->visibleChatID = -1;
    }
}

// Covers reading from nothing to an inconsistent count. An empty chat has nothing to mark and
// stays silent, and two calls in a row give one notice. With 10 messages of which 7 are read, the
// unread ones are the last three, m7 to m9.
TEST_F(ChatTest, MarkReadAndUnreadMessages)
{
    auto chat = chatWith(QStringLiteral("ann"));
    NoticeRecorder notices({ChatUnreadChangeNotification.name()});
    chat->markRead();
    settle();
    EXPECT_EQ(notices.notices.size(), 0);
    EXPECT_TRUE(chat->unreadMessages().isEmpty());

    for (int i = 0; i < 10; ++i)
        chat->addMessage(incoming(chat, QStringLiteral("m%1").arg(i), i));
    chat->setReadMessagesCount(7);
    const auto unread = chat->unreadMessages();
    ASSERT_EQ(unread.size(), 3);
    EXPECT_EQ(unread.first()->text(), QStringLiteral("m7"));
    settle();
    // Forgets the notices caused by adding the messages, which settle() has just delivered, so
    // that the count below belongs to markRead alone.
    notices.clear();
    chat->markRead();
    chat->markRead();
    settle();
    EXPECT_EQ(notices.count(ChatUnreadChangeNotification.name(), chat.get()), 1);
    EXPECT_EQ(chat->unreadMessageCount(), 0);

    // A stored read count above the message count reads as nothing unread and is repaired.
    chat->setReadMessagesCount(chat->messageCount() + 5);
    EXPECT_EQ(chat->unreadMessageCount(), 0);
    chat->markRead();
    EXPECT_EQ(chat->readMessagesCount(), chat->messageCount());
}

// Each row compares two chats with one ordering and is checked both ways round. Values that should
// not matter are often set to point the other way, so an ordering that looks at the wrong field
// fails: in "no unread by display" the last-message times 9 and 1 would give the opposite result.
TEST_F(ChatTest, OrderingsAsATable)
{
    // The initialisers are positional: title, creation time, display time, last-message time,
    // unread count. A new field has to go at the end, or every row below changes meaning.
    struct Side {
        const char* title;
        double created, displayed, lastMessage;
        int unread;
    };
    using Compare = ComparisonResult (ChatStream::*)(const ChatStream*) const;
    // The tie rows fix the second key. Titles compare without regard to case, so "Bob" comes after
    // "alice" and "ANN" equals "ann". compareByUnreadThenTitle differs from its name when both
    // sides have unread messages: it then goes by last-message time, later first, and 4 against 4
    // is a full tie although the titles are "a" and "b".
    struct Case {
        const char* name;
        Compare compare;
        Side a, b;
        ComparisonResult expected;
    } cases[] = {
        {"create earlier",
         &ChatStream::compareCreateTimeEarliestFirst,
         {"b", 1, 0, 0, 0},
         {"a", 2, 0, 0, 0},
         OrderedAscending},
        {"create later",
         &ChatStream::compareCreateTimeEarliestFirst,
         {"a", 3, 0, 0, 0},
         {"b", 2, 0, 0, 0},
         OrderedDescending},
        {"create tie by title",
         &ChatStream::compareCreateTimeEarliestFirst,
         {"Bob", 2, 0, 0, 0},
         {"alice", 2, 0, 0, 0},
         OrderedDescending},
        {"create tie same title",
         &ChatStream::compareCreateTimeEarliestFirst,
         {"ANN", 2, 0, 0, 0},
         {"ann", 2, 0, 0, 0},
         OrderedSame},
        {"unread before create",
         &ChatStream::compareByUnreadThenCreateTimeEarliestFirst,
         {"a", 9, 0, 0, 1},
         {"b", 1, 0, 0, 0},
         OrderedAscending},
        {"read after unread",
         &ChatStream::compareByUnreadThenCreateTimeEarliestFirst,
         {"a", 1, 0, 0, 0},
         {"b", 9, 0, 0, 2},
         OrderedDescending},
        {"both unread by create",
         &ChatStream::compareByUnreadThenCreateTimeEarliestFirst,
         {"a", 5, 0, 0, 1},
         {"b", 4, 0, 0, 1},
         OrderedDescending},
        {"display later first",
         &ChatStream::compareDisplayTimeLatestFirst,
         {"a", 0, 5, 0, 0},
         {"b", 0, 4, 0, 0},
         OrderedAscending},
        {"display tie by title",
         &ChatStream::compareDisplayTimeLatestFirst,
         {"a", 0, 4, 0, 0},
         {"b", 0, 4, 0, 0},
         OrderedAscending},
        {"no unread by display",
         &ChatStream::compareByUnreadThenLastDisplayTimeLatestFirst,
         {"a", 0, 1, 9, 0},
         {"b", 0, 2, 1, 0},
         OrderedDescending},
        {"one unread first",
         &ChatStream::compareByUnreadThenLastDisplayTimeLatestFirst,
         {"a", 0, 1, 0, 0},
         {"b", 0, 0, 0, 3},
         OrderedDescending},
        {"both unread by last message",
         &ChatStream::compareByUnreadThenLastDisplayTimeLatestFirst,
         {"a", 0, 1, 7, 1},
         {"b", 0, 9, 3, 1},
         OrderedAscending},
        {"latest message first",
         &ChatStream::compareByLatestMessageTime,
         {"a", 0, 0, 3, 0},
         {"b", 0, 0, 8, 0},
         OrderedDescending},
        {"latest message tie",
         &ChatStream::compareByLatestMessageTime,
         {"x", 0, 0, 3, 0},
         {"b", 0, 0, 3, 0},
         OrderedDescending},
        {"last message later first",
         &ChatStream::compareByLastMessageTimeLatestFirst,
         {"a", 0, 0, 8, 0},
         {"b", 0, 0, 3, 0},
         OrderedAscending},
        {"last message tie",
         &ChatStream::compareByLastMessageTimeLatestFirst,
         {"a", 0, 0, 3, 0},
         {"B", 0, 0, 3, 0},
         OrderedAscending},
        {"unread then title: one",
         &ChatStream::compareByUnreadThenTitle,
         {"a", 0, 0, 0, 0},
         {"b", 0, 0, 0, 1},
         OrderedDescending},
        {"unread then title: none",
         &ChatStream::compareByUnreadThenTitle,
         {"a", 0, 0, 9, 0},
         {"b", 0, 0, 1, 0},
         OrderedAscending},
        {"unread then title: both",
         &ChatStream::compareByUnreadThenTitle,
         {"a", 0, 0, 1, 2},
         {"b", 0, 0, 9, 1},
         OrderedDescending},
        {"unread then title: both tie",
         &ChatStream::compareByUnreadThenTitle,
         {"a", 0, 0, 4, 2},
         {"b", 0, 0, 4, 1},
         OrderedSame},
    };
    int made = 0;
    // Builds a chat with just the values of one side. Each peer gets a new handle from the
    // counter, so a nickname set for one chat cannot alter the title of another. The unread count
    // is set through the message count: nothing has been marked read, so every message counted is
    // unread.
    const auto make = [this, &made](const Side& s) {
        auto chat = std::make_shared<Chat>();
        auto c = contact(QStringLiteral("peer%1").arg(++made));
        c->setNickname(QString::fromLatin1(s.title));
        chat->setBuddyAccount(c);
        chat->setCreateTimeInAbsoluteTime(s.created);
        chat->setLastDisplayedInAbsoluteTime(s.displayed);
        chat->setLastMessageLocalTimeInAbsoluteTime(s.lastMessage);
        chat->lazyLoadWithMessageCount(s.unread);
        return chat;
    };
    for (const Case& c : cases) {
        const auto a = make(c.a);
        const auto b = make(c.b);
        ASSERT_EQ(a->title(), QString::fromLatin1(c.a.title));
        // Negating the expected value works because ascending and descending are opposite numbers
        // around a zero for "same"; a tie therefore has to be a tie from both sides.
        EXPECT_EQ(((*a).*c.compare)(b.get()), c.expected) << c.name;
        // Swapped sides give the opposite answer, and a missing other comes after.
        EXPECT_EQ(((*b).*c.compare)(a.get()), ComparisonResult(-int(c.expected))) << c.name;
        EXPECT_EQ(((*a).*c.compare)(nullptr), OrderedAscending) << c.name;
    }
}

// Follows one text from the chat to the simulated server and back, then repeats the send without a
// login. The resource the contact last wrote from, "phone", is carried over to the outgoing
// message. The server must receive the stored message id as its msgId, since that is how an answer
// is matched to the row.
TEST_F(ChatTest, SendingAText)
{
    auto chat = chatWith(QStringLiteral("ann"));
    chat->addMessage(incoming(chat, QStringLiteral("hello")));
    auto reply = incoming(chat, QStringLiteral("again"));
    reply->setBuddyResourceName(QStringLiteral("phone"));
    chat->addMessage(reply);
    EXPECT_EQ(chat->lastResource(), QStringLiteral("phone"));

    EXPECT_TRUE(chat->generateMessage(QStringLiteral("on my way")));
    const auto sent = chat->loadedMessages().last();
    EXPECT_TRUE(sent->isOutgoing());
    EXPECT_EQ(sent->text(), QStringLiteral("on my way"));
    EXPECT_EQ(sent->buddyUsername(), QStringLiteral("ann"));
    EXPECT_EQ(sent->buddyResourceName(), QStringLiteral("phone"));
    EXPECT_EQ(sent->chatID(), chat->chatID());
    EXPECT_EQ(sent->userAccount(), me);
    EXPECT_EQ(server->sendMessageQueue().pendingMessagesCount(), 1);
    // The send completes through the event loop, so the state is awaited rather than read. The
    // server's list and the stored state are checked only after that.
    ASSERT_TRUE(
        ptest::waitUntil([&] { return sent->outgoingMessageState() == InstantMessage::OutgoingConfirmed; }));
    const auto delivered = sim.deliveredMessages();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered.first().to, QStringLiteral("ann"));
    EXPECT_EQ(delivered.first().body, QStringLiteral("on my way"));
    EXPECT_EQ(delivered.first().msgId, QString::number(sent->messageID()));
    EXPECT_EQ(raw().one(QStringLiteral("SELECT Message, OutgoingState FROM Message WHERE MessageID=%1")
                            .arg(sent->messageID())
                            .toUtf8()),
              QStringLiteral("on my way|2"));
    EXPECT_TRUE(alerts->shown.isEmpty());

    // A refused send is shown and the message is neither kept nor counted.
    dropAccount(me);
    // Taken after the account is dropped and before the send, so the same number serves for the
    // chat's own count and for the rows in the store.
    const auto count = chat->messageCount();
    EXPECT_FALSE(chat->generateMessage(QStringLiteral("lost?")));
    EXPECT_EQ(chat->messageCount(), count);
    EXPECT_EQ(storedMessages(*chat), count);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.first().first, QStringLiteral("Send Message Error"));
    EXPECT_EQ(alerts->shown.first().second, QStringLiteral("NetworkException: not.logged.in"));
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("Unable to send message")));
    EXPECT_EQ(server->sendMessageQueue().pendingMessagesCount(), 0);
}

// The session alone records a sent message's state: with a delegate that does nothing with it,
// each message still ends in its state in the chat and in the store, and the queue moves on.
TEST_F(ChatTest, ASentMessageEndsSettledAndStoredWhateverTheSessionsDelegateDoes)
{
    // It hears of every state and does nothing with it.
    stest::RecordingServerDelegate silent;
    server->setDelegate(&silent);
    auto chat = chatWith(QStringLiteral("ann"));

    struct Case {
        const char* text;
        int answerCode; // 0: the server's usual answer
        std::int32_t state;
    } cases[] = {
        {"goes through", 0, InstantMessage::OutgoingConfirmed},
        {"refused by the server", 500, InstantMessage::OutgoingFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.answerCode != 0)
            sim.answerCode(QStringLiteral("sendmessage"), c.answerCode);
        ASSERT_TRUE(chat->generateMessage(QLatin1String(c.text)));
        const auto sent = chat->loadedMessages().last();
        ASSERT_EQ(sent->text(), QLatin1String(c.text));
        const QByteArray stored = QStringLiteral("SELECT OutgoingState FROM Message WHERE MessageID=%1")
                                      .arg(sent->messageID())
                                      .toUtf8();
        // Waits on the stored row and not on the object in memory, since the point is that the
        // result reaches the database. After that the object must hold the same state and the
        // queue must be empty without further waiting.
        ASSERT_TRUE(ptest::waitUntil([&] { return raw().one(stored) == QString::number(c.state); }))
            << "stored as " << raw().one(stored).toStdString();
        EXPECT_EQ(sent->outgoingMessageState(), c.state);
        EXPECT_EQ(server->sendMessageQueue().pendingMessagesCount(), 0);
    }
    EXPECT_EQ(server->sendMessageQueue().sendMessageErrorCount(), 1);
    // Told afterwards, sending then settled, for each.
    EXPECT_EQ(silent.count(ServerCallback::sendMessageStateUpdate), 4);
    server->setDelegate(&session);
}

// A message is in the store, with its id, before the queue takes it: its call names it by that
// id, and a stop at any point finds it there to settle.
TEST_F(ChatTest, ASentMessageIsStoredBeforeItIsQueued)
{
    // Stands between the chat and the server's real queue and passes each call on, so sending
    // still works. On the way it notes, for each message, whether the row was already there when
    // the queue was handed it.
    class StoreCheckingQueue : public OutgoingMessagePort {
    public:
        StoreCheckingQueue(Server& server, QString database) : server_(server), database_(std::move(database))
        {
        }
        // This check comes before the message is stored. With the account gone it refuses here,
        // which is why the end of the test finds no new row and no further entry in
        // storedWhenQueued.
        void validateSendMessage(const std::shared_ptr<InstantMessage>& message) override
        {
            server_.validateLoggedIn(message->userAccount());
        }
        void sendMessage(const std::shared_ptr<InstantMessage>& message) override
        {
            // Opens the database file afresh, so only a committed row counts. The id is tested
            // first because a message without one cannot have a row. The note must be made before
            // the message is forwarded, or it would say nothing about the order.
            storedWhenQueued.append(message->messageID() != 0 &&
                                    storetest::RawDb(database_).one(
                                        QStringLiteral("SELECT Message FROM Message WHERE MessageID=%1")
                                            .arg(message->messageID())
                                            .toUtf8()) == message->text());
            server_.sendMessage(message);
        }
        void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>& message) override
        {
            server_.sendMessageQueue().checkMessageStateForLoadedMessage(message);
        }
        QList<bool> storedWhenQueued;

    private:
        Server& server_;
        QString database_;
    };
    auto queue = std::make_shared<StoreCheckingQueue>(*server, dir.filePath(QStringLiteral("PelluneIM.sql")));
    OutgoingMessagePort::install(queue);
    // The port is installed globally while the queue holds a reference to this test's server. The
    // guard takes it out again on every way out, including a failed ASSERT, which returns early.
    const auto uninstall = qScopeGuard([] { OutgoingMessagePort::install(nullptr); });
    auto chat = chatWith(QStringLiteral("ann"));

    ASSERT_TRUE(chat->generateMessage(QStringLiteral("first")));
    ASSERT_TRUE(chat->generateMessage(QStringLiteral("second")));
    EXPECT_EQ(queue->storedWhenQueued, (QList<bool>{true, true}));
    ASSERT_TRUE(ptest::waitUntil([&] { return server->sendMessageQueue().pendingMessagesCount() == 0; }));
    for (const auto& m : chat->loadedMessages())
        EXPECT_EQ(m->outgoingMessageState(), InstantMessage::OutgoingConfirmed) << m->text().toStdString();

    // Refused at once: nothing is stored or queued.
    dropAccount(me);
    const int stored = storedMessages(*chat);
    EXPECT_FALSE(chat->generateMessage(QStringLiteral("not now")));
    EXPECT_EQ(storedMessages(*chat), stored);
    EXPECT_EQ(queue->storedWhenQueued.size(), 2);
}

// Unlike a refused text, a file whose transfer cannot start stays in the chat and in the store,
// and the user is shown one alert. The server never sees a sendfile call. The preference is set
// explicitly so that the test does not depend on the default way of sending, and is unset at the
// end.
TEST_F(ChatTest, SendingAFileWhoseStartFailsIsShownAndKept)
{
    auto chat = chatWith(QStringLiteral("ann"));
    dropAccount(me);
    setPreference(QStringLiteral("sendFilePreference"), QStringLiteral("link"));
    const auto transfer = chat->sendFile(QStringLiteral("a.txt"), QByteArray("abc"));
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->chatID(), chat->chatID());
    EXPECT_EQ(chat->loadedMessages().last(), transfer);
    EXPECT_EQ(storedMessages(*chat), 1);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.first().first, QStringLiteral("Send File Error"));
    EXPECT_EQ(sim.callCount(QStringLiteral("sendfile")), 0);
    setPreference(QStringLiteral("sendFilePreference"), {});
}

// Short voice notes of roster contacts are taken without asking; anything else waits.
TEST_F(ChatTest, VoiceNotesAreAcceptedOnlyFromRosterContacts)
{
    // A row is accepted only if all conditions hold: the peer is on the roster, the name ends in
    // ".caf" in any case, and the length is below 500000. So 499999 passes and 500000 does not,
    // "memo.CaF" passes, and plain "caf" fails because it has no dot.
    struct Case {
        const char* name;
        std::uint32_t length;
        bool rosterContact;
        bool accepted;
    } cases[] = {
        {"vnote1.caf", 499999, true, true},  {"memo.CaF", 10, true, true},
        {"vnote2.caf", 500000, true, false}, {"vnote3.mp3", 100, true, false},
        {"vnote4.caf", 100, false, false},   {"caf", 100, true, false},
    };
    for (const Case& c : cases) {
        std::shared_ptr<Chat> chat;
        if (c.rosterContact) {
            chat = chatWith(QStringLiteral("ann"));
        } else {
            // Somebody off the roster: the registry files a placeholder for the sender.
            auto stranger = user().buddyAccountByHandle(QStringLiteral("stranger"), me, true);
            ASSERT_TRUE(stranger->isNonBuddy());
            chat = user().chatFromBuddyAccountAndCreateIfNotExists(stranger);
        }
        // The peer's offer as the server holds it, with as many bytes as announced.
        const QString token = sim.offerFile(me->key(), chat->buddyUsername(), QString::fromLatin1(c.name),
                                            QByteArray(int(c.length), 'v'));
        // Counted anew for each row, because earlier accepted rows have already added calls. An
        // accepted offer must raise it by one and a waiting one must leave it alone.
        const int receives = sim.callCount(QStringLiteral("receivefile"));
        const auto offer =
            chat->receiveFileRequest(QString::fromLatin1(c.name), c.length, token, QStringLiteral("listen"));
        // Even an offer that will be accepted is still only requested at this point, since
        // acceptance waits for the next turn. For the others, settle() gives a wrong acceptance
        // the chance to happen before the state is checked again.
        EXPECT_EQ(offer->state(), FileTransfer::StateRequested);
        EXPECT_EQ(offer->chatID(), chat->chatID());
        EXPECT_EQ(chat->loadedMessages().last(), offer);
        settle();
        if (c.accepted) {
            // Taken on the next turn: the file channel brings the whole file.
            ASSERT_TRUE(ptest::waitUntil([&] { return offer->state() == FileTransfer::StateDone; }))
                << c.name << " state " << offer->state();
            EXPECT_EQ(offer->data(), QByteArray(int(c.length), 'v')) << c.name;
            EXPECT_EQ(sim.callCount(QStringLiteral("receivefile")), receives + 1) << c.name;
        } else {
            EXPECT_EQ(offer->state(), FileTransfer::StateRequested) << c.name;
            EXPECT_EQ(sim.callCount(QStringLiteral("receivefile")), receives) << c.name;
        }
    }
}

// Checks the written log and its heading, first for an empty chat, then for messages over two
// days. A date line appears once per day, and the message with an error is left out, so four added
// messages give three entries.
TEST_F(ChatTest, ChatLogTextAndHeading)
{
    auto ann = contact(QStringLiteral("ann"));
    ann->setNickname(QStringLiteral("Ann Smith"));
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(ann);
    EXPECT_EQ(writtenLog(chat->chatLogSnapshot()), QString());
    EXPECT_EQ(chat->chatHeadingAsText(), QStringLiteral("Chat: Ann Smith (ann), EMPTY"));

    const QDateTime day1 = QDateTime(QDate(2023, 3, 4), QTime(10, 0, 0));
    const QDateTime day2 = QDateTime(QDate(2023, 3, 5), QTime(9, 30, 0));
    // Times and error are set before addMessage because the message is written to the store right
    // then, and the log is made from stored messages. No settle() follows, so the log must also
    // hold messages added in the current turn.
    const auto add = [&](const QDateTime& at, const QString& text, bool failed) {
        auto m = incoming(chat, text);
        m->setServerTime(at);
        m->setLocalTime(at);
        if (failed)
            m->setError(5, QStringLiteral("bounced"));
        chat->addMessage(m);
    };
    add(day1, QStringLiteral("first"), false);
    add(day1.addSecs(60), QStringLiteral("failed one"), true);
    add(day1.addSecs(120), QStringLiteral("second"), false);
    add(day2, QStringLiteral("next day"), false);

    const QString expected =
        QStringLiteral("%1\n\nann (%2): first\n\nann (%3): second\n\n%4\n\nann (%5): next day\n\n")
            .arg(stringFormattedAsDateLong(day1), stringFormattedAsTimeMedium(day1),
                 stringFormattedAsTimeMedium(day1.addSecs(120)), stringFormattedAsDateLong(day2),
                 stringFormattedAsTimeMedium(day2));
    EXPECT_EQ(writtenLog(chat->chatLogSnapshot()), expected);
    EXPECT_EQ(chat->chatHeadingAsText(),
              QStringLiteral("Chat: Ann Smith (ann), %1").arg(stringFormattedAsDateLong(day1)));

    // The mail job writes the text on its own thread from a snapshot and its own connection,
    // while the main thread goes on changing the chat and its store; later messages stay out.
    const ChatLogSnapshot snapshot = chat->chatLogSnapshot();
    QString built;
    // The thread borrows snapshot and built by reference, so both must outlive it, and built may
    // be read only after join(). Unloading the chat's window meanwhile shows that the job does not
    // lean on messages held in memory.
    std::thread job([&snapshot, &built] { built = writtenLog(snapshot); });
    for (int i = 0; i < 50; ++i)
        chat->addMessage(incoming(chat, QStringLiteral("meanwhile %1").arg(i)));
    chat->unloadMessagesOnReceiveMemoryWarning();
    job.join();
    EXPECT_EQ(built, expected);
}

// Inserted values are not searched again, so a "%@" inside a title survives as text instead of
// taking the next value. Placeholders without a value become empty, as in "a--", and values
// without a placeholder are ignored.
TEST_F(ChatTest, FillReplacesPlaceholdersInOnePass)
{
    EXPECT_EQ(
        ChatLogBuilder::fill(QStringLiteral("Chat: %@, %@"), {QStringLiteral("%@ x"), QStringLiteral("y")}),
        QStringLiteral("Chat: %@ x, y"));
    EXPECT_EQ(ChatLogBuilder::fill(QStringLiteral("%@-%@-%@"), {QStringLiteral("a")}), QStringLiteral("a--"));
    EXPECT_EQ(ChatLogBuilder::fill(QStringLiteral("none"), {QStringLiteral("a")}), QStringLiteral("none"));
}

// Unloading empties the window but not the store, and the chat must then report that it is no
// longer fully loaded, or nothing would be fetched again. Five messages fit in one first page, so
// asking for the minimum brings all of them back.
TEST_F(ChatTest, MemoryWarningDropsTheWindowAndPagingBringsItBack)
{
    auto chat = chatWith(QStringLiteral("ann"));
    for (int i = 0; i < 5; ++i)
        chat->addMessage(incoming(chat, QStringLiteral("m%1").arg(i), i));
    chat->unloadMessagesOnReceiveMemoryWarning();
    EXPECT_TRUE(chat->loadedMessages().isEmpty());
    EXPECT_FALSE(chat->isFullyLoaded());
    EXPECT_EQ(chat->messagesWithMinimumLoaded().size(), 5);
    EXPECT_TRUE(chat->isFullyLoaded());
    EXPECT_TRUE(Log::logContent().contains(
        QStringLiteral("unloaded chat messages for %1, messageCount=5").arg(chat->chatKey())));
}

// Two separate objects for the same contact with the same chat id are equal and must hash alike; a
// different id alone makes them unequal.
TEST_F(ChatTest, IdentityAndRecordsAsk)
{
    auto chat = chatWith(QStringLiteral("ann"));
    auto same = std::make_shared<Chat>();
    same->setChatID(chat->chatID());
    same->setBuddyAccount(contact(QStringLiteral("ann")));
    EXPECT_TRUE(chat->isEqual(*same));
    EXPECT_EQ(chat->hash(), same->hash());
    same->setChatID(chat->chatID() + 1);
    EXPECT_FALSE(chat->isEqual(*same));
    EXPECT_EQ(chat->description(), QStringLiteral("Chat %1 - %2").arg(chat->chatID()).arg(chat->chatKey()));

    // Messages find their chat through the registry.
    auto m = incoming(chat, QStringLiteral("x"));
    EXPECT_EQ(m->chat(), std::static_pointer_cast<MessageChat>(chat));
    EXPECT_FALSE(m->chat()->isGroupChat());
    EXPECT_EQ(m->chat()->buddyUsername(), QStringLiteral("ann"));
    EXPECT_EQ(m->chat()->userAccount(), me);
}

// Two accounts of one person share a merged stream over their separate chats. The person is set on
// both accounts before the chats are made and the stream is looked up.
TEST_F(ChatTest, MetaChatMergesAPersonsChats)
{
    auto person = std::make_shared<chatstest::ChatPerson>(7, QStringLiteral("Ann Smith"));
    auto work = contact(QStringLiteral("ann.work"));
    auto home = contact(QStringLiteral("ann.home"));
    work->_setABPerson(person);
    home->_setABPerson(person);
    auto first = user().chatFromBuddyAccountAndCreateIfNotExists(work);
    auto second = user().chatFromBuddyAccountAndCreateIfNotExists(home);
    auto meta = std::dynamic_pointer_cast<MetaChat>(user().chatStreamForPeerAccount(work, false));
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->p2pChats().size(), 2);
    EXPECT_EQ(meta->chatKey(), person->key());
    EXPECT_EQ(meta->peerAccount().get(), static_cast<Account*>(person.get()));

    // A message in the chat that is not current makes it current before it is relayed.
    QStringList order;
    // Declared after order so that it is destroyed first, before the list the observers write
    // into.
    Lifetime watching;
    for (const QString& name :
         {QString(CurrentChatPeerChangeNotification.name()), QString(ChatMessagePostedNotification.name())})
        NotificationCenter::defaultCenter().addObserver(
            watching, name, meta, [&order](const Notification& n) { order.append(n.name()); });
    // Fixes the starting point: first is current, and any notice this causes is cleared away. Only
    // then does a message in second have to switch the current chat.
    meta->setCurrentChat(first);
    order.clear();
    second->addMessage(incoming(second, QStringLiteral("from home")));
    EXPECT_EQ(order,
              (QStringList{CurrentChatPeerChangeNotification.name(), ChatMessagePostedNotification.name()}));
    EXPECT_EQ(meta->currentChat(), second);

    first->addMessage(incoming(first, QStringLiteral("from work")));
    first->addMessage(incoming(first, QStringLiteral("again")));
    // One message from home and two from work make 3 unread across both chats. That is below the
    // first-page limit, so the merged page stays at 25, and marking all of them read posts a
    // single notice for the merged chat.
    EXPECT_EQ(meta->unreadMessageCount(), 3);
    EXPECT_EQ(meta->numberOfMessagesToLoad(), 25);
    NoticeRecorder notices({ChatUnreadChangeNotification.name()});
    meta->markRead();
    settle();
    EXPECT_EQ(meta->unreadMessageCount(), 0);
    EXPECT_EQ(notices.count(ChatUnreadChangeNotification.name(), meta.get()), 1);

    // The merged window pages over both chats; each chat gets its own part.
    meta->unloadMessagesOnReceiveMemoryWarning();
    const auto all = meta->allMessages();
    EXPECT_EQ(all.size(), 3);
    EXPECT_TRUE(ascending(all));
    EXPECT_EQ(first->loadedMessages().size(), 2);
    EXPECT_EQ(second->loadedMessages().size(), 1);

    const QString body = writtenLog(meta->chatLogSnapshot());
    // Three messages give only two headings, because the two from work follow each other in the
    // same chat and share one.
    EXPECT_EQ(body.count(QStringLiteral("Chatting on ")), 2);
    EXPECT_TRUE(body.contains(QStringLiteral("with ann.home from me@example.org")));
}
