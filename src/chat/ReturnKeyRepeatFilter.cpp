#include "chat/ReturnKeyRepeatFilter.h"

#include <QKeyEvent>

ReturnKeyRepeatFilter::ReturnKeyRepeatFilter(QObject* editor) : QObject(editor) {}

void ReturnKeyRepeatFilter::install(QObject* editor)
{
    if (editor != nullptr)
        editor->installEventFilter(new ReturnKeyRepeatFilter(editor));
}

bool ReturnKeyRepeatFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
