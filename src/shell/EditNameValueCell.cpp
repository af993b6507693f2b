/*
 * Pairs a name label with an editable text field. The two views hold the texts themselves, so
 * valueString() returns what the field contains at that moment. Setters that affect placement only
 * ask for a layout, and layoutSubviews() then places the label and gives the field the area left
 * for the value.
 */
#include "shell/EditNameValueCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "shell/NameValueParts.h"
#include "shell/UICache.h"

#include <QLineEdit> // TextField holds a QPointer to its editor

EditNameValueCell::EditNameValueCell(const QRectF& frame, const QString& reuseIdentifier)
    : TableViewCell(frame, reuseIdentifier), name_(NameValueParts::makeNameLabel(15)),
      value_(std::make_shared<TextField>()), nameWidth_(NameValueParts::kDefaultNameWidth)
{
    contentView()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    value_->setFont(UICache::systemFontOfSize(17));
    value_->setBackgroundColor(Color::clearColor());
    value_->setOpaque(false);
    value_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    contentView()->addSubview(name_);
    contentView()->addSubview(value_);
    // enabled_ is already true, but the call is still needed to give the field its colour.
    setEnabled(true);
}

void EditNameValueCell::setValueString(const QString& value)
{
    // No layout is requested, because the field's frame is worked out from the content view, the
    // name and the width settings, not from the value.
    value_->setText(value);
}

QString EditNameValueCell::valueString() const
{
    return value_->text();
}

void EditNameValueCell::setNameString(const QString& name)
{
    name_->setText(name);
    setNeedsLayout();
}

QString EditNameValueCell::nameString() const
{
    return name_->text();
}

void EditNameValueCell::setValueTextColor(const Color& color)
{
    valueTextColor_ = color;
    value_->setTextColor(color);
}

void EditNameValueCell::setEnabled(bool enabled)
{
    enabled_ = enabled;
    value_->setEnabled(enabled);
    // This replaces a colour set earlier, so a custom value colour has to be set after
    // setEnabled().
    setValueTextColor(enabled ? NameValueParts::linkBlue() : NameValueParts::disabledValueColor());
}

void EditNameValueCell::setAlignOutside(bool alignOutside)
{
    alignOutside_ = alignOutside;
    setNeedsLayout();
}

void EditNameValueCell::setNameWidth(qreal width)
{
    nameWidth_ = width;
    setNeedsLayout();
}

void EditNameValueCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    name_->setHighlighted(selected);
}

void EditNameValueCell::layoutSubviews()
{
    // The base class goes first because the value area is derived from the content view.
    TableViewCell::layoutSubviews();
    const QRectF area =
        NameValueParts::placeNameAndAnswerValueArea(*contentView(), *name_, alignOutside_, nameWidth_);
    value_->setTextAlignment(alignOutside_ ? TextAlignment::Right : TextAlignment::Left);
    value_->setFrame(area);
}
