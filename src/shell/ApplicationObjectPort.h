#pragma once

#include "model/InstalledPort.h"

// What the delegate asks of the application object, which sits above it. The application
// installs it before the launch; without it nothing is logged of the process and the
// application counts as in the foreground.
class ApplicationObjectPort : public InstalledPort<ApplicationObjectPort> {
public:
    virtual ~ApplicationObjectPort();

    virtual void logProcessInfo() = 0;
    virtual bool isInBackgroundState() const = 0;
};
