/*
 * Styles a table row as a button and runs its action on request. The target serves as a guard and
 * as text for the log: the action itself receives the cell, not the target, and is skipped once
 * the target has ended.
 */
#include "shell/ActionCell.h"

#include "foundation/Log.h"
#include "platform/ui/Label.h"
#include "shell/NameValueParts.h"
#include "shell/UICache.h"

#include <exception>

ActionCell::ActionCell(const QRectF& frame, const QString& reuseIdentifier)
    : TableViewCell(frame, reuseIdentifier)
{
    contentView()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    Label* title = textLabel();
    title->setFont(UICache::boldSystemFontOfSize(14));
    title->setTextColor(NameValueParts::linkBlue());
    title->setHighlightedTextColor(Color::whiteColor());
    title->setTextAlignment(TextAlignment::Center);
    title->setBackgroundColor(Color::clearColor());
    title->setOpaque(false);
}

// An object at address 0x1f00 of class Foo reads "<Foo: 0x1f00>".
QString ActionCell::describe(const QString& className, const void* object)
{
    return QStringLiteral("<%1: 0x%2>").arg(className).arg(quintptr(object), 0, 16);
}

void ActionCell::performAction()
{
    // Held for the call: the action may end the target or set another action.
    const std::shared_ptr<void> target = target_.lock();
    const Action action = action_;
    // Copied because the action may call setTarget, which replaces the member, while a failure is
    // logged afterwards.
    const QString targetDescription = targetDescription_;
    if (!target || !action)
        return;
    const auto failed = [&](const std::exception* exception) {
        Log::error(
            [&] {
                return QStringLiteral("unable to perform action %1 on target %2")
                    .arg(action.name, targetDescription);
            },
            exception);
    };
    try {
        action.perform(this);
    } catch (const std::exception& e) {
        failed(&e);
    } catch (...) {
        // Something thrown that is not a std::exception has no text to pass on, so it is logged
        // without one.
        failed(nullptr);
    }
}
