/*
 * Gives each owner a heap-allocated sentinel whose address is its id and whose weak references
 * show whether it still lives. Ending an owner expires those references, then passes the id to
 * every registered hook; watched QObjects reach the same hooks through their destroyed signal. The
 * hook list and the set of watched objects are shared by the whole process under one mutex.
 */
#include "platform/core/Lifetime.h"

#include <QCoreApplication>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThread>

#include <vector>

namespace {
struct EndHooks {
    QMutex mutex;
    std::vector<Lifetime::EndHook> hooks;
    QSet<const QObject*> watchedObjects;
};

EndHooks& endHooks()
{
    static auto* hooks = new EndHooks; // never destroyed: owners may end during static destruction
    return *hooks;
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void runEndHooks(const void* id)
{
    if (!onMainThread())
        return;
    std::vector<Lifetime::EndHook> hooks;
    {
        QMutexLocker lock(&endHooks().mutex);
        // Hooks run from a copy, after the lock is released, because the mutex is not recursive: a
        // hook calling addEndHook() or watchObject() would otherwise deadlock.
        hooks = endHooks().hooks;
    }
    for (Lifetime::EndHook hook : hooks)
        hook(id);
}

std::shared_ptr<const char> newSentinel()
{
    return std::make_shared<const char>('\0');
}
} // namespace

Lifetime::Lifetime() : sentinel_(newSentinel()) {}

Lifetime::~Lifetime()
{
    end();
}

Lifetime::Lifetime(const Lifetime&) : sentinel_(newSentinel()) {}

// Keeps its own sentinel, so entries already filed under this owner stay valid.
Lifetime& Lifetime::operator=(const Lifetime&)
{
    return *this;
}

std::weak_ptr<const void> Lifetime::watch() const
{
    // Without this mark end() skips the hooks; calling id() alone does not set it.
    watched_ = true;
    return sentinel_;
}

void Lifetime::reset()
{
    end();
    sentinel_ = newSentinel();
}

void Lifetime::end()
{
    // Taken before the reset and afterwards only a key to compare, never to dereference.
    const void* id = sentinel_.get();
    sentinel_.reset(); // weak references expire before the hooks look for entries
    if (watched_) {
        watched_ = false;
        runEndHooks(id);
    }
}

void Lifetime::addEndHook(EndHook hook)
{
    QMutexLocker lock(&endHooks().mutex);
    for (EndHook known : endHooks().hooks) {
        if (known == hook)
            return;
    }
    endHooks().hooks.push_back(hook);
}

void Lifetime::watchObject(QObject* object)
{
    if (object == nullptr)
        return;
    {
        QMutexLocker lock(&endHooks().mutex);
        if (endHooks().watchedObjects.contains(object))
            return;
        endHooks().watchedObjects.insert(object);
    }
    QObject::connect(object, &QObject::destroyed, [object] {
        {
            QMutexLocker lock(&endHooks().mutex);
            // Forgotten first, so a later object at the same address can be watched again.
            endHooks().watchedObjects.remove(object);
        }
        runEndHooks(object);
    });
}
