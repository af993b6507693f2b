#include "content/URLSegmentor.h"

#include "content/SameLengthLowercase.h"
#include "content/TextSegment.h"
#include "content/URLSegment.h"

#include <QStringView>

namespace {

// The order matters: "http://" is tried before "https://", which it cannot shadow.
constexpr QStringView kMarkers[] = {u"www.", u"http://", u"https://"};

bool isMarkerStart(char16_t c)
{
    return c == u'w' || c == u'h';
}

} // namespace

bool URLSegmentor::isURLCharacter(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'_':
    case u'.':
    case u'/':
    case u'?':
    case u';':
    case u'&':
    case u'=':
    case u':':
    case u'%':
    case u'-':
    case u'#':
    case u'+':
        return true;
    default:
        return false;
    }
}

SegmentList URLSegmentor::splice(const std::shared_ptr<Segment>& segment, int)
{
    const QString& text = segment->text();
    // Markers are found in lower case at the positions of the text as written.
    const QString lower = sameLengthLowercase(text);
    const QStringView l(lower);
    const qsizetype n = text.size();
    SegmentList list;
    qsizetype cut = 0;
    qsizetype i = 0;
    while (i < n) {
        qsizetype linkLength = 0;
        if (isMarkerStart(l[i].unicode())) {
            for (QStringView marker : kMarkers) {
                if (i + marker.size() > n || l.sliced(i, marker.size()) != marker)
                    continue;
                while (i + linkLength < n && isURLCharacter(text[i + linkLength].unicode()))
                    ++linkLength;
                break;
            }
        }
        if (linkLength == 0) {
            ++i;
            continue;
        }
        if (i != cut)
            list += std::make_shared<TextSegment>(text.mid(cut, i - cut));
        list += std::make_shared<URLSegment>(text.mid(i, linkLength));
        cut = i + linkLength;
        i = cut;
    }
    // A run without a link stays as it is; an empty one gives no segment at all.
    if (cut == 0)
        return n == 0 ? SegmentList() : SegmentList{segment};
    if (cut != n)
        list += std::make_shared<TextSegment>(text.mid(cut));
    return list;
}
