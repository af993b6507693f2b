#pragma once

#include "platform/ui/Button.h"

// A button of an alert or an action sheet: a glossy translucent plate on an alert (darker for
// its cancel button), a white plate with dark text on a sheet (red for its destructive button).
class SheetButton : public Button {
public:
    enum class Kind { Alert, AlertCancel, Sheet, SheetDestructive };

    explicit SheetButton(Kind kind);

    Kind kind() const { return kind_; }
    // The button's place among its alert's or sheet's buttons.
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }

    void drawRect(Graphics& g, const QRectF& rect) override;

protected:
    void stateChanged() override;

private:
    Kind kind_;
    int index_ = -1;
};
