/*
 * Identifies the failure in flight by rethrowing it locally.
 */
#include "session/LogCurrentException.h"

#include "foundation/Log.h"

#include <exception>

void logCurrentException(const QString& message)
{
    if (!Log::isErrorEnabled())
        return;
    try {
        // With no exception in flight this would end the program.
        throw;
    } catch (const std::exception& e) {
        Log::error(message, &e);
    } catch (...) {
        Log::error(message, nullptr);
    }
}
