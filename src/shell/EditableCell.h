#pragma once

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <QString>

#include <memory>

class Button;
class Responder;
class TextField;
class TextInputTraits;

// The one row of a text editor: a single-line text field, or a multi-line text view with a clear
// button that shows while there is text.
class EditableCell : public TableViewCell, public TextViewDelegate {
public:
    EditableCell(const QRectF& frame, const QString& reuseIdentifier, bool multiLine);
    ~EditableCell() override;

    // The text field or the text view.
    View* textWidget() const;
    TextInputTraits* textInputTraits() const;
    TextField* textField() const { return field_.get(); }
    TextView* textView() const { return textView_.get(); }
    bool isTextField() const { return field_ != nullptr; }
    bool isTextView() const { return textView_ != nullptr; }

    QString text() const;
    void setText(const QString& text);
    void clearTextView();
    // Shown on top of the cell while it is in the cell.
    Button* clearButton() const { return clearButton_.get(); }
    bool isClearButtonShown() const;

    void textViewDidChange(TextView* view) override;
    void layoutSubviews() override;

private:
    void updateClearButton();

    std::shared_ptr<TextField> field_;
    std::shared_ptr<TextView> textView_;
    std::shared_ptr<Button> clearButton_;
};
