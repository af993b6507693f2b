/*
 * Builds, places and draws the edit menu's bar. Titles become buttons first; placing then sums the
 * widths of those buttons and settles on which side of the bar the arrow sits, and layout and
 * drawing read that side and the arrow's position afterwards. New titles therefore need a new
 * placement, as the frame still has the width of the old buttons. Hit testing doubles as the
 * signal that a touch has landed off the menu.
 */
#include "platform/ui/MenuView.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kPadding = 12;
constexpr qreal kMargin = 5;

} // namespace

MenuView::MenuView()
{
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
}

void MenuView::setCommands(const std::vector<QString>& titles, std::function<void(int)> tapped)
{
    for (const std::shared_ptr<Button>& b : buttons_)
        b->removeFromSuperview();
    buttons_.clear();
    for (int i = 0; i < int(titles.size()); ++i) {
        auto button = std::make_shared<Button>(ButtonType::Custom);
        button->setTitle(titles[size_t(i)]);
        button->setFont(Font::boldSystemFont(14));
        button->setTitleColor(Color::whiteColor());
        button->setTitleShadowColor(Color::fromWhite(0, 0.6));
        button->setTitleShadowOffset(QSizeF(0, -1));
        button->setContentEdgeInsets({0, kPadding, 0, kPadding});
        button->setShowsTouchWhenHighlighted(true);
        // The index is the command's place in titles, captured by value because i changes with the
        // loop.
        button->addAction(ControlEventTouchUpInside, [tapped, i] { tapped(i); });
        addSubview(button);
        buttons_.push_back(button);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void MenuView::placeAt(const QRectF& target, const QRectF& windowBounds)
{
    qreal width = 0;
    for (const std::shared_ptr<Button>& b : buttons_)
        width += std::ceil(b->sizeThatFits(QSizeF()).width());
    width = std::min(width, windowBounds.width() - 2 * kMargin);
    const qreal height = kHeight + kArrowHeight;
    // In a window from 0 to 320, a bar 200 wide for a target centred at 300 would start at 200 and
    // is moved to 115, which leaves the margin. The inner max keeps the upper bound from falling
    // below the lower, as std::clamp requires.
    const qreal x =
        std::clamp(target.center().x() - width / 2, windowBounds.left() + kMargin,
                   std::max(windowBounds.left() + kMargin, windowBounds.right() - kMargin - width));
    qreal y = target.top() - height;
    // The bar and arrow take 48 points: a target 53 below the window's top still has the bar above
    // it, one at 52 has it below.
    arrowDown_ = y >= windowBounds.top() + kMargin;
    if (!arrowDown_)
        y = std::min(target.bottom(), windowBounds.bottom() - height);
    // The arrow reaches 10 points to either side of its tip, so 12 from the ends keeps its foot on
    // the bar.
    arrowX_ = std::clamp(target.center().x() - x, 12.0, std::max(12.0, width - 12));
    setFrame(QRectF(std::round(x), std::round(y), width, height));
    setNeedsLayout();
    setNeedsDisplay();
}

View* MenuView::hitTest(const QPointF& point, TouchEvent* event)
{
    View* hit = View::hitTest(point, event);
    if (hit == this)
        return this;
    if (hit == nullptr && event != nullptr && elsewhere_) {
        // Runs a copy, as the handler may replace elsewhere_ while it is being called.
        const std::function<void()> handler = elsewhere_;
        handler();
    }
    return hit;
}

void MenuView::layoutSubviews()
{
    qreal x = 0;
    const qreal top = arrowDown_ ? 0 : kArrowHeight;
    for (const std::shared_ptr<Button>& b : buttons_) {
        // Rounded up as in placeAt(), so that the widths add up to the sum taken there.
        const qreal w = std::ceil(b->sizeThatFits(QSizeF()).width());
        b->setFrame(QRectF(x, top, w, kHeight));
        x += w;
    }
}

void MenuView::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    const QRectF bar = arrowDown_ ? QRectF(b.left(), b.top(), b.width(), kHeight)
                                  : QRectF(b.left(), b.top() + kArrowHeight, b.width(), kHeight);
    Path shape = Path::roundedRect(bar, 7);
    Path arrow;
    if (arrowDown_) {
        // The foot overlaps the bar by a point, so no seam shows between the two shapes.
        arrow.moveTo(arrowX_ - kArrowHeight, bar.bottom() - 1);
        arrow.addLineTo(arrowX_, b.bottom());
        arrow.addLineTo(arrowX_ + kArrowHeight, bar.bottom() - 1);
    } else {
        arrow.moveTo(arrowX_ - kArrowHeight, bar.top() + 1);
        arrow.addLineTo(arrowX_, b.top());
        arrow.addLineTo(arrowX_ + kArrowHeight, bar.top() + 1);
    }
    arrow.closePath();
    shape.addPath(arrow);
    g.saveGState();
    g.clipToPath(shape);
    g.drawLinearGradient(Gradient({Color::fromWhite(0.35, 0.95), Color::fromWhite(0.1, 0.95)}, {0.0, 0.5}),
                         bar.topLeft(), bar.bottomLeft(), true, true);
    g.restoreGState();
    g.saveGState();
    g.setFillColor(Color::fromWhite(0, 0.6));
    qreal x = 0;
    // Three buttons of 50, 60 and 70 get lines at 50 and 110. Writing i + 1 avoids the wrap of
    // size() - 1 when there are no buttons.
    for (size_t i = 0; i + 1 < buttons_.size(); ++i) {
        x += buttons_[i]->frame().width();
        g.fillRect(QRectF(x, bar.top() + 1, 1, bar.height() - 2));
    }
    g.restoreGState();
}
