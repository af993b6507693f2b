#pragma once

#include "content/Segment.h"

// A run of plain text; the one kind later segmentors may cut further.
class TextSegment : public Segment {
public:
    explicit TextSegment(QString text);

    Kind kind() const override { return Kind::Text; }
    bool spliceable() const override { return true; }
    bool isPlainText() const override { return true; }
};
