#pragma once

#include "platform/core/Notification.h"
#include "platform/core/Owner.h"

#include <QHash>
#include <QLatin1String>
#include <QMutex>
#include <QString>
#include <QVarLengthArray>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

// Delivers named notices synchronously, on the posting thread, to the observers registered for the
// name (or for every name) and for the posting object (or for any object), in the order they
// registered. Observers belong to an Owner and go when it ends; removing observers, the current
// one included, during a post is safe: a removed observer is not called again.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // Names one registration, for removeObserver().
    class Token {
    public:
        Token() = default;
        explicit operator bool() const { return id_ != 0; }
        bool operator==(const Token&) const = default;

    private:
        friend class NotificationCenter;
        explicit Token(quint64 id) : id_(id) {}
        quint64 id_ = 0;
    };

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every name; a null object observes notices of any object. A filter
    // object given as a std::shared_ptr matches only while that object lives.
    Token addObserver(const Owner& owner, const QString& name, const NotificationObject& object,
                      Handler handler);
    void removeObserver(Token token);
    // Every registration of the owner.
    void removeObserver(const Owner& owner);
    // The owner's registrations for the name and object (an empty name or null object: any).
    void removeObserver(const Owner& owner, const QString& name, const NotificationObject& object = {});

    void post(const Notification& notification);
    void post(const QString& name, const NotificationObject& object = {}, UserInfo userInfo = {});

    int observerCount() const;

    // The text of a typed notice's name, made once per name and thread rather than at each post.
    static QString nameText(QLatin1String name);

private:
    struct Observer;
    using ObserverPtr = std::shared_ptr<Observer>;
    // Registrations by id, which is their order.
    using Ordered = std::map<quint64, ObserverPtr>;
    // The observers of one name (or of every name): those of any object, and those of each object,
    // so a post reaches its observers without passing the others.
    struct Bucket {
        Ordered anyObject;
        QHash<const void*, Ordered> byObject;
        bool isEmpty() const { return anyObject.empty() && byObject.isEmpty(); }
    };

    static void ownerEnded(const void* id);
    void removeLocked(quint64 id, std::vector<ObserverPtr>& removed);
    void removeMatching(const void* ownerId, const std::function<bool(const Observer&)>& matches);
    // A bucket gives at most two lists, and a post looks in two buckets.
    using Lists = QVarLengthArray<const Ordered*, 4>;
    static void collect(const Bucket& bucket, const void* object, Lists& out);

    mutable QMutex mutex_;
    quint64 nextId_ = 1;
    QHash<quint64, ObserverPtr> byId_;
    QHash<QString, Bucket> byName_;
    Bucket anyName_;
    QHash<const void*, std::set<quint64>> byOwner_;
};
