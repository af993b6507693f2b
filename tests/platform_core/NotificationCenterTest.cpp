/*
 * Exercises the center that maps a name and an object to handlers. Registrations are made under an
 * owner, posts are sent with shared, raw or null objects, and the handlers append to a list whose
 * joined text proves both who ran and in what order. The type hierarchies place base classes at
 * different offsets, so that comparing raw addresses or reusing one cast would give wrong answers.
 * Since the center is shared by the process, several tests compare its observer count before and
 * after.
 */
#include "platform/core/NotificationCenter.h"
#include "platform/core/Lifetime.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

namespace {
// Its data member gives it a size, which pushes Base away from the start of a Chat.
struct Tagged {
    virtual ~Tagged() = default;
    int tag = 1;
};
struct Base {
    virtual ~Base() = default;
    int base = 2;
};
// Base is the second base, so a Base* and a Chat* to one object differ as addresses.
struct Chat : Tagged, Base {
    int chat = 3;
};
struct Message {
    QString text;
};
// Stands for an object that observes: when it is destroyed its Lifetime ends, and its
// registrations go with it.
struct Observer {
    Lifetime lifetime;
};

const QString kPosted = QStringLiteral("PelluneChatMessagePosted");
} // namespace

TEST(NotificationCenter, ObjectFiltersMatchOneObjectThroughAnyOfItsPointers)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    auto chat = std::make_shared<Chat>();
    std::shared_ptr<Base> asBase = chat;
    // Guards the premise of the test: if both pointers had the same address, a plain address
    // comparison would pass too.
    ASSERT_NE(static_cast<const void*>(asBase.get()), static_cast<const void*>(chat.get()));
    auto other = std::make_shared<Chat>();

    Observer observer;
    QStringList seen;
    // The filter is given as a Base while the post below carries a Chat, so the center has to
    // recognise one object behind two addresses.
    center.addObserver(observer.lifetime, kPosted, asBase, [&](const Notification& n) {
        const auto message = n.userInfoValue<std::shared_ptr<Message>>(QStringLiteral("msg"));
        seen << QStringLiteral("filtered:%1").arg(message != nullptr ? message->text : QStringLiteral("-"));
        // Posted as a Chat: readable as Chat, as either base, and not as something else.
        EXPECT_EQ(n.objectAs<Chat>(), chat);
        EXPECT_EQ(n.objectAs<Base>(), asBase);
        EXPECT_EQ(n.objectPointer<Tagged>(), static_cast<Tagged*>(chat.get()));
        EXPECT_EQ(n.objectAs<Message>(), nullptr);
    });
    // A null object means no filter, so this handler hears kPosted from chat and from other.
    center.addObserver(observer.lifetime, kPosted, nullptr, [&](const Notification& n) {
        seen << QStringLiteral("any:%1").arg(n.objectPointer<Chat>() == chat.get() ? QStringLiteral("chat")
                                                                                   : QStringLiteral("other"));
    });
    center.addObserver(observer.lifetime, QString(), nullptr,
                       [&](const Notification& n) { seen << QStringLiteral("all:") + n.name(); });

    auto message = std::make_shared<Message>(Message{QStringLiteral("hi")});
    center.post(kPosted, chat, {{QStringLiteral("msg"), message}});
    // The filtered handler is skipped for other, which adds only "any:other" and "all:" with the
    // name.
    center.post(kPosted, other);
    // Nothing is registered under this name, so only the handler without a name runs, although the
    // object matches the first filter.
    center.post(QStringLiteral("Else"), asBase);
    EXPECT_EQ(
        seen.join(QLatin1Char(',')).toStdString(),
        QStringLiteral("filtered:hi,any:chat,all:%1,any:other,all:%1,all:Else").arg(kPosted).toStdString());

    // Posted through the base pointer: the object's own type is still reachable.
    seen.clear();
    Observer downcast;
    // The reverse of the case above: the filter is a Chat and the posts carry a Base.
    center.addObserver(downcast.lifetime, QStringLiteral("Down"), chat, [&](const Notification& n) {
        EXPECT_EQ(n.objectPointer<Chat>(), chat.get());
        seen << (n.objectAs<Chat>() == chat ? QStringLiteral("shared") : QStringLiteral("raw"));
    });
    center.post(QStringLiteral("Down"), asBase);
    // A raw pointer brings no ownership to share, so objectAs cannot return chat and the handler
    // records "raw". objectPointer still finds the Chat.
    center.post(QStringLiteral("Down"), static_cast<Base*>(chat.get()));
    EXPECT_EQ(seen.join(QLatin1Char(',')).toStdString(), "all:Down,shared,all:Down,raw");
}

namespace {
struct Shared {
    virtual ~Shared() = default;
    int shared = 4;
};
// Virtual inheritance means the offset from Via to Shared depends on the complete object and has
// to be found at run time.
struct Via : virtual Shared {
    int via = 5;
};
// The virtual base sits at another offset in each: one type's conversion must not serve the other.
struct Near : Via {
    int near = 6;
};
struct Far : Tagged, Via {
    char far[40] = {};
};
// Two parts of the posted type in one object, each at its own distance from the one base.
struct Left : Via {
    int left = 7;
};
struct Right : Via {
    char right[24] = {};
};
// Holds two Via parts but a single Shared, because the base is virtual.
struct Twice : Left, Right {};
} // namespace

TEST(NotificationCenter, AnObjectReadAsABaseOfItsPostedTypeIsThatBaseEveryTime)
{
    auto nearObject = std::make_shared<Near>();
    auto farObject = std::make_shared<Far>();
    auto chat = std::make_shared<Chat>();
    auto twice = std::make_shared<Twice>();
    const std::shared_ptr<Via> nearVia = nearObject;
    const std::shared_ptr<Via> farVia = farObject;
    // A direct conversion from Twice to Via is ambiguous, so the cast to Left picks the part
    // first. This constructor shares ownership with twice while pointing at that part.
    const std::shared_ptr<Via> leftVia(twice, static_cast<Left*>(twice.get()));
    const std::shared_ptr<Via> rightVia(twice, static_cast<Right*>(twice.get()));
    // This conversion is unambiguous, and both Via parts must lead back to this one address.
    const Shared* const twiceShared = twice.get();
    // One object to read and the exact addresses expected for it. A null means the object has no
    // such base, and the read must say so.
    struct Case {
        NotificationObject object;
        const Shared* shared;
        const Base* base;
    };
    // Near and Far are both posted as a Via and stand next to each other, so an offset remembered
    // for Via alone would give a wrong address for the second.
    const Case cases[] = {
        {nearVia, nearObject.get(), nullptr},
        {farVia, farObject.get(), nullptr},
        {chat, nullptr, chat.get()},
        {leftVia, twiceShared, nullptr},
        {rightVia, twiceShared, nullptr},
    };
    // Twice: the second round reads what the first learnt.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            EXPECT_EQ(c.object.pointer<Shared>(), c.shared) << round;
            EXPECT_EQ(c.object.shared<Shared>().get(), c.shared) << round;
            EXPECT_EQ(c.object.pointer<const Base>(), c.base) << round;
        }
    }
}

TEST(NotificationCenter, RemovingObserversDuringAPostIsSafe)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    Observer owner;
    QStringList calls;
    // Declared ahead of the handlers, which capture them by reference: each token is only known
    // once addObserver returns, yet is read when the post runs.
    NotificationCenter::Token self;
    NotificationCenter::Token later;
    center.addObserver(owner.lifetime, kPosted, nullptr, [&](const Notification&) {
        calls << QStringLiteral("first");
        center.removeObserver(later); // not yet called in this post: must not be
    });
    // A handler that removes itself still finishes its call, then is absent from the second post.
    self = center.addObserver(owner.lifetime, kPosted, nullptr, [&](const Notification&) {
        calls << QStringLiteral("self");
        center.removeObserver(self);
    });
    later = center.addObserver(owner.lifetime, kPosted, nullptr,
                               [&](const Notification&) { calls << QStringLiteral("later"); });
    auto dying = std::make_unique<Observer>();
    center.addObserver(dying->lifetime, kPosted, nullptr, [&](const Notification&) {
        calls << QStringLiteral("dying");
        dying.reset(); // the observer's owner ends inside its own handler
    });
    // An observer added during a post waits for the next one. The second post therefore runs the
    // "added" handler from the first, while the one it adds itself stays silent.
    center.addObserver(owner.lifetime, kPosted, nullptr, [&](const Notification&) {
        calls << QStringLiteral("last");
        center.addObserver(owner.lifetime, kPosted, nullptr,
                           [&](const Notification&) { calls << QStringLiteral("added"); });
    });

    center.post(kPosted);
    EXPECT_EQ(calls.join(QLatin1Char(',')).toStdString(), "first,self,dying,last");
    calls.clear();
    // The first handler removes later a second time here, so removing a token that is already gone
    // must do no harm.
    center.post(kPosted);
    EXPECT_EQ(calls.join(QLatin1Char(',')).toStdString(), "first,last,added");
}

TEST(NotificationCenter, ObserversGoWithTheirOwner)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const int before = center.observerCount();
    // Shared with the handler so that the weak pointer below reveals when the handler itself is
    // destroyed.
    auto captured = std::make_shared<int>(1);
    std::weak_ptr<int> watch = captured;
    int calls = 0;
    auto owner = std::make_unique<Observer>();
    center.addObserver(owner->lifetime, kPosted, nullptr,
                       [&calls, captured](const Notification&) { calls += *captured; });
    auto* object = new QObject;
    center.addObserver(object, kPosted, nullptr, [&calls](const Notification&) { calls += 10; });
    // From here the handler holds the only reference, so the pointer expires exactly when the
    // center lets the handler go.
    captured.reset();

    center.post(kPosted);
    // 1 from the handler under the Lifetime and 10 from the one under the QObject. The total must
    // stay 11 once both owners are gone.
    EXPECT_EQ(calls, 11);
    owner.reset();
    delete object;
    EXPECT_TRUE(watch.expired()) << "the handler and its captures go at once";
    EXPECT_EQ(center.observerCount(), before);
    center.post(kPosted);
    EXPECT_EQ(calls, 11);

    // A filter object that died does not match a new object at the same address.
    Observer filtering;
    auto chat = std::make_shared<Chat>();
    center.addObserver(filtering.lifetime, kPosted, chat, [&calls](const Notification&) { calls += 100; });
    const void* address = chat.get();
    chat.reset();
    auto reused = std::make_shared<Chat>();
    // The allocator decides whether the address is used again, so the check runs only when it was.
    if (static_cast<const void*>(reused.get()) == address) {
        center.post(kPosted, reused);
        EXPECT_EQ(calls, 11);
    }
}

// Mixes four kinds of registration (with or without a name, with or without an object) over 200
// objects. A post must pick out its few matches and still call them in the order they were
// registered.
TEST(NotificationCenter, ObserversAreFoundByNameAndObjectAmongMany)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const int before = center.observerCount();
    const QString kState = QStringLiteral("PelluneBuddyStateChange");
    std::vector<std::shared_ptr<Chat>> chats;
    for (int i = 0; i < 200; ++i)
        chats.push_back(std::make_shared<Chat>());
    auto windows = std::make_unique<Observer>();
    Observer list;
    QStringList seen;
    // Every kind of registration, interleaved, so the order of one post mixes them all.
    center.addObserver(list.lifetime, QString(), chats[7],
                       [&](const Notification& n) { seen << "all-7:" + n.name(); });
    for (int i = 0; i < 200; ++i) {
        center.addObserver(windows->lifetime, kState, chats[size_t(i)],
                           [&seen, i](const Notification&) { seen << QStringLiteral("window-%1").arg(i); });
        // Placed between window-7 and window-8, so "list" comes after window-7 but before
        // window-150 in the expected strings.
        if (i == 7)
            center.addObserver(list.lifetime, kState, nullptr, [&](const Notification&) { seen << "list"; });
    }
    // Registered through the second base, yet it must match posts that carry the Chat.
    center.addObserver(list.lifetime, kState, std::shared_ptr<Base>(chats[7]),
                       [&](const Notification&) { seen << "list-7"; });
    center.addObserver(list.lifetime, QString(), nullptr,
                       [&](const Notification& n) { seen << "all:" + n.name(); });

    const struct {
        NotificationObject object;
        const char* expected;
    } posts[] = {
        {chats[7], "all-7:PelluneBuddyStateChange,window-7,list,list-7,all:PelluneBuddyStateChange"},
        {static_cast<Base*>(chats[7].get()),
         "all-7:PelluneBuddyStateChange,window-7,list,list-7,all:PelluneBuddyStateChange"},
        {chats[150], "list,window-150,all:PelluneBuddyStateChange"},
        {nullptr, "list,all:PelluneBuddyStateChange"},
    };
    for (const auto& post : posts) {
        seen.clear();
        center.post(kState, post.object);
        EXPECT_EQ(seen.join(QLatin1Char(',')).toStdString(), post.expected);
    }

    // One owner's registrations for one object go, the other owners' for it and its own for others stay.
    center.removeObserver(windows->lifetime, kState, chats[7]);
    // Removes nothing: all-7 is registered for every name, and asking for one particular name does
    // not take it away. It still appears in the string below.
    center.removeObserver(list.lifetime, QStringLiteral("Else"), chats[7]);
    seen.clear();
    center.post(kState, chats[7]);
    center.post(kState, chats[8]);
    EXPECT_EQ(seen.join(QLatin1Char(',')).toStdString(),
              "all-7:PelluneBuddyStateChange,list,list-7,all:PelluneBuddyStateChange,list,window-8,"
              "all:PelluneBuddyStateChange");
    windows.reset();
    // A null name matches registrations under any name, so both all-7 and list-7 go. The two
    // without an object filter stay.
    center.removeObserver(list.lifetime, QString(), chats[7]);
    seen.clear();
    center.post(kState, chats[7]);
    EXPECT_EQ(seen.join(QLatin1Char(',')).toStdString(), "list,all:PelluneBuddyStateChange");
    center.removeObserver(list.lifetime);
    EXPECT_EQ(center.observerCount(), before);
}
