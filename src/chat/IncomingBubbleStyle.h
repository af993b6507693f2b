#pragma once

#include "chat/BubbleStyle.h"

#include <memory>

// The peer's messages in one-to-one chats: on the left, mirrored, in the "incomingBubbleColor".
class IncomingBubbleStyle : public BubbleStyle {
public:
    IncomingBubbleStyle();

    static std::shared_ptr<IncomingBubbleStyle> incomingStyle();
    // A second shared instance in single-line mode.
    static std::shared_ptr<IncomingBubbleStyle> singleLineStyle();
};
