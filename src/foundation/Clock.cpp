#include "foundation/Clock.h"

#include "foundation/Log.h"


Clock::Clock()
{
    timer_.start();
}

Clock& Clock::instance()
{
    static Clock* shared = new Clock();
    return *shared;
}

Clock Clock::start()
{
    return Clock();
}

double Clock::elapsed() const
{
    return static_cast<double>(timer_.nsecsElapsed()) / 1e9;
}

void Clock::logElapsed(const QString& message) const
{
    if (!Log::isDebugEnabled())
        return;
    // Six decimals like printf's %f, but never with the locale's decimal comma.
    Log::debug(QStringLiteral("Elapsed: %1, MSG: %2").arg(QString::number(elapsed(), 'f', 6), message));
}
