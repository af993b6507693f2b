#include "model/GroupChat.h"
#include "model/MetaChat.h"
#include "model/Thread.h"

#include "ChatStoreTestSupport.h"

#include <QSet>

using storetest::ChatStoreTest;
using storetest::RawDb;

// Chats over the real store: history paged in from the file, counts kept across runs, and the
// chat list brought back at launch.
class ChatHistoryTest : public ChatStoreTest {
protected:
    // What the application does at launch.
    void loadSavedChats()
    {
        DomainList saved = DomainPort::select(QStringLiteral("chat"), QStringLiteral("Active<>0"));
        saved += DomainPort::select(QStringLiteral("groupchat"), QStringLiteral("Active<>0"));
        user().loadSavedChats(saved);
    }
};

TEST_F(ChatHistoryTest, AThousandStoredMessagesComeBackNewestPageFirst)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    auto other = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("bob")));
    SQL::update(QStringLiteral("BEGIN"));
    for (int i = 0; i < 1000; ++i) {
        chat->addMessage(incoming(chat, QStringLiteral("ann %1").arg(i)));
        if (i % 3 == 0)
            other->addMessage(incoming(other, QStringLiteral("bob %1").arg(i)));
    }
    SQL::update(QStringLiteral("COMMIT"));
    chat->markRead();
    DomainPort::store(chat);
    DomainPort::store(other);

    restart();
    loadSavedChats();
    auto back = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    ASSERT_EQ(back->chatID(), chat->chatID());
    EXPECT_EQ(back->messageCount(), 1000);
    EXPECT_TRUE(back->loadedMessages().isEmpty());

    QList<int> sizes;
    QList<std::int32_t> seen;
    std::int32_t previousFirst = std::numeric_limits<std::int32_t>::max();
    while (!back->isFullyLoaded()) {
        const auto before = back->loadedMessages().size();
        back->loadMessagesBefore();
        const auto window = back->loadedMessages();
        const auto page = window.mid(0, window.size() - before);
        ASSERT_FALSE(page.isEmpty());
        sizes.append(int(page.size()));
        for (qsizetype i = 1; i < page.size(); ++i)
            ASSERT_LT(page[i - 1]->messageID(), page[i]->messageID());
        EXPECT_LT(page.last()->messageID(), previousFirst);
        previousFirst = page.first()->messageID();
        for (const auto& m : page) {
            EXPECT_EQ(m->chatID(), back->chatID());
            seen.append(m->messageID());
        }
    }
    // 25 first, then pages of 50, down to the oldest.
    EXPECT_EQ(sizes.first(), 25);
    EXPECT_EQ(sizes.size(), 21);
    EXPECT_EQ(sizes.last(), 25);
    EXPECT_EQ(QSet<std::int32_t>(seen.begin(), seen.end()).size(), 1000);
    EXPECT_EQ(back->loadedMessages().first()->text(), QStringLiteral("ann 0"));
    EXPECT_EQ(back->loadedMessages().last()->text(), QStringLiteral("ann 999"));
    EXPECT_EQ(back->loadedMessages().first()->userAccount(), me);
}

TEST_F(ChatHistoryTest, UnreadCountsSurviveCloseAndReopen)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    for (int i = 0; i < 5; ++i)
        chat->addMessage(incoming(chat, QStringLiteral("unread %1").arg(i)));
    EXPECT_EQ(chat->unreadMessageCount(), 5);

    restart(); // the chat row was stored on the turn after the messages
    loadSavedChats();
    auto back = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    EXPECT_EQ(back->unreadMessageCount(), 5);
    EXPECT_EQ(user().totalUnreadChatMessageCount(), 5);
    const auto unread = back->unreadMessages();
    ASSERT_EQ(unread.size(), 5);
    EXPECT_EQ(unread.first()->text(), QStringLiteral("unread 0"));

    // Read, stored as the application stores a chat after its unread notice, then a new run.
    back->markRead();
    DomainPort::store(back);
    back->addMessage(incoming(back, QStringLiteral("one more")));
    restart();
    loadSavedChats();
    back = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    EXPECT_EQ(back->messageCount(), 6);
    EXPECT_EQ(back->unreadMessageCount(), 1);
    EXPECT_EQ(back->unreadMessages().first()->text(), QStringLiteral("one more"));

    // A closed chat keeps its row and history but is not in the list at the next launch.
    user().inactivateChatStream(user().chatStreamForPeerAccount(contact(QStringLiteral("ann")), false));
    restart();
    loadSavedChats();
    EXPECT_EQ(user().viewableChatCount(), 0);
    EXPECT_EQ(RawDb(path).one("SELECT Active,MessageCount FROM Chat"), QStringLiteral("0|6"));
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Message"), QStringLiteral("6"));
}

TEST_F(ChatHistoryTest, TheChatListComesBackAtLaunch)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    chat->addMessage(incoming(chat, QStringLiteral("hi")));
    auto room = user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("lounge"), me);
    auto hoxa = user().hoxaAccountFromUsername(QStringLiteral("me"), 1, 2);
    auto thread = user().threadWithHoxaAccount(hoxa, QStringLiteral("t9"));
    thread->setSubject(QStringLiteral("trip"));
    auto empty = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("bob")));
    settle();
    user().inactivateChatStream(empty); // no messages: its row goes
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Chat"), QStringLiteral("3"));
    DomainPort::store(thread);

    restart();
    auto hoxaAgain = user().hoxaAccountFromUsername(QStringLiteral("me"), 1, 2);
    loadSavedChats();
    EXPECT_EQ(user().viewableChatCount(), 2); // the chat (in its person's merged chat) and the room
    EXPECT_NE(user().chatFromChatID(chat->chatID()), nullptr);
    EXPECT_EQ(user().chatFromChatID(chat->chatID())->chatKey(), chat->chatKey());
    EXPECT_NE(user().chatFromRoom(QStringLiteral("lounge"), me), nullptr);
    EXPECT_EQ(user().chatFromChatID(empty->chatID()), nullptr);
    // Threads are not loaded at launch but found by key, with their id and subject.
    EXPECT_TRUE(user().allThreads().isEmpty());
    bool isNew = true;
    auto threadBack = user().threadWithHoxaAccount(hoxaAgain, QStringLiteral("t9"), &isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(threadBack->chatID(), thread->chatID());
    EXPECT_EQ(threadBack->subject(), QStringLiteral("trip"));
    // New records continue the one chat sequence after every stored row.
    auto next = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("cy")));
    EXPECT_GT(next->chatID(), std::max({chat->chatID(), room->chatID(), thread->chatID()}));
}

TEST_F(ChatHistoryTest, ASentMessageIsInItsChatsHistoryOnDiskBeforeTheNextTurn)
{
    auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    settle();
    ASSERT_TRUE(chat->generateMessage(QStringLiteral("sent just before a kill")));
    // What the file holds now, before another turn runs: what a kill here leaves.
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Message"), QStringLiteral("1"));
    const QByteArray row = RawDb(path).one("SELECT MessageCount, LastMessageID FROM Chat").toUtf8();
    const QByteArray id = RawDb(path).one("SELECT MessageID FROM Message").toUtf8();
    EXPECT_EQ(row, "1|" + id) << "the chat row does not know its message";

    // The next run shows it in the chat's history.
    SQL::setPersistence(nullptr);
    User::resetForTesting();
    reopen();
    me = account(ServiceJabber, QStringLiteral("me@example.org"));
    loadSavedChats();
    const auto back = user().chatFromBuddyAccountAndCreateIfNotExists(contact(QStringLiteral("ann")));
    const InstantMessageList shown = back->messagesWithMinimumLoaded();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->text(), QStringLiteral("sent just before a kill"));
}
