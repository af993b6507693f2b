#pragma once

#include <QString>

// What the log needs of an asynchronous error value (the session's error type implements it).
class LoggableError {
public:
    virtual ~LoggableError() = default;
    virtual QString type() const = 0;
    virtual QString message() const = 0;
};
