/*
 * Wraps a custom Button in a transparent view that adds side margins and a top margin. Title,
 * colours and both images are set once in the constructor; later calls change the title, the
 * action or the margin, and layoutSubviews() turns the margin into the button's frame.
 */
#include "rooms/BigRedButton.h"

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "shell/UICache.h"

BigRedButton::BigRedButton(const QString& text, const QString& colorName)
    : View(QRectF()), button_(std::make_shared<Button>(ButtonType::Custom))
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    button_->setBackgroundColor(Color::clearColor());
    button_->setTitle(text, ControlStateNormal);
    button_->titleLabel()->setFont(UICache::boldSystemFontOfSize(20));
    button_->setTitleColor(Color::whiteColor(), ControlStateNormal);
    button_->setTitleShadowColor(Color::whiteColor(), ControlStateNormal);
    button_->setTitleShadowOffset(QSizeF(0, -1));
    // The colour name is part of the file name: "red" loads red_button.png, and
    // red_button_pressed.png while the button is held down.
    button_->setBackgroundImage(
        Image::named(QStringLiteral("%1_button.png").arg(colorName)).stretchable(7, 0), ControlStateNormal);
    button_->setBackgroundImage(
        Image::named(QStringLiteral("%1_button_pressed.png").arg(colorName)).stretchable(7, 0),
        ControlStateHighlighted);
    addSubview(button_);
}

BigRedButton::~BigRedButton() = default;

void BigRedButton::setTopMargin(qreal margin)
{
    topMargin_ = margin;
    // The margin takes effect in layoutSubviews(), so a new layout has to be asked for.
    setNeedsLayout();
}

QString BigRedButton::text() const
{
    return button_->titleForState(ControlStateNormal);
}

void BigRedButton::setText(const QString& text)
{
    button_->setTitle(text, ControlStateNormal);
}

void BigRedButton::setTarget(std::function<void()> action, const Owner& owner)
{
    button_->addAction(ControlEventTouchUpInside, std::move(action), owner);
}

void BigRedButton::layoutSubviews()
{
    View::layoutSubviews();
    // With the margin of 25 and a width of 320 the button lies at 10, 25 and measures 300 by 44.
    // preferredHeight() then gives 90, which leaves 21 below it.
    button_->setFrame(QRectF(10, topMargin_, bounds().width() - 20, 44));
}
