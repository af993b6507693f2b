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

// Lower case as sameLengthLowercase makes it, for the marker characters: no character outside
// ASCII lowers to one of them.
char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

bool URLSegmentor::mayFind(const QString& text, int) const
{
    const qsizetype n = text.size();
    if (n == 0)
        return true;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        if (!isMarkerStart(asciiLower(units[i])))
            continue;
        for (QStringView marker : kMarkers) {
            const qsizetype m = marker.size();
            if (i + m > n)
                continue;
            qsizetype k = 0;
            while (k < m && asciiLower(units[i + k]) == marker[k].unicode())
                ++k;
            if (k == m)
                return true;
        }
    }
    return false;
}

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
