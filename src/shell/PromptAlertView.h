#pragma once

#include "platform/ui/AlertView.h"
#include "platform/ui/TextInputTraits.h"
#include "shell/PromptDelegate.h"

#include <QString>
#include <QVariant>

// An alert with a text field that has the keyboard while it shows, telling its prompt delegate
// (not held) whether it was answered with OK or cancelled.
class PromptAlertView : public AlertView, private AlertViewDelegate {
public:
    PromptAlertView(const QString& title, const QString& cancelTitle, const QString& okTitle);
    ~PromptAlertView() override;

    QString text() const;
    void setKeyboardType(KeyboardType type);
    TextField* textField() const;

    PromptDelegate* promptDelegate() const { return promptDelegate_; }
    void setPromptDelegate(PromptDelegate* delegate) { promptDelegate_ = delegate; }
    const QVariant& contextObject() const { return contextObject_; }
    void setContextObject(const QVariant& context) { contextObject_ = context; }

private:
    void didPresentAlertView(AlertView* alertView) override;
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

    PromptDelegate* promptDelegate_ = nullptr;
    QVariant contextObject_;
};
