#pragma once

#include "foundation/ObjectUtil.h"
#include "platform/ui/TableViewCell.h"

#include <QString>

#include <any>
#include <functional>
#include <memory>

// A row that reads like a button: a centred title in link blue. Its owner calls performAction
// when the row is about to be selected; the action then runs with the cell, so that the target
// can tell by the context object which row acted.
class ActionCell : public TableViewCell {
public:
    // What the row does: a name for the log and the call itself.
    struct Action {
        QString name;
        std::function<void(ActionCell* sender)> perform;
        explicit operator bool() const { return bool(perform); }
    };

    ActionCell(const QRectF& frame, const QString& reuseIdentifier);

    // The target is not held: once it has ended, the action is not performed.
    template <class T> void setTarget(const std::shared_ptr<T>& target)
    {
        target_ = target;
        targetDescription_ = target ? describe(className(*target), target.get()) : QString();
    }
    void setTarget(std::nullptr_t)
    {
        target_.reset();
        targetDescription_.clear();
    }
    std::shared_ptr<void> target() const { return target_.lock(); }
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    const std::any& contextObject() const { return contextObject_; }
    void setContextObject(std::any contextObject) { contextObject_ = std::move(contextObject); }

    // Runs the action when there are both a living target and an action. What it throws is
    // logged and goes no further.
    void performAction();

private:
    static QString describe(const QString& className, const void* object);

    std::weak_ptr<void> target_;
    QString targetDescription_;
    Action action_;
    std::any contextObject_;
};
