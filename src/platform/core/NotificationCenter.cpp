/*
 * Keeps one shared record per registration and files it by id, by name and filter object, and, if
 * it has an owner, by owner. addObserver fills these indexes and removeLocked empties them
 * together, both under the mutex. A post copies the matching records under the mutex and calls the
 * handlers after releasing it, so a handler may itself post, add or remove. When an owner ends,
 * the Lifetime end hook clears its registrations from the default center; a post also drops any
 * dead owner it meets.
 */
#include "platform/core/NotificationCenter.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/Lifetime.h"

#include <algorithm>
#include <atomic>

struct NotificationCenter::Observer {
    quint64 id = 0;
    QString name;
    const void* filter = nullptr;
    // Tells a shared filter from a raw one: an empty filterLife alone would look the same as one
    // that has expired.
    bool filterShared = false;
    std::weak_ptr<void> filterLife;
    Owner owner;
    Handler handler;
    // Set under the mutex but read by post without it, hence atomic.
    std::atomic<bool> removed{false};

    bool matches(const Notification& n) const
    {
        if (!name.isEmpty() && name != n.name())
            return false;
        if (filter == nullptr)
            return true;
        if (filter != n.object().identity())
            return false;
        // An address can be reused once its object is gone, so a shared filter counts only while
        // the original object lives. A raw pointer filter is compared by address alone.
        return !filterShared || !filterLife.expired();
    }
};

namespace {
// Lets ownerEnded reach the default center without creating it.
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

// Only the default center is cleared here; any other center drops a dead owner's observer when a
// post selects it.
void NotificationCenter::ownerEnded(const void* id)
{
    if (g_default != nullptr && id != nullptr)
        g_default->removeMatching(id, [](const Observer&) { return true; });
}

NotificationCenter::Token NotificationCenter::addObserver(const Owner& owner, const QString& name,
                                                          const NotificationObject& object, Handler handler)
{
    // An empty handler or an ended owner registers nothing, and the returned token tests false.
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
    // Ids start at 1, so 0 stays the empty token. Taking the id and filing the record under one
    // lock makes id order the registration order.
    observer->id = nextId_++;
    byId_.insert(observer->id, observer);
    Bucket& bucket = name.isEmpty() ? anyName_ : byName_[name];
    Ordered& list = observer->filter == nullptr ? bucket.anyObject : bucket.byObject[observer->filter];
    // The new id is the largest so far, so the end is the right hint for the insertion.
    list.emplace_hint(list.end(), observer->id, observer);
    // A registration without an owner is not filed here, so only its token can remove it.
    if (owner.id() != nullptr)
        byOwner_[owner.id()].insert(observer->id);
    return Token(observer->id);
}

// The caller holds the mutex. An unknown or already removed id is ignored. The record goes to the
// caller's vector, so that its last reference can be dropped after unlocking.
void NotificationCenter::removeLocked(quint64 id, std::vector<ObserverPtr>& removed)
{
    const auto found = byId_.find(id);
    if (found == byId_.end())
        return;
    ObserverPtr observer = found.value();
    byId_.erase(found);
    // A post that has already copied this record sees the flag and skips it.
    observer->removed = true;
    auto named = byName_.end();
    Bucket* bucket = &anyName_;
    if (!observer->name.isEmpty()) {
        named = byName_.find(observer->name);
        bucket = named != byName_.end() ? &named.value() : nullptr;
    }
    if (bucket != nullptr) {
        if (observer->filter == nullptr) {
            bucket->anyObject.erase(id);
        } else {
            auto filtered = bucket->byObject.find(observer->filter);
            if (filtered != bucket->byObject.end()) {
                filtered->erase(id);
                if (filtered->empty())
                    bucket->byObject.erase(filtered);
            }
        }
        // Emptied buckets are erased, so names no longer observed do not pile up. The any-name
        // bucket is a member and stays.
        if (!observer->name.isEmpty() && bucket->isEmpty())
            byName_.erase(named);
    }
    if (observer->owner.id() != nullptr) {
        auto owned = byOwner_.find(observer->owner.id());
        if (owned != byOwner_.end()) {
            owned->erase(id);
            if (owned->empty())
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

// The predicate runs with the mutex held, so it must not call back into the center.
void NotificationCenter::removeMatching(const void* ownerId,
                                        const std::function<bool(const Observer&)>& matches)
{
    // Declared before the lock, so it is destroyed after it. What a handler captured may end an
    // owner as it goes, and the end hook then takes this same non-recursive mutex.
    std::vector<ObserverPtr> removed;
    QMutexLocker lock(&mutex_);
    const auto owned = byOwner_.constFind(ownerId);
    if (owned == byOwner_.cend())
        return;
    // A copy, because removeLocked erases from the owner's set and drops the set itself once it is
    // empty.
    const std::set<quint64> ids = *owned;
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
    if (owner.id() == nullptr)
        return;
    // Without both a name and an object there is no single list to look in, so the owner's own
    // registrations are walked instead.
    if (name.isEmpty() || filter == nullptr) {
        removeMatching(owner.id(), [&](const Observer& observer) {
            return (name.isEmpty() || observer.name == name) &&
                   (filter == nullptr || observer.filter == filter);
        });
        return;
    }
    // One name and one object: only that object's observers are looked at, however many the
    // owner has (a queue watching each of its messages).
    std::vector<ObserverPtr> removed;
    QMutexLocker lock(&mutex_);
    const auto named = byName_.constFind(name);
    if (named == byName_.cend())
        return;
    const auto filtered = named->byObject.constFind(filter);
    if (filtered == named->byObject.cend())
        return;
    // Ids are gathered first, because removeLocked erases from the very map being walked and may
    // erase that map too.
    std::vector<quint64> ids;
    for (const auto& [id, observer] : *filtered) {
        if (observer->owner.id() == owner.id())
            ids.push_back(id);
    }
    for (quint64 id : ids)
        removeLocked(id, removed);
    lock.unlock();
}

void NotificationCenter::post(const QString& name, const NotificationObject& object, UserInfo userInfo)
{
    post(Notification(name, object, std::move(userInfo)));
}

// The pointers put in the result lead into the bucket, so they hold only while the caller keeps
// the mutex. A notice without an object reaches just the any-object observers.
void NotificationCenter::collect(const Bucket& bucket, const void* object, Lists& out)
{
    if (!bucket.anyObject.empty())
        out.push_back(&bucket.anyObject);
    if (object == nullptr)
        return;
    const auto filtered = bucket.byObject.constFind(object);
    if (filtered != bucket.byObject.cend())
        out.push_back(&filtered.value());
}

void NotificationCenter::post(const Notification& notification)
{
    // Every incoming message posts several notices, each to a few observers: no heap for those.
    QVarLengthArray<ObserverPtr, 16> targets;
    {
        QMutexLocker lock(&mutex_);
        const void* object = notification.object().identity();
        Lists lists;
        const auto named = byName_.constFind(notification.name());
        if (named != byName_.cend())
            collect(*named, object, lists);
        collect(anyName_, object, lists);
        // Lists holding ids 1, 5 and 3 give the targets 1, 5, 3, which the sort below turns into
        // 1, 3, 5. The match test still matters here, since a shared filter object may have died.
        for (const Ordered* list : lists) {
            for (const auto& [id, observer] : *list) {
                if (observer->matches(notification))
                    targets.push_back(observer);
            }
        }
        // Each list is in registration order; several together are put back in it.
        if (lists.size() > 1)
            std::sort(targets.begin(), targets.end(),
                      [](const ObserverPtr& a, const ObserverPtr& b) { return a->id < b->id; });
    }
    // The mutex is free from here on. The copied references keep a handler alive even if it
    // removes itself while running, and observers added meanwhile wait for the next post.
    for (const ObserverPtr& observer : targets) {
        // Tested right before each call, so a handler can still stop one that comes later in the
        // same post.
        if (observer->removed)
            continue;
        if (!observer->owner.isAlive()) {
            removeObserver(Token(observer->id));
            continue;
        }
        guarded("notification", [&] { observer->handler(notification); });
    }
}

QString NotificationCenter::nameText(QLatin1String name)
{
    // Found by where the characters are (a notice's name is a literal), and checked, so a name
    // made in a buffer that is later reused is made again. Never destroyed: notices are posted
    // during static destruction, after thread-local objects are gone.
    thread_local auto* made = new QHash<const char*, QString>;
    // A new address gets an empty text here, which the check below then fills.
    QString& text = (*made)[name.data()];
    if (text.size() != name.size() || text != name)
        text = QString(name);
    return text;
}

// Counts an ended owner's registrations too until they are removed.
int NotificationCenter::observerCount() const
{
    QMutexLocker lock(&mutex_);
    return static_cast<int>(byId_.size());
}
