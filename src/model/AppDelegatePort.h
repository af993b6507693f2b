#pragma once

#include "model/InstalledPort.h"

class InstantMessage;

// What the model asks of the application delegate. The application installs it at start-up;
// without one no chat is visible and nothing is told.
class AppDelegatePort : public InstalledPort<AppDelegatePort> {
public:
    virtual ~AppDelegatePort();

    // The message's chat stream is the one on screen and the application is in the foreground.
    virtual bool isVisibleChat(const InstantMessage& message) = 0;
    // Posts the buddy-list change the list screens follow.
    virtual void postBuddyListChangeNotification() = 0;

    static bool visible(const InstantMessage& message);
};
