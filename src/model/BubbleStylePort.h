#pragma once

#include "model/InstalledPort.h"

#include <memory>

// The look of a message balloon; the chat screens define it.
class BubbleStyle;

// Which of the four shared balloon looks a message takes.
enum class BubbleStyleKind {
    Outgoing,
    Incoming,
    GroupChatOutgoing,
    GroupChatIncoming,
};

// The chat screens' shared balloon styles, one per kind (made on first use and kept). The chat
// screens implement it and the application installs it at start-up; without one a message has
// no style.
class BubbleStylePort : public InstalledPort<BubbleStylePort> {
public:
    virtual ~BubbleStylePort();

    virtual std::shared_ptr<BubbleStyle> styleFor(BubbleStyleKind kind) = 0;
};
