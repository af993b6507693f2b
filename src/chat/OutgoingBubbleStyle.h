#pragma once

#include "chat/BubbleStyle.h"

#include <memory>

// The user's own messages in one-to-one chats: on the right, in the "outgoingBubbleColor".
class OutgoingBubbleStyle : public BubbleStyle {
public:
    OutgoingBubbleStyle();

    static std::shared_ptr<OutgoingBubbleStyle> outgoingStyle();
    // A second shared instance in single-line mode.
    static std::shared_ptr<OutgoingBubbleStyle> singleLineStyle();

    bool isLeftAligned() const override { return false; }
};
