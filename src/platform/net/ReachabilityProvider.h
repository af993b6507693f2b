#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Where Reachability gets its answers: the system's network state by default; tests install
// their own (Reachability::setProvider).
class ReachabilityProvider : public QObject {
    Q_OBJECT
public:
    ~ReachabilityProvider() override;

    // The Reachability flags for a host name; none when they cannot be read.
    virtual std::optional<quint32> flagsForHost(const QString& host) = 0;

Q_SIGNALS:
    // The answer for some host may have changed.
    void changed();
};
