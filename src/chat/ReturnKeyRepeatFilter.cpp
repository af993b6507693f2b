/*
 * Filters an editor's events ahead of the editor itself and keeps one flag, so a handler running
 * during a key press can ask isLineBreakKey() which kind of Return caused it. The filter is the
 * editor's child, which ties their lifetimes and lets the static query find it.
 */
#include "chat/ReturnKeyRepeatFilter.h"

#include <QKeyEvent>

namespace {

bool isReturn(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

ReturnKeyRepeatFilter::ReturnKeyRepeatFilter(QObject* editor) : QObject(editor) {}

void ReturnKeyRepeatFilter::install(QObject* editor)
{
    if (editor != nullptr)
        editor->installEventFilter(new ReturnKeyRepeatFilter(editor));
}

bool ReturnKeyRepeatFilter::isLineBreakKey(const QObject* editor)
{
    if (editor == nullptr)
        return false;
    // The class has no Q_OBJECT, so dynamic_cast picks the filter out of the children; an editor
    // without one answers false.
    for (const QObject* child : editor->children())
        if (const auto* filter = dynamic_cast<const ReturnKeyRepeatFilter*>(child))
            return filter->lineBreakKey_;
    return false;
}

bool ReturnKeyRepeatFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat() && isReturn(key))
            return true;
        lineBreakKey_ = isReturn(key) && key->modifiers().testFlag(Qt::ShiftModifier);
        break;
    }
    // Text can also change without a key press; clearing the flag keeps an earlier Shift+Return
    // from being taken as the cause.
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        lineBreakKey_ = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
