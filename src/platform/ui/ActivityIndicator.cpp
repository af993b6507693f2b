/*
 * Draws a ring of spokes that fade behind a bright leading one. startAnimating sets up a repeating
 * timer whose ticks advance step_ and ask for a redraw, and drawRect turns step_ into the
 * brightness of the spokes. stopAnimating and the destructor invalidate that timer.
 */
#include "platform/ui/ActivityIndicator.h"

#include "platform/core/Timer.h"
#include "platform/graphics/Graphics.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kSpokes = 12;

} // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : style_(style)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    setColor(style == ActivityIndicatorStyle::Gray ? Color::grayColor() : Color::whiteColor());
    setFrame(QRectF(0, 0, side(), side()));
    setHidden(true);
}

ActivityIndicator::~ActivityIndicator()
{
    if (timer_)
        timer_->invalidate();
}

qreal ActivityIndicator::side() const
{
    return style_ == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style)
{
    style_ = style;
    color_ = style == ActivityIndicatorStyle::Gray ? Color::grayColor() : Color::whiteColor();
    // Keeps the top left corner, so a change of size grows or shrinks the view to the right and
    // down.
    setFrame(QRectF(frame().topLeft(), QSizeF(side(), side())));
    setNeedsDisplay();
}

void ActivityIndicator::setColor(const Color& color)
{
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool hides)
{
    hidesWhenStopped_ = hides;
    // While it animates the choice is just stored; stopAnimating applies it.
    if (!animating_)
        setHidden(hides);
}

void ActivityIndicator::startAnimating()
{
    // A second start would set up another timer and lose the pointer to the first.
    if (animating_)
        return;
    animating_ = true;
    setHidden(false);
    timer_ = Timer::schedule(1.0 / kSpokes, true, lifetime_, [this](Timer&) {
        step_ = (step_ + 1) % kSpokes;
        setNeedsDisplay();
    });
}

void ActivityIndicator::stopAnimating()
{
    if (!animating_)
        return;
    animating_ = false;
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_)
        setHidden(true);
    setNeedsDisplay();
}

QSizeF ActivityIndicator::sizeThatFits(const QSizeF&) const
{
    return QSizeF(side(), side());
}

void ActivityIndicator::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    const qreal r = std::min(b.width(), b.height()) / 2;
    const QPointF c = b.center();
    g.saveGState();
    g.setLineCap(LineCap::Round);
    g.setLineWidth(std::max(2.0, r / 4.5));
    for (int i = 0; i < kSpokes; ++i) {
        // Steps since the spoke was the leading one. With step_ at 2, spoke 2 has age 0, spoke 1
        // has 1 and spoke 3 has 11; adding kSpokes keeps the left side of % from going negative.
        const int age = (step_ - i + kSpokes) % kSpokes;
        // The oldest spoke, age 11, keeps 1 - 0.77 = 0.23 of the colour's alpha.
        g.setStrokeColor(color_.withAlpha(color_.alpha() * (1.0 - age * 0.07)));
        const qreal angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        const qreal inner = r * 0.5;
        const qreal outer = r * 0.9;
        g.moveTo(c.x() + inner * std::cos(angle), c.y() + inner * std::sin(angle));
        g.addLineTo(c.x() + outer * std::cos(angle), c.y() + outer * std::sin(angle));
        g.strokePath();
    }
    g.restoreGState();
}
