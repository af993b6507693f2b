#pragma once

#include "content/Emoticon.h"
#include "content/Segment.h"

#include <QPointF>

#include <memory>

class Graphics;

// An emoticon in place of its code. Its text is a run of no-break spaces about as wide as the
// picture, so the line breaker keeps room for the picture and never splits it.
class EmoticonSegment : public Segment {
public:
    explicit EmoticonSegment(std::shared_ptr<const Emoticon> emoticon);

    Kind kind() const override { return Kind::Emoticon; }
    const std::shared_ptr<const Emoticon>& emoticon() const { return emoticon_; }

    // Draws the picture for the run from `start` (its left edge, top of its line) to `end` (one
    // past its right edge, top of its last line): at the end of a run that wrapped, else at its
    // start, two points down.
    void drawBetweenPoints(const QPointF& start, const QPointF& end) const;
    void drawBetweenPoints(Graphics& g, const QPointF& start, const QPointF& end) const;
    // Where drawBetweenPoints puts the picture's top-left corner.
    QPointF imageOrigin(const QPointF& start, const QPointF& end) const;

    // Points of the balloon text size the spaces are measured in.
    static constexpr int kTextFontSize = 18;
    // Width of one U+0020 in the system font of the balloon text size.
    static qreal spaceWidth();

private:
    std::shared_ptr<const Emoticon> emoticon_;
};
