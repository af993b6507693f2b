/*
 * Turns failures of different kinds into one shared error value with a type and a message. The
 * overload for an exception_ptr rethrows what it holds, sorts it by catch clause and passes it to
 * the conversion for that kind. An error that already exists comes back as the same object.
 */
#include "session/ZWError.h"

#include "platform/core/Exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>
#include <utility>

namespace {

QString demangledName(const std::type_info& type)
{
    int status = 0;
    // Turns "St13runtime_error" into "std::runtime_error", for example. The result is allocated
    // with malloc, hence the free() once the text is copied; on failure it is null and the raw
    // name is used.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && name != nullptr ? name : type.name());
    std::free(name);
    return text;
}

} // namespace

ZWError::ZWError(QString type, QString message, std::optional<PlatformError> nsError)
    : type_(std::move(type)), message_(std::move(message)), nsError_(std::move(nsError))
{
}

std::shared_ptr<ZWError> ZWError::errorWithType(const QString& type, const QString& message)
{
    return std::make_shared<ZWError>(type, message);
}

std::shared_ptr<ZWError> ZWError::errorWithNSError(const PlatformError& error)
{
    return std::make_shared<ZWError>(QString::fromLatin1(kNSError), error.description, error);
}

std::shared_ptr<ZWError> ZWError::errorWithException(const std::shared_ptr<ZWError>& error)
{
    if (error)
        return error;
    return errorWithType(QStringLiteral("UnknownError"), QStringLiteral("unknown error"));
}

std::shared_ptr<ZWError> ZWError::errorWithException(const PlatformError& error)
{
    return errorWithNSError(error);
}

std::shared_ptr<ZWError> ZWError::errorWithException(const std::exception& exception)
{
    // Tested first because these exceptions carry their own name and reason; others fall back to
    // their dynamic class name and what().
    if (const auto* pe = dynamic_cast<const PelluneException*>(&exception))
        return errorWithType(pe->name(), pe->reason());
    return errorWithType(demangledName(typeid(exception)), QString::fromUtf8(exception.what()));
}

std::shared_ptr<ZWError> ZWError::errorWithException(const std::exception_ptr& failure)
{
    try {
        // Rethrowing an empty pointer is undefined, so none falls through to the unknown failure
        // at the end.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::shared_ptr<ZWError>& error) {
        return errorWithException(error);
    } catch (const PlatformError& error) {
        return errorWithNSError(error);
    } catch (const std::exception& exception) {
        return errorWithException(exception);
    } catch (...) {
    }
    return errorWithType(QStringLiteral("UnknownException"), QStringLiteral("unknown failure"));
}
