/*
 * Checks room events from their creation to their stored form and back. The creators draw an id
 * from the event sequence and fix a type letter and the names, which are stored joined by "|";
 * setType() and setUserNames() turn such texts back into the same values. Several checks name ids
 * outright, so they depend on the order in which a test creates its events. The last test covers
 * the separate items that are shown for an event.
 */
#include "model/ChatRoomEvent.h"
#include "model/BuddyAccount.h"
#include "model/ChatRoomEventItemDerived.h"
#include "model/UserAccount.h"

#include "ChatsTestSupport.h"

using chatstest::ChatsTest;

// Time and room are fixed, so events built from them can be compared exactly.
class ChatRoomEventTest : public ChatsTest {
protected:
    QDateTime serverTime = QDateTime::fromSecsSinceEpoch(1300000000);
    QString room = QStringLiteral("club@rooms.example.org");
};

TEST_F(ChatRoomEventTest, EachCreatorGivesItsTypeAndNames)
{
    const QStringList names{QStringLiteral("ann"), QStringLiteral("bob")};
    // The initialisers run from top to bottom before the loop starts, so the six events get the
    // ids 1 to 6 in table order. The type numbers are the character codes of the letters: 97 is
    // 'a', 114 is 'r'.
    const struct {
        std::shared_ptr<ChatRoomEvent> event;
        std::int32_t type;
        const char* letter;
        bool hasNames;
    } cases[] = {
        {ChatRoomEvent::initRoomMembersAddedWithUserAccount(me, room, names, serverTime), 97, "a", true},
        {ChatRoomEvent::initRoomMembersRemovedWithUserAccount(me, room, names, serverTime), 114, "r", true},
        {ChatRoomEvent::initRoomListWithUserAccount(me, room, names, serverTime), 108, "l", true},
        {ChatRoomEvent::initRoomJoinedWithUserAccount(me, room, serverTime), 106, "j", false},
        {ChatRoomEvent::initRoomClosedWithUserAccount(me, room, serverTime), 99, "c", false},
        {ChatRoomEvent::initRoomEndedWithUserAccount(me, room, serverTime), 101, "e", false},
    };
    std::int32_t id = 0;
    for (const auto& c : cases) {
        const ChatRoomEvent& e = *c.event;
        // Advances the expected id, so it has to stay ahead of the later uses of id in this pass.
        EXPECT_EQ(e.chatRoomEventID(), ++id) << "ids come from the event sequence";
        EXPECT_EQ(e.identifier(), id);
        EXPECT_EQ(e.domain(), QStringLiteral("chatroomevent"));
        EXPECT_EQ(e.status(), Domain::StatusCreated);
        EXPECT_EQ(e.type(), c.type);
        EXPECT_EQ(e.typeString(), QLatin1String(c.letter));
        EXPECT_EQ(e.userAccount(), me);
        EXPECT_EQ(e.roomName(), room);
        EXPECT_EQ(e.serverTime(), serverTime);
        EXPECT_TRUE(e.localTime().isValid());
        // The joined, closed and ended kinds hold no list at all, which differs from an empty
        // list, though their joined text is empty.
        EXPECT_EQ(e.buddyUsernames().has_value(), c.hasNames) << c.letter;
        EXPECT_EQ(e.buddyUsernamesAsString(), c.hasNames ? QStringLiteral("ann|bob") : QString(""))
            << c.letter;
        EXPECT_FALSE(e.isAutoJoin());
        EXPECT_FALSE(e.isSetRoomToAutoJoinOnSuccess());
        // Stored, the row holds the letter and the joined names (none for the other kinds).
        c.event->setChatID(5);
        ASSERT_TRUE(DomainPort::store(c.event));
        // The columns are joined by the same "|" as the names: the first event reads "5|a|ann|bob"
        // and the joined one "5|j|NULL".
        EXPECT_EQ(raw().one(QStringLiteral("SELECT ChatID, EventType, UserNames FROM ChatRoomEvent "
                                           "WHERE ChatRoomEventID=%1")
                                .arg(id)
                                .toUtf8()),
                  QStringLiteral("5|%1|%2").arg(QLatin1String(c.letter), c.hasNames ? "ann|bob" : "NULL"))
            << c.letter;
    }
    // Messages have a sequence of their own: after six events it still starts at 1.
    EXPECT_EQ(DomainPort::nextID(QStringLiteral("message")), 1) << "events draw no message ids";
}

TEST_F(ChatRoomEventTest, StoredTextsReadBackTheSameEvent)
{
    auto event = ChatRoomEvent::initRoomMembersAddedWithUserAccount(
        me, room, {QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("ann")}, serverTime);
    // Duplicates and their order are kept; the names are a list, not a set.
    EXPECT_EQ(event->buddyUsernamesAsString(), QStringLiteral("ann|bob|ann"));

    // Only a known single lower-case letter gives a type; "x", "A", "ar" and a null text give 0,
    // and "x" still keeps its names. For the names, null and empty differ: a null text means no
    // list, an empty text an empty list.
    const struct {
        QString typeText;
        QString namesText;
        std::int32_t type;
        std::optional<QStringList> names;
    } rows[] = {
        {event->typeString(), event->buddyUsernamesAsString(), 'a',
         QStringList{QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("ann")}},
        {QStringLiteral("j"), QString(""), 'j', QStringList()},
        // A member event that named nobody stays without names, not one empty name.
        {QStringLiteral("r"), QString(""), 'r', QStringList()},
        {QStringLiteral("l"), QString(), 'l', std::nullopt},
        {QStringLiteral("x"), QStringLiteral("a|b"), 0,
         QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("A"), QString(""), 0, QStringList()},
        {QStringLiteral("ar"), QString(""), 0, QStringList()},
        {QString(), QString(""), 0, QStringList()},
    };
    for (const auto& row : rows) {
        ChatRoomEvent loaded;
        loaded.setType(row.typeText);
        loaded.setUserNames(row.namesText);
        EXPECT_EQ(loaded.type(), row.type) << row.typeText.toStdString();
        EXPECT_EQ(loaded.buddyUsernames(), row.names) << row.namesText.toStdString();
        // Filling an event through its setters leaves it new, whereas the creators return it as
        // created.
        EXPECT_EQ(loaded.status(), Domain::StatusNew);
    }

    ChatRoomEvent unknown;
    EXPECT_EQ(unknown.typeString(), QString(""));
    EXPECT_EQ(unknown.buddyUsernamesAsString(), QString(""));
}

TEST_F(ChatRoomEventTest, DescriptionHashAndFlags)
{
    auto first = ChatRoomEvent::initRoomJoinedWithUserAccount(me, room, serverTime);
    auto second = ChatRoomEvent::initRoomJoinedWithUserAccount(me, room, serverTime);
    EXPECT_NE(first->chatRoomEventID(), second->chatRoomEventID());
    // The two events get the ids 1 and 2 and share account, room and server time, so the id alone
    // accounts for the difference of 29.
    EXPECT_EQ(second->hash() - first->hash(), 29u);

    auto added =
        ChatRoomEvent::initRoomMembersAddedWithUserAccount(me, room, {QStringLiteral("ann")}, serverTime);
    // The order is id, type letter, names, account key, room. An event without names keeps its
    // empty field, hence the two spaces between the dashes in the next check.
    EXPECT_EQ(added->description(),
              QStringLiteral("ChatRoomEvent 3 - a - ann - jabber:me@example.org - club@rooms.example.org"));
    EXPECT_EQ(first->description(),
              QStringLiteral("ChatRoomEvent 1 - j -  - jabber:me@example.org - club@rooms.example.org"));

    first->setAutoJoin();
    first->setRoomToAutoJoinOnSuccess();
    EXPECT_TRUE(first->isAutoJoin());
    EXPECT_TRUE(first->isSetRoomToAutoJoinOnSuccess());

    first->setChatID(12);
    EXPECT_EQ(first->chatID(), 12);
    const QDateTime later = serverTime.addSecs(60);
    first->initTimeStampsWithServerTimeStamp(later);
    EXPECT_EQ(first->serverTime(), later);
}

TEST_F(ChatRoomEventTest, DerivedItemsKeepTheirContactAndOnlyABackReferenceToTheRoom)
{
    auto ann = user().buddyAccountByHandle(QStringLiteral("ann"), me, true);
    // Type 0 marks an item without a kind, the same value a ChatRoomEvent takes from an unknown
    // letter.
    ChatRoomEventItemDerived item;
    EXPECT_EQ(item.groupChat(), nullptr);
    EXPECT_EQ(item.buddyAccount(), nullptr);
    EXPECT_EQ(item.type(), 0);

    item.setBuddyAccount(ann);
    item.setType(ChatRoomEvent::TypeMembersAdded);
    item.setServerTime(serverTime);
    // One second apart from the server time, so that a mix-up of the two would show.
    item.setLocalTime(serverTime.addSecs(1));
    EXPECT_EQ(item.buddyAccount(), ann);
    EXPECT_EQ(item.type(), 'a');
    EXPECT_EQ(item.serverTime(), serverTime);
    EXPECT_EQ(item.localTime(), serverTime.addSecs(1));
}
