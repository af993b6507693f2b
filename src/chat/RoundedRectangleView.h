#pragma once

#include "platform/graphics/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <memory>

class Account;
class MultiTextFieldView;

// One recipient's token in a recipients field: a rounded label with the recipient's name. It is
// selected exactly while its invisible text field has the keyboard focus; the delete key then
// asks the field to remove the recipient, and every other key is ignored.
class RoundedRectangleView : public View, public TextFieldDelegate {
public:
    static constexpr qreal kFontSize = 15;

    // The parent holds the token.
    RoundedRectangleView(const QRectF& frame, std::shared_ptr<Account> object, MultiTextFieldView* parent);
    ~RoundedRectangleView() override;

    const std::shared_ptr<Account>& object() const { return object_; }
    bool isSelected() const { return toggleSelection_; }
    TextField* hiddenField() const { return hiddenField_.get(); }
    const Font& font() const { return font_; }

    void toggleSelection();
    bool hasFocus() const;

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

    bool textFieldShouldBeginEditing(TextField* field) override;
    void textFieldDidEndEditing(TextField* field) override;
    bool shouldChangeCharactersInRange(TextField* field, TextRange range,
                                       const QString& replacement) override;

private:
    std::shared_ptr<Account> object_;
    bool toggleSelection_ = false;
    std::shared_ptr<TextField> hiddenField_;
    MultiTextFieldView* parent_;
    Font font_ = Font::systemFont(kFontSize);
};
