/*
 * Parses m, sys, re and te elements and checks the model objects made from them: instant messages,
 * file transfers by link, system messages and chat room events. SimXml or a literal supplies the
 * XML, onFirstChild puts a parser on the first element, and the reader under test consumes it. The
 * room and thread readers answer on two levels: the optional is empty when the account is unknown,
 * and it holds a null pointer when the event type yields no event. Server times pass through the
 * clock held by ServerClockPort, which all tests share, so TearDown removes it again.
 */
#include "ParserTestSupport.h"

#include "model/ChatRoomEvent.h"
#include "model/FileTransfer.h"
#include "model/InstantMessage.h"

#include <QDateTime>

using namespace stest;

namespace {

class MessageReadersTest : public ParserTest {
protected:
    void TearDown() override
    {
        ServerClockPort::install(nullptr);
        ParserTest::TearDown();
    }

    // Sets only the account, sender, text and time. Tests add further fields themselves, and
    // SenderAndResource relies on the rest being read back as null strings and false flags.
    static SimXml::Message message(const QString& from, const QString& text = QStringLiteral("hello"))
    {
        SimXml::Message m;
        m.account = aliceKey();
        m.from = from;
        m.text = text;
        m.ts = kServerTime;
        return m;
    }

    static std::shared_ptr<InstantMessage> readOne(const QString& elementXml)
    {
        auto parser = onFirstChild(elementXml + SimXml::info(QStringLiteral("after"), QString()));
        auto result = parser->readMessage();
        // The reader must leave the parser on the last node of its element, so that one step
        // reaches the appended "i".
        parser->read();
        EXPECT_TRUE(parser->isElement("i")) << "the reader must stop at the element's end";
        return result;
    }

    // The odd 123 at the end makes a loss of milliseconds visible.
    static constexpr qint64 kServerTime = 1700000000123LL;
};

// The session's clock, as the session installs it: server time an hour ahead of the device.
class HourAheadClock : public ServerClockPort {
public:
    QDateTime toLocalTime(double serverMilliseconds) override
    {
        // A server that is an hour ahead means the device's time is the smaller one: 5000 becomes
        // 5000 - 3600000 = -3595000, a moment before the epoch. A double holds whole milliseconds
        // of this size exactly, so the cast loses nothing.
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(serverMilliseconds) - 3600 * 1000, Qt::UTC);
    }
};

} // namespace

TEST_F(MessageReadersTest, OneToOneMessageWithEveryAttribute)
{
    // The sender is normalised on the way in: "Bob Smith" comes back as "bobsmith", in lower case
    // and without the space. The text holds characters that XML must escape, so it also checks
    // that they are restored.
    SimXml::Message m = message(QStringLiteral("Bob Smith/home"), QStringLiteral("a < b & \"c\""));
    m.room = QStringLiteral("lobby");
    m.threadId = QStringLiteral("t-9");
    m.msgId = QStringLiteral("srv-1");
    m.self = true;
    m.offline = true;
    m.autoReply = true;
    m.errorCode = QStringLiteral("42");
    m.errorMessage = QStringLiteral("too long");
    const auto msg = readOne(SimXml::message(m));
    ASSERT_TRUE(msg);
    // FileTransfer is a kind of InstantMessage and both come from readMessage, so only a cast
    // tells them apart. Without a file link the result has to be the plain kind.
    EXPECT_FALSE(std::dynamic_pointer_cast<FileTransfer>(msg));
    EXPECT_EQ(msg->userAccount(), alice);
    EXPECT_EQ(msg->buddyUsername(), QLatin1String("bobsmith"));
    EXPECT_EQ(msg->buddyResourceName(), QLatin1String("home"));
    EXPECT_TRUE(msg->isOutgoing()) << "the user sent it from elsewhere";
    EXPECT_EQ(msg->text(), QLatin1String("a < b & \"c\""));
    EXPECT_EQ(msg->serverTime().toMSecsSinceEpoch(), kServerTime);
    EXPECT_EQ(msg->roomName(), QLatin1String("lobby"));
    EXPECT_EQ(msg->serverThreadId(), QLatin1String("t-9"));
    EXPECT_EQ(msg->serverMessageId(), QLatin1String("srv-1"));
    EXPECT_TRUE(msg->isOffline());
    EXPECT_TRUE(msg->isAutoReply());
    EXPECT_EQ(msg->errorCode(), 42);
    EXPECT_EQ(msg->errorMessage(), QLatin1String("too long"));
    EXPECT_TRUE(logText().contains(QLatin1String("**** SWITCHBOARD: lobby ******")));
    EXPECT_TRUE(logText().contains(QLatin1String("***** THREADID: t-9 *******")));
}

TEST_F(MessageReadersTest, SenderAndResource)
{
    struct Case {
        const char* from;
        const char* user;
        const char* resource; // null: none
    };
    // Only the first slash separates user and resource, so "bob/home/desk" gives the resource
    // "home/desk". A slash with nothing behind it gives no resource, and an empty sender still
    // gives a message. The literal is interrupted after \xB8 because a hex escape takes in each
    // hex digit that follows, and the next letter, b, is one.
    const Case cases[] = {
        {"bob", "bob", nullptr},  {"bob/home", "bob", "home"}, {"bob/home/desk", "bob", "home/desk"},
        {"bob/", "bob", nullptr}, {"", "", nullptr},
        // Split at the attribute's UTF-8 bytes: a wider character on either side stays whole.
        {"b\xC3\xB8" "b/hj\xC3\xAB" "m", "b\xC3\xB8" "b", "hj\xC3\xAB" "m"}, {"b&b/r&s", "b&b", "r&s"},
    };
    for (const Case& c : cases) {
        const auto msg = readOne(SimXml::message(message(QString::fromUtf8(c.from))));
        ASSERT_TRUE(msg) << c.from;
        EXPECT_EQ(msg->buddyUsername(), QString::fromUtf8(c.user)) << c.from;
        if (c.resource == nullptr)
            EXPECT_TRUE(msg->buddyResourceName().isEmpty()) << c.from;
        else
            EXPECT_EQ(msg->buddyResourceName(), QString::fromUtf8(c.resource)) << c.from;
        EXPECT_FALSE(msg->isOutgoing());
        EXPECT_FALSE(msg->isOffline());
        EXPECT_FALSE(msg->isAutoReply());
        // isNull is stricter than isEmpty: an attribute that is absent must give a null string,
        // not an empty one.
        EXPECT_TRUE(msg->roomName().isNull());
        EXPECT_TRUE(msg->serverMessageId().isNull());
    }
}

TEST_F(MessageReadersTest, ErrorCodes)
{
    SimXml::Message odd = message(QStringLiteral("bob"));
    // The presence of a code decides whether the error text is kept, not its value. "abc" is no
    // number and becomes 0, yet "odd" is stored; further down there is no code at all, and the
    // text is dropped.
    odd.errorCode = QStringLiteral("abc");
    odd.errorMessage = QStringLiteral("odd");
    const auto withText = readOne(SimXml::message(odd));
    EXPECT_EQ(withText->errorCode(), 0);
    EXPECT_EQ(withText->errorMessage(), QLatin1String("odd"));

    SimXml::Message none = message(QStringLiteral("bob"));
    none.errorMessage = QStringLiteral("ignored without a code");
    const auto plain = readOne(SimXml::message(none));
    EXPECT_FALSE(plain->isError());
    EXPECT_TRUE(plain->errorMessage().isNull());
}

TEST_F(MessageReadersTest, FileSentAsALinkIsALinkOnlyTransfer)
{
    // The message carries a text, a resource and the self mark although it is a link, to show that
    // none of them reaches the transfer: the resource comes back empty, the text is a different
    // one, and the transfer is incoming.
    SimXml::Message m = message(QStringLiteral("bob/home"), QStringLiteral("not the text"));
    m.fileUrl = QStringLiteral("http://127.0.0.1:9/files/1/photo.jpg");
    m.fileName = QStringLiteral("photo.jpg");
    m.fileLength = 2048;
    m.msgId = QStringLiteral("srv-2");
    m.self = true;
    const auto msg = readOne(SimXml::message(m));
    const auto transfer = std::dynamic_pointer_cast<FileTransfer>(msg);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->state(), FileTransfer::StateLinkOnly);
    EXPECT_EQ(transfer->completedLength(), 0u);
    EXPECT_EQ(transfer->linkUrl(), m.fileUrl);
    EXPECT_TRUE(transfer->isByLink());
    EXPECT_EQ(transfer->fileName(), QLatin1String("photo.jpg"));
    EXPECT_EQ(transfer->length(), 2048u);
    EXPECT_TRUE(transfer->transferToken().isEmpty());
    EXPECT_EQ(transfer->buddyUsername(), QLatin1String("bob"));
    EXPECT_TRUE(transfer->buddyResourceName().isEmpty());
    EXPECT_FALSE(transfer->isOutgoing()) << "\"self\" is not used for a link";
    EXPECT_NE(transfer->text(), QLatin1String("not the text"));
    EXPECT_EQ(transfer->serverMessageId(), QLatin1String("srv-2"));

    // A negative announced length is no length.
    const auto odd = readOne(
        QStringLiteral("<m a=\"aim:alice\" f=\"bob\" ft_url=\"http://127.0.0.1:9/f\" ft_length=\"-5\">"
                       "</m>"));
    ASSERT_TRUE(std::dynamic_pointer_cast<FileTransfer>(odd));
    EXPECT_EQ(std::dynamic_pointer_cast<FileTransfer>(odd)->length(), 0u);
}

TEST_F(MessageReadersTest, ServerTimesGoThroughTheSessionClock)
{
    // Has to be in place before the elements are read. The same clock then serves messages and
    // room events, which are read by different methods.
    ServerClockPort::install(std::make_shared<HourAheadClock>());
    const auto msg = readOne(SimXml::message(message(QStringLiteral("bob"))));
    EXPECT_EQ(msg->serverTime().toMSecsSinceEpoch(), kServerTime - 3600 * 1000);

    auto parser =
        onFirstChild(SimXml::roomEvent(aliceKey(), QStringLiteral("lobby"), QStringLiteral("j"), 5000));
    const auto joined = parser->readRoomEvent();
    // Both levels are tested, since a filled optional may still hold a null event.
    ASSERT_TRUE(joined && *joined);
    EXPECT_EQ((*joined)->serverTime().toMSecsSinceEpoch(), 5000 - 3600 * 1000);
}

TEST_F(MessageReadersTest, EmptyMessagesAndSystemMessages)
{
    // The parser reports no end node for a self-closing tag. A reader that went looking for one
    // would run into the element that readOne appends.
    const auto empty = readOne(QStringLiteral("<m a=\"aim:alice\" f=\"bob\"/>"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->text().isEmpty());

    auto parser = onFirstChild(SimXml::systemMessage(QString(), QStringLiteral("Relay"), kServerTime,
                                                     QStringLiteral("maintenance at noon")) +
                               QStringLiteral("<sys msgid=\"s-1\" f=\"relay\"></sys>"));
    const auto system = parser->readSystemMessage();
    ASSERT_TRUE(system);
    // No account is given for a system message; the reader assigns it to zwAccount() itself.
    EXPECT_EQ(system->userAccount(), UserAccount::zwAccount());
    EXPECT_TRUE(system->isIncoming());
    // The sender goes through the same normalisation as a user name, so "Relay" becomes "relay".
    EXPECT_EQ(system->buddyUsername(), QLatin1String("relay"));
    EXPECT_TRUE(system->buddyResourceName().isEmpty());
    EXPECT_EQ(system->text(), QLatin1String("maintenance at noon"));
    EXPECT_EQ(system->serverTime().toMSecsSinceEpoch(), kServerTime);
    EXPECT_FALSE(system->serverMessageId().isNull()) << "set even when empty";
    // The reader stops on the first sys element. The caller has to step on to the second one
    // before reading again, or it would read from the wrong node.
    EXPECT_TRUE(parser->isElement("sys"));
    parser->read();
    const auto second = parser->readSystemMessage();
    EXPECT_EQ(second->serverMessageId(), QLatin1String("s-1"));
    EXPECT_TRUE(second->text().isNull());
}

TEST_F(MessageReadersTest, RoomEvents)
{
    struct Case {
        QString xml;
        std::int32_t type; // 0: none
        QStringList members;
    };
    const QStringList two{QStringLiteral("bob"), QStringLiteral("carol")};
    // For rooms, a, r, e and j give events, while l and c, which readThreadEvent accepts, give
    // none. In the handwritten element the two empty b entries are skipped, and so is the b inside
    // zz, because only direct children count as members; bob and carol remain.
    const Case cases[] = {
        {SimXml::roomEvent(aliceKey(), QStringLiteral("lobby"), QStringLiteral("a"), 7, two),
         ChatRoomEvent::TypeMembersAdded, two},
        {SimXml::roomEvent(aliceKey(), QStringLiteral("lobby"), QStringLiteral("r"), 7, two),
         ChatRoomEvent::TypeMembersRemoved, two},
        {SimXml::roomEvent(aliceKey(), QStringLiteral("lobby"), QStringLiteral("e"), 7),
         ChatRoomEvent::TypeEnded,
         {}},
        {SimXml::roomEvent(aliceKey(), QStringLiteral("lobby"), QStringLiteral("j"), 7),
         ChatRoomEvent::TypeJoined,
         {}},
        {QStringLiteral(
             "<re a=\"aim:alice\" rm=\"lobby\" t=\"a\" ts=\"7\"><b>bob</b><b></b><b/><zz><b>x</b></zz>"
             "<b>carol</b></re>"),
         ChatRoomEvent::TypeMembersAdded, two},
        {QStringLiteral("<re a=\"aim:alice\" rm=\"lobby\" t=\"a\" ts=\"7\"/>"),
         ChatRoomEvent::TypeMembersAdded,
         {}},
        {QStringLiteral("<re a=\"aim:alice\" rm=\"lobby\" t=\"l\" ts=\"7\"><b>bob</b></re>"), 0, {}},
        {QStringLiteral("<re a=\"aim:alice\" rm=\"lobby\" t=\"c\" ts=\"7\"/>"), 0, {}},
    };
    for (const Case& c : cases) {
        auto parser = onFirstChild(c.xml + SimXml::info(QStringLiteral("after"), QString()));
        const auto event = parser->readRoomEvent();
        // The optional must be filled even where no event is expected: the account is known and
        // the element was consumed, only the pointer inside is null.
        ASSERT_TRUE(event.has_value()) << c.xml.toStdString();
        parser->read();
        EXPECT_TRUE(parser->isElement("i")) << c.xml.toStdString();
        if (c.type == 0) {
            EXPECT_FALSE(*event) << c.xml.toStdString();
            continue;
        }
        ASSERT_TRUE(*event) << c.xml.toStdString();
        EXPECT_EQ((*event)->type(), c.type);
        EXPECT_EQ((*event)->userAccount(), alice);
        EXPECT_EQ((*event)->roomName(), QLatin1String("lobby"));
        EXPECT_EQ((*event)->serverTime().toMSecsSinceEpoch(), 7);
        // An event without members may have no list at all. value_or turns that into an empty
        // list, so both forms compare equal to {}.
        EXPECT_EQ((*event)->buddyUsernames().value_or(QStringList()), c.members) << c.xml.toStdString();
    }
}

TEST_F(MessageReadersTest, ThreadEvents)
{
    const QString account = QStringLiteral("hoxa:dana@pellune.example");
    const QStringList three{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    struct Case {
        const char* type;
        std::int32_t code; // 0: none
        QStringList members;
    };
    // Each element is written with the same three members. That shows that e, j and c ignore the
    // list, not merely that they had none to read.
    const Case cases[] = {
        {"a", ChatRoomEvent::TypeMembersAdded, three},
        {"r", ChatRoomEvent::TypeMembersRemoved, three},
        {"l", ChatRoomEvent::TypeMemberList, three},
        {"e", ChatRoomEvent::TypeEnded, {}},
        {"j", ChatRoomEvent::TypeJoined, {}},
        {"c", ChatRoomEvent::TypeClosed, {}},
        {"q", 0, {}},
    };
    for (const Case& c : cases) {
        auto parser = onFirstChild(
            SimXml::threadEvent(account, QStringLiteral("t-17"), QLatin1String(c.type), 11, three));
        const auto event = parser->readThreadEvent();
        ASSERT_TRUE(event.has_value()) << c.type;
        // The parser is left on the te element for the unknown type q as well, so a caller can
        // step on in the same way whatever the outcome.
        EXPECT_TRUE(parser->isElement("te"));
        if (c.code == 0) {
            EXPECT_FALSE(*event);
            continue;
        }
        ASSERT_TRUE(*event) << c.type;
        EXPECT_EQ((*event)->type(), c.code);
        EXPECT_EQ((*event)->userAccount(), hoxa);
        // A thread event has no room of its own; its thread id takes the place of the room name.
        EXPECT_EQ((*event)->roomName(), QLatin1String("t-17"));
        EXPECT_EQ((*event)->buddyUsernames().value_or(QStringList()), c.members) << c.type;
    }
    EXPECT_TRUE(logText().contains(QLatin1String("unknown thread event type: q")));
}

TEST_F(MessageReadersTest, UnknownAccountsTellNothing)
{
    const QString stranger = QStringLiteral("aim:mallory");
    SimXml::Message m = message(QStringLiteral("bob"));
    m.account = stranger;
    SimXml::Message link = m;
    link.fileUrl = QStringLiteral("http://127.0.0.1:9/f");
    // Four elements for an account that is not signed in come before one for a known account. Each
    // must be consumed to its end, or the walk would not arrive at the message from carol. The
    // message with a file link is there because it becomes a different kind of object and must be
    // dropped just the same.
    Parser parser(SimXml::batch(
        {SimXml::message(m), SimXml::message(link),
         SimXml::roomEvent(stranger, QStringLiteral("r"), QStringLiteral("a"), 1, {QStringLiteral("bob")}),
         SimXml::threadEvent(stranger, QStringLiteral("t"), QStringLiteral("l"), 1, {QStringLiteral("bob")}),
         SimXml::message(message(QStringLiteral("carol")))}));
    QStringList delivered;
    int roomEvents = 0;
    walkBatch(parser, {{"m",
                        [&](Parser& p) {
                            if (const auto msg = p.readMessage())
                                delivered.append(msg->buddyUsername());
                        }},
                       {"re", [&](Parser& p) { roomEvents += p.readRoomEvent().has_value() ? 1 : 0; }},
                       {"te", [&](Parser& p) { roomEvents += p.readThreadEvent().has_value() ? 1 : 0; }}});
    EXPECT_EQ(delivered, QStringList{QStringLiteral("carol")});
    // This counts filled optionals, not events. An unknown account must leave the optional empty,
    // whereas an event type without an event would still have been counted.
    EXPECT_EQ(roomEvents, 0);
    // Reading an element for a foreign account must not create that account as a side effect.
    EXPECT_FALSE(user().existingUserAccountFromKey(stranger));
}
