#pragma once

#include "foundation/LoggableError.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>

// The one error value of asynchronous failures: what response handlers, events and alerts get.
// Errors are shared: errorWithException() hands an existing error back as the same object.
class ZWError : public LoggableError {
public:
    // A failure reported by the platform's networking (the URL-loading domain and its codes, for
    // HTTP calls), kept so that the sign-on can tell transport failures worth a fail-over.
    struct PlatformError {
        QString domain;
        int code = 0;
        QString description;
    };

    ZWError(QString type, QString message, std::optional<PlatformError> nsError = std::nullopt);

    static std::shared_ptr<ZWError> errorWithType(const QString& type, const QString& message);
    // Type "NSError", the platform's description as message.
    static std::shared_ptr<ZWError> errorWithNSError(const PlatformError& error);

    // Any caught failure as an error: an error is returned unchanged, a platform error becomes
    // "NSError", an exception becomes its class name with its reason as message.
    static std::shared_ptr<ZWError> errorWithException(const std::shared_ptr<ZWError>& error);
    static std::shared_ptr<ZWError> errorWithException(const PlatformError& error);
    static std::shared_ptr<ZWError> errorWithException(const std::exception& exception);
    // For catch (...): whatever is in flight, a thrown ZWError or PlatformError included.
    static std::shared_ptr<ZWError> errorWithException(const std::exception_ptr& failure);

    QString type() const override { return type_; }
    QString message() const override { return message_; }
    const std::optional<PlatformError>& nsError() const { return nsError_; }

    static constexpr const char* kTimeOutException = "TimeOutException";
    static constexpr const char* kDisconnectedException = "DisconnectedException";
    static constexpr const char* kNSError = "NSError";

private:
    QString type_;
    QString message_;
    std::optional<PlatformError> nsError_;
};
