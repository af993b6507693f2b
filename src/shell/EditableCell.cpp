/*
 * Builds one of two input widgets inside a table cell, chosen once in the constructor, and passes
 * reads and writes of the text to the one that exists. The multi-line form also owns a clear
 * button, and whether that button sits in the cell is the only record of its being shown. Text set
 * from code reaches the button through setText, edits reported by the text view through
 * textViewDidChange, and both end in updateClearButton. Layout then places the widget and the
 * button.
 */
#include "shell/EditableCell.h"

#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "shell/UICache.h"

namespace {

Color linkBlue()
{
    return UICache::colorWithRed(0.196f, 0.31f, 0.522f, 1);
}

} // namespace

EditableCell::EditableCell(const QRectF& frame, const QString& reuseIdentifier, bool multiLine)
    : TableViewCell(frame, reuseIdentifier)
{
    setSelectionStyle(TableViewCellSelectionStyle::None);
    contentView()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (multiLine) {
        textView_ = std::make_shared<TextView>(contentView()->bounds());
        textView_->setFont(UICache::systemFontOfSize(20));
        textView_->setTextColor(linkBlue());
        textView_->setAutocorrectionType(TextAutocorrectionType::Yes);
        textView_->setAutocapitalizationType(TextAutocapitalizationType::Sentences);
        textView_->setBackgroundColor(Color::clearColor());
        textView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        // The text view gets a bare pointer to this cell, which the destructor has to take back.
        textView_->setDelegate(this);
        contentView()->addSubview(textView_);

        clearButton_ = Button::buttonWithType(ButtonType::Custom);
        const Image cross = Image::named(QStringLiteral("text_x.png"));
        clearButton_->setImage(cross);
        clearButton_->setAdjustsImageWhenHighlighted(false);
        // Without the picture the button still gets a 24 by 24 frame to tap. layoutSubviews keeps
        // this size and changes only the position.
        clearButton_->setFrame(QRectF(QPointF(0, 0), cross.isNull() ? QSizeF(24, 24) : cross.size()));
        clearButton_->addAction(ControlEventTouchUpInside, [this] { clearTextView(); });
    } else {
        field_ = std::make_shared<TextField>(contentView()->bounds());
        field_->setFont(UICache::systemFontOfSize(22));
        field_->setTextColor(linkBlue());
        field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
        field_->setAutocorrectionType(TextAutocorrectionType::Yes);
        field_->setAutocapitalizationType(TextAutocapitalizationType::Sentences);
        field_->setBackgroundColor(Color::clearColor());
        field_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        contentView()->addSubview(field_);
    }
}

EditableCell::~EditableCell()
{
    // The text view is shared and can outlive the cell while another owner holds it, so the link
    // is cut before the delegate is gone.
    if (textView_)
        textView_->setDelegate(nullptr);
}

View* EditableCell::textWidget() const
{
    return field_ ? static_cast<View*>(field_.get()) : static_cast<View*>(textView_.get());
}

TextInputTraits* EditableCell::textInputTraits() const
{
    return field_ ? static_cast<TextInputTraits*>(field_.get())
                  : static_cast<TextInputTraits*>(textView_.get());
}

QString EditableCell::text() const
{
    return field_ ? field_->text() : textView_->text();
}

void EditableCell::setText(const QString& text)
{
    if (field_) {
        field_->setText(text);
        return;
    }
    textView_->setText(text);
    // Called by hand, so the button is right whether or not the view reports a change made from
    // code.
    updateClearButton();
}

void EditableCell::clearTextView()
{
    setText(QString());
}

bool EditableCell::isClearButtonShown() const
{
    return clearButton_ && clearButton_->superview() == this;
}

void EditableCell::textViewDidChange(TextView*)
{
    updateClearButton();
}

void EditableCell::updateClearButton()
{
    if (!clearButton_)
        return;
    // Each branch also checks the present state, so typing more letters into a text does not add
    // the button again.
    const bool hasText = !textView_->text().isEmpty();
    if (hasText && !isClearButtonShown()) {
        addSubview(clearButton_);
        setNeedsLayout();
    } else if (!hasText && isClearButtonShown()) {
        clearButton_->removeFromSuperview();
    }
}

void EditableCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const QRectF b = contentView()->bounds();
    if (field_) {
        field_->setFrame(b.adjusted(20, 15, -20, -15));
        return;
    }
    textView_->setFrame(b.adjusted(10, 6, -10, -6));
    const QSizeF size = clearButton_->frame().size();
    // The bottom right corner: in a 300 by 140 content area a 24 by 24 button lands at x 260, y
    // 108.
    clearButton_->setFrame(
        QRectF(b.width() - size.width() - 16, b.height() - size.height() - 8, size.width(), size.height()));
}
