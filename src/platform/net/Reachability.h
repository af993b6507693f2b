#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ReachabilityProvider;

// Whether a host can be reached from here, as reachability flags, with a callback when the
// answer changes. Answers come from the installed provider (the system's by default).
class Reachability : public QObject {
    Q_OBJECT
public:
    using Flags = quint32;
    static constexpr Flags FlagTransientConnection = 1u << 0;
    static constexpr Flags FlagReachable = 1u << 1;
    static constexpr Flags FlagConnectionRequired = 1u << 2;
    static constexpr Flags FlagConnectionOnTraffic = 1u << 3;
    static constexpr Flags FlagInterventionRequired = 1u << 4;
    static constexpr Flags FlagConnectionOnDemand = 1u << 5;
    static constexpr Flags FlagIsLocalAddress = 1u << 16;
    static constexpr Flags FlagIsDirect = 1u << 17;
    static constexpr Flags FlagIsWWAN = 1u << 18;

    // Runs on a later turn of the event loop, through guarded(), with the new flags (0 when they
    // cannot be read).
    using ChangeCallback = std::function<void(Flags)>;

    // An observer of that host name; none for an empty name.
    static std::unique_ptr<Reachability> forHost(const QString& host);

    // Replaces where answers come from, for observers made afterwards; none restores the system's.
    static void setProvider(std::shared_ptr<ReachabilityProvider> provider);
    static std::shared_ptr<ReachabilityProvider> provider();

    ~Reachability() override;

    const QString& host() const { return host_; }
    // None when the flags cannot be read.
    std::optional<Flags> flags() const;
    // Reachable, and either over a cellular route or without a connection to be made first.
    bool isReachable() const;
    static bool isReachable(Flags flags);

    void setChangeCallback(ChangeCallback callback);

private:
    Reachability(QString host, std::shared_ptr<ReachabilityProvider> provider);
    void onProviderChanged();

    QString host_;
    std::shared_ptr<ReachabilityProvider> provider_;
    ChangeCallback callback_;
    std::optional<Flags> last_;
    bool delivering_ = false;
    bool recheck_ = false;
};
