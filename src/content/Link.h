#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"

// A link drawn as a button: the link colour, white while pressed over the highlight picture.
// Its highlight picture is also what drawn texts put over a pressed link.
class Link : public Button {
public:
    Link();

    // A rounded rectangle of 12 by 12 points, corner radius 5, black at alpha 0.3, stretchable
    // with caps of 5; made once.
    static Image highlightedBackground();
    static Color linkColor();
    static Color highlightedLinkColor();

    const Color& disabledTextColor() const { return disabledTextColor_; }
    void setDisabledTextColor(const Color& color) { disabledTextColor_ = color; }

    void setEnabled(bool enabled) override;
    void setHighlighted(bool highlighted) override;

private:
    Color disabledTextColor_;
};
