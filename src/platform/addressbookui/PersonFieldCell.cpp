/*
 * Builds a form row around one text field, which sits in the cell's content view and is stretched
 * over it at each layout.
 */
#include "platform/addressbookui/PersonFieldCell.h"

#include "platform/ui/TextField.h"

PersonFieldCell::PersonFieldCell(const QString& placeholder, const QString& text)
    : TableViewCell(TableViewCellStyle::Default, QString())
{
    setSelectionStyle(TableViewCellSelectionStyle::None);
    field_ = std::make_shared<TextField>();
    field_->setPlaceholder(placeholder);
    field_->setText(text);
    field_->setFont(Font::systemFont(17));
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setBackgroundColor(Color::clearColor());
    field_->setAutocorrectionType(TextAutocorrectionType::No);
    field_->setAutocapitalizationType(TextAutocapitalizationType::Words);
    contentView()->addSubview(field_);
}

void PersonFieldCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // Uses the bounds as the base layout leaves them; a content view 320 wide gives a field 300
    // wide starting at 10.
    field_->setFrame(contentView()->bounds().adjusted(10, 0, -10, 0));
}
