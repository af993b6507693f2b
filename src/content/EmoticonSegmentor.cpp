#include "content/EmoticonSegmentor.h"

#include "content/EmoticonSegment.h"
#include "content/Emoticons.h"
#include "content/TextSegment.h"

namespace {

// The next emoticon with a picture at or after `from`, walking as the cut does: a code without
// a picture is passed over whole. Answers its index, or -1.
qsizetype nextPictured(const QString& text, qsizetype from, const EmoticonsData& table,
                       const std::shared_ptr<Emoticon>** match, qsizetype* length)
{
    const qsizetype n = text.size();
    qsizetype i = from;
    while (i < n) {
        if (!table.isFirstCharacter(text[i].unicode())) {
            ++i;
            continue;
        }
        *length = 0;
        *match = table.firstMatch(text, i, length);
        if (*match == nullptr) {
            ++i;
            continue;
        }
        if (!(**match)->image().isNull())
            return i;
        i += *length;
    }
    return -1;
}

} // namespace

bool EmoticonSegmentor::mayFind(const QString& text, int service) const
{
    // The whole walk, not only a look for first characters: many texts hold one ("o", "0")
    // without a code, and the cut would answer them with a new list of the same segment.
    const std::shared_ptr<Emoticon>* match = nullptr;
    qsizetype length = 0;
    return nextPictured(text, 0, Emoticons::emoticons(service), &match, &length) >= 0;
}

SegmentList EmoticonSegmentor::splice(const std::shared_ptr<Segment>& segment, int service)
{
    return splice(segment, Emoticons::emoticons(service));
}

SegmentList EmoticonSegmentor::splice(const std::shared_ptr<Segment>& segment, const EmoticonsData& table)
{
    const QString& text = segment->text();
    const qsizetype n = text.size();
    SegmentList list;
    qsizetype cut = 0;
    const std::shared_ptr<Emoticon>* match = nullptr;
    qsizetype length = 0;
    for (qsizetype i = nextPictured(text, 0, table, &match, &length); i >= 0;
         i = nextPictured(text, cut, table, &match, &length)) {
        if (i != cut)
            list += std::make_shared<TextSegment>(text.mid(cut, i - cut));
        list += std::make_shared<EmoticonSegment>(*match);
        cut = i + length;
    }
    if (list.isEmpty())
        return {segment};
    if (cut != n)
        list += std::make_shared<TextSegment>(text.mid(cut));
    return list;
}
