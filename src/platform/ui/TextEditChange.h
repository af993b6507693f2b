#pragma once

#include "platform/core/TextRange.h"

#include <QEvent>
#include <QString>

// One edit of a text as the tablet's delegates hear of it: the range of the old text that was
// replaced and what replaced it. Qt's editors apply an edit first and tell afterwards, so the
// change is worked out from the texts before and after and from where the selection was before
// (a caret is an empty selection): typing, Backspace, Delete, paste, cut, undo and input-method
// commits all come out as one range and one replacement.
struct TextEditChange {
    TextRange range;
    QString replacement;

    static TextEditChange between(const QString& before, qsizetype selectionStart, const QString& after,
                                  qsizetype cursorAfter);
    // The old text with the change applied.
    QString applyTo(const QString& text) const;
};

// Events after which an editor's text may have changed; the editors note their selection before
// handling one, so the change can be told against it.
inline bool mayEditText(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonRelease:
    case QEvent::Drop:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}
