/*
 * Turns a style, a translucency flag and a tint into a painted bar background. A change through a
 * setter runs changed(), which lets the subclass restyle its items, then asks for a repaint and
 * for a new layout of the superview. effectiveTint() settles the colour that drawBackground()
 * shades into its gradient and edge line.
 */
#include "platform/ui/Bar.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"

#include <algorithm>

Bar::Bar(const QRectF& frame) : View(frame)
{
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
}

Color Bar::scaledColor(const Color& c, qreal factor)
{
    // Clamping matters for factors above 1: a component of 0.9 scaled by 1.3 gives 1.17 and is cut
    // to 1. Alpha is not scaled.
    return Color(std::clamp(c.red() * factor, 0.0, 1.0), std::clamp(c.green() * factor, 0.0, 1.0),
                 std::clamp(c.blue() * factor, 0.0, 1.0), c.alpha());
}

void Bar::setBarStyle(BarStyle style)
{
    barStyle_ = style;
    changed();
}

void Bar::setTranslucent(bool translucent)
{
    translucent_ = translucent;
    changed();
}

void Bar::setTintColor(const Color& color)
{
    tint_ = color;
    changed();
}

Color Bar::effectiveTint() const
{
    // A style other than the default wins over a tint that was set.
    if (barStyle_ != BarStyle::Default)
        return Color::fromWhite(0.15);
    return tint_.isNull() ? defaultTint() : tint_;
}

void Bar::changed()
{
    appearanceChanged();
    setNeedsDisplay();
    // The content may now run under the bar, or no longer.
    if (View* super = superview())
        super->setNeedsLayout();
}

void Bar::drawBackground(Graphics& g, bool lineAtTop)
{
    const QRectF b = bounds();
    const Color tint = effectiveTint();
    const qreal alpha = isTranslucent() ? 0.75 : 1.0;
    g.saveGState();
    g.clipToRect(b);
    g.drawLinearGradient(Gradient({scaledColor(tint, 1.3).withAlpha(alpha), tint.withAlpha(alpha),
                                   scaledColor(tint, 0.85).withAlpha(alpha)},
                                  {0.0, 0.5, 1.0}),
                         b.topLeft(), b.bottomLeft());
    g.setFillColor(scaledColor(tint, 0.45).withAlpha(alpha));
    g.fillRect(QRectF(b.left(), lineAtTop ? b.top() : b.bottom() - 1, b.width(), 1));
    g.restoreGState();
}
