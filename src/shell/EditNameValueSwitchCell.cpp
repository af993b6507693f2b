#include "shell/EditNameValueSwitchCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "shell/NameValueParts.h"

#include <algorithm>

EditNameValueSwitchCell::EditNameValueSwitchCell(const QRectF& frame, const QString& reuseIdentifier)
    : TableViewCell(frame, reuseIdentifier), name_(NameValueParts::makeNameLabel(15)),
      value_(std::make_shared<Switch>()), nameWidth_(NameValueParts::kDefaultNameWidth)
{
    contentView()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    value_->setBackgroundColor(Color::clearColor());
    value_->setOpaque(false);
    contentView()->addSubview(name_);
    contentView()->addSubview(value_);
}

void EditNameValueSwitchCell::setAlignOutside(bool alignOutside)
{
    alignOutside_ = alignOutside;
    setNeedsLayout();
}

void EditNameValueSwitchCell::setNameWidth(qreal width)
{
    nameWidth_ = width;
    setNeedsLayout();
}

void EditNameValueSwitchCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    name_->setHighlighted(selected);
}

void EditNameValueSwitchCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const QRectF area =
        NameValueParts::placeNameAndAnswerValueArea(*contentView(), *name_, alignOutside_, nameWidth_);
    const QSizeF size = Switch::standardSize();
    const qreal x = alignOutside_ ? area.right() - size.width() : area.left();
    value_->setFrame(
        QRectF(QPointF(x, NameValueParts::centredY(contentView()->bounds().height(), size.height())), size));
    if (alignOutside_) {
        // The name may take the row up to the switch, as a label row's name takes it up to its value,
        // so a longer name is not cut.
        QRectF frame = name_->frame();
        frame.setWidth(std::max(frame.width(), x - NameValueParts::kGap - frame.x()));
        name_->setFrame(frame);
    }
}
