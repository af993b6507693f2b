#pragma once

#include "content/Segmentor.h"

// E-mail addresses: the word (from white space to white space) around each at sign, when it is
// a valid address. Punctuation touching the address makes the word invalid.
class EmailSegmentor : public Segmentor {
public:
    SegmentList splice(const std::shared_ptr<Segment>& segment, int service) override;
    bool mayFind(const QString& text, int service) const override;

    // One at sign; a non-empty local part of letters, marks, digits and "._%+-"; a domain of 2
    // to 4 non-empty labels, the first of alphanumerics and "-", the others alphanumerics only.
    static bool isValidEmail(const QString& candidate);
};
