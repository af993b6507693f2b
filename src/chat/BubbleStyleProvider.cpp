/*
 * Maps each balloon kind to the shared style of its class, and registers itself as the port
 * through which the model gets its styles.
 */
#include "chat/BubbleStyleProvider.h"

#include "chat/GroupChatIncomingBubbleStyle.h"
#include "chat/GroupChatOutgoingBubbleStyle.h"
#include "chat/IncomingBubbleStyle.h"
#include "chat/OutgoingBubbleStyle.h"

std::shared_ptr<BubbleStyle> BubbleStyleProvider::styleFor(BubbleStyleKind kind)
{
    switch (kind) {
    case BubbleStyleKind::Outgoing:
        return OutgoingBubbleStyle::outgoingStyle();
    case BubbleStyleKind::Incoming:
        return IncomingBubbleStyle::incomingStyle();
    case BubbleStyleKind::GroupChatOutgoing:
        return GroupChatOutgoingBubbleStyle::groupChatOutgoingStyle();
    case BubbleStyleKind::GroupChatIncoming:
        return GroupChatIncomingBubbleStyle::groupChatIncomingStyle();
    }
    // Reached only by a value outside the four enumerators; it gets the incoming style, so callers
    // have no extra case to handle.
    return IncomingBubbleStyle::incomingStyle();
}

void BubbleStyleProvider::install()
{
    BubbleStylePort::install(std::make_shared<BubbleStyleProvider>());
}
