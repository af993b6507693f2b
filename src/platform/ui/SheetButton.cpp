#include "platform/ui/SheetButton.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"

SheetButton::SheetButton(Kind kind) : Button(ButtonType::Custom), kind_(kind)
{
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
    const bool alert = kind == Kind::Alert || kind == Kind::AlertCancel;
    setFont(Font::boldSystemFont(alert ? 18 : 19));
    if (alert) {
        setTitleColor(Color::whiteColor());
        setTitleShadowColor(Color::fromWhite(0, 0.5));
        setTitleShadowOffset(QSizeF(0, -1));
    } else {
        setTitleColor(kind == Kind::SheetDestructive ? Color::whiteColor() : Color::fromWhite(0.15));
        setTitleColor(Color::whiteColor(), ControlStateHighlighted);
    }
}

void SheetButton::stateChanged()
{
    Button::stateChanged();
    setNeedsDisplay();
}

void SheetButton::drawRect(Graphics& g, const QRectF& rect)
{
    const QRectF plate = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    const Path shape = Path::roundedRect(plate, kind_ == Kind::Alert || kind_ == Kind::AlertCancel ? 6 : 8);
    Gradient fill;
    Color rim;
    switch (kind_) {
    case Kind::Alert:
        fill = Gradient({Color::fromWhite(1, isHighlighted() ? 0.45 : 0.35),
                         Color::fromWhite(1, isHighlighted() ? 0.25 : 0.12)},
                        {0.0, 0.5});
        rim = Color::fromWhite(0, 0.6);
        break;
    case Kind::AlertCancel:
        fill = Gradient({Color::fromWhite(1, isHighlighted() ? 0.3 : 0.18),
                         Color::fromWhite(0, isHighlighted() ? 0.1 : 0.2)},
                        {0.0, 0.5});
        rim = Color::fromWhite(0, 0.7);
        break;
    case Kind::Sheet:
        fill = isHighlighted() ? Gradient({Color(0.02, 0.55, 0.96), Color(0.0, 0.37, 0.89)})
                               : Gradient({Color::whiteColor(), Color::fromWhite(0.88)});
        rim = Color::fromWhite(0.45);
        break;
    case Kind::SheetDestructive:
        fill = Gradient({Color(0.95, 0.35, 0.33), Color(isHighlighted() ? 0.6 : 0.8, 0.07, 0.06)});
        rim = Color(0.4, 0.05, 0.05);
        break;
    }
    g.saveGState();
    g.addPath(shape);
    g.clip();
    g.drawLinearGradient(fill, plate.topLeft(), plate.bottomLeft());
    g.restoreGState();
    g.saveGState();
    g.setStrokeColor(rim);
    g.setLineWidth(1);
    g.drawPath(shape, PathDrawingMode::Stroke);
    g.restoreGState();
    Button::drawRect(g, rect);
}
