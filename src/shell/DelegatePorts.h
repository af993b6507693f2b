#pragma once

#include "model/AppDelegatePort.h"
#include "session/SessionApplicationPort.h"

class PelluneDelegate;

// The application delegate as the model and the session see it, installed for the delegate's
// life.
class DelegatePorts : public AppDelegatePort, public SessionApplicationPort {
public:
    explicit DelegatePorts(PelluneDelegate& delegate) : delegate_(delegate) {}

    bool isVisibleChat(const InstantMessage& message) override;
    void postBuddyListChangeNotification() override;
    bool isTerminating() const override;
    QByteArray deviceToken() const override;
    bool isInBackgroundState() const override;

private:
    PelluneDelegate& delegate_;
};
