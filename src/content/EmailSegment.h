#pragma once

#include "content/Segment.h"

// An e-mail address; a tap opens the mail composer through its "mailto:" URL.
class EmailSegment : public Segment {
public:
    explicit EmailSegment(QString text);

    Kind kind() const override { return Kind::Email; }
    bool isHyperlink() const override { return true; }
    QString url() const override;
};
