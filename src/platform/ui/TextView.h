#pragma once

#include "platform/core/TextRange.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsTypes.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/View.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

class TextView;

// What a text view asks and tells its owner. Every answer defaults to yes.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView* view) { return true; }
    virtual void textViewDidBeginEditing(TextView* view) {}
    virtual bool textViewShouldEndEditing(TextView* view) { return true; }
    virtual void textViewDidEndEditing(TextView* view) {}
    // Before an edit by the user, as for text fields; Return is a replacement by "\n".
    virtual bool shouldChangeTextInRange(TextView* view, TextRange range, const QString& replacement)
    {
        return true;
    }
    virtual void textViewDidChange(TextView* view) {}
    virtual void textViewDidChangeSelection(TextView* view) {}
};

// Several lines of plain text, edited by a real QPlainTextEdit inside the view's widget (caret,
// selection, clipboard, undo, input methods); it scrolls its own text, the wheel included. The
// view keeps the model and asks its delegate before each edit is kept.
class TextView : public View, public TextInputTraits {
public:
    TextView();
    explicit TextView(const QRectF& frame);
    ~TextView() override;

    const QString& text() const { return text_; }
    void setText(const QString& text);
    bool hasText() const { return !text_.isEmpty(); }
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    // Page Up and Page Down go past the text to the screen around it, and so do Ctrl+Home and
    // Ctrl+End while there is no text (a chat's input leaves them to the messages above it).
    bool passesPageKeys() const { return passesPageKeys_; }
    void setPassesPageKeys(bool passes) { passesPageKeys_ = passes; }
    TextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

    TextRange selectedRange() const;
    void setSelectedRange(const TextRange& range);
    void scrollRangeToVisible(const TextRange& range);
    // The height the text needs at the current width.
    QSizeF contentSize() const;
    bool isEditing() const { return editing_; }
    QPlainTextEdit* editor() const { return editor_; }

    bool canBecomeFirstResponder() const override { return editable_; }
    bool takesTabFocus() const override { return canBecomeFirstResponder(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesMoved(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override;
    void scrollWheel(const QPointF& delta) override;
    void layoutSubviews() override;

protected:
    ViewWidget* createWidget(QWidget* parent) override;
    void textInputTraitsChanged() override;

private:
    friend class TextViewEditor;

    void setUp();
    void syncEditor();
    void editorChanged();
    void sendMouse(int type, const QPointF& pointInBounds, bool doubleClick = false);

    QString text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    TextViewDelegate* delegate_ = nullptr;
    QPointer<QPlainTextEdit> editor_;
    bool editable_ = true;
    bool passesPageKeys_ = false;
    bool editing_ = false;
    bool settingFromDelegate_ = false;
    bool textSetDuringEdit_ = false;
    bool touchForEditor_ = false;
};
