#pragma once

#include <memory>

class QObject;

// Stands for the life of the object that holds it. Delayed calls, timers and observers registered
// with a Lifetime die with it, so a model object (usually a std::shared_ptr) only needs a member:
//     Lifetime lifetime_;
//     RunLoop::performLater(lifetime_, QStringLiteral("store"), 0, [this] { store(); });
// A copy is a new owner: copying an object never copies its pending calls.
class Lifetime {
public:
    using EndHook = void (*)(const void* ownerId);

    Lifetime();
    ~Lifetime();
    Lifetime(const Lifetime&);
    Lifetime& operator=(const Lifetime&);

    // The identity the run loop and the notification center file entries under.
    const void* id() const { return sentinel_.get(); }
    // Weak reference that expires when this Lifetime ends; marks the token as in use.
    std::weak_ptr<const void> watch() const;
    // Ends everything registered so far and continues as a new owner.
    void reset();

    // Registries that keep entries per owner add a hook to drop them as soon as an owner ends
    // (a Lifetime destroyed or reset, or a watched QObject destroyed) on the main thread. Entries
    // of an owner that ends elsewhere are skipped when they come due.
    static void addEndHook(EndHook hook);
    // Makes the end hooks run when the object is destroyed (once per object).
    static void watchObject(QObject* object);

private:
    void end();

    std::shared_ptr<const char> sentinel_;
    mutable bool watched_ = false;
};
