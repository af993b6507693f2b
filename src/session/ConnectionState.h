#pragma once

#include "platform/core/Archivable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class KeyedArchiver;
class KeyedUnarchiver;

// What the client remembers of its session so that it can re-attach to it later instead of
// signing on again: updated by the session after every callback batch, archived by the
// application and handed back to the session at launch.
class ConnectionState : public Archivable {
public:
    static constexpr const char* kClassName = "ConnectionState";
    // How long the server keeps a session whose time-out was never told.
    static constexpr double kDefaultSessionTimeout = 1200.0;

    // When the last callback batch was handled (wall clock: the machine may have slept since);
    // null before.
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
    // The own accounts (keys) whose roster of this session the application keeps on disk; an
    // account the session has and this does not name asks for its roster again.
    const QStringList& savedRosters() const { return savedRosters_; }
    void setSavedRosters(const QStringList& accountKeys) { savedRosters_ = accountKeys; }

    // When the server forgets the session: the last heartbeat plus the session time-out
    // (kDefaultSessionTimeout when it is 0); null without a heartbeat.
    QDateTime timeoutTime() const;
    // True when there is no time-out time or it is not later than now.
    bool isTimedout() const;
    bool isTimedoutAt(const QDateTime& now) const;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // Missing keys give none or 0; a time that is not finite gives 0 and is reported as damage.
    static std::shared_ptr<ConnectionState> initWithCoder(KeyedUnarchiver& coder);

private:
    QDateTime lastHeartBeatTime_;
    QString sessionToken_;
    QString host_;
    std::int32_t port_ = 0;
    std::int32_t lastStanzaId_ = 0;
    double sessionTimeout_ = 0;
    double serverTimeDiff_ = 0;
    QStringList savedRosters_;
};
