/*
 * The bubble color comes from the preferences, at construction and again through the function
 * given to followColorSetting; groupChatIncomingStyle hands out one shared instance.
 */
#include "chat/GroupChatIncomingBubbleStyle.h"

#include "foundation/Preferences.h"

GroupChatIncomingBubbleStyle::GroupChatIncomingBubbleStyle() : BubbleStyle(Preferences::incomingBubbleColor())
{
    followColorSetting([] { return Preferences::incomingBubbleColor(); });
}

std::shared_ptr<GroupChatIncomingBubbleStyle> GroupChatIncomingBubbleStyle::groupChatIncomingStyle()
{
    static const auto style = std::make_shared<GroupChatIncomingBubbleStyle>();
    return style;
}
