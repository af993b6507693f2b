#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"

#include <functional>
#include <memory>

class Button;

// A navigation-bar item that flips along with the screens: a button of its picture's size over
// "flip_background.png", firing as soon as it is touched. During a flip it shows the other
// side's picture, then its own again.
class FlipButton : public BarButtonItem {
public:
    FlipButton(const Image& image, std::function<void()> action);
    ~FlipButton() override;

    // Shows the other button's picture, or its own again.
    void setButtonImageFromOther(const FlipButton& other);
    void endFlipToMe();
    // The bar draws no flip of its own.
    void animateFlipFromButton(const FlipButton& other, int transition, double duration) {}

    Button* button() const { return button_.get(); }
    const Image& flipImage() const { return flipImage_; }

private:
    std::shared_ptr<Button> button_;
    Image flipImage_;
};
