#pragma once

#include <QDateTime>

#include <memory>

// The session's view of the relay server's clock: server times arrive as milliseconds since
// 1970 on the server's clock. The session installs itself; without it server times are taken as
// local times.
class ServerClockPort {
public:
    virtual ~ServerClockPort();

    virtual QDateTime toLocalTime(double serverMilliseconds) = 0;

    static void install(std::shared_ptr<ServerClockPort> port);
    static ServerClockPort* current();
    // Through the installed port, or the plain conversion without one.
    static QDateTime localTimeFromServerTime(double serverMilliseconds);
};
