#pragma once

#include <QString>

// The error that ended a socket stream: a numeric domain and code as the session records them,
// and a text for the log. Codes of the POSIX domain are this system's errno values.
class StreamError {
public:
    // Error domains.
    static constexpr int DomainNone = 0;
    static constexpr int DomainCustom = -1;
    static constexpr int DomainPOSIX = 1;
    // Host name lookups; codes are getaddrinfo() results.
    static constexpr int DomainNetDB = 12;

    StreamError() = default;
    StreamError(int domain, int code, QString text);

    int domain() const { return domain_; }
    int code() const { return code_; }
    const QString& text() const { return text_; }
    bool isSet() const { return domain_ != DomainNone; }

private:
    int domain_ = DomainNone;
    int code_ = 0;
    QString text_;
};
