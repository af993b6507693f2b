/*
 * Checks the message record by itself: how it is created, marked for saving, cut into segments,
 * addressed, compared and given a balloon style. The fixture adds one helper for incoming messages
 * on top of ChatsTest, whose account and user registry the tests share. Splicer and styles reach
 * the model through ports, so the tests that need them first look at the answer without one and
 * then install a double. Storing a message halfway through a test matters too, because a change is
 * marked as an edit only on a stored record.
 */
#include "model/InstantMessage.h"
#include "model/BuddyAccount.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"

#include "ChatsTestSupport.h"

using chatstest::ChatsTest;
using chatstest::WordSplicer;
using modeltest::NoticeRecorder;

namespace {

// Written out as text, so a renamed notice on the model's side makes the counts below fail.
const QString kStateChange = QStringLiteral("PelluneMsgOutgoingStateChange");

// A balloon look per kind, told apart by its address only.
class FourStyles : public BubbleStylePort {
public:
    std::shared_ptr<BubbleStyle> styleFor(BubbleStyleKind kind) override
    {
        asked.append(kind);
        // The aliasing constructor shares ownership of marker while get() returns the address of a
        // slot; kind 2 gives &slots[2]. No BubbleStyle exists there, so the pointer may be
        // compared but must not be dereferenced, and it means something only while this object
        // lives.
        return std::shared_ptr<BubbleStyle>(marker,
                                            reinterpret_cast<BubbleStyle*>(&slots[static_cast<int>(kind)]));
    }
    std::shared_ptr<int> marker = std::make_shared<int>(0);
    // Indexed by the kind without a check, so the kinds must have the values 0 to 3; a fifth kind
    // needs a fifth slot.
    char slots[4] = {};
    QList<BubbleStyleKind> asked;
};

class OtherRecord : public Domain {};

} // namespace

class InstantMessageTest : public ChatsTest {
protected:
    // Creates the message but does not store it. With a store installed each call draws a message
    // id, which matters to tests that count ids.
    std::shared_ptr<InstantMessage> incoming(const QString& buddy = QStringLiteral("bob"),
                                             const QString& resource = QString())
    {
        return InstantMessage::initWithUserAccount(me, buddy, resource, false, serverTime,
                                                   QStringLiteral("hi"));
    }
    // A fixed moment in 2011, so it can be compared exactly and a local time merely copied from it
    // would fail the check against the current time.
    QDateTime serverTime = QDateTime::fromSecsSinceEpoch(1300000000);
};

TEST_F(InstantMessageTest, CreatorsTakeFreshIdsAndNormalizeTheirArguments)
{
    // Listens before the first creator runs, so a notice posted during creation would be caught as
    // well.
    NoticeRecorder notices({kStateChange});
    const QDateTime before = QDateTime::currentDateTime();
    // The resource is empty but not null; the creator has to turn it into a null string, and "Bob
    // Smith" into "bobsmith".
    auto first = InstantMessage::initWithUserAccount(me, QStringLiteral("Bob Smith"), QString(""), true,
                                                     serverTime, QStringLiteral("hello"));
    // This overload has no resource argument and takes the name as a room's, which keeps its
    // capitals and its space.
    auto second = InstantMessage::initWithUserAccount(me, QStringLiteral("Chess Club"), false, serverTime,
                                                      QStringLiteral("in the room"));

    // The ids 1 and 2 hold only while nothing in the fixture draws a message id beforehand.
    EXPECT_EQ(first->messageID(), 1);
    EXPECT_EQ(second->messageID(), 2);
    EXPECT_EQ(first->domain(), QStringLiteral("message"));
    EXPECT_EQ(first->status(), Domain::StatusCreated);
    EXPECT_EQ(first->buddyUsername(), QStringLiteral("bobsmith"));
    EXPECT_TRUE(first->buddyResourceName().isNull());
    EXPECT_TRUE(first->isOutgoing());
    EXPECT_EQ(first->outgoingMessageState(), InstantMessage::OutgoingNew);
    EXPECT_EQ(first->serverTime(), serverTime);
    EXPECT_GE(first->localTime(), before);
    EXPECT_EQ(first->text(), QStringLiteral("hello"));
    EXPECT_EQ(first->userAccount(), me);
    EXPECT_EQ(first->parseState(), InstantMessage::ParseNotCut);
    EXPECT_EQ(notices.notices.size(), 0) << "a new outgoing message is already in state 0";

    EXPECT_EQ(second->roomName(), QStringLiteral("Chess Club"));
    EXPECT_TRUE(second->buddyUsername().isNull());
    EXPECT_TRUE(second->isIncoming());
    EXPECT_EQ(second->status(), Domain::StatusCreated);

    auto withResource = incoming(QStringLiteral("bob"), QStringLiteral("Laptop"));
    EXPECT_EQ(withResource->buddyResourceName(), QStringLiteral("Laptop"));

    // The loader's plain record has no id and is not created.
    InstantMessage loaded;
    EXPECT_EQ(loaded.messageID(), 0);
    EXPECT_EQ(loaded.status(), Domain::StatusNew);
    // The messages first, second and withResource took 1 to 3, so a 4 here also proves that the
    // plain record took none.
    EXPECT_EQ(DomainPort::nextID(QStringLiteral("message")), 4) << "three ids were drawn";
}

TEST_F(InstantMessageTest, WithoutAStoreMessagesHaveNoId)
{
    // Ids come from the store, so without one the message keeps 0, the same value as a plain
    // record.
    DomainPort::setStore(nullptr);
    EXPECT_EQ(incoming()->messageID(), 0);
}

TEST_F(InstantMessageTest, OutgoingStateChangesPostOnceAndMarkStoredRecordsEdited)
{
    auto message = InstantMessage::initWithUserAccount(me, QStringLiteral("bob"), QString(), true, serverTime,
                                                       QStringLiteral("x"));
    NoticeRecorder notices({kStateChange});

    // Not stored yet: the state changes and is told, the record stays to be inserted.
    message->setOutgoingMessageState(InstantMessage::OutgoingSending);
    EXPECT_EQ(message->status(), Domain::StatusCreated);
    EXPECT_EQ(notices.count(kStateChange, message.get()), 1);

    // Storing takes the record from created to read. Only then does a new state turn it into
    // edited, so the rest of the test depends on this step.
    DomainPort::store(message);
    ASSERT_EQ(message->status(), Domain::StatusRead);
    message->setOutgoingMessageState(InstantMessage::OutgoingSending);
    EXPECT_EQ(message->status(), Domain::StatusRead) << "the same state changes nothing";
    EXPECT_EQ(notices.notices.size(), 1);

    message->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    EXPECT_EQ(message->status(), Domain::StatusEdited);
    EXPECT_EQ(notices.count(kStateChange, message.get()), 2);
    EXPECT_TRUE(message->isSendFailure());

    // The notice carries the shared record, so an observer can keep it.
    std::shared_ptr<InstantMessage> seen;
    // Declared after seen and therefore destroyed before it, as the lambda writes to seen by
    // reference.
    Lifetime owner;
    NotificationCenter::defaultCenter().addObserver(
        owner, kStateChange, {}, [&](const Notification& n) { seen = n.objectAs<InstantMessage>(); });
    // Has to differ from the current state, since setting the same one posts nothing and seen
    // would stay null.
    message->setOutgoingMessageState(InstantMessage::OutgoingSendError);
    EXPECT_EQ(seen, message);
    EXPECT_FALSE(message->isSendFailure());
}

TEST_F(InstantMessageTest, PlainSettersDoNotMarkTheRecordEdited)
{
    auto message = incoming();
    // Stored first, because on a record that is merely created a missing edited mark would prove
    // nothing.
    DomainPort::store(message);
    message->setText(QStringLiteral("changed"));
    message->setChatID(4);
    message->setError(3, QStringLiteral("failed"));
    message->setOffline(true);
    message->setAutoReply(true);
    message->setServerThreadId(QStringLiteral("t1"));
    message->setBuddyUsername(QStringLiteral("Ann Lee"));
    EXPECT_EQ(message->status(), Domain::StatusRead);
    EXPECT_EQ(message->buddyUsername(), QStringLiteral("annlee"));
    EXPECT_TRUE(message->isError());
    EXPECT_EQ(message->errorMessage(), QStringLiteral("failed"));
}

TEST_F(InstantMessageTest, ParseCutsOnceForTheAccountsService)
{
    auto splicer = std::make_shared<WordSplicer>();
    auto plain = incoming();
    auto special = InstantMessage::initWithUserAccount(
        me, QStringLiteral("bob"), QString(), false, serverTime, QStringLiteral("see http://example.org :)"));

    EXPECT_FALSE(plain->parse()) << "nothing cuts without a splicer";
    EXPECT_EQ(plain->parseState(), InstantMessage::ParseNotCut);

    // The earlier attempt left the state at ParseNotCut, so the same message can still be cut now.
    TextSplicerPort::install(splicer);
    // Stored so that the cut shows up as an edit: the new parse state has to be saved.
    DomainPort::store(plain);
    EXPECT_TRUE(plain->parse());
    EXPECT_EQ(plain->parseState(), InstantMessage::ParsePlainText);
    // "hi" holds nothing special, so the state alone records the result and no segments are kept.
    // That state also makes the second parse() return false.
    EXPECT_TRUE(plain->cachedSegments().isEmpty());
    EXPECT_EQ(plain->status(), Domain::StatusEdited);
    EXPECT_FALSE(plain->parse());

    EXPECT_TRUE(special->parse());
    EXPECT_EQ(special->parseState(), InstantMessage::ParseSegments);
    EXPECT_EQ(special->cachedSegments().size(), 3);
    // One call per message: neither the attempt before the install nor the repeated parse()
    // reached the splicer.
    EXPECT_EQ(splicer->services, (QList<std::int32_t>{ServiceJabber, ServiceJabber}));

    // The loader restores a stored state without segments; such a text is not cut again here.
    InstantMessage loaded;
    loaded.setParseState(InstantMessage::ParseSegments, {});
    EXPECT_FALSE(loaded.parse());
    EXPECT_TRUE(loaded.cachedSegments().isEmpty());
}

TEST_F(InstantMessageTest, ConfigureToAddressNamesTheResourceOnlyWhileItLeadsTheContact)
{
    auto bob = user().buddyAccountByHandle(QStringLiteral("bob"), me, true);
    bob->setOnline(true);
    bob->addResourceAllFields(QStringLiteral("desk"), ModeAvailable, QString(), 5);
    bob->addResourceAllFields(QStringLiteral("phone"), ModeAway, QString(), 1);
    // The cases below rest on this: desk shares the contact's mode and phone does not.
    ASSERT_EQ(bob->mode(), ModeAvailable);

    const struct {
        const char* resource;
        const char* address;
    } cases[] = {
        {"desk", "bob/desk"}, // present, with the contact's mode
        {"phone", "bob"},     // present, another mode
        {"tablet", "bob"},    // gone
        {"", "bob"},          // none named
    };
    for (const auto& c : cases) {
        auto message = incoming(QStringLiteral("bob"), QLatin1String(c.resource));
        EXPECT_EQ(message->configureToAddress(), QLatin1String(c.address)) << c.resource;
    }
}

TEST_F(InstantMessageTest, SenderAndContactLookups)
{
    auto in = incoming(QStringLiteral("Zed"));
    // This lookup has a side effect: it files a contact for the unknown name, and the registry
    // then returns the same object.
    auto contact = in->buddyAccount();
    ASSERT_NE(contact, nullptr);
    EXPECT_TRUE(contact->isNonBuddy()) << "a stranger is filed as a placeholder";
    EXPECT_EQ(user().buddyAccountByHandle(QStringLiteral("zed"), me), contact);
    EXPECT_EQ(in->fromIMAccount(), std::static_pointer_cast<Account>(contact));

    auto out = InstantMessage::initWithUserAccount(me, QStringLiteral("zed"), QString(), true, serverTime,
                                                   QStringLiteral("x"));
    EXPECT_EQ(out->fromIMAccount(), std::static_pointer_cast<Account>(me));

    // A room message has no buddy name, so there is neither a contact to look up nor a sender
    // account.
    auto room = InstantMessage::initWithUserAccount(me, QStringLiteral("club"), false, serverTime,
                                                    QStringLiteral("x"));
    EXPECT_EQ(room->buddyAccount(), nullptr);
    EXPECT_EQ(room->fromIMAccount(), nullptr);

    InstantMessage orphan; // loaded while its chat is not
    // A name alone is not enough: with no user account set, the lookup gives null and no
    // placeholder.
    orphan.setBuddyUsername(QStringLiteral("zed"));
    EXPECT_EQ(orphan.buddyAccount(), nullptr);
    EXPECT_EQ(orphan.chat(), nullptr);

    auto other = account(ServiceGTalk, QStringLiteral("me@gmail.com"));
    // "ZED" and "Zed" both normalize to "zed" and match under one account; the same name under the
    // other account is a different contact.
    auto sameBuddy = incoming(QStringLiteral("ZED"));
    auto otherAccount = InstantMessage::initWithUserAccount(other, QStringLiteral("zed"), QString(), false,
                                                            serverTime, QStringLiteral("x"));
    EXPECT_TRUE(in->isForSameBuddyAccountAs(*sameBuddy));
    EXPECT_FALSE(in->isForSameBuddyAccountAs(*otherAccount));
    EXPECT_FALSE(in->isForSameBuddyAccountAs(*incoming(QStringLiteral("ann"))));
}

TEST_F(InstantMessageTest, StyleFollowsTheChatKindAndDirection)
{
    auto styles = std::make_shared<FourStyles>();
    const auto bob = user().chatFromBuddyAccountAndCreateIfNotExists(
        user().buddyAccountByHandle(QStringLiteral("bob"), me, true));
    const auto club = user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("club"), me);
    ASSERT_NE(club, nullptr);
    // Larger than either id, so it names neither chat: ids 1 and 2 would give 103.
    const std::int32_t unknown = club->chatID() + bob->chatID() + 100;

    // One message serves all cases, since the style is worked out from its present chat id and
    // direction on each call.
    auto message = incoming();
    EXPECT_EQ(message->style(), nullptr) << "no styles without the chat screens";
    BubbleStylePort::install(styles);

    const struct {
        std::int32_t chatID;
        bool outgoing;
        BubbleStyleKind kind;
    } cases[] = {
        {bob->chatID(), false, BubbleStyleKind::Incoming},
        {bob->chatID(), true, BubbleStyleKind::Outgoing},
        {club->chatID(), false, BubbleStyleKind::GroupChatIncoming},
        {club->chatID(), true, BubbleStyleKind::GroupChatOutgoing},
        {unknown, true, BubbleStyleKind::Outgoing}, // chat not loaded
    };
    for (const auto& c : cases) {
        message->setChatID(c.chatID);
        message->setOutgoing(c.outgoing);
        EXPECT_EQ(message->styleKind(), c.kind) << c.chatID << c.outgoing;
        EXPECT_EQ(message->style().get(),
                  reinterpret_cast<BubbleStyle*>(&styles->slots[static_cast<int>(c.kind)]));
    }
    // The loop ended on the unknown id, so the room's id must be set again before chat() can find
    // it.
    message->setChatID(club->chatID());
    EXPECT_EQ(message->chat(), std::static_pointer_cast<MessageChat>(club));
}

TEST_F(InstantMessageTest, IdentityByIdOnceTheRecordHasOne)
{
    InstantMessage a;
    InstantMessage b;
    EXPECT_FALSE(a.isEqual(&b)) << "two records without id";
    EXPECT_TRUE(a.isEqual(&a));
    EXPECT_FALSE(a.isEqual(nullptr));
    // Without an id the hash comes from the address and with one from the id, so it changes when
    // the id is set. A record put into a hash container earlier would no longer be found there.
    EXPECT_EQ(a.hash(), std::hash<const void*>()(&a));

    a.setMessageID(7);
    EXPECT_FALSE(a.isEqual(&b)) << "one side without id";
    b.setMessageID(7);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_EQ(a.hash(), 7u);
    b.setMessageID(8);
    EXPECT_FALSE(a.isEqual(&b));

    OtherRecord other;
    EXPECT_FALSE(a.isEqual(&other));
    EXPECT_EQ(a.textForDisplay(), a.text());
    EXPECT_EQ(a.textForChatLog(), a.text());
}
