/*
 * Builds a balloon style coloured from the preferences and hands out two shared instances, each
 * made on its first call and kept until the program exits.
 */
#include "chat/IncomingBubbleStyle.h"

#include "foundation/Preferences.h"

IncomingBubbleStyle::IncomingBubbleStyle() : BubbleStyle(Preferences::incomingBubbleColor())
{
    followColorSetting([] { return Preferences::incomingBubbleColor(); });
}

std::shared_ptr<IncomingBubbleStyle> IncomingBubbleStyle::incomingStyle()
{
    static const auto style = std::make_shared<IncomingBubbleStyle>();
    return style;
}

std::shared_ptr<IncomingBubbleStyle> IncomingBubbleStyle::singleLineStyle()
{
    static const auto style = makeSingleLine<IncomingBubbleStyle>();
    return style;
}
