/*
 * Starts nothing and answers nullptr; the quit signals passed in stay untouched.
 */
#include "app/TestHooks.h"

std::unique_ptr<QObject> startTestHooks(QuitSignals&)
{
    return nullptr;
}
