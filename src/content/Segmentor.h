#pragma once

#include "content/Segment.h"

#include <QList>

#include <memory>

// Finds one kind of piece in a plain-text segment and cuts the segment around it. The answer
// covers the segment's text in order without gaps or overlaps: plain runs as new text segments,
// found pieces as their kind; the given segment itself when nothing was found.
class Segmentor {
public:
    virtual ~Segmentor();
    virtual SegmentList splice(const std::shared_ptr<Segment>& segment, int service) = 0;
    // False only when splice would surely find nothing in the text: a cheap look that spares
    // most messages the full cut.
    virtual bool mayFind(const QString& text, int service) const { return true; }
};

using SegmentorList = QList<std::shared_ptr<Segmentor>>;
