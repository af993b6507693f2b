#include "platform/core/NotificationCenter.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/Lifetime.h"

#include <algorithm>
#include <atomic>

struct NotificationCenter::Observer {
    quint64 id = 0;
    QString name;
    const void* filter = nullptr;
    bool filterShared = false;
    std::weak_ptr<void> filterLife;
    Owner owner;
    Handler handler;
    std::atomic<bool> removed{false};

    bool matches(const Notification& n) const
    {
        if (!name.isEmpty() && name != n.name())
            return false;
        if (filter == nullptr)
            return true;
        if (filter != n.object().identity())
            return false;
        return !filterShared || !filterLife.expired();
    }
};

namespace {
NotificationCenter* g_default = nullptr;
} // namespace

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: owners may end during static destruction.
    static NotificationCenter* center = [] {
        g_default = new NotificationCenter;
        return g_default;
    }();
    return *center;
}

NotificationCenter::NotificationCenter()
{
    Lifetime::addEndHook(&NotificationCenter::ownerEnded);
}

NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::ownerEnded(const void* id)
{
    if (g_default != nullptr && id != nullptr)
        g_default->removeMatching(id, [](const Observer&) { return true; });
}

NotificationCenter::Token NotificationCenter::addObserver(const Owner& owner, const QString& name,
                                                          const NotificationObject& object, Handler handler)
{
    if (!handler || !owner.isAlive())
        return Token();
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->filter = object.identity();
    observer->filterShared = object.isShared();
    observer->filterLife = object.watch();
    observer->owner = owner;
    observer->handler = std::move(handler);
    owner.watchEnd();

    QMutexLocker lock(&mutex_);
    observer->id = nextId_++;
    byId_.insert(observer->id, observer);
    if (name.isEmpty())
        anyName_.push_back(observer);
    else
        byName_[name].push_back(observer);
    if (owner.id() != nullptr)
        byOwner_[owner.id()].append(observer->id);
    return Token(observer->id);
}

void NotificationCenter::removeLocked(quint64 id, std::vector<ObserverPtr>& removed)
{
    const auto found = byId_.find(id);
    if (found == byId_.end())
        return;
    ObserverPtr observer = found.value();
    byId_.erase(found);
    observer->removed = true;
    auto drop = [&](std::vector<ObserverPtr>& list) {
        list.erase(std::remove(list.begin(), list.end(), observer), list.end());
    };
    if (observer->name.isEmpty()) {
        drop(anyName_);
    } else {
        auto named = byName_.find(observer->name);
        if (named != byName_.end()) {
            drop(named.value());
            if (named->empty())
                byName_.erase(named);
        }
    }
    if (observer->owner.id() != nullptr) {
        auto owned = byOwner_.find(observer->owner.id());
        if (owned != byOwner_.end()) {
            owned->removeOne(id);
            if (owned->isEmpty())
                byOwner_.erase(owned);
        }
    }
    removed.push_back(std::move(observer));
}

void NotificationCenter::removeObserver(Token token)
{
    std::vector<ObserverPtr> removed; // handlers are destroyed outside the lock
    QMutexLocker lock(&mutex_);
    removeLocked(token.id_, removed);
    lock.unlock();
}

void NotificationCenter::removeMatching(const void* ownerId,
                                        const std::function<bool(const Observer&)>& matches)
{
    std::vector<ObserverPtr> removed;
    QMutexLocker lock(&mutex_);
    const QList<quint64> ids = byOwner_.value(ownerId);
    for (quint64 id : ids) {
        const ObserverPtr observer = byId_.value(id);
        if (observer != nullptr && matches(*observer))
            removeLocked(id, removed);
    }
    lock.unlock();
}

void NotificationCenter::removeObserver(const Owner& owner)
{
    removeMatching(owner.id(), [](const Observer&) { return true; });
}

void NotificationCenter::removeObserver(const Owner& owner, const QString& name,
                                        const NotificationObject& object)
{
    const void* filter = object.identity();
    removeMatching(owner.id(), [&](const Observer& observer) {
        return (name.isEmpty() || observer.name == name) && (filter == nullptr || observer.filter == filter);
    });
}

void NotificationCenter::post(const QString& name, const NotificationObject& object, UserInfo userInfo)
{
    post(Notification(name, object, std::move(userInfo)));
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<ObserverPtr> targets;
    {
        QMutexLocker lock(&mutex_);
        const auto named = byName_.constFind(notification.name());
        if (named != byName_.cend()) {
            for (const ObserverPtr& observer : *named) {
                if (observer->matches(notification))
                    targets.push_back(observer);
            }
        }
        const size_t namedMatches = targets.size();
        for (const ObserverPtr& observer : anyName_) {
            if (observer->matches(notification))
                targets.push_back(observer);
        }
        if (namedMatches > 0 && targets.size() > namedMatches)
            std::sort(targets.begin(), targets.end(),
                      [](const ObserverPtr& a, const ObserverPtr& b) { return a->id < b->id; });
    }
    for (const ObserverPtr& observer : targets) {
        if (observer->removed)
            continue;
        if (!observer->owner.isAlive()) {
            removeObserver(Token(observer->id));
            continue;
        }
        guarded("notification", [&] { observer->handler(notification); });
    }
}

int NotificationCenter::observerCount() const
{
    QMutexLocker lock(&mutex_);
    return static_cast<int>(byId_.size());
}
