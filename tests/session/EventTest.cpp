/*
 * Tests the Event that carries one server callback together with its argument, and the event
 * objects passed along as such arguments. An Event is built from a selector and an argument, which
 * must fit each other or the constructor throws. Its perform then calls the matching method on a
 * delegate; here that is a recorder which notes the callback's name and the address it was given.
 * Further tests follow the count of live events, which is shared by all of them and also written
 * to the log, and the descriptions, which must not give away private content. The fixture resets
 * the user model and the log around each test, because both outlive a single test.
 */
#include "SessionTestSupport.h"

#include "model/BuddyAccount.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "session/AccountDisconnectedOnErrorEvent.h"
#include "session/AccountPropertyChangeEvent.h"
#include "session/AccountStatusChangeEvent.h"
#include "session/BuddyIconEvent.h"
#include "session/ContactEvent.h"
#include "session/Event.h"
#include "session/FileTransferRequest.h"
#include "session/InfoUpdatedEvent.h"
#include "session/SendMessageStateEvent.h"
#include "session/ThreadInfo.h"
#include "session/ZWError.h"

#include <functional>
#include <vector>

using namespace stest;

namespace {

// Records each callback's name and the object it was given.
class RecordingDelegate : public ServerDelegate {
public:
    struct Call {
        QString name;
        // Kept only to compare addresses. It owns nothing, so the test must keep the argument
        // alive for as long as it compares.
        const void* object;
        // The default of -1 tells a callback without a list from one that was given an empty list,
        // which records 0.
        qsizetype count = -1; // list length for the two list callbacks
    };
    std::vector<Call> calls;

    void contactChangesReceived(const QList<std::shared_ptr<BuddyAccount>>& c) override
    {
        // Only the first entry's address is kept. The check for an empty list is needed because
        // first() may not be called on one.
        calls.push_back(
            {QStringLiteral("contactChangesReceived"), c.isEmpty() ? nullptr : c.first().get(), c.size()});
    }
    void contactEventReceived(const std::shared_ptr<ContactEvent>& e) override
    {
        add("contactEventReceived", e);
    }
    void messageReceived(const std::shared_ptr<InstantMessage>& m) override { add("messageReceived", m); }
    void sendMessageStateUpdate(const std::shared_ptr<SendMessageStateEvent>& e) override
    {
        add("sendMessageStateUpdate", e);
    }
    void buddyIconEventReceived(const std::shared_ptr<BuddyIconEvent>& e) override
    {
        add("buddyIconEventReceived", e);
    }
    void fileTransferRequestReceived(const std::shared_ptr<FileTransferRequest>& r) override
    {
        add("fileTransferRequestReceived", r);
    }
    void accountStatusChangesReceived(const QList<std::shared_ptr<AccountStatusChangeEvent>>& c) override
    {
        calls.push_back({QStringLiteral("accountStatusChangesReceived"),
                         c.isEmpty() ? nullptr : c.first().get(), c.size()});
    }
    void accountPropertyChanged(const std::shared_ptr<AccountPropertyChangeEvent>& e) override
    {
        add("accountPropertyChanged", e);
    }
    void infoUpdated(const std::shared_ptr<InfoUpdatedEvent>& e) override { add("infoUpdated", e); }
    void accountConnected(const std::shared_ptr<UserAccount>& a) override { add("accountConnected", a); }
    void accountDisconnected(const std::shared_ptr<UserAccount>& a) override
    {
        add("accountDisconnected", a);
    }
    void accountsDisconnectedOnError(const std::shared_ptr<AccountDisconnectedOnErrorEvent>& e) override
    {
        add("accountsDisconnectedOnError", e);
    }
    void exceptionOccurred(const std::shared_ptr<ZWError>& e) override { add("exceptionOccurred", e); }
    // There is no argument to note, so the object is null and the count keeps its -1.
    void callbackReceived() override { calls.push_back({QStringLiteral("callbackReceived"), nullptr}); }
    void chatRoomInviteReceived(const std::shared_ptr<ChatRoomInvite>& i) override
    {
        add("chatRoomInviteReceived", i);
    }
    void chatRoomEventReceived(const std::shared_ptr<ChatRoomEvent>& e) override
    {
        add("chatRoomEventReceived", e);
    }
    void threadInfoReceived(const std::shared_ptr<ThreadInfo>& i) override { add("threadInfoReceived", i); }
    void threadEventReceived(const std::shared_ptr<ChatRoomEvent>& e) override
    {
        add("threadEventReceived", e);
    }

private:
    // Serves the callbacks that take a single shared pointer. A null pointer is recorded as a null
    // address, so callbacks can be exercised without building a real object.
    template <typename T> void add(const char* name, const std::shared_ptr<T>& object)
    {
        calls.push_back({QLatin1String(name), object.get()});
    }
};

class EventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshLog();
        // Reset here as well as in TearDown, so that accounts left by a test outside this fixture
        // cannot mix with alice.
        User::resetForTesting();
        alice = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("alice"));
        user().addUserAccount(alice);
    }
    void TearDown() override
    {
        User::resetForTesting();
        Log::shutdown();
    }
    std::shared_ptr<UserAccount> alice;
};

} // namespace

TEST_F(EventTest, EachCallbackIsPerformedWithItsArgument)
{
    const auto contact = std::make_shared<BuddyAccount>(alice, QStringLiteral("bob"));
    const auto status = std::make_shared<AccountStatusChangeEvent>(alice, ModeAway, QString());
    const auto error = ZWError::errorWithType(QStringLiteral("login.error"), QStringLiteral("bad password"));
    const auto info = std::make_shared<InfoUpdatedEvent>(QStringLiteral("timeout"), QStringLiteral("60"));
    const auto thread = std::make_shared<ThreadInfo>();
    struct Case {
        ServerCallback selector;
        EventArgument argument;
        // Null means that the address is not checked, either because the argument is a null
        // pointer or because the object is made inside the table and has no name to compare with.
        const void* object;
    };
    // A null argument still needs its exact pointer type, since the type decides whether it fits
    // the selector. The table also keeps the arguments alive while the recorded addresses are
    // compared.
    const std::vector<Case> cases = {
        {ServerCallback::contactChangesReceived, QList<std::shared_ptr<BuddyAccount>>{contact},
         contact.get()},
        {ServerCallback::contactEventReceived, std::shared_ptr<ContactEvent>(), nullptr},
        {ServerCallback::messageReceived, std::shared_ptr<InstantMessage>(), nullptr},
        {ServerCallback::sendMessageStateUpdate, std::make_shared<SendMessageStateEvent>(nullptr, 2),
         nullptr},
        {ServerCallback::buddyIconEventReceived, std::shared_ptr<BuddyIconEvent>(), nullptr},
        {ServerCallback::fileTransferRequestReceived, std::shared_ptr<FileTransferRequest>(), nullptr},
        {ServerCallback::accountStatusChangesReceived,
         QList<std::shared_ptr<AccountStatusChangeEvent>>{status}, status.get()},
        {ServerCallback::accountPropertyChanged, std::shared_ptr<AccountPropertyChangeEvent>(), nullptr},
        {ServerCallback::infoUpdated, info, info.get()},
        {ServerCallback::accountConnected, alice, alice.get()},
        {ServerCallback::accountDisconnected, alice, alice.get()},
        {ServerCallback::accountsDisconnectedOnError,
         std::make_shared<AccountDisconnectedOnErrorEvent>(QList<std::shared_ptr<UserAccount>>{alice}, error),
         nullptr},
        {ServerCallback::exceptionOccurred, error, error.get()},
        {ServerCallback::callbackReceived, std::monostate(), nullptr},
        {ServerCallback::chatRoomInviteReceived, std::shared_ptr<ChatRoomInvite>(), nullptr},
        {ServerCallback::chatRoomEventReceived, std::shared_ptr<ChatRoomEvent>(), nullptr},
        {ServerCallback::threadInfoReceived, thread, thread.get()},
        {ServerCallback::threadEventReceived, std::shared_ptr<ChatRoomEvent>(), nullptr},
    };
    // Guards the table against a lost row; a new callback needs a row here and a new number in
    // both checks.
    ASSERT_EQ(cases.size(), 18u);
    RecordingDelegate delegate;
    for (const Case& c : cases) {
        const Event event(c.selector, c.argument);
        EXPECT_EQ(event.selector(), c.selector);
        event.perform(delegate);
        // Has to stop the test when it fails, because back() on an empty vector is undefined.
        ASSERT_FALSE(delegate.calls.empty());
        // Ties three things together: the selector, the name the event reports for it and the
        // delegate method really called. A selector routed to the wrong method shows up here.
        EXPECT_EQ(delegate.calls.back().name, QLatin1String(event.selectorName()));
        if (c.object != nullptr) {
            EXPECT_EQ(delegate.calls.back().object, c.object) << event.selectorName();
        }
    }
    // Eighteen events and eighteen records: together with the name check in the loop, this shows
    // that perform calls the delegate exactly once for each event.
    EXPECT_EQ(delegate.calls.size(), 18u);
    // The first row carries a list of one contact, so the whole list arrived and not just its
    // first entry.
    EXPECT_EQ(delegate.calls.front().count, 1);
}

TEST_F(EventTest, AnArgumentOfTheWrongKindIsRefusedWhereTheEventIsMade)
{
    // The kind is judged by the type held and not by the content: a null ChatRoomEvent pointer is
    // refused for messageReceived, and an empty list of contacts is refused where status changes
    // belong. The first two rows cover a missing argument and one too many.
    const struct {
        ServerCallback selector;
        EventArgument argument;
    } cases[] = {
        {ServerCallback::accountConnected, std::monostate()},
        {ServerCallback::callbackReceived, alice},
        {ServerCallback::messageReceived, std::shared_ptr<ChatRoomEvent>()},
        {ServerCallback::chatRoomEventReceived, std::shared_ptr<InstantMessage>()},
        {ServerCallback::accountStatusChangesReceived, QList<std::shared_ptr<BuddyAccount>>()},
    };
    // Taken as a baseline, since the count covers the whole process and need not be zero.
    const int live = Event::liveCount();
    for (const auto& c : cases) {
        try {
            // The constructor itself must throw, so a bad pairing is found where it is made and
            // not later in perform. Getting past this line is the failure.
            Event event(c.selector, c.argument);
            ADD_FAILURE() << Event::selectorName(c.selector);
        } catch (const PelluneException& e) {
            EXPECT_EQ(e.name(), QLatin1String("NSInvalidArgumentException"));
            // The reason names the callback, which lets a reader of the log find the wrong
            // pairing.
            EXPECT_TRUE(e.reason().contains(QLatin1String(Event::selectorName(c.selector))));
        }
    }
    // No destructor runs for an object whose constructor throws. An event counted before its
    // argument was checked would therefore stay counted for good, leaving the number 5 too high
    // after these five cases.
    EXPECT_EQ(Event::liveCount(), live);
}

TEST_F(EventTest, LiveEventsAreCountedAndLogged)
{
    const int before = Event::liveCount();
    {
        // One event lives on the heap and one on the stack; both must be counted alike.
        const auto first = std::make_unique<Event>(ServerCallback::callbackReceived);
        const Event second(ServerCallback::accountDisconnected, alice);
        EXPECT_EQ(Event::liveCount(), before + 2);
        // An account is described by its service and name, and a callback without an argument by
        // the word none.
        EXPECT_EQ(second.argumentDescription(), QLatin1String("aim:alice"));
        EXPECT_EQ(first->argumentDescription(), QLatin1String("none"));
    }
    EXPECT_EQ(Event::liveCount(), before);
    const QString log = logText();
    // The count is logged after the change. With 0 events before, the second init writes 2; on
    // leaving the block second goes first and writes 1, then first writes 0. The two messages
    // spell COUNT and count differently, and contains() minds the case.
    EXPECT_TRUE(log.contains(QStringLiteral("init, CLASS=Event, COUNT=%1").arg(before + 2)));
    EXPECT_TRUE(log.contains(QStringLiteral("dealloc, CLASS=Event, count=%1").arg(before)));
}

TEST_F(EventTest, ArgumentDescriptionsHoldNoTextsOrTokens)
{
    // The file name, the other party and the last two strings are all distinctive, so any of them
    // would be easy to spot in a description.
    const auto offer =
        std::make_shared<FileTransferRequest>(QStringLiteral("a.txt"), 3, alice, QStringLiteral("bob"),
                                              QStringLiteral("Pr1vate"), QStringLiteral("Xf3rT0k"));
    const Event event(ServerCallback::fileTransferRequestReceived, offer);
    // Comparing the whole text proves that nothing but the class and the owning account is shown.
    // Take care to keep it so when the description is extended.
    EXPECT_EQ(event.argumentDescription(), QLatin1String("FileTransferRequest of aim:alice"));
    // An empty list of the right type is accepted, unlike the wrongly typed one above, and is
    // described by its size.
    const Event contacts(ServerCallback::contactChangesReceived, QList<std::shared_ptr<BuddyAccount>>{});
    EXPECT_EQ(contacts.argumentDescription(), QLatin1String("0 contacts"));
}

TEST(ContactEventTest, TypesFromText)
{
    EXPECT_EQ(ContactEvent::eventTypeFromString(QStringLiteral("removed")), ContactEvent::kRemoved);
    EXPECT_EQ(ContactEvent::eventTypeFromString(QStringLiteral("addreq")), ContactEvent::kAddRequest);
    EXPECT_EQ(ContactEvent::eventTypeFromString(QStringLiteral("removereq")), ContactEvent::kRemoveRequest);
    // Matching is exact: null and empty text, a capital letter and a trailing space are each
    // refused, with no trimming and no fallback type.
    for (const QString& text :
         {QString(), QStringLiteral(""), QStringLiteral("Removed"), QStringLiteral("addreq ")}) {
        try {
            ContactEvent::eventTypeFromString(text);
            ADD_FAILURE() << text.toStdString();
        } catch (const PelluneException& e) {
            EXPECT_EQ(e.name(), QLatin1String("NSInvalidArgumentException"));
            // Only the start is compared, because the rest depends on the text that was refused.
            EXPECT_TRUE(e.reason().startsWith(QLatin1String("invalid contact event type: ")));
        }
    }
}

TEST_F(EventTest, StatusChangeSettersAndErrorEvents)
{
    AccountStatusChangeEvent status(alice, ModeAway, QStringLiteral("lunch"));
    status.setMode(ModeAvailable);
    status.setMessage(QString());
    // Clearing the account is allowed, and the event must then report none instead of keeping
    // alice.
    status.setAccount(nullptr);
    EXPECT_EQ(status.mode(), ModeAvailable);
    EXPECT_TRUE(status.message().isNull());
    EXPECT_FALSE(status.account());

    const auto error = ZWError::errorWithType(QStringLiteral("NetworkException"), QStringLiteral("x"));
    // Never added to the user model: the event holds the accounts it is given, whether or not the
    // model knows them.
    const auto other = std::make_shared<UserAccount>(ServiceYahoo, QStringLiteral("heidi"));
    const AccountDisconnectedOnErrorEvent dropped({other, alice}, error);
    // The order is part of the check: heidi was passed before alice and has to stay first.
    EXPECT_EQ(dropped.accounts(), (QList<std::shared_ptr<UserAccount>>{other, alice}));
    EXPECT_EQ(dropped.error(), error);

    SendMessageStateEvent sent(nullptr, 100);
    EXPECT_EQ(sent.state(), 100);
    // A new event carries no error until one is set, and then it returns that same object.
    EXPECT_FALSE(sent.exception());
    sent.setException(error);
    EXPECT_EQ(sent.exception(), error);
}
