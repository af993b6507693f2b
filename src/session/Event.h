#pragma once

#include "session/ServerDelegate.h"

#include <QList>
#include <QString>

#include <memory>
#include <variant>

// What a delegate callback takes: nothing (callbackReceived), a list, or one object.
using EventArgument = std::variant<
    std::monostate, QList<std::shared_ptr<BuddyAccount>>, std::shared_ptr<ContactEvent>,
    std::shared_ptr<InstantMessage>, std::shared_ptr<SendMessageStateEvent>, std::shared_ptr<BuddyIconEvent>,
    std::shared_ptr<FileTransferRequest>, QList<std::shared_ptr<AccountStatusChangeEvent>>,
    std::shared_ptr<AccountPropertyChangeEvent>, std::shared_ptr<InfoUpdatedEvent>,
    std::shared_ptr<UserAccount>, std::shared_ptr<AccountDisconnectedOnErrorEvent>, std::shared_ptr<ZWError>,
    std::shared_ptr<ChatRoomInvite>, std::shared_ptr<ChatRoomEvent>, std::shared_ptr<ThreadInfo>>;

// One delegate callback to perform later: which one, and its argument (held until the event goes).
class Event {
public:
    // Raises a PelluneException named "NSInvalidArgumentException" when the argument is not of the
    // kind the callback takes, so a mismatch shows where the event is made, not where it runs.
    Event(ServerCallback selector, EventArgument argument = {});
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    ServerCallback selector() const { return selector_; }
    const EventArgument& argument() const { return argument_; }

    // Calls the callback on the delegate with the argument.
    void perform(ServerDelegate& delegate) const;

    // The callback's name, for log lines.
    static const char* selectorName(ServerCallback selector);
    const char* selectorName() const { return selectorName(selector_); }
    // The argument for a log line: its kind and the account it concerns, never texts or tokens.
    QString argumentDescription() const;

    // Events alive in this process.
    static int liveCount();

    static constexpr const char* kClassName = "Event";

private:
    ServerCallback selector_;
    EventArgument argument_;
};
