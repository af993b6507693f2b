/*
 * Hands out one shared style and adjusts the inherited row height: without an icon, a 40 point row
 * becomes 46.
 */
#include "chat/GroupChatOutgoingBubbleStyle.h"

std::shared_ptr<GroupChatOutgoingBubbleStyle> GroupChatOutgoingBubbleStyle::groupChatOutgoingStyle()
{
    static const auto style = std::make_shared<GroupChatOutgoingBubbleStyle>();
    return style;
}

qreal GroupChatOutgoingBubbleStyle::rowHeightForTextSize(const QSizeF& textSize) const
{
    const qreal height = OutgoingBubbleStyle::rowHeightForTextSize(textSize);
    return isShowingBuddyIcon() ? height : height + 6;
}
