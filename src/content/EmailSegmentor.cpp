/*
 * Cuts a text segment into plain text and e-mail addresses. The splice goes from at sign to at
 * sign, widens each to the whole word around it and lets the validity check decide; an accepted
 * word becomes its own segment, and the text since the last cut goes before it. The pieces joined
 * in order give back the text exactly.
 */
#include "content/EmailSegmentor.h"

#include "content/EmailSegment.h"
#include "content/SameLengthLowercase.h"
#include "content/TextSegment.h"

namespace {

// Letters, marks and numbers of every script, one code point at a time; a lone surrogate is none.
template <typename Extra> bool allAlphanumericOr(QStringView s, Extra extra)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i].unicode();
        // A surrogate pair is judged as one character, hence the second step of the index.
        if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c))
            return false;
        if (!QChar::isLetterOrNumber(c) && !QChar::isMark(c) && !extra(c))
            return false;
    }
    return true;
}

bool isNameCharacters(QStringView s)
{
    return !s.isEmpty() && allAlphanumericOr(s, [](char32_t c) {
        return c == U'.' || c == U'_' || c == U'%' || c == U'+' || c == U'-';
    });
}

bool isHostCharacters(QStringView s)
{
    return !s.isEmpty() && allAlphanumericOr(s, [](char32_t c) { return c == U'-'; });
}

bool isDomainCharacters(QStringView s)
{
    return !s.isEmpty() && allAlphanumericOr(s, [](char32_t) { return false; });
}

bool isBlank(QChar c)
{
    return c.isSpace();
}

} // namespace

bool EmailSegmentor::isValidEmail(const QString& candidate)
{
    // The parts below are views into this string, so it must outlive them.
    const QString lower = sameLengthLowercase(candidate);
    const QList<QStringView> parts = QStringView(lower).split(u'@');
    if (parts.size() != 2 || !isNameCharacters(parts[0]))
        return false;
    // Splitting keeps empty labels, so "a@b..org" is refused by the label tests.
    const QList<QStringView> labels = parts[1].split(u'.');
    if (labels.size() < 2 || labels.size() > 4 || !isHostCharacters(labels[0]))
        return false;
    for (qsizetype i = 1; i < labels.size(); ++i) {
        if (!isDomainCharacters(labels[i]))
            return false;
    }
    return true;
}

bool EmailSegmentor::mayFind(const QString& text, int) const
{
    return text.contains(QLatin1Char('@'));
}

SegmentList EmailSegmentor::splice(const std::shared_ptr<Segment>& segment, int)
{
    const QString& text = segment->text();
    const qsizetype n = text.size();
    SegmentList list;
    bool found = false;
    qsizetype cut = 0;
    qsizetype at = text.indexOf(QLatin1Char('@'));
    while (at >= 0) {
        qsizetype start = at;
        while (start > cut && !isBlank(text[start - 1]))
            --start;
        qsizetype end = at;
        while (end < n && !isBlank(text[end]))
            ++end;
        const QString candidate = text.mid(start, end - start);
        if (isValidEmail(candidate)) {
            found = true;
            if (start != cut)
                list += std::make_shared<TextSegment>(text.mid(cut, start - cut));
            list += std::make_shared<EmailSegment>(candidate);
            cut = end;
        }
        // Goes on from the word's end, so a word with two at signs is judged once.
        at = end < n ? text.indexOf(QLatin1Char('@'), end) : -1;
    }
    // Without an address the caller gets its own segment back, not a copy.
    if (!found)
        return {segment};
    if (cut < n)
        list += std::make_shared<TextSegment>(text.mid(cut));
    return list;
}
