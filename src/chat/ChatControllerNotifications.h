#pragma once

#include <QLatin1String>

// Posted by a chat window with itself as object when it comes on screen in the chats pane, and
// when it leaves it; the chat list selects the shown chat's row.
inline constexpr QLatin1String ChatControllerShownNotification("PelluneChatControllerShown");
inline constexpr QLatin1String ChatControllerHiddenNotification("PelluneChatControllerHidden");
