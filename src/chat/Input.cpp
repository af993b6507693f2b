/*
 * Wraps one text field as a chat's input: the owner's calls read and write the field, and the
 * field's begin and return events go back to the owner through the delegate, when one is set. The
 * delegate is a plain pointer, so the owner must clear it or outlive the input. Return sends
 * nothing by itself; it calls the owner, which reads text().
 */
#include "chat/Input.h"

#include "chat/InputDelegate.h"
#include "chat/ReturnKeyRepeatFilter.h"

#include "platform/core/RunLoop.h"
#include "platform/graphics/Graphics.h"
#include "shell/UICache.h"

#include <QLineEdit>

Input::Input() : Input(QRectF()) {}

Input::Input(const QRectF& frame) : View(frame)
{
    setUp();
}

Input::~Input()
{
    // The field is held by shared pointer and may outlive this view, so its pointer back here is
    // taken away first.
    if (field_)
        field_->setDelegate(nullptr);
}

void Input::setUp()
{
    field_ = std::make_shared<WithoutReturnRepeat<TextField>>(QRectF(3, 3, 314, 24));
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setTextColor(Color::blackColor());
    field_->setFont(UICache::systemFontOfSize(14));
    field_->setBackgroundColor(Color::darkGrayColor());
    field_->setAutocorrectionType(TextAutocorrectionType::Yes);
    field_->setAutocapitalizationType(TextAutocapitalizationType::None);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setDelegate(this);
    addSubview(field_);
}

void Input::drawRect(Graphics& g, const QRectF&)
{
    g.setFillColor(UICache::colorWithWhite(0.333f, 1));
    g.fillRect(bounds());
}

void Input::reShowIfNecessary()
{
    setNeedsLayout();
    setNeedsDisplay();
}

bool Input::isFieldShown() const
{
    return superview() != nullptr;
}

TextInputTraits* Input::textInputTraits()
{
    return field_.get();
}

bool Input::hideKeyboard()
{
    return field_->resignFirstResponder();
}

bool Input::showKeyboard()
{
    // Bound to lifetime_ because the callback runs later and uses this.
    RunLoop::performLater(lifetime_, QStringLiteral("showKeyboard"), 0,
                          [this] { field_->becomeFirstResponder(); });
    return true;
}

void Input::finishAnimateSending(bool)
{
    // The flag is ignored: the text goes whether or not the message was sent.
    clearText();
}

void Input::clearAutoCorrectLayer()
{
    field_->setText(field_->text());
}

void Input::insertTextAtCursor(const QString& text)
{
    field_->setText(field_->text() + text);
}

void Input::clearText()
{
    field_->setText(QString());
}

void Input::setInitialText(const QString& text)
{
    field_->setText(text);
}

QString Input::text() const
{
    return field_->text();
}

void Input::textFieldDidBeginEditing(TextField*)
{
    if (delegate_ != nullptr)
        delegate_->didBeginEditing();
}

bool Input::textFieldShouldReturn(TextField*)
{
    if (delegate_ != nullptr)
        delegate_->didFinishEditing();
    return true;
}
