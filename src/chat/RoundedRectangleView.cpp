/*
 * Draws a recipient's name on a stretched oval and borrows keyboard focus from a transparent text
 * field laid inside it. A tap focuses that field, and its begin and end callbacks flip the
 * selection flag, which chooses the plate and text colour at the next draw. An edit that would
 * delete text gives up the focus and then hands the account to the parent field.
 */
#include "chat/RoundedRectangleView.h"

#include "chat/MultiTextFieldView.h"
#include "model/Account.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/StringDrawing.h"

RoundedRectangleView::RoundedRectangleView(const QRectF& frame, std::shared_ptr<Account> object,
                                           MultiTextFieldView* parent)
    : View(frame), object_(std::move(object)), parent_(parent)
{
    setUserInteractionEnabled(true);
    setOpaque(false);
    hiddenField_ = std::make_shared<TextField>(QRectF());
    hiddenField_->setBackgroundColor(Color::clearColor());
    hiddenField_->setTextColor(Color::clearColor());
    hiddenField_->setText(object_ != nullptr ? object_->display() : QString());
    // Matches the parent's input field, so the token asks for the same kind of keyboard.
    if (parent_ != nullptr)
        hiddenField_->setKeyboardType(parent_->inputField()->keyboardType());
    hiddenField_->setDelegate(this);
    addSubview(hiddenField_);
}

RoundedRectangleView::~RoundedRectangleView()
{
    // The field is shared and may outlive the token, so it must not keep a delegate pointer to it.
    hiddenField_->setDelegate(nullptr);
}

void RoundedRectangleView::toggleSelection()
{
    // Flips rather than sets, so the flag follows the focus only while begin and end callbacks
    // come in pairs.
    toggleSelection_ = !toggleSelection_;
    setNeedsDisplay();
}

bool RoundedRectangleView::hasFocus() const
{
    return hiddenField_->isFirstResponder();
}

bool RoundedRectangleView::becomeFirstResponder()
{
    return hiddenField_->becomeFirstResponder();
}

void RoundedRectangleView::touchesEnded(const TouchSet&, TouchEvent*)
{
    becomeFirstResponder();
}

QSizeF RoundedRectangleView::sizeThatFits(const QSizeF& size) const
{
    const QString text = object_ != nullptr ? object_->display() : QString();
    // The limit is clamped at 0, so a width below 18 never becomes negative. A name measuring 60
    // by 18 gives a token of 60 + 18 + 10 = 88 by 28.
    const QSizeF t =
        StringDrawing::sizeWithFont(text, font_, QSizeF(std::max<qreal>(0, size.width() - 18), size.height()),
                                    LineBreakMode::TailTruncation);
    // The added height makes room for the rounded ends.
    return QSizeF(t.width() + t.height() + 10, t.height() + 10);
}

void RoundedRectangleView::drawRect(Graphics& g, const QRectF& rect)
{
    View::drawRect(g, rect);
    const QRectF b = bounds();
    const Image plate = Image::named(toggleSelection_ ? QStringLiteral("oval_selected.png")
                                                      : QStringLiteral("oval_plain.png"))
                            .stretchable(12, 12);
    plate.drawInRect(g, QRectF(b.x(), b.y() + 2, b.width(), b.height() - 5));
    const QString text = object_ != nullptr ? object_->display() : QString();
    g.setFillColor(toggleSelection_ ? Color::whiteColor() : Color::blackColor());
    // Half the height is left free at both ends, which matches sizeThatFits(): at 88 by 28 the
    // text starts 14 in and gets 88 - 28 = 60, its measured width.
    const qreal h = b.height();
    StringDrawing::drawInRect(g, text, QRectF(b.x() + h / 2, b.y() + 4, b.width() - h, h), font_,
                              LineBreakMode::TailTruncation, TextAlignment::Center);
}

bool RoundedRectangleView::textFieldShouldBeginEditing(TextField*)
{
    toggleSelection();
    return true;
}

void RoundedRectangleView::textFieldDidEndEditing(TextField*)
{
    toggleSelection();
}

bool RoundedRectangleView::shouldChangeCharactersInRange(TextField*, TextRange, const QString& replacement)
{
    if (replacement.isEmpty()) {
        // The local copy keeps the account alive even if the parent drops this token during
        // objectDeleted(). The focus goes first, while the token surely exists, and no member is
        // touched after the parent's call.
        const std::shared_ptr<Account> gone = object_;
        hiddenField_->resignFirstResponder();
        if (parent_ != nullptr)
            parent_->objectDeleted(gone);
    }
    // Refusing the edit keeps the hidden text equal to the name, whatever is typed.
    return false;
}
