/*
 * A flip makes two calls on a button: setButtonImageFromOther shows the other side's picture, and
 * endFlipToMe puts back the one kept in flipImage_, which does not change in between.
 */
#include "chat/FlipButton.h"

#include "platform/ui/Button.h"

namespace {

std::shared_ptr<Button> flipButtonView(const Image& image)
{
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(QRectF(QPointF(0, 0), image.size()));
    button->setBackgroundImage(Image::named(QStringLiteral("flip_background.png")));
    button->setImage(image);
    return button;
}

} // namespace

// The base is built before the members, so button_ is read back from its custom view.
FlipButton::FlipButton(const Image& image, std::function<void()> action)
    : BarButtonItem(flipButtonView(image)), button_(std::static_pointer_cast<Button>(customView())),
      flipImage_(image)
{
    if (action)
        button_->addAction(ControlEventTouchDown, std::move(action));
}

FlipButton::~FlipButton() = default;

void FlipButton::setButtonImageFromOther(const FlipButton& other)
{
    button_->setImage(other.flipImage());
}

void FlipButton::endFlipToMe()
{
    button_->setImage(flipImage_);
}
