/*
 * Checks typed notices on top of the shared NotificationCenter. Concepts and static_asserts settle
 * at compile time which handlers may observe a notice and which arguments may be posted with it.
 * The tests then register handlers under a Lifetime or QObject, post, and compare what was
 * recorded. The center is shared by the whole process, so the observers here belong to owners that
 * end with their test. A notice posts under its plain name, which is why listeners added directly
 * to the center hear it too.
 */
#include "platform/core/Notice.h"
#include "platform/core/Exception.h"
#include "platform/core/Lifetime.h"
#include "platform/core/PlatformLog.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <cstring>
#include <memory>

namespace {
struct Stream {
    virtual ~Stream() = default;
};
struct Message {
    QString text;
};
using MessagePtr = std::shared_ptr<Message>;

constexpr Notice<MessagePtr> kPosted("TestNoticePosted");
constexpr Notice<> kUnread("TestNoticeUnread");

// A wrong payload type is refused when the call is compiled, not skipped when it runs.
template <class N, class Handler>
concept Observable = requires(const N& notice, Handler handler)
{
    // Never executed: the expression only has to compile, so a default Owner and an empty object
    // filter are enough.
    notice.observe(Owner(), {}, handler);
};
template <class N, class... Args>
concept Postable = requires(const N& notice, Args... args)
{
    notice.post({}, args...);
};
static_assert(Observable<Notice<MessagePtr>, void (*)(const MessagePtr&)>);
static_assert(Observable<Notice<MessagePtr>, void (*)()>);
static_assert(Observable<Notice<MessagePtr>, void (*)(const Notification&, const MessagePtr&)>);
static_assert(!Observable<Notice<MessagePtr>, void (*)(const QString&)>);
// With a payload type, a handler must take the payload or nothing. A notice without one does
// accept a handler taking the Notification, as kUnread shows below.
static_assert(!Observable<Notice<MessagePtr>, void (*)(const Notification&)>);
static_assert(!Observable<Notice<QString>, void (*)(const Notification&)>,
              "a QString payload must not pass for a notice's name");
static_assert(!Observable<Notice<>, void (*)(const MessagePtr&)>);
static_assert(Postable<Notice<MessagePtr>, MessagePtr>);
static_assert(!Postable<Notice<MessagePtr>, QString>);
static_assert(!Postable<Notice<MessagePtr>>);
static_assert(!Postable<Notice<>, MessagePtr>);
} // namespace

TEST(Notice, APostReachesTypedObserversOfItsObjectAndListenersByName)
{
    auto stream = std::make_shared<Stream>();
    auto other = std::make_shared<Stream>();
    Lifetime owner;
    QStringList seen;
    // Handlers run in the order they were registered, so the expected string below depends on the
    // order of these calls.
    kPosted.observe(owner, stream, [&](const MessagePtr& m) { seen << QStringLiteral("typed:") + m->text; });
    kPosted.observe(owner, {}, [&](const Notification& n, const MessagePtr& m) {
        seen << QStringLiteral("any:%1:%2")
                    .arg(n.object().identity() == stream.get() ? "stream" : "other", m->text);
    });
    // Filtered on an object that kPosted is never posted with, so any "other" entry in the list
    // would mean the filter leaked.
    kPosted.observe(owner, other, [&] { seen << QStringLiteral("other"); });
    NotificationCenter::defaultCenter().addObserver(owner, kPosted.name(), {}, [&](const Notification& n) {
        seen << QStringLiteral("named:") + n.name();
    });

    kPosted.post(stream, std::make_shared<Message>(Message{QStringLiteral("hi")}));
    EXPECT_EQ(seen.join(QLatin1Char(',')).toStdString(), "typed:hi,any:stream:hi,named:TestNoticePosted");

    seen.clear();
    kUnread.observe(owner, stream, [&] { seen << QStringLiteral("bare"); });
    kUnread.observe(owner, {}, [&](const Notification& n) {
        seen << (n.objectAs<Stream>() == stream ? QStringLiteral("from stream") : QStringLiteral("?"));
    });
    kUnread.post(stream);
    // The handler filtered on stream stays silent here. Only the unfiltered one runs, and it adds
    // "?" because the object is not stream.
    kUnread.post(other);
    EXPECT_EQ(seen.join(QLatin1Char(',')).toStdString(), "bare,from stream,?");
}

TEST(Notice, ObserversGoWithTheirOwner)
{
    auto stream = std::make_shared<Stream>();
    int calls = 0;
    {
        Lifetime ended;
        kPosted.observe(ended, stream, [&](const MessagePtr&) { ++calls; });
        kUnread.observe(ended, {}, [&] { ++calls; });
    }
    auto* object = new QObject;
    kUnread.observe(object, stream, [&] { ++calls; });
    delete object;
    Lifetime kept;
    kPosted.observe(kept, stream, [&](const MessagePtr&) { ++calls; });
    kPosted.removeObservers(kept, stream);

    // Counted after both owners have ended and the explicit removal is done. An equal count after
    // the posts shows that posting neither adds nor drops registrations.
    const int before = NotificationCenter::defaultCenter().observerCount();
    kPosted.post(stream, std::make_shared<Message>());
    kUnread.post(stream);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), before);

    // Removing one object's observers keeps the owner's others.
    auto second = std::make_shared<Stream>();
    // The weights 1 and 10 tell the handlers apart: a total of 10 means only the one for second
    // ran, 11 would mean the removal did nothing.
    kUnread.observe(kept, stream, [&] { calls += 1; });
    kUnread.observe(kept, second, [&] { calls += 10; });
    kUnread.removeObservers(kept, stream);
    kUnread.post(stream);
    kUnread.post(second);
    EXPECT_EQ(calls, 10);
}

TEST(Notice, ANoticeNamedFromABufferPostsWhatTheBufferHoldsWhenItIsMade)
{
    char buffer[] = "TestNoticeFirst";
    Lifetime owner;
    QStringList seen;
    // A null name with no object listens to every post, so this handler records whatever name each
    // post carries.
    NotificationCenter::defaultCenter().addObserver(owner, QString(), {},
                                                    [&](const Notification& n) { seen << n.name(); });
    Notice<>(buffer).post();
    // Both names are 15 characters, so the 16 bytes copied include the terminator and fill the
    // buffer exactly.
    std::memcpy(buffer, "TestNoticeOther", sizeof buffer);
    Notice<>(buffer).post();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("TestNoticeFirst"), QStringLiteral("TestNoticeOther")}));
}

TEST(Notice, APostByNameWithoutThePayloadIsLoggedAndNotDelivered)
{
    QStringList log;
    setPlatformLogSink([&log](PlatformLogLevel, const QString& line) { log << line; });
    Lifetime owner;
    int calls = 0;
    // Each outcome adds its own amount: 1 for a real payload, 100 for a null one, 1000 for the
    // bare handler below. The total of 1001 is one typed post reaching both, with nothing from the
    // post by name.
    kPosted.observe(owner, {}, [&](const MessagePtr& m) { calls += m != nullptr ? 1 : 100; });
    NotificationCenter::defaultCenter().post(kPosted.name(), {},
                                             {{QStringLiteral("msg"), std::make_shared<Message>()}});
    // A throwing observer is caught by the guard; the next still runs.
    kPosted.observe(owner, {}, [](const MessagePtr&) {
        throw PelluneException(QStringLiteral("Test"), QStringLiteral("thrown"));
    });
    kPosted.observe(owner, {}, [&] { calls += 1000; });
    kPosted.post({}, std::make_shared<Message>());
    // The sink holds a reference to the local log, so it is taken out before the assertions, one
    // of which can leave the test early.
    setPlatformLogSink(nullptr);
    EXPECT_EQ(calls, 1001);
    ASSERT_FALSE(log.isEmpty());
    // The post by name ran before the throwing observer existed, so the first line logged is the
    // one about the missing payload.
    EXPECT_TRUE(log.first().contains(QLatin1String("TestNoticePosted"))) << log.first().toStdString();
}
