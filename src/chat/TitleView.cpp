#include "chat/TitleView.h"

#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "shell/UICache.h"

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<Label> whiteLabel()
{
    auto label = std::make_shared<Label>();
    label->setBackgroundColor(Color::clearColor());
    label->setOpaque(false);
    label->setTextColor(Color::whiteColor());
    label->setShadowColor(Color(0, 0, 0, 0.5));
    label->setShadowOffset(QSizeF(0, -1));
    label->setTextAlignment(TextAlignment::Center);
    return label;
}

} // namespace

TitleView::TitleView() : title_(whiteLabel()), caption_(whiteLabel())
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(title_);
    addSubview(caption_);
}

void TitleView::setTitle(const QString& title, const QString& caption)
{
    title_->setText(title);
    captionText_ = caption;
    setNeedsLayout();
}

void TitleView::didMoveToSuperview()
{
    if (superview() != nullptr)
        setFrame(superview()->bounds());
}

qreal TitleView::xCenteredForWidth(qreal width) const
{
    if (superview() == nullptr)
        return std::floor((bounds().width() - width) / 2);
    const qreal center = superview()->bounds().width() / 2;
    return std::floor(convertPointFromView(QPointF(center, 0), superview()).x() - width / 2);
}

void TitleView::layoutSubviews()
{
    const bool landscape =
        window() != nullptr && interfaceOrientationIsLandscape(window()->interfaceOrientation());
    const QSizeF size = bounds().size();
    if (captionText_.isEmpty()) {
        title_->setFont(UICache::boldSystemFontOfSize(landscape ? 16 : 20));
        caption_->setHidden(true);
        const qreal w =
            std::min(size.width(), StringDrawing::sizeWithFont(title_->text(), title_->font()).width());
        title_->setFrame(QRectF(xCenteredForWidth(w), 0, w, size.height()));
        return;
    }
    caption_->setHidden(false);
    if (landscape) {
        title_->setFont(UICache::boldSystemFontOfSize(14));
        caption_->setFont(UICache::systemFontOfSize(14));
        caption_->setText(QStringLiteral("\u2022 %1").arg(captionText_));
        const qreal tw = StringDrawing::sizeWithFont(title_->text(), title_->font()).width();
        const qreal cw = StringDrawing::sizeWithFont(caption_->text(), caption_->font()).width() + 6;
        const qreal x = xCenteredForWidth(std::min(size.width(), tw + cw));
        title_->setFrame(QRectF(x, 0, tw, size.height()));
        caption_->setFrame(QRectF(x + tw + 6, 0, cw - 6, size.height()));
        return;
    }
    title_->setFont(UICache::boldSystemFontOfSize(16));
    caption_->setFont(UICache::systemFontOfSize(13));
    caption_->setText(captionText_);
    const qreal w = size.width();
    title_->setFrame(QRectF(xCenteredForWidth(w), std::floor(size.height() / 2) - 19, w, 20));
    caption_->setFrame(QRectF(xCenteredForWidth(w), std::floor(size.height() / 2) + 1, w, 16));
}
