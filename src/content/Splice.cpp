/*
 * Runs a list of segmentors over a text, handing each one only the spliceable pieces that the
 * earlier ones left. The text starts as one segment; the first segmentor that changes it yields a
 * list, and from then on the list overload does the cutting. Both overloads recognise "nothing
 * found" by getting the same segment pointer back, so a segmentor has to return its input and not
 * an equal copy. The time of each text cut is added to one total for the whole process.
 */
#include "content/Splice.h"

#include "content/EmailSegmentor.h"
#include "content/EmoticonSegmentor.h"
#include "content/PhoneSegmentor.h"
#include "content/TextSegment.h"
#include "content/URLSegmentor.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"

namespace {

// The service whose table the plain cut names; it has no emoticon segmentor anyway.
constexpr int kServiceZw = 9;

double& spliceTicks()
{
    static double total = 0;
    return total;
}

} // namespace

SegmentList Splice::splice(const QString& text, int service)
{
    return splice(text, imSegmentors(), service);
}

const SegmentorList& Splice::imSegmentors()
{
    // The preference is read on each call, so a change applies from the next text cut.
    if (!Preferences::isEnableEmoticons())
        return regularSegmentors();
    static const SegmentorList list = {std::make_shared<URLSegmentor>(), std::make_shared<EmailSegmentor>(),
                                       std::make_shared<PhoneSegmentor>(),
                                       std::make_shared<EmoticonSegmentor>()};
    return list;
}

const SegmentorList& Splice::regularSegmentors()
{
    static const SegmentorList list = {std::make_shared<URLSegmentor>(), std::make_shared<EmailSegmentor>(),
                                       std::make_shared<PhoneSegmentor>()};
    return list;
}

SegmentList Splice::splice(const QString& text, const SegmentorList& segmentors, int service)
{
    const Clock clock = Clock::start();
    // The whole text stays one segment, without a list around it, until a segmentor cuts it.
    const auto whole = std::make_shared<TextSegment>(text);
    SegmentList list;
    bool cut = false;
    for (const std::shared_ptr<Segmentor>& segmentor : segmentors) {
        if (cut) {
            // The list is argument and target at once; the overload only reads it and builds its
            // result apart.
            list = splice(list, *segmentor, service);
        } else if (segmentor->mayFind(text, service)) {
            list = segmentor->splice(whole, service);
            // An empty answer counts as a cut too: the size test settles it before front() is
            // reached. An empty text therefore keeps its empty list and is not wrapped below.
            cut = list.size() != 1 || list.front() != whole;
        }
    }
    // The list is still empty only when no segmentor's splice ran; otherwise it already holds the
    // whole segment.
    if (!cut && list.isEmpty())
        list = SegmentList{whole};
    spliceTicks() += clock.elapsed();
    return list;
}

SegmentList Splice::splice(const SegmentList& segments, Segmentor& segmentor, int service)
{
    // Most passes find nothing: the list given is answered as it is until a segment is cut.
    SegmentList list;
    bool cut = false;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const std::shared_ptr<Segment>& segment = segments[i];
        if (segment->spliceable() && segmentor.mayFind(segment->text(), service)) {
            SegmentList pieces = segmentor.splice(segment, service);
            if (cut || pieces.size() != 1 || pieces[0] != segment) {
                if (!cut) {
                    cut = true;
                    list.reserve(segments.size() + pieces.size());
                    // The first change copies the untouched segments before it: a cut at index 2
                    // carries over segments 0 and 1.
                    list.append(segments.mid(0, i));
                }
                list.append(std::move(pieces));
                continue;
            }
        }
        if (cut)
            list += segment;
    }
    return cut ? list : segments;
}

SegmentList Splice::spliceNoEmoticons(const QString& text)
{
    return splice(text, regularSegmentors(), kServiceZw);
}

double Splice::spliceTimeTotal()
{
    return spliceTicks();
}

void Splice::logTicks()
{
    Log::info(
        [&] { return QStringLiteral("ticks In splice: %1").arg(QString::number(spliceTicks(), 'f', 6)); });
}
