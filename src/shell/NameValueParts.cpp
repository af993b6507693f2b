#include "shell/NameValueParts.h"

#include "platform/ui/Label.h"
#include "shell/UICache.h"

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
    name->setNumberOfLines(1);
    name->setAdjustsFontSizeToFitWidth(true);
    name->setMinimumFontSize(kMinimumFontSize);
    name->setTextColor(nameColor());
    name->setHighlightedTextColor(Color::whiteColor());
    name->setBackgroundColor(Color::clearColor());
    name->setOpaque(false);
    return name;
}

QRectF NameValueParts::contentRect(const View& contentView)
{
    return contentView.bounds().adjusted(kInset, kInset, -kInset, -kInset);
}

qreal NameValueParts::centredY(qreal containerHeight, qreal height)
{
    return std::trunc((containerHeight - height) / 2);
}

QRectF NameValueParts::placeNameAndAnswerValueArea(const View& contentView, Label& name, bool alignOutside,
                                                   qreal nameWidth)
{
    const QRectF r = contentRect(contentView);
    const qreal column = alignOutside ? kAlignOutsideNameWidth : nameWidth;
    name.setTextAlignment(alignOutside ? TextAlignment::Left : TextAlignment::Right);
    const qreal height = name.sizeThatFits(QSizeF(column, r.height())).height();
    name.setFrame(QRectF(r.x(), centredY(contentView.bounds().height(), height), column, height));
    return QRectF(r.x() + column + kGap, r.y(), r.width() - column - kGap, r.height());
}
