#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

// Its bounds in the base colour, with the last 2 points across in the stripe colour.
class StripeView : public View {
public:
    using View::View;
    Color baseColor;
    Color stripeColor;
    void drawRect(Graphics& g, const QRectF& rect) override;
};
