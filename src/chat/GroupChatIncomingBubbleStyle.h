#pragma once

#include "chat/BubbleStyle.h"

#include <memory>

// Other people's messages in a room: on the left, always with the sender's icon and with the
// sender's name below the balloon.
class GroupChatIncomingBubbleStyle : public BubbleStyle {
public:
    GroupChatIncomingBubbleStyle();

    static std::shared_ptr<GroupChatIncomingBubbleStyle> groupChatIncomingStyle();

    bool isShowingBuddyIcon() const override { return true; }
    bool isShowingBuddyDisplayBelowBubble() const override { return true; }
};
