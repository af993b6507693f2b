#include "app/ApplicationObjectAdapter.h"

#include "app/PelluneApplication.h"

void ApplicationObjectAdapter::logProcessInfo()
{
    PelluneApplication::logProcessInfo();
}

bool ApplicationObjectAdapter::isInBackgroundState() const
{
    const PelluneApplication* application = PelluneApplication::instance();
    return application != nullptr && application->isInBackgroundState();
}
