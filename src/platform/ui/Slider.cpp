/*
 * Maps a value between min_ and max_ to a thumb position on a track, and back. thumbRectForBounds
 * goes from value to position for drawing, moveTo from position to value for touches; both take
 * the track's width less the thumb's as the travel and have to be changed together. The tracking
 * methods all go through moveTo, and changedWhileTracking_ remembers until the touch ends whether
 * there is a change to report. setValue sends no event.
 */
#include "platform/ui/Slider.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kThumb = 23;

} // namespace

Slider::Slider()
{
    setOpaque(false);
}

Slider::Slider(const QRectF& frame) : Control(frame)
{
    setOpaque(false);
}

void Slider::setValue(float value, bool)
{
    // NaN would pass through the clamp and never compare equal to the old value.
    if (!std::isfinite(value))
        return;
    // std::clamp requires its lower bound not to exceed the upper one, which the inner max
    // guarantees.
    value = std::clamp(value, min_, std::max(min_, max_));
    if (value == value_)
        return;
    value_ = value;
    setNeedsDisplay();
}

void Slider::setMinimumValue(float value)
{
    min_ = value;
    // Pulls the maximum along so that the range never turns over: with 0 to 1, a minimum of 5
    // gives 5 to 5 and the value becomes 5.
    if (max_ < min_)
        max_ = min_;
    setValue(value_);
    // Needed besides setValue, which returns early when the value still fits, although the thumb
    // moves with the range.
    setNeedsDisplay();
}

void Slider::setMaximumValue(float value)
{
    max_ = value;
    if (min_ > max_)
        min_ = max_;
    setValue(value_);
    setNeedsDisplay();
}

QRectF Slider::trackRectForBounds(const QRectF& b) const
{
    return QRectF(b.x() + 2, b.center().y() - 4.5, std::max(0.0, b.width() - 4), 9);
}

QRectF Slider::thumbRectForBounds(const QRectF& b, const QRectF& track, float value) const
{
    // An empty range puts the thumb at the left end instead of dividing by zero.
    const qreal span = max_ > min_ ? (value - min_) / (max_ - min_) : 0;
    const qreal x = track.x() + span * std::max(0.0, track.width() - kThumb);
    return QRectF(x, b.center().y() - kThumb / 2, kThumb, kThumb);
}

QSizeF Slider::sizeThatFits(const QSizeF& size) const
{
    return QSizeF(std::max(size.width(), 2 * kThumb), kThumb);
}

// Puts the thumb's centre at x, hence the half thumb taken off. In bounds 127 wide starting at 0,
// the track starts at 2 and is 123 wide, leaving a travel of 100; x = 63.5 gives (63.5 - 2 - 11.5)
// / 100 = 0.5, the middle of the range.
void Slider::moveTo(qreal x, TouchEvent* event, bool send)
{
    const QRectF track = trackRectForBounds(bounds());
    // At least 1, so that a track no wider than the thumb does not lead to a division by zero.
    const qreal travel = std::max(1.0, track.width() - kThumb);
    const qreal span = std::clamp((x - track.x() - kThumb / 2) / travel, 0.0, 1.0);
    const float v = float(min_ + span * (max_ - min_));
    if (v == value_)
        return;
    value_ = v;
    setNeedsDisplay();
    changedWhileTracking_ = true;
    if (send)
        sendActionsForControlEvents(ControlEventValueChanged, event);
}

bool Slider::beginTrackingWithTouch(const Touch* touch, TouchEvent* event)
{
    changedWhileTracking_ = false;
    moveTo(touch->locationInView(this).x(), event, continuous_);
    return true;
}

bool Slider::continueTrackingWithTouch(const Touch* touch, TouchEvent* event)
{
    moveTo(touch->locationInView(this).x(), event, continuous_);
    return true;
}

void Slider::endTrackingWithTouch(const Touch* touch, TouchEvent* event)
{
    moveTo(touch->locationInView(this).x(), event, continuous_);
    // A slider that is not continuous reports the whole drag once, here. The flag stays set even
    // if the thumb was dragged back to where it began.
    if (!continuous_ && changedWhileTracking_)
        sendActionsForControlEvents(ControlEventValueChanged, event);
    changedWhileTracking_ = false;
}

bool Slider::keyPressed(const KeyPress& key)
{
    const int step = key.is(Qt::Key_Right) ? 1 : key.is(Qt::Key_Left) ? -1 : 0;
    if (!isFirstResponder() || !isEnabled() || step == 0)
        return Control::keyPressed(key);
    const float before = value_;
    setValue(value_ + float(step) * (max_ - min_) / 20);
    // setValue stops at the ends of the range, so an arrow pressed there changes nothing and sends
    // nothing.
    if (value_ != before) {
        const View::Ptr keep = shared_from_this();
        sendActionsForControlEvents(ControlEventValueChanged);
    }
    return true;
}

void Slider::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    const QRectF track = trackRectForBounds(b);
    const QRectF thumb = thumbRectForBounds(b, track, value_);
    g.saveGState();
    const Path shape = Path::roundedRect(track, track.height() / 2);
    g.addPath(shape);
    g.clip();
    g.setFillColor(Color::fromWhite(0.9));
    g.fillRect(track);
    g.setFillColor(Color(0.16, 0.45, 0.9));
    // The fill ends under the thumb's centre, where the thumb drawn later hides its edge.
    g.fillRect(QRectF(track.x(), track.y(), thumb.center().x() - track.x(), track.height()));
    g.restoreGState();
    g.saveGState();
    g.setStrokeColor(Color::fromWhite(0.55));
    g.drawPath(shape, PathDrawingMode::Stroke);
    g.addEllipseInRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5));
    g.clip();
    g.drawLinearGradient(Gradient({Color::whiteColor(), Color::fromWhite(0.8)}), thumb.topLeft(), thumb.bottomLeft());
    g.restoreGState();
    g.saveGState();
    g.setStrokeColor(Color::fromWhite(0.5));
    // The ellipse is added again because the outline is stroked outside the clip that held the
    // thumb's gradient.
    g.addEllipseInRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5));
    g.strokePath();
    g.restoreGState();
}
