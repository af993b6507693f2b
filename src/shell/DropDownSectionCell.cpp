/*
 * Shows a section's open state through the chevron's rotation and the name's colour. setOpen()
 * records the state and showState() applies it, inside an animation or with animations switched
 * off. A null colour stands for the default, which the getters fill in.
 */
#include "shell/DropDownSectionCell.h"

#include "platform/ui/ImageView.h"
#include "shell/NameValueParts.h"

namespace {

// In radians, just short of a half turn: about -179.99 degrees.
constexpr qreal kOpenTurn = -3.1415;

} // namespace

DropDownSectionCell::DropDownSectionCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : LabelNameValueCell(style, reuseIdentifier),
      chevron_(std::make_shared<ImageView>(Image::named(QStringLiteral("drop_down.png"))))
{
    setAccessoryType(TableViewCellAccessoryType::None);
    setAccessoryView(chevron_);
    // Needed here because setOpen(false) on a new cell returns early and would not set the colour.
    showState();
}

void DropDownSectionCell::setOpen(bool open, bool animated)
{
    if (open == open_)
        return;
    open_ = open;
    if (animated) {
        View::animate(View::kDefaultAnimationDuration, [this] { showState(); });
        return;
    }
    // The earlier setting is restored rather than forced on, so a caller that had switched
    // animations off keeps them off.
    const bool wereEnabled = View::areAnimationsEnabled();
    View::setAnimationsEnabled(false);
    showState();
    View::setAnimationsEnabled(wereEnabled);
}

Color DropDownSectionCell::openColor() const
{
    return openColor_.isNull() ? NameValueParts::linkBlue() : openColor_;
}

void DropDownSectionCell::setOpenColor(const Color& color)
{
    openColor_ = color;
    setNameTextColor(open_ ? openColor() : closedColor());
}

Color DropDownSectionCell::closedColor() const
{
    return closedColor_.isNull() ? Color::blackColor() : closedColor_;
}

void DropDownSectionCell::setClosedColor(const Color& color)
{
    closedColor_ = color;
    setNameTextColor(open_ ? openColor() : closedColor());
}

void DropDownSectionCell::showState()
{
    chevron_->setTransform(open_ ? QTransform().rotateRadians(kOpenTurn) : QTransform());
    setNameTextColor(open_ ? openColor() : closedColor());
}
