/*
 * Turns an exception thrown by a callback into a report and a false result. guarded brings what it
 * catches into the form of a PelluneException, and reportUncaughtException gives that to the
 * installed handler or, without one, to the log. The handler must not throw, as it runs inside
 * guarded's catch clause.
 */
#include "platform/core/DispatchGuard.h"

#include "platform/core/PlatformLog.h"

#include <typeinfo>

namespace {
UncaughtExceptionHandler& handlerSlot()
{
    // Built on first use, so it can be set during static initialisation.
    static UncaughtExceptionHandler handler;
    return handler;
}
} // namespace

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    handlerSlot() = std::move(handler);
}

const UncaughtExceptionHandler& uncaughtExceptionHandler()
{
    return handlerSlot();
}

void reportUncaughtException(const PelluneException& e)
{
    if (handlerSlot()) {
        handlerSlot()(e);
        return;
    }
    platformLog(PlatformLogLevel::Error,
                QStringLiteral("UNEXPECTED EXCEPTION OCCURED\nException Type:%1, Exception:%2")
                    .arg(e.name(), e.reason()));
}

bool guarded(const char* where, const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const PelluneException& e) {
        reportUncaughtException(e);
    } catch (const std::exception& e) {
        // typeid sees the thrown object's real type, so a std::runtime_error is not reported as
        // std::exception.
        reportUncaughtException(PelluneException(QString::fromLatin1(typeid(e).name()),
                                                 QStringLiteral("%1 (in %2)")
                                                     .arg(QString::fromUtf8(e.what()),
                                                          QString::fromLatin1(where))));
    } catch (...) {
        reportUncaughtException(PelluneException(QStringLiteral("UnknownException"),
                                                 QStringLiteral("unknown exception in %1")
                                                     .arg(QString::fromLatin1(where))));
    }
    return false;
}
