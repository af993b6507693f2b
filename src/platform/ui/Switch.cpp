/*
 * Draws an on/off control of fixed size and follows a touch or a key press on it. During a drag
 * on_ keeps its old value and only dragPosition_ moves; the end of the touch settles the value and
 * tells the actions, while a cancelled touch drops the drag and leaves on_ alone. Drawing takes
 * the knob's place from knobPosition(), so dragged and settled states are painted by the same
 * code.
 */
#include "platform/ui/Switch.h"

#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

Switch::Switch() : Control(QRectF(QPointF(0, 0), standardSize()))
{
    setOpaque(false);
}

Switch::Switch(const QRectF& frame) : Control(QRectF(frame.topLeft(), standardSize()))
{
    setOpaque(false);
}

// Takes the origin and drops the size: a frame of 200 x 50 at (10, 5) becomes 94 x 27 at (10, 5).
void Switch::setFrame(const QRectF& frame)
{
    Control::setFrame(QRectF(frame.topLeft(), standardSize()));
}

QSizeF Switch::sizeThatFits(const QSizeF&) const
{
    return standardSize();
}

void Switch::setOn(bool on, bool)
{
    if (on_ == on)
        return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(const Color& color)
{
    onTint_ = color;
    setNeedsDisplay();
}

qreal Switch::knobPosition() const
{
    if (dragPosition_ >= 0)
        return dragPosition_;
    return on_ ? 1.0 : 0.0;
}

bool Switch::beginTrackingWithTouch(const Touch* touch, TouchEvent*)
{
    startX_ = touch->locationInView(this).x();
    moved_ = false;
    dragPosition_ = -1;
    return true;
}

bool Switch::continueTrackingWithTouch(const Touch* touch, TouchEvent*)
{
    const qreal dx = touch->locationInView(this).x() - startX_;
    // Under 4 points the touch still counts as a tap. Once past that, moved_ stays true, so a knob
    // dragged back to its start ends as a drag.
    if (!moved_ && std::abs(dx) < 4)
        return true;
    moved_ = true;
    const qreal travel = bounds().width() - bounds().height();
    // At full size the knob travels 94 - 27 = 67 points: an off knob dragged 40 points stands at
    // about 0.6 and will switch on, dragged 30 at about 0.45 and will fall back.
    dragPosition_ = std::clamp((on_ ? 1.0 : 0.0) + dx / std::max<qreal>(1, travel), 0.0, 1.0);
    setNeedsDisplay();
    return true;
}

void Switch::endTrackingWithTouch(const Touch*, TouchEvent* event)
{
    // A tap flips the value; a drag takes the side the knob is on, and when that is the side it
    // started from no action is sent.
    const bool newValue = moved_ ? dragPosition_ >= 0.5 : !on_;
    dragPosition_ = -1;
    moved_ = false;
    if (newValue != on_) {
        on_ = newValue;
        setNeedsDisplay();
        // Sent last, so an action that reads isOn() gets the new value.
        sendActionsForControlEvents(ControlEventValueChanged, event);
    } else {
        setNeedsDisplay();
    }
}

void Switch::cancelTrackingWithEvent(TouchEvent*)
{
    dragPosition_ = -1;
    moved_ = false;
    setNeedsDisplay();
}

bool Switch::keyPressed(const KeyPress& key)
{
    if (isFirstResponder() && isEnabled() && (key.is(Qt::Key_Space) || key.isReturn())) {
        toggleByUser();
        return true;
    }
    return Control::keyPressed(key);
}

void Switch::toggleByUser()
{
    if (!isEnabled())
        return;
    // An action may let go of the last owner of this switch; this keeps it until the call returns.
    const View::Ptr keep = shared_from_this();
    on_ = !on_;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = b.height() / 2;
    const qreal pos = knobPosition();
    const Path track = Path::roundedRect(b, radius);
    const qreal knobD = b.height();
    // With the half-point inset the track is 93 x 26, so the knob's left edge runs from 0.5 to
    // 67.5.
    const qreal knobX = b.x() + pos * (b.width() - knobD);

    g.saveGState();
    g.addPath(track);
    g.clip();
    // The "ON" half slides in from the left, "OFF" from the right, split at the knob.
    g.setFillColor(onTint_);
    g.fillRect(QRectF(b.x(), b.y(), knobX + knobD / 2 - b.x(), b.height()));
    g.setFillColor(Color::fromWhite(0.93));
    g.fillRect(QRectF(knobX + knobD / 2, b.y(), b.right() - knobX - knobD / 2, b.height()));
    const Font font = Font::boldSystemFont(16);
    g.setFillColor(Color::whiteColor());
    const qreal textY = b.y() + std::floor((b.height() - font.lineHeight()) / 2);
    const qreal half = b.width() - knobD;
    // The halves slide under the track's clip: cut on purpose while they move. One slid wholly
    // out of the track is not drawn at all.
    const CutTextRecord::Pause sliding;
    // Each word is centred in the 67 points the knob leaves free and travels with it: at position
    // 1 "ON" starts at the track's left edge, at 0 it ends there.
    const QRectF onRect(knobX - half, textY, half, font.lineHeight());
    const QRectF offRect(knobX + knobD, textY, half, font.lineHeight());
    if (onRect.right() > b.x() + 0.5)
        StringDrawing::drawInRect(g, QStringLiteral("ON"), onRect, font, LineBreakMode::Clip,
                                  TextAlignment::Center);
    g.setFillColor(Color::fromWhite(0.5));
    if (offRect.left() < b.right() - 0.5)
        StringDrawing::drawInRect(g, QStringLiteral("OFF"), offRect, font, LineBreakMode::Clip,
                                  TextAlignment::Center);
    g.restoreGState();

    g.saveGState();
    g.setStrokeColor(Color::fromWhite(0.6));
    g.setLineWidth(1);
    g.drawPath(track, PathDrawingMode::Stroke);
    const QRectF knob(knobX, b.y(), knobD, knobD);
    g.addEllipseInRect(knob.adjusted(0.5, 0.5, -0.5, -0.5));
    g.clip();
    g.drawLinearGradient(
        Gradient({isHighlighted() ? Color::fromWhite(0.85) : Color::whiteColor(), Color::fromWhite(0.8)}),
        knob.topLeft(), knob.bottomLeft());
    g.restoreGState();
    // A fresh state without the knob's clip, which would cut off the outer half of the outline.
    g.saveGState();
    g.setStrokeColor(Color::fromWhite(0.55));
    g.addEllipseInRect(knob.adjusted(0.5, 0.5, -0.5, -0.5));
    g.strokePath();
    g.restoreGState();
}
