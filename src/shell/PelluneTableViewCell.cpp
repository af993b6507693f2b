/*
 * Styles a row flat at construction and, once the gradient is on, repaints it from setFrame;
 * highlighting recolours the text label.
 */
#include "shell/PelluneTableViewCell.h"

#include "shell/BackgroundsAndColors.h"
#include "shell/TableStyling.h"

PelluneTableViewCell::PelluneTableViewCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier)
{
    TableStyling::setPelluneStyleFlat(*this);
}

PelluneTableViewCell::PelluneTableViewCell(const QRectF& frame, const QString& reuseIdentifier)
    : TableViewCell(frame, reuseIdentifier)
{
    TableStyling::setPelluneStyleFlat(*this);
}

void PelluneTableViewCell::setFrame(const QRectF& frame)
{
    TableViewCell::setFrame(frame);
    if (!useGradient_)
        return;
    const int height = int(frame.height());
    // Heights are truncated to whole points: 44 then 44.5 paints once, 44 then 60 paints twice. A
    // zero height paints nothing but is still remembered, so the next real height paints again.
    // Changing the style or odd flag does not repaint by itself.
    if (height != 0 && height != lastHeight_) {
        if (plainStyle_)
            TableStyling::setPelluneStylePlain(*this, height, odd_);
        else
            TableStyling::setPelluneStyleGrouped(*this, int(bounds().height()));
    }
    lastHeight_ = height;
}

void PelluneTableViewCell::setHighlighted(bool highlighted, bool animated)
{
    TableViewCell::setHighlighted(highlighted, animated);
    BackgroundsAndColors::setLabelTextColorAndShadow(*textLabel(), highlighted);
}
