#pragma once

#include <QString>

#include <optional>

// The address of a session socket as the relay server names it: a scheme, "://", a host and an
// optional ":" and port. The host is a name, an IPv4 address or an IPv6 address in brackets.
class SocketUrl {
public:
    // The port of an address that names none.
    static constexpr int kDefaultPort = 443;

    // None for anything else: no scheme, an empty host, an IPv6 address without brackets, a port
    // that is not 1 to 65535, or anything after the port.
    static std::optional<SocketUrl> parse(const QString& url);
    // "socket://host:port", with brackets around an IPv6 host.
    static QString format(const QString& host, int port);

    // An IPv6 host without its brackets, as a socket connects to it.
    const QString& host() const { return host_; }
    int port() const { return port_; }

private:
    SocketUrl(QString host, int port);

    QString host_;
    int port_;
};
