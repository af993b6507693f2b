#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/core/PlatformLog.h"

#include <QLatin1String>
#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

// A named notice whose payload type the compiler checks: what post() is given is what observe()'s
// handler gets, so an observer can no longer read a key that is not there or a value of another
// type. It rides on the default NotificationCenter under its name: observers are tied to their
// owner and called through the dispatch guard as every other, the object still filters, and
// recorders that listen by name see it. A Notice<void> carries nothing but its object.
//
// A handler takes the payload, nothing, or the notice itself first (for observers of any object
// that must know which one posted):
//     ChatMessagePostedNotification.observe(owner, stream, [](const std::shared_ptr<InstantMessage>&) {});
//     ChatUnreadChangeNotification.observe(owner, {}, [](const Notification& n) { ... n.object() ... });
// A handler whose parameter is of another type does not compile:
//     ChatMessagePostedNotification.observe(owner, stream, [](const InstantMessageList&) {}); // error
template <class Handler, class Payload>
concept NoticeHandler = std::is_invocable_v<Handler&, const Payload&> || std::is_invocable_v<Handler&> ||
    std::is_invocable_v<Handler&, const Notification&, const Payload&>;
template <class Handler>
concept BareNoticeHandler =
    std::is_invocable_v<Handler&> || std::is_invocable_v<Handler&, const Notification&>;

template <class Payload = void> class Notice {
public:
    explicit constexpr Notice(const char* name) : name_(name) {}

    // The notice's name: for recorders, logs and observers of several names.
    constexpr QLatin1String name() const { return name_; }

    void post(const NotificationObject& object, Payload payload) const
    {
        NotificationCenter::defaultCenter().post(
            Notification(NotificationCenter::nameText(name_), object, {}, std::any(std::move(payload))));
    }

    template <NoticeHandler<Payload> Handler>
    NotificationCenter::Token observe(const Owner& owner, const NotificationObject& object,
                                      Handler handler) const
    {
        return NotificationCenter::defaultCenter().addObserver(
            owner, name_, object,
            [name = name_, handler = std::move(handler)](const Notification& n) mutable {
                const Payload* payload = n.payload<Payload>();
                if (payload == nullptr) {
                    mistyped(name);
                    return;
                }
                if constexpr (std::is_invocable_v<Handler&, const Notification&, const Payload&>)
                    handler(n, *payload);
                else if constexpr (std::is_invocable_v<Handler&, const Payload&>)
                    handler(*payload);
                else
                    handler();
            });
    }

    // The owner's observers of this notice for the object (a null object: for any).
    void removeObservers(const Owner& owner, const NotificationObject& object = {}) const
    {
        NotificationCenter::defaultCenter().removeObserver(owner, name_, object);
    }

private:
    // Only a post by name through the centre, past the notice, can carry something else.
    static void mistyped(QLatin1String name)
    {
        platformLog(
            PlatformLogLevel::Error,
            QStringLiteral("notice %1 came without its payload; its observer was not called").arg(name));
    }

    QLatin1String name_;
};

template <> class Notice<void> {
public:
    explicit constexpr Notice(const char* name) : name_(name) {}

    constexpr QLatin1String name() const { return name_; }

    void post(const NotificationObject& object = {}) const
    {
        NotificationCenter::defaultCenter().post(Notification(NotificationCenter::nameText(name_), object));
    }

    template <BareNoticeHandler Handler>
    NotificationCenter::Token observe(const Owner& owner, const NotificationObject& object,
                                      Handler handler) const
    {
        return NotificationCenter::defaultCenter().addObserver(
            owner, name_, object, [handler = std::move(handler)](const Notification& n) mutable {
                if constexpr (std::is_invocable_v<Handler&, const Notification&>)
                    handler(n);
                else
                    handler();
            });
    }

    void removeObservers(const Owner& owner, const NotificationObject& object = {}) const
    {
        NotificationCenter::defaultCenter().removeObserver(owner, name_, object);
    }

private:
    QLatin1String name_;
};
