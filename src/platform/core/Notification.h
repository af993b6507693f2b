#pragma once

#include "platform/core/NotificationObject.h"

#include <QHash>
#include <QString>

#include <any>
#include <memory>

// What a notice carries besides its name and object. Values keep their exact type: an observer
// reads back what was stored (std::shared_ptr<InstantMessage> stays that type).
using UserInfo = QHash<QString, std::any>;

// One notice: a name, the object that posted it (may be none), user info, and the payload of a
// typed Notice.
class Notification {
public:
    explicit Notification(QString name, NotificationObject object = {}, UserInfo userInfo = {},
                          std::any payload = {});

    const QString& name() const { return name_; }
    const NotificationObject& object() const { return object_; }
    const UserInfo& userInfo() const { return userInfo_; }

    // The object as a shared T (null when it was posted as a raw pointer or is no T).
    template <class T> std::shared_ptr<T> objectAs() const { return object_.shared<T>(); }
    // The object as a T*, however it was posted.
    template <class T> T* objectPointer() const { return object_.pointer<T>(); }

    bool hasUserInfo(const QString& key) const { return userInfo_.contains(key); }
    // The value stored under the key when it is a T; otherwise the fallback.
    template <class T> T userInfoValue(const QString& key, T fallback = T()) const
    {
        const auto found = userInfo_.constFind(key);
        if (found == userInfo_.cend())
            return fallback;
        if (const T* value = std::any_cast<T>(&found.value()))
            return *value;
        return fallback;
    }

    // What a typed Notice posted, when it is a T.
    template <class T> const T* payload() const { return std::any_cast<T>(&payload_); }

private:
    QString name_;
    NotificationObject object_;
    UserInfo userInfo_;
    std::any payload_;
};
