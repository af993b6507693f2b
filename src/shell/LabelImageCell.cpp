/*
 * Shows a name beside a picture in one table row. Setters that affect the geometry store their
 * value and ask for a new layout, and the layout pass hands the name to the shared name/value
 * helper and gives the picture the area that is left.
 */
#include "shell/LabelImageCell.h"

#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/NameValueParts.h"

LabelImageCell::LabelImageCell(const QRectF& frame, const QString& reuseIdentifier,
                               const QByteArray& imageData)
    : TableViewCell(frame, reuseIdentifier), name_(NameValueParts::makeNameLabel(14)),
      myImageView_(std::make_shared<ImageView>(Image::fromData(imageData))),
      nameWidth_(NameValueParts::kDefaultNameWidth)
{
    contentView()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // The picture gets whatever area remains beside the name, so it is scaled inside that area
    // without changing its proportions.
    myImageView_->setContentMode(ContentMode::ScaleAspectFit);
    contentView()->addSubview(name_);
    contentView()->addSubview(myImageView_);
}

void LabelImageCell::setNameString(const QString& name)
{
    name_->setText(name);
    setNeedsLayout();
}

QString LabelImageCell::nameString() const
{
    return name_->text();
}

void LabelImageCell::setNameTextColor(const Color& color)
{
    name_->setTextColor(color);
}

void LabelImageCell::setAlignOutside(bool alignOutside)
{
    alignOutside_ = alignOutside;
    setNeedsLayout();
}

void LabelImageCell::setNameWidth(qreal width)
{
    nameWidth_ = width;
    setNeedsLayout();
}

void LabelImageCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    name_->setHighlighted(selected);
}

void LabelImageCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // The call also sets the name's frame and alignment. With alignOutside_ on, the helper starts
    // from its own fixed column and nameWidth_ has no effect.
    myImageView_->setFrame(
        NameValueParts::placeNameAndAnswerValueArea(*contentView(), *name_, alignOutside_, nameWidth_));
}
