/*
 * Holds the colours, name label and geometry that the name/value rows share. A row's content
 * rectangle is its bounds less an inset; the name takes a column at its left, and the value gets
 * what remains after a gap. The column starts from a requested width and is widened for a long
 * name within a limit.
 */
#include "shell/NameValueParts.h"

#include "platform/ui/Label.h"
#include "shell/UICache.h"

#include <algorithm>
#include <cmath>

Color NameValueParts::linkBlue()
{
    return UICache::colorWithRed(0.196f, 0.31f, 0.522f, 1);
}

Color NameValueParts::nameColor()
{
    return UICache::colorWithWhite(0.3f, 1);
}

Color NameValueParts::disabledValueColor()
{
    return UICache::colorWithWhite(0.4f, 1);
}

std::shared_ptr<Label> NameValueParts::makeNameLabel(int boldSize)
{
    auto name = std::make_shared<Label>();
    name->setFont(UICache::boldSystemFontOfSize(boldSize));
    name->setNumberOfLines(2);
    name->setLineBreakMode(LineBreakMode::TailTruncation);
    name->setShowsTextWhole(true);
    name->setTextColor(nameColor());
    name->setHighlightedTextColor(Color::whiteColor());
    name->setBackgroundColor(Color::clearColor());
    name->setOpaque(false);
    return name;
}

qreal NameValueParts::oneLineWidth(const Label& name)
{
    // Measured without a width limit and rounded up, so a column of this width is not a fraction
    // too narrow for the name.
    return std::ceil(name.sizeThatFits(QSizeF()).width());
}

// A long name may widen its column up to half of the width left after the gap, but the column
// never shrinks. For a column of 100 and a name needing 130, a half of 150 gives 130, a half of
// 120 gives 120, and a half of 90 leaves 100.
qreal NameValueParts::columnForName(const Label& name, qreal column, qreal width)
{
    const qreal needed = oneLineWidth(name);
    if (needed <= column)
        return column;
    return std::max(column, std::min(needed, std::floor((width - kGap) / 2)));
}

void NameValueParts::placeName(Label& name, qreal x, qreal column, qreal containerHeight)
{
    // A name that needs more height than the container is cut to it, which keeps the centred
    // position from going negative.
    const qreal height = std::min(name.sizeThatFits(QSizeF(column, 0)).height(), containerHeight);
    name.setFrame(QRectF(x, centredY(containerHeight, height), column, height));
}

QRectF NameValueParts::contentRect(const View& contentView)
{
    return contentView.bounds().adjusted(kInset, kInset, -kInset, -kInset);
}

qreal NameValueParts::centredY(qreal containerHeight, qreal height)
{
    // Dropping the fraction keeps the position on a whole point: a height of 20 in 45 gives 12,
    // not 12.5.
    return std::trunc((containerHeight - height) / 2);
}

QRectF NameValueParts::placeNameAndAnswerValueArea(const View& contentView, Label& name, bool alignOutside,
                                                   qreal nameWidth)
{
    const QRectF r = contentRect(contentView);
    const qreal column = columnForName(name, alignOutside ? kAlignOutsideNameWidth : nameWidth, r.width());
    name.setTextAlignment(alignOutside ? TextAlignment::Left : TextAlignment::Right);
    placeName(name, r.x(), column, contentView.bounds().height());
    // Computed from the widened column, so the value moves right and narrows when a long name
    // takes more room.
    return QRectF(r.x() + column + kGap, r.y(), r.width() - column - kGap, r.height());
}
