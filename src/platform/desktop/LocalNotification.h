#pragma once

#include <QString>
#include <QVariantMap>

// What one local notification says and does.
struct LocalNotification {
    // The text shown; empty shows nothing (only the sound and the badge take effect).
    QString alertBody;
    // Whether the notification offers a button; its title is alertAction, "View" when empty.
    bool hasAction = false;
    QString alertAction;
    // A bundled sound file ("default_sent.caf"); empty is silent.
    QString soundName;
    // Above 0 it becomes the application's badge number; 0 leaves the badge alone.
    int applicationIconBadgeNumber = 0;
    // Handed back when the user activates the notification.
    QVariantMap userInfo;
};
