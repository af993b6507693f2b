#pragma once

#include "platform/ui/Label.h"

// A label in the theme's table text colours and shadow, for its highlighted state too.
class PelluneLabel : public Label {
public:
    explicit PelluneLabel(const QRectF& frame = QRectF());
    void setHighlighted(bool highlighted) override;
};
