/*
 * Finds an edit by matching the common start of two texts, then the common end of what is left.
 */
#include "platform/ui/TextEditChange.h"

#include <algorithm>

TextEditChange TextEditChange::between(const QString& before, qsizetype selectionStart, const QString& after,
                                       qsizetype cursorAfter)
{
    const qsizetype oldLen = before.size();
    const qsizetype newLen = after.size();
    // The change starts at or before both the old selection and the new caret.
    const qsizetype limit = std::clamp<qsizetype>(std::min(selectionStart, cursorAfter), 0, std::min(oldLen, newLen));
    // Repeated letters make the place ambiguous, and the limit settles it. Typing "a" at 1 in
    // "aab" gives "aaab" with the caret at 2: the prefix stops at 1, the suffix takes 2, and the
    // result is range {1, 0} with "a".
    qsizetype prefix = 0;
    while (prefix < limit && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // Keeps the suffix from overlapping the prefix, so neither length below turns negative.
    const qsizetype suffixLimit = std::min(oldLen, newLen) - prefix;
    while (suffix < suffixLimit && before[oldLen - 1 - suffix] == after[newLen - 1 - suffix])
        ++suffix;
    // Never split a surrogate pair.
    if (prefix > 0 && before[prefix - 1].isHighSurrogate())
        --prefix;
    if (suffix > 0 && oldLen - suffix < oldLen && before[oldLen - suffix].isLowSurrogate())
        --suffix;
    TextEditChange change;
    change.range = {prefix, oldLen - suffix - prefix};
    change.replacement = after.mid(prefix, newLen - suffix - prefix);
    return change;
}

QString TextEditChange::applyTo(const QString& text) const
{
    QString out = text;
    const qsizetype at = std::clamp<qsizetype>(range.location, 0, out.size());
    const qsizetype len = std::clamp<qsizetype>(range.length, 0, out.size() - at);
    out.replace(at, len, replacement);
    return out;
}
