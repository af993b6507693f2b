#pragma once

#include "platform/core/TextRange.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsTypes.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextInputTraits.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <memory>

class Button;
class TextField;

// What a text field asks and tells its owner. Every answer defaults to yes.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField* field) { return true; }
    virtual void textFieldDidBeginEditing(TextField* field) {}
    virtual bool textFieldShouldEndEditing(TextField* field) { return true; }
    virtual void textFieldDidEndEditing(TextField* field) {}
    // Before an edit by the user: the range of the current text and its replacement ("" for
    // Backspace, Delete and cut). While it runs, text() is still the text before the edit.
    virtual bool shouldChangeCharactersInRange(TextField* field, TextRange range, const QString& replacement)
    {
        return true;
    }
    virtual bool textFieldShouldClear(TextField* field) { return true; }
    virtual bool textFieldShouldReturn(TextField* field) { return true; }
};

// A one-line text input. The text is edited by a real QLineEdit inside the view's widget, so
// the caret, selection, clipboard, undo and input methods are Qt's; the field keeps the model
// (text, placeholder, font, colours, border, clear button, left and right views, input traits)
// and asks its delegate before each edit is kept. A tap makes it first responder, which gives
// the editor the keyboard focus; touches while editing place the caret and select.
class TextField : public Control, public TextInputTraits {
public:
    TextField();
    explicit TextField(const QRectF& frame);
    ~TextField() override;

    const QString& text() const { return text_; }
    // From code: no delegate call, no editing-changed event.
    void setText(const QString& text);
    // A secret is never read out.
    QString accessibilityLabel() const override { return isSecureTextEntry() ? QString() : text_; }
    const QString& placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }

    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    const View::Ptr& leftView() const { return leftView_; }
    void setLeftView(const View::Ptr& view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    const View::Ptr& rightView() const { return rightView_; }
    void setRightView(const View::Ptr& view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode);

    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

    bool isEditing() const { return editing_; }
    // The selection in the editor (a caret is an empty range); the end while not editing.
    TextRange selectedRange() const;
    void setSelectedRange(const TextRange& range);

    // Rectangles in bounds coordinates.
    virtual QRectF borderRectForBounds(const QRectF& bounds) const;
    virtual QRectF textRectForBounds(const QRectF& bounds) const;
    virtual QRectF editingRectForBounds(const QRectF& bounds) const;
    virtual QRectF clearButtonRectForBounds(const QRectF& bounds) const;
    virtual QRectF leftViewRectForBounds(const QRectF& bounds) const;
    virtual QRectF rightViewRectForBounds(const QRectF& bounds) const;

    // The clear button, shown by the clear-button mode while there is text.
    Button* clearButton() const { return clearButton_.get(); }
    // The Qt editor; null until the field is on screen (has a widget).
    QLineEdit* editor() const { return editor_; }

    bool canBecomeFirstResponder() const override;
    bool takesTabFocus() const override { return canBecomeFirstResponder(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void setEnabled(bool enabled) override;

    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesMoved(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override;

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

protected:
    ViewWidget* createWidget(QWidget* parent) override;
    void textInputTraitsChanged() override;

private:
    friend class TextFieldEditor;

    bool shows(TextFieldViewMode mode) const;
    void setUp();
    void syncEditor();
    void syncEditorGeometry();
    void updateOverlays();
    void editorEdited(const QString& newText);
    // Answers whether the delegate or an action took the key.
    bool editorReturn();
    void clearTapped();
    void sendMouse(int type, const QPointF& pointInBounds, bool doubleClick = false);

    QString text_;
    QString placeholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
    View::Ptr leftView_;
    View::Ptr rightView_;
    std::shared_ptr<Button> clearButton_;
    TextFieldDelegate* delegate_ = nullptr;
    QPointer<QLineEdit> editor_;
    bool editing_ = false;
    bool clearsOnBeginEditing_ = false;
    // Set while the delegate is asked, to tell whether it set a text of its own meanwhile.
    bool settingFromDelegate_ = false;
    bool textSetDuringEdit_ = false;
    bool touchForEditor_ = false;
};
