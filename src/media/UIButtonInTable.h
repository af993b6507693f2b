#pragma once

#include "platform/ui/Button.h"

// A button inside a transcript row: a touch that ends on it is marked handled first, so the
// chat window does not react to the same touch as well.
class UIButtonInTable : public Button {
public:
    using Button::Button;

    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
};
