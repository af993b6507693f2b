#include "content/EmoticonSegmentor.h"

#include "content/EmoticonSegment.h"
#include "content/Emoticons.h"
#include "content/TextSegment.h"

bool EmoticonSegmentor::mayFind(const QString& text, int service) const
{
    const EmoticonsData& table = Emoticons::emoticons(service);
    for (const QChar c : text) {
        if (table.isFirstCharacter(c.unicode()))
            return true;
    }
    return false;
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
    bool found = false;
    qsizetype cut = 0;
    qsizetype i = 0;
    while (i < n) {
        if (!table.isFirstCharacter(text[i].unicode())) {
            ++i;
            continue;
        }
        qsizetype length = 0;
        const std::shared_ptr<Emoticon>* match = table.firstMatch(text, i, &length);
        if (match == nullptr) {
            ++i;
            continue;
        }
        if (!(*match)->image().isNull()) {
            found = true;
            if (i != cut)
                list += std::make_shared<TextSegment>(text.mid(cut, i - cut));
            list += std::make_shared<EmoticonSegment>(*match);
            cut = i + length;
        }
        i += length;
    }
    if (!found)
        return {segment};
    if (cut != n)
        list += std::make_shared<TextSegment>(text.mid(cut));
    return list;
}
