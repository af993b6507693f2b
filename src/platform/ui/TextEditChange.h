#pragma once

#include "foundation/TextRange.h"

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
