/*
 * Declares a recorder for tests to poll: the event loop delivers signals to the slot, and
 * updates() shows them oldest first with repeats kept, so both order and number can be checked.
 */
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

// What a dock hears: every com.canonical.Unity.LauncherEntry Update on the bus.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString uri;
        QVariantMap properties;
    };

    LauncherListener();
    ~LauncherListener() override;
    const std::vector<Update>& updates() const { return updates_; }

public Q_SLOTS:
    void onUpdate(const QString& uri, const QVariantMap& properties);

private:
    QDBusConnection bus_;
    std::vector<Update> updates_;
};
