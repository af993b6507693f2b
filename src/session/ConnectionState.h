#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// What the client remembers of its session so that it can re-attach to it later instead of
// signing on again: updated by the session after every callback batch.
class ConnectionState {
public:
    // When the last callback batch was handled; null before.
    const QDateTime& lastHeartBeatTime() const { return lastHeartBeatTime_; }
    void setLastHeartBeatTime(const QDateTime& time) { lastHeartBeatTime_ = time; }
    const QString& sessionToken() const { return sessionToken_; }
    void setSessionToken(const QString& token) { sessionToken_ = token; }
    // The session socket's host and port.
    const QString& host() const { return host_; }
    void setHost(const QString& host) { host_ = host; }
    std::int32_t port() const { return port_; }
    void setPort(std::int32_t port) { port_ = port; }
    // The last callback stanza id received.
    std::int32_t lastStanzaId() const { return lastStanzaId_; }
    void setLastStanzaId(std::int32_t id) { lastStanzaId_ = id; }
    // Seconds the server keeps the session without the client.
    double sessionTimeout() const { return sessionTimeout_; }
    void setSessionTimeout(double seconds) { sessionTimeout_ = seconds; }
    // Seconds to add to the device clock to get the server clock.
    double serverTimeDiff() const { return serverTimeDiff_; }
    void setServerTimeDiff(double seconds) { serverTimeDiff_ = seconds; }

private:
    QDateTime lastHeartBeatTime_;
    QString sessionToken_;
    QString host_;
    std::int32_t port_ = 0;
    std::int32_t lastStanzaId_ = 0;
    double sessionTimeout_ = 0;
    double serverTimeDiff_ = 0;
};
