/*
 * Supplies the behaviour chat windows share: asking the application delegate to switch windows,
 * and ordering windows by handing the comparison to their streams.
 */
#include "shell/ChatControllerInterface.h"

#include "shell/PelluneDelegate.h"

ChatControllerInterface::~ChatControllerInterface() = default;

void ChatControllerInterface::switchToChat(const std::shared_ptr<ChatControllerInterface>& other, int)
{
    // Without a delegate the request is dropped. This window's own screen goes along as the one
    // being left.
    if (PelluneDelegate* delegate = pellune())
        delegate->showChatController(other, &viewController());
}

ComparisonResult ChatControllerInterface::compareByUnreadThenCreateTimeEarliestFirst(
    const ChatControllerInterface& other) const
{
    const std::shared_ptr<ChatStream> mine = chatStream();
    // A window without a stream answers descending whatever the other holds. The other's stream is
    // passed as a plain pointer, which may be null; the temporary share lasts until the call
    // returns.
    return mine ? mine->compareByUnreadThenCreateTimeEarliestFirst(other.chatStream().get())
                : OrderedDescending;
}

ComparisonResult ChatControllerInterface::compareByUnreadThenLastDisplayTimeLatestFirst(
    const ChatControllerInterface& other) const
{
    const std::shared_ptr<ChatStream> mine = chatStream();
    return mine ? mine->compareByUnreadThenLastDisplayTimeLatestFirst(other.chatStream().get())
                : OrderedDescending;
}

ComparisonResult
ChatControllerInterface::compareDisplayTimeLatestFirst(const ChatControllerInterface& other) const
{
    const std::shared_ptr<ChatStream> mine = chatStream();
    return mine ? mine->compareDisplayTimeLatestFirst(other.chatStream().get()) : OrderedDescending;
}
