/*
 * Draws a popover's frame and keeps its content area inside it. The arrow's side and offset are
 * the shared state: panelRect takes the arrow's strip off the bounds, and layout, arrow tip and
 * drawing all work from that rectangle, so the content and the painted shape stay in step.
 * Changing the arrow therefore asks for both a new layout and a redraw.
 */
#include "platform/ui/PopoverView.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"

#include <algorithm>

PopoverView::PopoverView()
{
    // The rounded corners and the strip beside the arrow are left unpainted, so what lies behind
    // must show through.
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
    content_ = std::make_shared<View>();
    content_->setClipsToBounds(true);
    content_->layer().setCornerRadius(4);
    content_->setBackgroundColor(Color::whiteColor());
    addSubview(content_);
    layer().setShadowOpacity(0.5);
    layer().setShadowRadius(10);
    layer().setShadowOffset(QSizeF(0, 4));
}

void PopoverView::setArrow(PopoverArrowDirection direction, qreal offset)
{
    arrow_ = direction;
    // Kept as given and limited only when arrowTip reads it, so a later change of size is taken
    // into account.
    arrowOffset_ = offset;
    setNeedsLayout();
    setNeedsDisplay();
}

QRectF PopoverView::panelRect() const
{
    QRectF r = bounds();
    switch (arrow_) {
    case PopoverArrowDirectionUp:
        // Moving one edge leaves the opposite one in place, so the panel shrinks by the arrow's
        // height instead of shifting.
        r.setTop(r.top() + kArrowHeight);
        break;
    case PopoverArrowDirectionDown:
        r.setBottom(r.bottom() - kArrowHeight);
        break;
    case PopoverArrowDirectionLeft:
        r.setLeft(r.left() + kArrowHeight);
        break;
    case PopoverArrowDirectionRight:
        r.setRight(r.right() - kArrowHeight);
        break;
    default:
        break;
    }
    return r;
}

void PopoverView::layoutSubviews()
{
    // With an up arrow and bounds of 200 by 100, the panel starts at y 13 and the content at (8,
    // 21), sized 184 by 71.
    content_->setFrame(panelRect().adjusted(kBorder, kBorder, -kBorder, -kBorder));
}

QPointF PopoverView::arrowTip() const
{
    const QRectF panel = panelRect();
    const qreal half = kArrowBase / 2;
    const auto along = [&](qreal low, qreal high) {
        // Keeps the whole base of the arrow off the rounded corners. On a panel side from 0 to 200
        // the tip stays within 23 to 177, so an offset of 5 gives 23.
        return std::clamp(arrowOffset_, low + kCornerRadius + half, high - kCornerRadius - half);
    };
    switch (arrow_) {
    case PopoverArrowDirectionUp:
        return QPointF(along(panel.left(), panel.right()), bounds().top());
    case PopoverArrowDirectionDown:
        return QPointF(along(panel.left(), panel.right()), bounds().bottom());
    case PopoverArrowDirectionLeft:
        return QPointF(bounds().left(), along(panel.top(), panel.bottom()));
    case PopoverArrowDirectionRight:
        return QPointF(bounds().right(), along(panel.top(), panel.bottom()));
    default:
        return bounds().center();
    }
}

void PopoverView::drawRect(Graphics& g, const QRectF&)
{
    const QRectF panel = panelRect();
    Path shape = Path::roundedRect(panel, kCornerRadius);
    Path arrow;
    const qreal half = kArrowBase / 2;
    const QPointF tip = arrowTip();
    switch (arrow_) {
    case PopoverArrowDirectionUp:
        // The base lies one point inside the panel, so the two shapes overlap and no gap shows
        // where they meet.
        arrow.moveTo(tip.x() - half, panel.top() + 1);
        arrow.addLineTo(tip.x(), tip.y());
        arrow.addLineTo(tip.x() + half, panel.top() + 1);
        break;
    case PopoverArrowDirectionDown:
        arrow.moveTo(tip.x() - half, panel.bottom() - 1);
        arrow.addLineTo(tip.x(), tip.y());
        arrow.addLineTo(tip.x() + half, panel.bottom() - 1);
        break;
    case PopoverArrowDirectionLeft:
        arrow.moveTo(panel.left() + 1, tip.y() - half);
        arrow.addLineTo(tip.x(), tip.y());
        arrow.addLineTo(panel.left() + 1, tip.y() + half);
        break;
    case PopoverArrowDirectionRight:
        arrow.moveTo(panel.right() - 1, tip.y() - half);
        arrow.addLineTo(tip.x(), tip.y());
        arrow.addLineTo(panel.right() - 1, tip.y() + half);
        break;
    default:
        break;
    }
    if (!arrow.isEmpty()) {
        arrow.closePath();
        shape.addPath(arrow);
    }
    g.saveGState();
    g.clipToPath(shape);
    // The gradient runs over the full bounds, so arrow and panel share one shading; the clip cuts
    // it to their joint outline.
    g.drawLinearGradient(Gradient({Color(0.27, 0.31, 0.38), Color(0.1, 0.12, 0.16), Color(0.07, 0.08, 0.11)},
                                  {0.0, 0.12, 1.0}),
                         bounds().topLeft(), bounds().bottomLeft());
    g.restoreGState();
}
