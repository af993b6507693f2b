#pragma once

#include "shell/ApplicationObjectPort.h"

// The application object as the delegate sees it.
class ApplicationObjectAdapter : public ApplicationObjectPort {
public:
    void logProcessInfo() override;
    bool isInBackgroundState() const override;
};
