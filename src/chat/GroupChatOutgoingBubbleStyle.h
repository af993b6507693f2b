#pragma once

#include "chat/OutgoingBubbleStyle.h"

#include <memory>

// The user's own messages in a room: like one-to-one ones, with 6 more points of row when no icon
// shows, so they keep the rhythm of the named balloons around them.
class GroupChatOutgoingBubbleStyle : public OutgoingBubbleStyle {
public:
    static std::shared_ptr<GroupChatOutgoingBubbleStyle> groupChatOutgoingStyle();

    qreal rowHeightForTextSize(const QSizeF& textSize) const override;
};
