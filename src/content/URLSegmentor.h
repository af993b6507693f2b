#pragma once

#include "content/Segmentor.h"

// Web links: a link starts at "www.", "http://" or "https://" (in any case, also inside a word)
// and runs over the URL characters that follow; trailing punctuation stays in the link.
class URLSegmentor : public Segmentor {
public:
    SegmentList splice(const std::shared_ptr<Segment>& segment, int service) override;
    // Whether a marker occurs; an empty text is cut too, to no segment at all.
    bool mayFind(const QString& text, int service) const override;

    // A-Z, a-z, 0-9 and "_./?;&=:%-#+"; everything else ends a link.
    static bool isURLCharacter(char16_t c);
};
