/*
 * Builds two shared styles on first use, each taking the outgoing colour from the preferences and
 * giving followColorSetting a getter that reads the same preference again.
 */
#include "chat/OutgoingBubbleStyle.h"

#include "foundation/Preferences.h"

OutgoingBubbleStyle::OutgoingBubbleStyle() : BubbleStyle(Preferences::outgoingBubbleColor())
{
    followColorSetting([] { return Preferences::outgoingBubbleColor(); });
}

std::shared_ptr<OutgoingBubbleStyle> OutgoingBubbleStyle::outgoingStyle()
{
    static const auto style = std::make_shared<OutgoingBubbleStyle>();
    return style;
}

std::shared_ptr<OutgoingBubbleStyle> OutgoingBubbleStyle::singleLineStyle()
{
    static const auto style = makeSingleLine<OutgoingBubbleStyle>();
    return style;
}
