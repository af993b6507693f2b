/*
 * Pairs a delegate callback with its argument so that it can be performed later, and describes
 * both for log lines. The constructor checks the argument's type against the table in
 * argumentIndex, and perform relies on that check when it takes the argument out of the variant.
 * Since neither member changes afterwards, the pairing holds for the event's whole life. A new
 * callback needs a case in argumentIndex, perform and selectorName, and a new argument type needs
 * a branch in argumentDescription. A process-wide counter follows how many events are alive.
 */
#include "session/Event.h"

#include "foundation/Log.h"
#include "model/UserAccount.h"
#include "platform/core/Exception.h"
#include "session/AccountDisconnectedOnErrorEvent.h"
#include "session/AccountPropertyChangeEvent.h"
#include "session/AccountStatusChangeEvent.h"
#include "session/BuddyIconEvent.h"
#include "session/ContactEvent.h"
#include "session/FileTransferRequest.h"
#include "session/InfoUpdatedEvent.h"
#include "session/ThreadInfo.h"
#include "session/ZWError.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace {

// Atomic so that events may be made and destroyed on different threads without losing a count.
std::atomic<int> liveEvents{0};

// Finds the position of a type in a variant's list at compile time, so the table below names types
// and stays right when EventArgument is reordered.
template <typename T, typename Variant> struct IndexOf;
template <typename T, typename... Ts> struct IndexOf<T, std::variant<Ts...>> {
    static constexpr std::size_t value = [] {
        // The fold goes through the types in order, adds 1 for each that differs and stops at the
        // first match. For the ContactEvent pointer it passes std::monostate and the contact list,
        // giving 2. A type not in the list would give the number of types, which is no valid
        // index.
        std::size_t i = 0;
        (void)((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
        return i;
    }();
};
template <typename T> constexpr std::size_t kIndex = IndexOf<T, EventArgument>::value;

template <typename T> using Ptr = std::shared_ptr<T>;

// The one table of which argument type each callback takes. It has no default label, so a compiler
// that checks enum switches can point out a callback left out here.
std::size_t argumentIndex(ServerCallback selector)
{
    switch (selector) {
    case ServerCallback::contactChangesReceived:
        return kIndex<QList<Ptr<BuddyAccount>>>;
    case ServerCallback::contactEventReceived:
        return kIndex<Ptr<ContactEvent>>;
    case ServerCallback::messageReceived:
        return kIndex<Ptr<InstantMessage>>;
    case ServerCallback::sendMessageStateUpdate:
        return kIndex<Ptr<SendMessageStateEvent>>;
    case ServerCallback::buddyIconEventReceived:
        return kIndex<Ptr<BuddyIconEvent>>;
    case ServerCallback::fileTransferRequestReceived:
        return kIndex<Ptr<FileTransferRequest>>;
    case ServerCallback::accountStatusChangesReceived:
        return kIndex<QList<Ptr<AccountStatusChangeEvent>>>;
    case ServerCallback::accountPropertyChanged:
        return kIndex<Ptr<AccountPropertyChangeEvent>>;
    case ServerCallback::infoUpdated:
        return kIndex<Ptr<InfoUpdatedEvent>>;
    case ServerCallback::accountConnected:
    case ServerCallback::accountDisconnected:
        return kIndex<Ptr<UserAccount>>;
    case ServerCallback::accountsDisconnectedOnError:
        return kIndex<Ptr<AccountDisconnectedOnErrorEvent>>;
    case ServerCallback::exceptionOccurred:
        return kIndex<Ptr<ZWError>>;
    // This callback takes no argument, which matches the constructor's default: an empty
    // EventArgument holds std::monostate.
    case ServerCallback::callbackReceived:
        return kIndex<std::monostate>;
    case ServerCallback::chatRoomInviteReceived:
        return kIndex<Ptr<ChatRoomInvite>>;
    // Both callbacks carry the same type, so only the selector tells them apart and the type check
    // can't notice a mix-up between them.
    case ServerCallback::chatRoomEventReceived:
    case ServerCallback::threadEventReceived:
        return kIndex<Ptr<ChatRoomEvent>>;
    case ServerCallback::threadInfoReceived:
        return kIndex<Ptr<ThreadInfo>>;
    }
    // Reached only by a value outside the cases above. No variant that holds a value has this
    // index, so the constructor rejects such a selector.
    return std::variant_npos;
}

// Gives a fixed text for a missing account, so building a log line never dereferences null.
QString accountKey(const Ptr<UserAccount>& account)
{
    return account ? account->key() : QStringLiteral("no account");
}

// Works for event types whose account() returns a shared pointer to a UserAccount. A missing event
// gives "none", and an event without an account gives "ContactEvent of no account", for example.
template <typename T> QString withAccount(const char* kind, const Ptr<T>& event)
{
    if (!event)
        return QStringLiteral("none");
    return QStringLiteral("%1 of %2").arg(QLatin1String(kind), accountKey(event->account()));
}

} // namespace

Event::Event(ServerCallback selector, EventArgument argument)
    : selector_(selector), argument_(std::move(argument))
{
    // Reads the member, since the parameter has been moved from by now. Only the type is compared:
    // a null pointer of the right type passes and reaches the delegate as null.
    if (argument_.index() != argumentIndex(selector_))
        throw PelluneException(QStringLiteral("NSInvalidArgumentException"),
                               QStringLiteral("the argument does not fit the callback %1")
                                   .arg(QLatin1String(selectorName(selector_))));
    // Counted after the check because a constructor that throws never gets its destructor run;
    // counting earlier would leave the total one too high for each rejected event.
    InstanceCount::logCreated(kClassName, ++liveEvents);
}

Event::~Event()
{
    // The decrement yields the new total in the same atomic step, so the logged number belongs to
    // this event even when others come and go at the same time.
    InstanceCount::logDestroyed(kClassName, --liveEvents);
}

int Event::liveCount()
{
    // A snapshot: other threads may have changed the count by the time the caller looks at it.
    return liveEvents.load();
}

// Runs the callback at once on the calling thread. The argument is read and not moved out, so the
// event keeps it and may be performed again.
void Event::perform(ServerDelegate& delegate) const
{
    const EventArgument& a = argument_;
    // Each std::get must name the type that argumentIndex lists for the same callback. If the two
    // differ, the constructor accepts the event and std::get throws std::bad_variant_access here.
    switch (selector_) {
    case ServerCallback::contactChangesReceived:
        return delegate.contactChangesReceived(std::get<QList<Ptr<BuddyAccount>>>(a));
    case ServerCallback::contactEventReceived:
        return delegate.contactEventReceived(std::get<Ptr<ContactEvent>>(a));
    case ServerCallback::messageReceived:
        return delegate.messageReceived(std::get<Ptr<InstantMessage>>(a));
    case ServerCallback::sendMessageStateUpdate:
        return delegate.sendMessageStateUpdate(std::get<Ptr<SendMessageStateEvent>>(a));
    case ServerCallback::buddyIconEventReceived:
        return delegate.buddyIconEventReceived(std::get<Ptr<BuddyIconEvent>>(a));
    case ServerCallback::fileTransferRequestReceived:
        return delegate.fileTransferRequestReceived(std::get<Ptr<FileTransferRequest>>(a));
    case ServerCallback::accountStatusChangesReceived:
        return delegate.accountStatusChangesReceived(std::get<QList<Ptr<AccountStatusChangeEvent>>>(a));
    case ServerCallback::accountPropertyChanged:
        return delegate.accountPropertyChanged(std::get<Ptr<AccountPropertyChangeEvent>>(a));
    case ServerCallback::infoUpdated:
        return delegate.infoUpdated(std::get<Ptr<InfoUpdatedEvent>>(a));
    case ServerCallback::accountConnected:
        return delegate.accountConnected(std::get<Ptr<UserAccount>>(a));
    case ServerCallback::accountDisconnected:
        return delegate.accountDisconnected(std::get<Ptr<UserAccount>>(a));
    case ServerCallback::accountsDisconnectedOnError:
        return delegate.accountsDisconnectedOnError(std::get<Ptr<AccountDisconnectedOnErrorEvent>>(a));
    case ServerCallback::exceptionOccurred:
        return delegate.exceptionOccurred(std::get<Ptr<ZWError>>(a));
    case ServerCallback::callbackReceived:
        return delegate.callbackReceived();
    case ServerCallback::chatRoomInviteReceived:
        return delegate.chatRoomInviteReceived(std::get<Ptr<ChatRoomInvite>>(a));
    case ServerCallback::chatRoomEventReceived:
        return delegate.chatRoomEventReceived(std::get<Ptr<ChatRoomEvent>>(a));
    case ServerCallback::threadInfoReceived:
        return delegate.threadInfoReceived(std::get<Ptr<ThreadInfo>>(a));
    case ServerCallback::threadEventReceived:
        return delegate.threadEventReceived(std::get<Ptr<ChatRoomEvent>>(a));
    }
}

// Returns string literals, so the pointer stays valid for the whole run and nobody has to free it.
const char* Event::selectorName(ServerCallback selector)
{
    switch (selector) {
    case ServerCallback::contactChangesReceived:
        return "contactChangesReceived";
    case ServerCallback::contactEventReceived:
        return "contactEventReceived";
    case ServerCallback::messageReceived:
        return "messageReceived";
    case ServerCallback::sendMessageStateUpdate:
        return "sendMessageStateUpdate";
    case ServerCallback::buddyIconEventReceived:
        return "buddyIconEventReceived";
    case ServerCallback::fileTransferRequestReceived:
        return "fileTransferRequestReceived";
    case ServerCallback::accountStatusChangesReceived:
        return "accountStatusChangesReceived";
    case ServerCallback::accountPropertyChanged:
        return "accountPropertyChanged";
    case ServerCallback::infoUpdated:
        return "infoUpdated";
    case ServerCallback::accountConnected:
        return "accountConnected";
    case ServerCallback::accountDisconnected:
        return "accountDisconnected";
    case ServerCallback::accountsDisconnectedOnError:
        return "accountsDisconnectedOnError";
    case ServerCallback::exceptionOccurred:
        return "exceptionOccurred";
    case ServerCallback::callbackReceived:
        return "callbackReceived";
    case ServerCallback::chatRoomInviteReceived:
        return "chatRoomInviteReceived";
    case ServerCallback::chatRoomEventReceived:
        return "chatRoomEventReceived";
    case ServerCallback::threadInfoReceived:
        return "threadInfoReceived";
    case ServerCallback::threadEventReceived:
        return "threadEventReceived";
    }
    // The constructor needs a name even for a selector it rejects, as it puts this text into the
    // exception.
    return "unknown";
}

// std::visit calls the lambda with the type the variant holds, so the text follows the argument
// itself and not the selector.
QString Event::argumentDescription() const
{
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            // The branches have to be if constexpr: each uses members that only its own type has,
            // such as size() or threadId(), and the lambda is compiled once for every type in the
            // variant.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QStringLiteral("none");
            } else if constexpr (std::is_same_v<T, QList<Ptr<BuddyAccount>>>) {
                return QStringLiteral("%1 contacts").arg(value.size());
            } else if constexpr (std::is_same_v<T, QList<Ptr<AccountStatusChangeEvent>>>) {
                return QStringLiteral("%1 status changes").arg(value.size());
            } else if constexpr (std::is_same_v<T, Ptr<UserAccount>>) {
                // A null account gives "no account" here, where the other pointer types give
                // "none".
                return accountKey(value);
            } else if constexpr (std::is_same_v<T, Ptr<ContactEvent>>) {
                return withAccount("ContactEvent", value);
            } else if constexpr (std::is_same_v<T, Ptr<BuddyIconEvent>>) {
                return withAccount("BuddyIconEvent", value);
            } else if constexpr (std::is_same_v<T, Ptr<FileTransferRequest>>) {
                return withAccount("FileTransferRequest", value);
            } else if constexpr (std::is_same_v<T, Ptr<AccountPropertyChangeEvent>>) {
                return withAccount("AccountPropertyChangeEvent", value);
            } else if constexpr (std::is_same_v<T, Ptr<ZWError>>) {
                return value ? QStringLiteral("ZWError %1").arg(value->type()) : QStringLiteral("none");
            } else if constexpr (std::is_same_v<T, Ptr<InfoUpdatedEvent>>) {
                return value ? QStringLiteral("InfoUpdatedEvent %1").arg(value->name())
                             : QStringLiteral("none");
            } else if constexpr (std::is_same_v<T, Ptr<AccountDisconnectedOnErrorEvent>>) {
                return value ? QStringLiteral("%1 accounts disconnected").arg(value->accounts().size())
                             : QStringLiteral("none");
            } else if constexpr (std::is_same_v<T, Ptr<ThreadInfo>>) {
                return value ? QStringLiteral("ThreadInfo %1").arg(value->threadId())
                             : QStringLiteral("none");
            } else if constexpr (std::is_same_v<T, Ptr<InstantMessage>>) {
                // Names only the kind, which keeps the message's text out of the log.
                return value ? QStringLiteral("InstantMessage") : QStringLiteral("none");
            } else if constexpr (std::is_same_v<T, Ptr<SendMessageStateEvent>>) {
                return value ? QStringLiteral("SendMessageStateEvent") : QStringLiteral("none");
            } else if constexpr (std::is_same_v<T, Ptr<ChatRoomInvite>>) {
                return value ? QStringLiteral("ChatRoomInvite") : QStringLiteral("none");
            } else {
                // Takes whatever type has no branch above, which is only the ChatRoomEvent
                // pointer. Another pointer type added to EventArgument without its own branch
                // would compile and be logged under this name.
                return value ? QStringLiteral("ChatRoomEvent") : QStringLiteral("none");
            }
        },
        argument_);
}
