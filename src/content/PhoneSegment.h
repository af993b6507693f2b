#pragma once

#include "content/Segment.h"

// A phone number: drawn as a link, but a tap opens nothing on the tablet.
class PhoneSegment : public Segment {
public:
    explicit PhoneSegment(QString text);

    Kind kind() const override { return Kind::Phone; }
    bool isHyperlink() const override { return true; }
    QString url() const override;
    SegmentTap tapAction() const override { return SegmentTap::Nothing; }

    // The text without brackets and blanks; dots, dashes and plus signs stay.
    QString phoneNumber() const;
    bool isFaceTimeCapable() const { return true; }
};
