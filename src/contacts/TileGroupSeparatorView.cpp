/*
 * Draws a section header and turns a tap on it into a collapse or an expansion. The touch-up
 * action set in the constructor leads to toggle, which flips the state, tells the target and then
 * asks for a redraw. Touches that arrive while the enclosing scroll view is still coasting never
 * reach Control. Drawing reads the current theme colours, so a theme change only needs a redraw.
 */
#include "contacts/TileGroupSeparatorView.h"

#include "platform/core/NotificationCenter.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/KeyboardGeometry.h"
#include "shell/UICache.h"

TileGroupSeparatorView::TileGroupSeparatorView(const QRectF& frame) : Control(frame)
{
    addAction(
        ControlEventTouchUpInside, [this] { toggle(); }, lifetime_);
    PelluneColorThemeChangedNotification.observe(lifetime_, {}, [this] { setNeedsDisplay(); });
}

TileGroupSeparatorView::~TileGroupSeparatorView() = default;

void TileGroupSeparatorView::setTitle(const QString& title)
{
    title_ = title;
    setNeedsDisplay();
}

void TileGroupSeparatorView::setCollapsable(bool collapsable)
{
    collapsable_ = collapsable;
    // A header left collapsed here could not be opened by a tap, since toggle returns early. The
    // target is not told of this change.
    if (!collapsable && collapsed_) {
        collapsed_ = false;
        setNeedsDisplay();
    }
}

void TileGroupSeparatorView::setTarget(const Owner& owner, ToggleAction onToggle)
{
    targetOwner_ = owner;
    onToggle_ = std::move(onToggle);
}

void TileGroupSeparatorView::toggle()
{
    if (!collapsable_)
        return;
    collapsed_ = !collapsed_;
    // A null owner means an action without an owner, which runs too. With a dead owner the state
    // still flips, but nobody is told.
    if (onToggle_ && (targetOwner_.isNull() || targetOwner_.isAlive())) {
        // The target may reload the table and let go of this header.
        const std::shared_ptr<View> keep = weak_from_this().lock();
        // Runs a copy, because the action may call setTarget on this header and replace onToggle_
        // during the call.
        const ToggleAction action = onToggle_;
        action(this);
    }
    setNeedsDisplay();
}

void TileGroupSeparatorView::setHighlighted(bool highlighted)
{
    if (highlighted == isHighlighted())
        return;
    Control::setHighlighted(highlighted);
    setNeedsDisplay();
}

void TileGroupSeparatorView::setFrame(const QRectF& frame)
{
    // Only the top edge moves: y 100 with height 28 becomes y 99 with height 29.
    Control::setFrame(frame.adjusted(0, -1, 0, 0));
}

void TileGroupSeparatorView::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    const qreal x = b.x();
    const qreal y = b.y();
    const bool pressed = isHighlighted() && collapsable_;
    g.setFillColor(BackgroundsAndColors::instance()->gradientTableSectionHeaderBackgroundColor(
        int(b.height()), pressed));
    g.fillRect(b);

    const Color shadow = UICache::colorWithWhite(0.2f, 0.5f);
    if (collapsable_) {
        g.saveGState();
        g.setShadow(QSizeF(0, 1), 0, shadow);
        g.setFillColor(UICache::colorWithWhite(0.9f, 1));
        g.beginPath();
        // Collapsed points right, with its tip at x + 20. Expanded points down, with its tip 8
        // above the bottom, so at y + 20 for a height of 28.
        if (collapsed_) {
            g.moveTo(x + 8, y + 10);
            g.addLineTo(x + 8, y + 22);
            g.addLineTo(x + 20, y + 16);
        } else {
            g.moveTo(x + 8, y + 10);
            g.addLineTo(x + 20, y + 10);
            g.addLineTo(x + 14, y + b.height() - 8);
        }
        g.closePath();
        g.fillPath();
        g.restoreGState();
    }

    // With a triangle, which ends at x + 20, the title starts at 26. The width shrinks by the same
    // inset, so long titles are cut at the right edge.
    const qreal inset = collapsable_ ? 26 : 10;
    g.saveGState();
    g.setShadow(QSizeF(0, 1), 1, shadow);
    g.setFillColor(Color::whiteColor());
    StringDrawing::drawInRect(g, title_, QRectF(x + inset, y + 5, b.width() - inset, b.height()),
                              UICache::boldSystemFontOfSize(16), LineBreakMode::TailTruncation);
    g.restoreGState();
}

void TileGroupSeparatorView::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    // A touch that merely stops a coasting list must not count as a tap on the header.
    if (KeyboardGeometry::isSuperScrollViewDecelerating(*this))
        return;
    Control::touchesBegan(touches, event);
}

void TileGroupSeparatorView::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    if (KeyboardGeometry::isSuperScrollViewDecelerating(*this))
        return;
    Control::touchesEnded(touches, event);
}
