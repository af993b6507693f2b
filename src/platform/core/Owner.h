#pragma once

#include <QPointer>

#include <memory>

class Lifetime;
class QObject;

// Whose a delayed call, timer or observer is: a Lifetime, a QObject, or nobody (it then lives until
// it runs or is cancelled). Entries of an owner that has ended are dropped, never run.
class Owner {
public:
    Owner() = default;
    Owner(std::nullptr_t) {}
    Owner(const Lifetime& lifetime);
    Owner(const QObject* object);

    // The key entries are filed under; nullptr for nobody.
    const void* id() const { return id_; }
    bool isNull() const { return kind_ == Kind::None; }
    // False once the Lifetime has ended or the QObject was destroyed.
    bool isAlive() const;
    // Asks for the end hooks of Lifetime to run when this owner ends.
    void watchEnd() const;

private:
    enum class Kind { None, Lifetime, Object };
    Kind kind_ = Kind::None;
    const void* id_ = nullptr;
    std::weak_ptr<const void> lifetime_;
    QPointer<QObject> object_;
};
