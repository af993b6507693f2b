#pragma once

#include "platform/graphics/Color.h"

// Colours a view may give the link-aware texts it hosts; a null colour keeps the text's default.
class LinkTextColors {
public:
    virtual ~LinkTextColors() = default;
    virtual Color textColor() const { return Color(); }
    virtual Color highlightedTextColor() const { return Color(); }
    virtual Color linkTextColor() const { return Color(); }
    virtual Color highlightedLinkTextColor() const { return Color(); }
};
