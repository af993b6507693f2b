#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/Button.h"
#include "platform/ui/ControllerTypes.h"

#include <optional>

// The button a bar shows for an item: a plain glowing title or picture on a toolbar, a
// bordered plate in the bar's tint, a blue plate for the done style, or the back button's plate
// with its point at the left. System items draw their own glyphs.
class BarItemButton : public Button {
public:
    enum class Shape { Plain, Bordered, Done, Back };

    static constexpr qreal kHeight = 30;

    BarItemButton();

    Shape shape() const { return shape_; }
    void setShape(Shape shape);
    const Color& tint() const { return tint_; }
    void setTint(const Color& tint);
    // A system item whose glyph is drawn instead of a title.
    void setGlyph(std::optional<BarButtonSystemItem> glyph);
    bool hasGlyph() const { return glyph_.has_value(); }
    void setFixedWidth(qreal width);

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

protected:
    void stateChanged() override;

private:
    void drawPlate(Graphics& g, const QRectF& bounds);
    void drawGlyph(Graphics& g, const QRectF& area);

    Shape shape_ = Shape::Bordered;
    Color tint_;
    std::optional<BarButtonSystemItem> glyph_;
    qreal fixedWidth_ = 0;
};
