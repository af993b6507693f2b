#pragma once

#include "content/EmoticonsData.h"
#include "content/Segmentor.h"

// Emoticon codes of the service's table. Rows are tried in table order at every position whose
// character starts some code; the first row with a fitting code wins. A code whose picture is
// missing stays in the text as it is.
class EmoticonSegmentor : public Segmentor {
public:
    SegmentList splice(const std::shared_ptr<Segment>& segment, int service) override;
    bool mayFind(const QString& text, int service) const override;
    static SegmentList splice(const std::shared_ptr<Segment>& segment, const EmoticonsData& table);
};
