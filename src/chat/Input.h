#pragma once

#include "chat/InputProtocol.h"

#include "platform/core/Lifetime.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>

// A plain one-line input for a chat: a rounded text field on a grey strip, always shown. Return
// asks the owner to send; sending clears it. The chat window uses the floating AlphaInput.
class Input : public View, public InputProtocol, private TextFieldDelegate {
public:
    Input();
    explicit Input(const QRectF& frame);
    ~Input() override;

    void reShowIfNecessary() override;
    // In a view.
    bool isFieldShown() const override;
    bool showField() override { return true; }
    bool hideField() override { return false; }
    TextInputTraits* textInputTraits() override;
    bool hideKeyboard() override;
    bool showKeyboard() override;
    // Clears the text.
    void finishAnimateSending(bool sent) override;
    void beginAnimateSending() override {}
    void clearAutoCorrectLayer() override;
    // At the end.
    void insertTextAtCursor(const QString& text) override;
    void clearText() override;
    // Even an empty one.
    void setInitialText(const QString& text) override;
    QString text() const override;
    InputDelegate* inputDelegate() const override { return delegate_; }
    void setInputDelegate(InputDelegate* delegate) override { delegate_ = delegate; }

    TextField* textField() const { return field_.get(); }

    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    void setUp();
    void textFieldDidBeginEditing(TextField* field) override;
    bool textFieldShouldReturn(TextField* field) override;

    std::shared_ptr<TextField> field_;
    InputDelegate* delegate_ = nullptr;
    Lifetime lifetime_;
};
