/*
 * Holds a name label and a switch and works out their frames in layoutSubviews(). The setters for
 * alignment and name width only store the value and ask for a new layout, so a change shows at the
 * next layout pass. The switch keeps its standard size in either arrangement.
 */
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
    const qreal height = contentView()->bounds().height();
    const QSizeF size = Switch::standardSize();
    qreal x = 0;
    if (alignOutside_) {
        const QRectF r = NameValueParts::contentRect(*contentView());
        // The switch ends where the content does: with a right edge of 300 and a switch 50 wide, x
        // is 250.
        x = r.right() - size.width();
        // The name may take the row up to the switch, as a label row's name takes it up to its
        // value, and wraps there rather than being cut.
        name_->setTextAlignment(TextAlignment::Left);
        // The name gets the space before the switch less the gap, but no less than
        // kAlignOutsideNameWidth.
        NameValueParts::placeName(
            *name_, r.x(), std::max(NameValueParts::kAlignOutsideNameWidth, x - NameValueParts::kGap - r.x()),
            height);
    } else {
        x = NameValueParts::placeNameAndAnswerValueArea(*contentView(), *name_, false, nameWidth_).left();
    }
    // Only x depends on the arrangement; the switch is centred in the row's height in both.
    value_->setFrame(QRectF(QPointF(x, NameValueParts::centredY(height, size.height())), size));
}
