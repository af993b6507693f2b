#include "app/TestHooks.h"

#include "app/TestDriver.h"
#include "platform/desktop/QuitSignals.h"

#include <QTimer>

std::unique_ptr<QObject> startTestHooks(QuitSignals& quit)
{
    // End-to-end tests drive the window from outside; nobody else sets its variable.
    std::unique_ptr<QObject> driver = TestDriver::startIfAsked();

    // For scripted runs: quit after the given milliseconds.
    const int quitAfter = qEnvironmentVariableIntValue("PELLUNE_QUIT_AFTER_MS");
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, &quit, [&quit] { quit.requestQuit(); });
    return driver;
}
