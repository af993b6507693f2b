/*
 * Checks how plain chats, group chats and threads share the one Chat table: which rows each mapper
 * reads, what survives a store and a reload, and what becomes of keys whose contact or account is
 * gone. Rows are either inserted with raw SQL, to control each column, or written by
 * DomainPort::store() and read back after restart() has begun a new run on the same file. The
 * columns tell the kinds apart: IsThread = 1 marks a thread, a RoomKey without it a room, and a
 * row with neither is a plain chat.
 */
#include "model/GroupChat.h"
#include "model/Thread.h"
#include "store/Persist.h"
#include "store/ThreadPersist.h"

#include "ChatStoreTestSupport.h"

#include <cmath>

using storetest::ChatStoreTest;
using storetest::RawDb;

namespace {

// Sorted because a select without an order promises none, while the expected lists are ascending.
QList<int> chatIDs(const DomainList& records)
{
    QList<int> out;
    for (const auto& r : records)
        out.append(r->identifier());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class ChatMappersTest : public ChatStoreTest {};

// One table, three kinds: each mapper sees only its own rows, whatever the caller's filter.
TEST_F(ChatMappersTest, RowsAreSeenByTheirOwnMapperOnly)
{
    // Rows 2 and 3 are both rooms, one with IsThread NULL and one with 0. In SQL a comparison with
    // NULL isn't true, so a bare IsThread<>1 would lose row 2. Row 5 has no key at all and still
    // belongs to the plain chats.
    RawDb(path).exec("INSERT INTO Chat (ChatID,BuddyAccountKey,RoomKey,IsThread,Active) VALUES "
                     "(1,'jabber:me@example.org|ann',NULL,NULL,1),"
                     "(2,NULL,'jabber:me@example.org|r1',NULL,1),"
                     "(3,NULL,'jabber:me@example.org|r2',0,1),"
                     "(4,NULL,'jabber:me@example.org|t1',1,1),"
                     "(5,NULL,NULL,NULL,1),"
                     "(6,'jabber:me@example.org|bob',NULL,NULL,0);");
    // The first list is what the mapper's own condition and the caller's Active<>0 leave together,
    // the second the mapper's condition alone. Row 6 is closed and so appears only in the second.
    struct Case {
        const char* domain;
        QList<int> active, all;
    } cases[] = {
        {"chat", {1, 5}, {1, 5, 6}},
        {"groupchat", {2, 3}, {2, 3}},
        {"thread", {4}, {4}},
    };
    for (const Case& c : cases) {
        const QString domain = QString::fromLatin1(c.domain);
        EXPECT_EQ(chatIDs(DomainPort::select(domain, QStringLiteral("Active<>0"))), c.active) << c.domain;
        EXPECT_EQ(chatIDs(DomainPort::selectAll(domain)), c.all) << c.domain;
        // Looking up by id has to keep to the kind as well: the chat mapper asked for id 4 must
        // give null, not a thread's row read as a chat.
        for (int id = 1; id <= 6; ++id) {
            const bool own = c.all.contains(id);
            const auto record = DomainPort::select(domain, id);
            EXPECT_EQ(record != nullptr, own) << c.domain << " " << id;
            if (record) {
                EXPECT_EQ(record->domain(), domain);
            }
        }
    }
    const auto thread = std::dynamic_pointer_cast<Thread>(DomainPort::select(QStringLiteral("thread"), 4));
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->isThread());
    // The row has no account column of its own here; the account is found from the part of RoomKey
    // before the bar.
    EXPECT_EQ(thread->userAccount(), me);
}

TEST_F(ChatMappersTest, ChatsRoomsAndThreadsSurviveAReload)
{
    // Six decimals, as many as the stored text shows further down. The reloaded times are compared
    // within 5e-7, half of the last place.
    const double created = 700000000.123456;
    const double last = 700000100.654321;
    const auto fill = [&](Chat& c) {
        c.setLastResource(QStringLiteral("phone"));
        c.setReadMessagesCount(3);
        // Sets the count without any messages behind it. With 3 read, 8 - 3 = 5 are unread, which
        // is what the reload must arrive at.
        c.lazyLoadWithMessageCount(8);
        c.setCreateTimeInAbsoluteTime(created);
        c.setLastMessageLocalTimeInAbsoluteTime(last);
        c.setFirstMessageID(11);
        c.setLastMessageID(44);
        c.setActive(true);
    };
    auto chat = std::dynamic_pointer_cast<Chat>(DomainPort::create(QStringLiteral("chat")));
    auto room = std::dynamic_pointer_cast<GroupChat>(DomainPort::create(QStringLiteral("groupchat")));
    auto thread = std::dynamic_pointer_cast<Thread>(DomainPort::create(QStringLiteral("thread")));
    ASSERT_TRUE(chat && room && thread);
    // One id sequence for the three kinds.
    EXPECT_EQ(room->chatID(), chat->chatID() + 1);
    EXPECT_EQ(thread->chatID(), chat->chatID() + 2);
    chat->setBuddyAccount(contact(QStringLiteral("ann")));
    room->setChatRoomKeyFromRoom(QStringLiteral("lounge@conf"), me);
    auto hoxa = user().hoxaAccountFromUsername(QStringLiteral("me"), 5, 6);
    thread->setForHoxaAccount(hoxa, QStringLiteral("t-1"));
    thread->setSubject(QStringLiteral("Friday's plan"));
    // All three are held as Chat pointers, so the kind that picks the mapper has to come from the
    // record itself at run time.
    for (const auto& c :
         {std::shared_ptr<Chat>(chat), std::shared_ptr<Chat>(room), std::shared_ptr<Chat>(thread)}) {
        fill(*c);
        ASSERT_TRUE(DomainPort::store(c));
    }

    // Columns a kind does not name stay NULL.
    RawDb db(path);
    EXPECT_EQ(db.rows("SELECT BuddyAccountKey,RoomKey,Subject,IsThread FROM Chat ORDER BY ChatID"),
              (QStringList{QStringLiteral("jabber:me@example.org|ann|NULL|NULL|NULL"),
                           QStringLiteral("NULL|jabber:me@example.org|lounge@conf|NULL|NULL"),
                           QStringLiteral("NULL|hoxa:me|t-1|Friday's plan|1")}));
    EXPECT_EQ(db.one("SELECT CreateTime FROM Chat LIMIT 1"), QStringLiteral("700000000.123456"));

    // From here the records above belong to the run before. They only lend their ids and keys for
    // the comparison with what is read from the file.
    restart();
    // Registered again before the thread is read, because the thread's account is later compared
    // with this very object.
    auto hoxaAgain = user().hoxaAccountFromUsername(QStringLiteral("me"), 5, 6);
    const auto expectFilled = [&](const std::shared_ptr<Chat>& c) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->lastResource(), QStringLiteral("phone"));
        EXPECT_EQ(c->readMessagesCount(), 3);
        EXPECT_EQ(c->messageCount(), 8);
        EXPECT_EQ(c->unreadMessageCount(), 5);
        EXPECT_TRUE(c->loadedMessages().isEmpty()); // only the count is known
        EXPECT_NEAR(c->createTimeInAbsoluteTime(), created, 5e-7);
        EXPECT_NEAR(c->lastMessageLocalTimeInAbsoluteTime(), last, 5e-7);
        EXPECT_EQ(c->firstMessageID(), 11);
        EXPECT_EQ(c->lastMessageID(), 44);
        EXPECT_TRUE(c->isActive());
        // Loading puts values into the record, yet must not leave it looking new or edited.
        EXPECT_EQ(c->status(), Domain::StatusRead);
    };
    const auto chats = DomainPort::select(QStringLiteral("chat"), QStringLiteral("Active<>0"));
    ASSERT_EQ(chats.size(), 1);
    auto chatBack = std::dynamic_pointer_cast<Chat>(chats.first());
    expectFilled(chatBack);
    EXPECT_EQ(chatBack->buddyAccount()->username(), QStringLiteral("ann"));
    EXPECT_TRUE(chatBack->buddyAccount()->isNonBuddy()); // not on the roster of this run yet

    auto roomBack =
        std::dynamic_pointer_cast<GroupChat>(DomainPort::select(QStringLiteral("groupchat"), room->chatID()));
    expectFilled(roomBack);
    EXPECT_EQ(roomBack->roomKey(), room->roomKey());
    EXPECT_EQ(roomBack->userAccount(), me);

    auto threadBack =
        std::dynamic_pointer_cast<Thread>(DomainPort::select(QStringLiteral("thread"), thread->chatID()));
    expectFilled(threadBack);
    EXPECT_EQ(threadBack->subject(), QStringLiteral("Friday's plan"));
    EXPECT_EQ(threadBack->threadId(), QStringLiteral("t-1"));
    EXPECT_EQ(threadBack->userAccount(), std::static_pointer_cast<UserAccount>(hoxaAgain));

    // Edits update the row, a removed record deletes it.
    chatBack->setReadMessagesCount(8);
    chatBack->setActive(false);
    ASSERT_TRUE(DomainPort::store(chatBack));
    // Only the plain chat has no RoomKey, so the condition picks its row. MessageCount is still 8:
    // the edit didn't disturb a column that wasn't changed.
    EXPECT_EQ(RawDb(path).one("SELECT ReadMessagesCount,Active,MessageCount FROM Chat WHERE RoomKey IS NULL"),
              QStringLiteral("8|0|8"));
    roomBack->remove();
    ASSERT_TRUE(DomainPort::store(roomBack));
    // Three rows were stored and the room's is gone; the chat and the thread remain.
    EXPECT_EQ(RawDb(path).one("SELECT count(*) FROM Chat"), QStringLiteral("2"));
}

TEST_F(ChatMappersTest, RoomStoredBeforeCountsWereKeptLoadsWithNewValues)
{
    // MessageCount is NULL, and then neither time in the row is used: the last message time loads
    // as 0 instead of 555.5 and the creation time as the moment of loading instead of 444.4. The
    // read count and the two message ids are still taken from the row.
    RawDb(path).exec("INSERT INTO Chat (ChatID,RoomKey,Active,ReadMessagesCount,MessageCount,LastMessageTime,"
                     "CreateTime,FirstMessageID,LastMessageID) VALUES "
                     "(9,'jabber:me@example.org|old',1,2,NULL,555.5,444.4,5,9);");
    // Taken before the load, so the new creation time can't be earlier; the comparison allows one
    // second of slack.
    const double before = Chat::absoluteTime(QDateTime::currentDateTimeUtc());
    const auto room =
        std::dynamic_pointer_cast<GroupChat>(DomainPort::select(QStringLiteral("groupchat"), 9));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->messageCount(), 0);
    EXPECT_EQ(room->lastMessageLocalTimeInAbsoluteTime(), 0);
    EXPECT_GE(room->createTimeInAbsoluteTime(), before - 1);
    EXPECT_EQ(room->firstMessageID(), 5);
    EXPECT_EQ(room->lastMessageID(), 9);
    EXPECT_EQ(room->readMessagesCount(), 2);
}

TEST_F(ChatMappersTest, ThreadsByKey)
{
    // The lookup by key belongs to the thread mapper itself and not to DomainPort, so the mapper
    // is fetched by its domain name and cast.
    auto threads = std::dynamic_pointer_cast<ThreadPersist>(Persist::persist(QStringLiteral("thread")));
    ASSERT_NE(threads, nullptr);
    // Two single quotes inside an SQL literal stand for one: row 1 holds hoxa:me|it's and row 4
    // holds hoxa:me|x' OR '1'='1.
    RawDb(path).exec("INSERT INTO Chat (ChatID,RoomKey,Subject,Active,IsThread) VALUES "
                     "(1,'hoxa:me|it''s',NULL,0,1),"
                     "(2,'hoxa:me|twice','a',1,1),(3,'hoxa:me|twice','b',1,1),"
                     "(4,'hoxa:me|x'' OR ''1''=''1',NULL,1,1),"
                     "(5,'hoxa:me|room',NULL,1,NULL);");
    const auto quoted = threads->selectThreadByThreadKey(QStringLiteral("hoxa:me|it's"));
    ASSERT_NE(quoted, nullptr);
    EXPECT_EQ(quoted->chatID(), 1); // closed threads are found too
    EXPECT_FALSE(quoted->isActive());
    // Two threads have this key, and an ambiguous key gives null instead of whichever row comes
    // first.
    EXPECT_EQ(threads->selectThreadByThreadKey(QStringLiteral("hoxa:me|twice")), nullptr);
    // Row 5 has the key, but its IsThread is NULL, so it is a room and not found here.
    EXPECT_EQ(threads->selectThreadByThreadKey(QStringLiteral("hoxa:me|room")), nullptr);
    EXPECT_EQ(threads->selectThreadByThreadKey(QString()), nullptr);
    // If the quote ended the literal, the rest would be read as a condition that is true for each
    // row. Finding exactly row 4 shows that the key is compared as plain text.
    EXPECT_EQ(threads->selectThreadByThreadKey(QStringLiteral("hoxa:me|x' OR '1'='1"))->chatID(), 4);
    EXPECT_EQ(threads->selectThreadByThreadKey(QStringLiteral("hoxa:me|nothing' OR '1'='1")), nullptr);
}

TEST_F(ChatMappersTest, StoredKeysOfUnknownContactsAndRemovedAccounts)
{
    // A contact unknown to an existing account, a contact and a room of an account that is gone,
    // and a room key without a bar.
    RawDb(path).exec(
        "INSERT INTO Chat (ChatID,BuddyAccountKey,Active) VALUES "
        "(1,'jabber:me@example.org|stranger',1),(2,'aim:gone|someone',1);"
        "INSERT INTO Chat (ChatID,RoomKey,Active) VALUES (3,'aim:gone|lounge',1),(4,'nobar',1);");
    // Ordered by ChatID, so that chats[0] is row 1 and chats[1] is row 2.
    const auto chats =
        DomainPort::select(QStringLiteral("chat"), QStringLiteral("Active<>0"), {}, QStringLiteral("ChatID"));
    ASSERT_EQ(chats.size(), 2);
    // A contact no longer known comes back as a placeholder.
    const auto stranger = std::static_pointer_cast<Chat>(chats[0])->buddyAccount();
    ASSERT_NE(stranger, nullptr);
    EXPECT_TRUE(stranger->isNonBuddy());
    // A chat of a removed account keeps its key and brings no account back.
    const auto orphan = std::static_pointer_cast<Chat>(chats[1]);
    EXPECT_EQ(orphan->buddyAccountKey(), QStringLiteral("aim:gone|someone"));
    EXPECT_EQ(orphan->buddyAccount(), nullptr);
    // An edit of some other field makes the store write the row. The key must come from the text
    // kept at loading, as there is no buddy account to build it from.
    orphan->setActive(false);
    ASSERT_TRUE(DomainPort::store(orphan));
    EXPECT_EQ(RawDb(path).one("SELECT BuddyAccountKey FROM Chat WHERE ChatID=2"),
              QStringLiteral("aim:gone|someone"));

    const auto rooms = DomainPort::select(QStringLiteral("groupchat"), QStringLiteral("Active<>0"), {},
                                          QStringLiteral("ChatID"));
    ASSERT_EQ(rooms.size(), 2);
    const auto lounge = std::static_pointer_cast<GroupChat>(rooms[0]);
    EXPECT_EQ(lounge->roomKey(), QStringLiteral("aim:gone|lounge"));
    EXPECT_EQ(lounge->userAccount(), nullptr);
    // This lookup doesn't create an account, unlike userAccountFromKey(), so null shows that
    // loading the two orphaned rows registered none.
    EXPECT_EQ(user().existingUserAccountFromKey(QStringLiteral("aim:gone")), nullptr);
    // Without a bar the key can't be split into account and room. The record is still returned,
    // with an empty room name, and the log tells which key it was.
    EXPECT_EQ(std::static_pointer_cast<GroupChat>(rooms[1])->room(), QString());
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("invalid room key, nobar")));
}
