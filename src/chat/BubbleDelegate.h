#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class Bubble;
class Graphics;
class TouchEvent;

// The content of a balloon that is more than plain text: link-aware text, a map picture, a file.
// Its row model owns it; the balloon that shows it holds the row model.
class BubbleDelegate {
public:
    virtual ~BubbleDelegate() = default;

    // Points are in the balloon's coordinates; true means the content used the touch and wants
    // the balloon redrawn.
    virtual bool handleTouchEnded(const QPointF& point, TouchEvent* event) = 0;
    virtual bool handleTouchBegan(const QPointF& point, TouchEvent* event) { return false; }
    virtual bool handleTouchCancelled(const QPointF& point, TouchEvent* event) { return false; }
    // The size the content needs within the width.
    virtual QSizeF size(int maxWidth) const = 0;
    // size(maxWidth).height(); a row's height needs no more.
    virtual qreal height(int maxWidth) const { return size(maxWidth).height(); }
    virtual void setTouchEnabled(bool enabled) = 0;
    virtual bool touchEnabled() const = 0;
    // The balloon starts showing this content; it may add views to the balloon.
    virtual void setUpForBubble(Bubble& bubble) {}
    // Draws into the rectangle of the balloon; the default draws nothing.
    virtual void drawRectForBubble(Graphics& g, const QRectF& rect, Bubble& bubble) {}
};
