#pragma once

#include "chat/ScreenNavigator.h"
#include "shell/PelluneDelegate.h"
#include "shell/PelluneSplitViewController.h"

#include <memory>

namespace screenstest {

// What the application hands its navigator once launch has made them: the delegate's chat
// windows, its split view and its close of a chat.
inline ScreenNavigator::Screens delegateScreens(PelluneDelegate& delegate)
{
    ScreenNavigator::Screens screens;
    screens.chatWindows = &delegate.chatWindows();
    if (PelluneSplitViewController* split = delegate.splitViewController())
        screens.splitView = std::static_pointer_cast<PelluneSplitViewController>(split->shared_from_this());
    screens.endChat = [&delegate](const std::shared_ptr<ChatStream>& stream) { delegate.endChat(stream); };
    return screens;
}

// The navigator handed the launched delegate's screens and parts, as the application hands them.
inline void handOver(ScreenNavigator& navigator, PelluneDelegate& delegate)
{
    navigator.setScreens(delegateScreens(delegate));
    navigator.setParts(&delegate);
}

// What the navigator was handed, given back before the delegate goes.
inline void takeBack(ScreenNavigator& navigator)
{
    navigator.setScreens({});
    navigator.setParts(nullptr);
}

// A navigator over the launched delegate's screens and parts.
inline std::shared_ptr<ScreenNavigator> navigatorOver(PelluneDelegate& delegate)
{
    auto navigator = std::make_shared<ScreenNavigator>();
    handOver(*navigator, delegate);
    return navigator;
}

} // namespace screenstest
