/*
 * Measures and paints the button of a bar item. The setters store the look, and drawRect() builds
 * it up in layers: a plate (or, for a plain item, a glow while touched), then the title and image
 * from Button, then the glyph on top. sizeThatFits() works from the same shape and glyph, so the
 * bar has to lay out again after they change; the setters here only ask for a repaint.
 */
#include "platform/ui/BarItemButton.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Bar.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace {

// The glyphs are drawn with fixed offsets that assume a box of this size, so changing it alone
// would put them off centre.
constexpr qreal kGlyphSize = 20;
constexpr qreal kPadding = 10;
constexpr qreal kBackPoint = 10;

// Runs from the tip at the middle of the left edge along the top, down the right side and back
// along the bottom. Only the right corners are rounded; the left ones lie kBackPoint in from the
// tip.
Path backPlate(const QRectF& r, qreal radius)
{
    Path p;
    p.moveTo(r.left(), r.center().y());
    p.addLineTo(r.left() + kBackPoint, r.top());
    p.addArcToPoint(r.right(), r.top(), r.right(), r.bottom(), radius);
    p.addArcToPoint(r.right(), r.bottom(), r.left(), r.bottom(), radius);
    p.addLineTo(r.left() + kBackPoint, r.bottom());
    p.closePath();
    return p;
}

} // namespace

BarItemButton::BarItemButton() : Button(ButtonType::Custom)
{
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
    setFont(Font::boldSystemFont(12));
    setTitleColor(Color::whiteColor());
    setTitleColor(Color::fromWhite(1, 0.5), ControlStateDisabled);
    setTitleShadowColor(Color::fromWhite(0, 0.5));
    setTitleShadowOffset(QSizeF(0, -1));
    // setShape() returns early for the shape the button already has, so the starting insets are
    // set here.
    setContentEdgeInsets({0, kPadding, 0, kPadding});
}

void BarItemButton::setShape(Shape shape)
{
    if (shape_ == shape)
        return;
    shape_ = shape;
    EdgeInsets insets{0, kPadding, 0, kPadding};
    // Moves the content away from the tip: 15 on the left against 10 on the right.
    if (shape == Shape::Back)
        insets.left += kBackPoint / 2;
    setContentEdgeInsets(insets);
    setNeedsDisplay();
}

void BarItemButton::setTint(const Color& tint)
{
    tint_ = tint;
    setNeedsDisplay();
}

void BarItemButton::setGlyph(std::optional<BarButtonSystemItem> glyph)
{
    glyph_ = glyph;
    setNeedsDisplay();
}

void BarItemButton::setFixedWidth(qreal width)
{
    // Read by sizeThatFits() alone, so it takes effect at the next layout. Negative widths become
    // 0, which means as wide as the content.
    fixedWidth_ = std::max<qreal>(0, width);
}

void BarItemButton::stateChanged()
{
    Button::stateChanged();
    // The plate, the glow and the glyph colour depend on the highlighted and enabled states, so
    // they have to be painted again.
    setNeedsDisplay();
}

QSizeF BarItemButton::sizeThatFits(const QSizeF& size) const
{
    // A glyph needs 20 + 2 * 10 = 40. A plain item keeps that, a bordered one is raised to the
    // minimum of 44, and the back shape comes to 45.
    qreal width = glyph_ ? kGlyphSize + 2 * kPadding : Button::sizeThatFits(size).width();
    if (shape_ == Shape::Back)
        width += kBackPoint / 2;
    width = std::max<qreal>(width, shape_ == Shape::Plain ? 30 : 44);
    // A fixed width replaces the result altogether, even below the minimum.
    if (fixedWidth_ > 0)
        width = fixedWidth_;
    return QSizeF(std::ceil(width), kHeight);
}

void BarItemButton::drawRect(Graphics& g, const QRectF& rect)
{
    const QRectF b = bounds();
    if (shape_ != Shape::Plain)
        drawPlate(g, b);
    else if (isHighlighted()) {
        // Plain items glow where they are touched.
        g.saveGState();
        g.setFillColor(Color::fromWhite(1, 0.35));
        // The ellipse is 32 wide and centred, and reaches 4 beyond the top and bottom. At a width
        // of 60 it is inset by 14 on each side; at 30 the inset is -1, so it spills over by 1.
        g.fillEllipseInRect(b.adjusted(b.width() / 2 - 16, -4, -(b.width() / 2 - 16), 4));
        g.restoreGState();
    }
    // Painted after the plate, which would otherwise cover the title.
    Button::drawRect(g, rect);
    if (glyph_)
        drawGlyph(g, QRectF(b.center().x() - kGlyphSize / 2, b.center().y() - kGlyphSize / 2, kGlyphSize,
                            kGlyphSize));
}

void BarItemButton::drawPlate(Graphics& g, const QRectF& bounds)
{
    // The outline is 1 wide and centred on the path, so half a point of inset keeps its outer half
    // within the bounds.
    const QRectF plate = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = 5;
    const Path shape = shape_ == Shape::Back ? backPlate(plate, radius) : Path::roundedRect(plate, radius);
    Color base = (tint_.isNull() ? Bar::defaultTint() : tint_);
    // The done shape has a blue of its own and ignores the tint. Highlighting then darkens
    // whichever colour was chosen.
    if (shape_ == Shape::Done)
        base = Color(0.15, 0.38, 0.85);
    if (isHighlighted())
        base = Bar::scaledColor(base, 0.7);
    g.saveGState();
    if (!isEnabled())
        g.setAlpha(0.5);
    g.addPath(shape);
    g.clip();
    g.drawLinearGradient(
        Gradient({Bar::scaledColor(base, 1.25), base, Bar::scaledColor(base, 0.85)}, {0.0, 0.5, 1.0}),
        plate.topLeft(), plate.bottomLeft());
    // Ends the clip before the outline is stroked, or the outer half of the line would be cut off.
    // The alpha of a disabled button ends here too, so its outline keeps full strength.
    g.restoreGState();
    g.saveGState();
    g.setStrokeColor(Bar::scaledColor(base, 0.5));
    g.setLineWidth(1);
    g.drawPath(shape, PathDrawingMode::Stroke);
    g.restoreGState();
}

// Must be called with a glyph set, since the switch reads it without a check. The box a is
// kGlyphSize on each side, and the shapes are placed by offsets from its edges and centre.
void BarItemButton::drawGlyph(Graphics& g, const QRectF& a)
{
    g.saveGState();
    g.setFillColor(isEnabled() ? Color::whiteColor() : Color::fromWhite(1, 0.5));
    g.setStrokeColor(isEnabled() ? Color::whiteColor() : Color::fromWhite(1, 0.5));
    g.setLineWidth(2);
    g.setLineCap(LineCap::Round);
    g.setLineJoin(LineJoin::Round);
    g.setShadow(QSizeF(0, -1), 0, Color::fromWhite(0, 0.5));
    const qreal l = a.left(), t = a.top(), r = a.right(), bt = a.bottom();
    const qreal cx = a.center().x(), cy = a.center().y();
    switch (*glyph_) {
    case BarButtonSystemItem::Add:
        // Each two points make one line. In a box at the origin these run from (10, 3) to (10, 17)
        // and from (3, 10) to (17, 10).
        g.strokeLineSegments({{cx, t + 3}, {cx, bt - 3}, {l + 3, cy}, {r - 3, cy}});
        break;
    case BarButtonSystemItem::Compose:
        g.strokeRect(QRectF(l + 2, t + 5, 13, 13));
        g.strokeLineSegments({{l + 8, t + 12}, {r - 1, t + 1}});
        break;
    case BarButtonSystemItem::Action:
        g.strokeRect(QRectF(l + 3, t + 8, 14, 11));
        // A shaft and the two strokes of an arrowhead; the tip is repeated because each line needs
        // both of its ends.
        g.strokeLineSegments(
            {{cx, t + 14}, {cx, t + 1}, {cx, t + 1}, {cx - 4, t + 5}, {cx, t + 1}, {cx + 4, t + 5}});
        break;
    case BarButtonSystemItem::Camera:
        g.fillRect(QRectF(l + 1, t + 6, 18, 12));
        g.fillRect(QRectF(l + 6, t + 3, 8, 4));
        // The lens takes a darker tint so that it shows against the body just filled.
        g.setFillColor(Bar::scaledColor((tint_.isNull() ? Bar::defaultTint() : tint_), 0.8));
        g.fillEllipseInRect(QRectF(cx - 4, t + 8, 8, 8));
        break;
    case BarButtonSystemItem::Refresh:
        g.beginPath();
        // The arc spans 5.2 radians, leaving a gap of about 1.1 where the arrowhead goes.
        g.addArc(cx, cy, 7, 0.3, 5.5, false);
        g.strokePath();
        g.strokeLineSegments({{cx + 6, cy - 7}, {cx + 7, cy - 2}, {cx + 7, cy - 2}, {cx + 2, cy - 3}});
        break;
    case BarButtonSystemItem::Search:
        g.strokeEllipseInRect(QRectF(l + 2, t + 2, 11, 11));
        g.strokeLineSegments({{l + 11, t + 11}, {r - 2, bt - 2}});
        break;
    case BarButtonSystemItem::Trash:
        g.strokeRect(QRectF(l + 5, t + 6, 10, 12));
        g.strokeLineSegments({{l + 3, t + 4}, {r - 3, t + 4}, {cx - 2, t + 2}, {cx + 2, t + 2}});
        break;
    case BarButtonSystemItem::Stop:
        g.strokeLineSegments({{l + 4, t + 4}, {r - 4, bt - 4}, {r - 4, t + 4}, {l + 4, bt - 4}});
        break;
    case BarButtonSystemItem::Play:
        g.beginPath();
        g.moveTo(l + 5, t + 3);
        g.addLineTo(r - 3, cy);
        g.addLineTo(l + 5, bt - 3);
        g.closePath();
        g.fillPath();
        break;
    case BarButtonSystemItem::Pause:
        g.fillRect(QRectF(l + 4, t + 3, 4, 14));
        g.fillRect(QRectF(r - 8, t + 3, 4, 14));
        break;
    case BarButtonSystemItem::Rewind:
    case BarButtonSystemItem::FastForward: {
        const bool back = *glyph_ == BarButtonSystemItem::Rewind;
        // Two triangles, each 9 wide, that meet at the centre: in a box at the origin they cover 1
        // to 10 and 10 to 19. For Rewind the tips point left.
        for (const qreal x0 : {l + 1.0, cx}) {
            g.beginPath();
            g.moveTo(back ? x0 + 9 : x0, t + 4);
            g.addLineTo(back ? x0 : x0 + 9, cy);
            g.addLineTo(back ? x0 + 9 : x0, bt - 4);
            g.closePath();
            g.fillPath();
        }
        break;
    }
    case BarButtonSystemItem::Reply:
        g.beginPath();
        g.moveTo(l + 2, cy);
        g.addLineTo(l + 9, t + 4);
        g.addLineTo(l + 9, bt - 4);
        g.closePath();
        g.fillPath();
        g.beginPath();
        g.moveTo(l + 9, cy);
        g.addQuadCurveToPoint(r - 2, cy - 2, r - 2, bt - 2);
        g.strokePath();
        break;
    case BarButtonSystemItem::Organize:
        g.strokeRect(QRectF(l + 2, t + 6, 16, 11));
        g.strokeLineSegments({{l + 2, t + 6}, {l + 5, t + 3}, {l + 5, t + 3}, {l + 9, t + 3}});
        break;
    case BarButtonSystemItem::Bookmarks:
        g.strokeRect(QRectF(l + 4, t + 2, 12, 16));
        g.strokeLineSegments({{l + 8, t + 2}, {l + 8, t + 18}});
        break;
    case BarButtonSystemItem::PageCurl:
        g.beginPath();
        g.moveTo(l + 2, bt - 2);
        g.addLineTo(r - 2, bt - 2);
        g.addQuadCurveToPoint(r - 4, t + 4, l + 2, t + 2);
        g.strokePath();
        break;
    // A glyph without a case leaves the button with its plate only.
    default:
        break;
    }
    g.restoreGState();
}
