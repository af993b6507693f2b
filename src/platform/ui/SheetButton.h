#pragma once

#include "platform/ui/Button.h"

#include <functional>
#include <memory>
#include <vector>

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
    // The one Return presses: drawn with a focus ring.
    bool isKeyed() const { return keyed_; }
    void setKeyed(bool keyed);

    void drawRect(Graphics& g, const QRectF& rect) override;
    // Its alert or sheet walks its buttons with the arrows and draws the ring itself.
    bool takesTabFocus() const override { return false; }
    bool drawsFocusRing() const override { return false; }

    // Keys over an alert's or a sheet's buttons: the arrows move the ring in the order they stand
    // on screen; answers the index of the button with the ring, -1 for none.
    static int keyedIndex(const std::vector<std::shared_ptr<SheetButton>>& buttons);
    static void setKeyedIndex(const std::vector<std::shared_ptr<SheetButton>>& buttons, int index);
    // Answers whether the key was an arrow.
    static bool moveKeyed(const std::vector<std::shared_ptr<SheetButton>>& buttons, const KeyPress& key);
    // The arrows, and Return, which presses the button with the ring; answers whether it was one.
    static bool walkOrPress(const std::vector<std::shared_ptr<SheetButton>>& buttons, const KeyPress& key,
                            const std::function<void(int index)>& press);

protected:
    void stateChanged() override;

private:
    Kind kind_;
    int index_ = -1;
    bool keyed_ = false;
};
