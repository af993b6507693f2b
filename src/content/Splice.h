#pragma once

#include "content/Segment.h"
#include "content/Segmentor.h"

#include <QString>

// Cuts message texts into segments. The segmentors run in order, each over the plain runs the
// earlier ones left, so nothing a segmentor found is cut again.
class Splice {
public:
    Splice() = delete;

    // The text cut for the service with the instant-message segmentors. Never fails; an empty
    // text gives an empty list.
    static SegmentList splice(const QString& text, int service);
    // Links, e-mail addresses, phone numbers and, while "enableEmoticons" is on, emoticons.
    static const SegmentorList& imSegmentors();
    // Links, e-mail addresses and phone numbers.
    static const SegmentorList& regularSegmentors();
    static SegmentList splice(const QString& text, const SegmentorList& segmentors, int service);
    static SegmentList splice(const SegmentList& segments, Segmentor& segmentor, int service);
    static SegmentList spliceNoEmoticons(const QString& text);

    // Seconds spent splicing since launch; logTicks writes it at info level.
    static double spliceTimeTotal();
    static void logTicks();
};
