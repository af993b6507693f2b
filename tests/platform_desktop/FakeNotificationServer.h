/*
 * Declares the notification service that tests read and steer from inside their own process. Calls
 * from D-Bus enter through the public slots and end up as records in one vector, which tests look
 * at through shown() and find(). In the other direction, invokeAction() lets a test play the user
 * pressing a button.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// A desktop notification server on a connection of its own: it keeps what each Notify call
// said, answers ids, closes on request (telling everyone with NotificationClosed) and emits
// ActionInvoked on demand.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id = 0;
        QString appName, appIcon, summary, body;
        QStringList actions;
        QVariantMap hints;
        QString sender;
        bool closed = false;
    };

    explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("body"),
                                                                QStringLiteral("body-markup"),
                                                                QStringLiteral("actions")});
    ~FakeNotificationServer() override;

    // The reference follows the live list. A later Notify can make the vector grow and move its
    // elements, so fetch an element again after the event loop has run.
    const std::vector<Shown>& shown() const { return shown_; }
    const Shown* find(uint id) const;
    void invokeAction(uint id, const QString& key);
    bool capabilitiesAsked() const { return capabilitiesAsked_; }

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);

private:
    void sendSignal(const QString& name, const QVariantList& args);

    QDBusConnection bus_;
    QStringList capabilities_;
    bool capabilitiesAsked_ = false;
    std::vector<Shown> shown_;
    // Starts at 1 because the notification specification does not allow 0 as an id.
    uint nextId_ = 1;
};
