/*
 * Lays out a row with a name and either a text or a picture as its value. Setters change the
 * labels or a stored option and, where the geometry depends on it, ask for a new layout. The
 * layout pass measures the value, settles the name column from that, and then places the value in
 * what remains. The height calculation works from the cell width alone, without using any frame,
 * so its allowance for the name column has to follow the same column rule as the layout.
 */
#include "shell/LabelNameValueCell.h"

#include "platform/graphics/StringDrawing.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/NameValueParts.h"
#include "shell/UICache.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kNameTopHeight = 20;
// What the value column loses to the name and the margins of a row.
constexpr qreal kValueWidthLoss = 110;
constexpr qreal kMaximumValueHeight = 1000;
constexpr qreal kVerticalMargins = 20;

} // namespace

LabelNameValueCell::LabelNameValueCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier), nameWidth_(NameValueParts::kDefaultNameWidth)
{
    setUpLabels();
}

LabelNameValueCell::LabelNameValueCell(const QRectF& frame, const QString& reuseIdentifier)
    : TableViewCell(frame, reuseIdentifier), nameWidth_(NameValueParts::kDefaultNameWidth)
{
    setUpLabels();
}

// Both constructors end here. The labels must exist before setMultiline runs, since it writes
// straight to value_.
void LabelNameValueCell::setUpLabels()
{
    contentView()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    name_ = NameValueParts::makeNameLabel(14);
    value_ = std::make_shared<Label>();
    value_->setFont(UICache::systemFontOfSize(16));
    value_->setTextColor(Color::blackColor());
    value_->setHighlightedTextColor(Color::whiteColor());
    value_->setBackgroundColor(Color::clearColor());
    value_->setOpaque(false);
    contentView()->addSubview(name_);
    contentView()->addSubview(value_);
    // The field starts out false; this call makes wrapping the default and brings the label's
    // settings in line with the field.
    setMultiline(true);
}

void LabelNameValueCell::setValueString(const QString& value)
{
    value_->setText(value);
    setNeedsLayout();
}

QString LabelNameValueCell::valueString() const
{
    return value_->text();
}

void LabelNameValueCell::setNameString(const QString& name)
{
    name_->setText(name);
    setNeedsLayout();
}

QString LabelNameValueCell::nameString() const
{
    return name_->text();
}

void LabelNameValueCell::setValueTextColor(const Color& color)
{
    value_->setTextColor(color);
}

void LabelNameValueCell::setNameTextColor(const Color& color)
{
    name_->setTextColor(color);
}

void LabelNameValueCell::setMultiline(bool multiline)
{
    multiline_ = multiline;
    // Zero lines means no limit. Shrinking the font is tied to the one-line mode, because a
    // wrapped text grows in height instead.
    value_->setNumberOfLines(multiline ? 0 : 1);
    value_->setLineBreakMode(multiline ? LineBreakMode::WordWrap : LineBreakMode::TailTruncation);
    value_->setAdjustsFontSizeToFitWidth(!multiline);
    value_->setMinimumFontSize(multiline ? 0 : NameValueParts::kMinimumFontSize);
    setNeedsLayout();
}

void LabelNameValueCell::setAlignOutside(bool alignOutside)
{
    alignOutside_ = alignOutside;
    setNeedsLayout();
}

void LabelNameValueCell::setNameWidth(qreal width)
{
    nameWidth_ = width;
    setNeedsLayout();
}

Image LabelNameValueCell::valueImage() const
{
    return valueImageView_ ? valueImageView_->image() : Image();
}

void LabelNameValueCell::setValueImage(const Image& image)
{
    // Setting the image already shown keeps its view and costs no layout.
    if (valueImageView_ && valueImageView_->image().isSameObject(image))
        return;
    if (!valueImageView_ && image.isNull())
        return;
    // The old view leaves the row before a new one goes in, so at most one picture is attached.
    // For a null image the work ends here, and an empty valueImageView_ is what makes the next
    // layout show the text again.
    if (valueImageView_) {
        valueImageView_->removeFromSuperview();
        valueImageView_.reset();
    }
    if (!image.isNull()) {
        valueImageView_ = std::make_shared<ImageView>(image);
        // The view spans the value area; the picture keeps its own size at the area's left.
        valueImageView_->setContentMode(ContentMode::Left);
        contentView()->addSubview(valueImageView_);
    }
    setNeedsLayout();
}

// Measures the text at the width the value is expected to get and adds the vertical margins. A
// text 40 high answers 60, and the cap on the text keeps the answer at 1020 or less.
qreal LabelNameValueCell::minimumHeight(qreal width) const
{
    if (value_->numberOfLines() == 1)
        return 0;
    // A name wider than its column takes its room from the value, which then needs more lines.
    qreal loss = kValueWidthLoss;
    // Only the part beyond nameWidth_ is added, as the fixed loss already allows for a usual name.
    // With nameWidth_ at 100 and a name that is given 130, the loss is 110 + 30 = 140, so a row
    // 320 wide measures its text at 180.
    if (!alignOutside_)
        loss += NameValueParts::columnForName(*name_, nameWidth_, width - 2 * NameValueParts::kInset) -
                nameWidth_;
    const QSizeF needed = StringDrawing::sizeWithFont(
        value_->text(), value_->font(), QSizeF(width - loss, kMaximumValueHeight), LineBreakMode::WordWrap);
    return std::min(needed.height(), kMaximumValueHeight) + kVerticalMargins;
}

void LabelNameValueCell::setSelected(bool selected, bool animated)
{
    TableViewCell::setSelected(selected, animated);
    name_->setHighlighted(selected);
    value_->setHighlighted(selected);
}

// The order matters: the value's fitted width decides the name column when alignOutside_ is on,
// and the final column decides where the value starts and how wide it is.
void LabelNameValueCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const QRectF r = NameValueParts::contentRect(*contentView());
    const qreal contentHeight = contentView()->bounds().height();

    const bool withImage = valueImageView_ != nullptr;
    // The text is hidden, not cleared, so valueString still answers it while a picture shows.
    value_->setHidden(withImage);
    // The widest the value can be: beside the narrowest name column.
    const qreal widestValue = r.width() - alignOutsideNameMinWidth() - NameValueParts::kGap;
    // The lower bound of 1 keeps a very narrow row from measuring the text with a zero or negative
    // width.
    const qreal fittedValueWidth = withImage
                                       ? valueImageView_->sizeThatFits(QSizeF()).width()
                                       : value_->sizeThatFits(QSizeF(std::max(widestValue, 1.0), 0)).width();

    // With alignOutside_ on, the name gets what the value leaves, but at least 120. In a content
    // width of 300, a value 80 wide leaves 220 less the gap; a value 250 wide would leave under
    // 50, so the name takes 120 and the value has to fit in the rest.
    const qreal given = alignOutside_
                            ? std::max(r.width() - NameValueParts::kGap - std::trunc(fittedValueWidth),
                                       alignOutsideNameMinWidth())
                            : nameWidth_;
    // A name longer than its column takes room from the value, which wraps or shrinks in what is left.
    const qreal column = NameValueParts::columnForName(*name_, given, r.width());
    name_->setTextAlignment(alignOutside_ ? TextAlignment::Left : TextAlignment::Right);
    value_->setTextAlignment(alignOutside_ ? TextAlignment::Right : TextAlignment::Left);

    // A tall multi-line row keeps its name at the top, in a line of its own height or in the
    // lines a long name takes.
    const qreal fittedNameHeight = std::min(name_->sizeThatFits(QSizeF(column, 0)).height(), contentHeight);
    const qreal topHeight = std::max(kNameTopHeight, fittedNameHeight);
    // A name 17 high in a content area 60 high goes to the top in a line of 20. In an area 18 high
    // there is no room to spare, so the name keeps its 17 and is centred like the value.
    const bool nameAtTop = multiline_ && r.height() > topHeight;
    const qreal nameHeight = nameAtTop ? topHeight : fittedNameHeight;
    const qreal nameY = nameAtTop ? r.y() : NameValueParts::centredY(contentHeight, nameHeight);
    name_->setFrame(QRectF(r.x(), nameY, column, nameHeight));

    const qreal areaLeft = r.x() + column + NameValueParts::kGap;
    const qreal areaWidth = r.width() - column - NameValueParts::kGap;
    if (withImage) {
        const QSizeF imageSize = valueImageView_->sizeThatFits(QSizeF());
        // The picture is drawn at the left of its frame, so aligning it right means moving the
        // frame's start. An area starting at 150 and 140 wide puts a picture 40 wide at 250.
        const qreal x = alignOutside_ ? areaLeft + areaWidth - imageSize.width() : areaLeft;
        valueImageView_->setFrame(QRectF(x, NameValueParts::centredY(contentHeight, imageSize.height()),
                                         areaWidth, imageSize.height()));
    } else {
        // Measured again because the width left beside the final column can differ from the one
        // used for the first measurement, and a wrapped text changes height with it.
        const qreal labelHeight = value_->sizeThatFits(QSizeF(std::max(areaWidth, 1.0), 0)).height();
        value_->setFrame(
            QRectF(areaLeft, NameValueParts::centredY(contentHeight, labelHeight), areaWidth, labelHeight));
    }
}
