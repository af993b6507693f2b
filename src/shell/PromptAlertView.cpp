/*
 * Makes the alert its own AlertViewDelegate, so that it can give its text field the keyboard once
 * presented and turn the button index of the dismissal into a completed or cancelled call on the
 * prompt delegate.
 */
#include "shell/PromptAlertView.h"

#include "platform/ui/TextField.h"

#include <QLineEdit>

PromptAlertView::PromptAlertView(const QString& title, const QString& cancelTitle, const QString& okTitle)
    : AlertView(title, QString(), nullptr, cancelTitle, QStringList{okTitle})
{
    setAlertViewStyle(AlertViewStyle::PlainTextInput);
    AlertView::setDelegate(static_cast<AlertViewDelegate*>(this));
}

PromptAlertView::~PromptAlertView() = default;

TextField* PromptAlertView::textField() const
{
    return textFieldAtIndex(0);
}

QString PromptAlertView::text() const
{
    return textField()->text();
}

void PromptAlertView::setKeyboardType(KeyboardType type)
{
    textField()->setKeyboardType(type);
}

void PromptAlertView::didPresentAlertView(AlertView*)
{
    textField()->becomeFirstResponder();
}

void PromptAlertView::alertViewDidDismissWithButtonIndex(AlertView*, int buttonIndex)
{
    if (promptDelegate_ == nullptr)
        return;
    // A negative index names no button, so it counts as a cancel; what remains is OK.
    if (buttonIndex == cancelButtonIndex() || buttonIndex < 0)
        promptDelegate_->promptCancelled(this);
    else
        promptDelegate_->promptCompleted(this);
}
