#include "model/MetaChat.h"

#include "ChatStoreTestSupport.h"

#include <algorithm>

using storetest::ChatStoreTest;
using storetest::RawDb;

// A chat's messages in memory over the real store: arrivals nobody reads let the oldest pages go,
// paging brings them back, and a reader's window is never cut.
class ChatWindowTest : public ChatStoreTest {
protected:
    // Arrivals the user has seen, in one transaction.
    void addRead(const std::shared_ptr<Chat>& chat, int from, int to)
    {
        SQL::update(QStringLiteral("BEGIN"));
        for (int i = from; i < to; ++i) {
            chat->addMessage(incoming(chat, QStringLiteral("m %1").arg(i)));
            chat->markRead();
        }
        SQL::update(QStringLiteral("COMMIT"));
    }

    // The chat's stored message ids, ascending.
    QList<std::int32_t> storedIDs(const Chat& chat)
    {
        QList<std::int32_t> ids;
        const QByteArray sql =
            "SELECT MessageID FROM Message WHERE ChatID=" + QByteArray::number(chat.chatID()) +
            " ORDER BY MessageID";
        for (const QString& row : RawDb(path).rows(sql.constData()))
            ids.append(row.toInt());
        return ids;
    }

    static QList<std::int32_t> idsOf(const InstantMessageList& messages)
    {
        QList<std::int32_t> ids;
        for (const auto& m : messages)
            ids.append(m->messageID());
        return ids;
    }
};

TEST_F(ChatWindowTest, ArrivalsNobodyReadsLetTheOldestPagesGo)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    auto first = incoming(chat, QStringLiteral("first"));
    chat->addMessage(first);
    // Committed, so that the caller's own transaction below can open.
    settle();
    std::weak_ptr<InstantMessage> firstSeen = first;
    first.reset();
    addRead(chat, 1, 1000);
    EXPECT_EQ(chat->messageCount(), 1000);
    EXPECT_EQ(chat->unreadMessageCount(), 0);
    EXPECT_TRUE(firstSeen.expired()) << "the oldest message was let go";
    EXPECT_FALSE(chat->isFullyLoaded());

    // Only the newest pages: a first page and one more, with a page to spare.
    InstantMessageList window = chat->loadedMessages();
    EXPECT_GE(window.size(), 75);
    EXPECT_LE(window.size(), 150);
    EXPECT_EQ(idsOf(window), storedIDs(*chat).mid(1000 - window.size()));

    // Now a reader holds the window: paging brings every message back once, in order, and nothing
    // is let go while more arrive.
    while (!chat->isFullyLoaded())
        chat->loadMessagesBefore();
    addRead(chat, 1000, 1200);
    window = chat->loadedMessages();
    EXPECT_EQ(idsOf(window), storedIDs(*chat));
    EXPECT_EQ(window.first()->text(), QStringLiteral("first"));
    EXPECT_EQ(window.last()->text(), QStringLiteral("m 1199"));
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Message"), QStringLiteral("1200"));

    // The stream let its window go: bounded again.
    chat->unloadMessagesOnReceiveMemoryWarning();
    addRead(chat, 1200, 1500);
    EXPECT_LE(chat->loadedMessages().size(), 150);
    EXPECT_EQ(chat->messageCount(), 1500);
}

// The store's own transaction holds a flood of one turn; its commits along the way let the oldest go.
TEST_F(ChatWindowTest, AFloodOfOneTurnNobodyReadsLetsTheOldestGoAsItIsCommitted)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    std::weak_ptr<InstantMessage> early;
    for (int i = 0; i < 3000; ++i) {
        auto message = incoming(chat, QStringLiteral("m %1").arg(i));
        if (i == 100)
            early = message;
        chat->addMessage(message);
        chat->markRead();
    }
    EXPECT_TRUE(early.expired()) << "let go within the turn";
    settle();
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Message"), QStringLiteral("3000"));
    chat->addMessage(incoming(chat, QStringLiteral("after")));
    chat->markRead();
    EXPECT_LE(chat->loadedMessages().size(), 150) << "once committed, the rest go too";
}

TEST_F(ChatWindowTest, UnreadMessagesStayInMemory)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    addRead(chat, 0, 100);
    SQL::update(QStringLiteral("BEGIN"));
    for (int i = 0; i < 400; ++i)
        chat->addMessage(incoming(chat, QStringLiteral("unread %1").arg(i)));
    SQL::update(QStringLiteral("COMMIT"));
    ASSERT_EQ(chat->unreadMessageCount(), 400);

    int pages = 0;
    Lifetime observer;
    ChatMessagesLoadedNotification.observe(observer, chat, [&pages] { ++pages; });
    const InstantMessageList unread = chat->unreadMessages();
    ASSERT_EQ(unread.size(), 400);
    EXPECT_EQ(unread.first()->text(), QStringLiteral("unread 0"));
    EXPECT_EQ(unread.last()->text(), QStringLiteral("unread 399"));
    EXPECT_EQ(pages, 0) << "every unread message was still in memory";

    // Once read, they go with the other old pages.
    chat->markRead();
    addRead(chat, 100, 200);
    EXPECT_EQ(chat->unreadMessageCount(), 0);
    EXPECT_LE(chat->loadedMessages().size(), 150);
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Message"), QStringLiteral("600"));
}

TEST_F(ChatWindowTest, AMessageSomebodyStillHoldsComesBackAsItself)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    ASSERT_TRUE(chat->generateMessage(QStringLiteral("on its way")));
    ASSERT_EQ(queue->sent.size(), 1);
    const std::shared_ptr<InstantMessage> pending = queue->sent.first(); // the send queue holds it
    ASSERT_GT(pending->messageID(), 0);
    addRead(chat, 0, 300);
    ASSERT_GT(chat->earliestMsgIDInMemory(), pending->messageID()) << "the window let it go";

    const InstantMessageList all = chat->allMessages();
    const auto back = std::find_if(all.begin(), all.end(),
                                   [&](const auto& m) { return m->messageID() == pending->messageID(); });
    ASSERT_NE(back, all.end());
    EXPECT_EQ(*back, pending) << "the same object, not a second copy of its row";
    EXPECT_NE(pending->outgoingMessageState(), InstantMessage::OutgoingFailed);
    const QByteArray sql =
        "SELECT OutgoingState FROM Message WHERE MessageID=" + QByteArray::number(pending->messageID());
    EXPECT_EQ(RawDb(path).one(sql.constData()), QString::number(InstantMessage::OutgoingNew));
}

TEST_F(ChatWindowTest, APersonsMergedChatPagesWithoutHolesInItsChats)
{
    const auto ann = contact(QStringLiteral("ann"));
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(ann);
    const auto meta = std::dynamic_pointer_cast<MetaChat>(user().chatStreamForPeerAccount(ann, false));
    ASSERT_TRUE(meta);
    addRead(chat, 0, 100);
    // A screen shows the merged chat; the chat itself nobody reads, so it lets its old pages go.
    meta->messagesWithMinimumLoaded();
    addRead(chat, 100, 500);
    EXPECT_FALSE(chat->isFullyLoaded());

    while (!meta->isFullyLoaded())
        meta->loadMessagesBefore();
    const QList<std::int32_t> stored = storedIDs(*chat);
    EXPECT_EQ(idsOf(meta->loadedMessages()), stored);
    // The chat's own window still ends at the newest message without a gap.
    const QList<std::int32_t> own = idsOf(chat->loadedMessages());
    ASSERT_FALSE(own.isEmpty());
    EXPECT_LT(own.size(), stored.size());
    EXPECT_EQ(own, stored.mid(stored.size() - own.size()));
    // What both windows hold is one object in both.
    EXPECT_EQ(meta->loadedMessages().last(), chat->loadedMessages().last());
}

TEST_F(ChatWindowTest, ThePreviewOfUnreadMessagesIsOneNarrowReadThatHoldsNothing)
{
    const auto ann = contact(QStringLiteral("ann"));
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(ann);
    addRead(chat, 0, 50);
    SQL::update(QStringLiteral("BEGIN"));
    for (int i = 0; i < 400; ++i)
        chat->addMessage(incoming(chat, QStringLiteral("unread %1").arg(i)));
    SQL::update(QStringLiteral("COMMIT"));
    DomainPort::store(chat);

    // A new run: the chat comes back with its counts and no messages in memory.
    restart();
    DomainList saved = DomainPort::select(QStringLiteral("chat"), QStringLiteral("Active<>0"));
    user().loadSavedChats(saved);
    auto back = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    ASSERT_EQ(back->unreadMessageCount(), 400);
    int pages = 0;
    Lifetime observer;
    ChatMessagesLoadedNotification.observe(observer, back, [&pages] { ++pages; });

    struct Case {
        int limit;
        QStringList texts;
    } cases[] = {
        {1, {QStringLiteral("unread 399")}},
        {3, {QStringLiteral("unread 397"), QStringLiteral("unread 398"), QStringLiteral("unread 399")}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        QStringList texts;
        for (const auto& m : back->newestUnreadMessages(c.limit))
            texts << m->text();
        EXPECT_EQ(texts, c.texts);
    }
    EXPECT_EQ(back->lastUnreadMessage()->text(), QStringLiteral("unread 399"));
    EXPECT_EQ(pages, 0) << "nothing was paged into the chat";

    // Not held: arrivals nobody reads still let the old pages go.
    chat = back;
    addRead(chat, 0, 400);
    EXPECT_LE(chat->loadedMessages().size(), 150);

    // Read: no preview. A person's merged chat previews the newest of its chats.
    EXPECT_TRUE(chat->newestUnreadMessages(5).isEmpty());
    EXPECT_EQ(chat->lastUnreadMessage(), nullptr);
    chat->addMessage(incoming(chat, QStringLiteral("latest")));
    const auto meta = std::dynamic_pointer_cast<MetaChat>(
        user().chatStreamForPeerAccount(contact(QStringLiteral("ann")), false));
    ASSERT_TRUE(meta);
    ASSERT_NE(meta->lastUnreadMessage(), nullptr);
    EXPECT_EQ(meta->lastUnreadMessage()->text(), QStringLiteral("latest"));
    EXPECT_EQ(meta->lastUnreadMessage(), chat->loadedMessages().last()) << "the window's own object";
}
