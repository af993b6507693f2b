/*
 * Paints the plate and focus ring of an alert's or sheet's button beneath what Button draws, and
 * lets the keyboard work a group of such buttons. The group is no object of its own: the static
 * methods take it as a vector, while each button carries its index_ and keyed_ flag. walkOrPress
 * offers a key to moveKeyed first and looks for Return afterwards. The owner has to give the
 * buttons distinct indices beforehand, because -1, the default, also stands for no button.
 */
#include "platform/ui/SheetButton.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"

#include <algorithm>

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
        // A plain sheet button turns from white to blue while highlighted, so its dark title has
        // to turn white with it. The red one has a white title in both states.
        setTitleColor(kind == Kind::SheetDestructive ? Color::whiteColor() : Color::fromWhite(0.15));
        setTitleColor(Color::whiteColor(), ControlStateHighlighted);
    }
}

void SheetButton::stateChanged()
{
    Button::stateChanged();
    // The plate's colours depend on isHighlighted, so a change of state needs a redraw.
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
    // drawsFocusRing answers false for this class, so the ring depends on keyed_ alone and is
    // painted here.
    if (keyed_)
        drawFocusRing(g, bounds());
    // Comes last, since the plate would cover what the base class paints.
    Button::drawRect(g, rect);
}

int SheetButton::keyedIndex(const std::vector<std::shared_ptr<SheetButton>>& buttons)
{
    for (const auto& button : buttons)
        if (button->keyed_)
            return button->index_;
    return -1;
}

void SheetButton::setKeyedIndex(const std::vector<std::shared_ptr<SheetButton>>& buttons, int index)
{
    // Sets one flag and clears the others in the same pass. An index that no button has clears the
    // ring everywhere.
    for (const auto& button : buttons)
        button->setKeyed(button->index_ == index);
}

bool SheetButton::moveKeyed(const std::vector<std::shared_ptr<SheetButton>>& buttons, const KeyPress& key)
{
    int step = 0;
    if (key.is(Qt::Key_Down) || key.is(Qt::Key_Right))
        step = 1;
    else if (key.is(Qt::Key_Up) || key.is(Qt::Key_Left))
        step = -1;
    if (step == 0)
        return false;
    std::vector<SheetButton*> order;
    for (const auto& button : buttons)
        if (!button->isHidden())
            order.push_back(button.get());
    // An arrow counts as handled even when there is no visible button to go to.
    if (order.empty())
        return true;
    // Sorts by top edge, then by left edge for buttons side by side. Tops are compared exactly, so
    // the buttons of a row need the same top; equal frames keep their order in the vector.
    std::stable_sort(order.begin(), order.end(), [](const SheetButton* a, const SheetButton* b) {
        const QRectF fa = a->frame();
        const QRectF fb = b->frame();
        return fa.top() != fb.top() ? fa.top() < fb.top() : fa.left() < fb.left();
    });
    const auto at = std::find_if(order.begin(), order.end(), [](const SheetButton* b) { return b->keyed_; });
    const int count = int(order.size());
    // Without a ring on a visible button, a forward arrow starts at the first and a backward one
    // at the last. Otherwise the ring stops at the ends: with 3 buttons, Down from place 2 gives
    // clamp(3, 0, 2) = 2.
    const int next = at == order.end() ? (step > 0 ? 0 : count - 1)
                                       : std::clamp(int(at - order.begin()) + step, 0, count - 1);
    setKeyedIndex(buttons, order[size_t(next)]->index_);
    return true;
}

bool SheetButton::walkOrPress(const std::vector<std::shared_ptr<SheetButton>>& buttons, const KeyPress& key,
                              const std::function<void(int index)>& press)
{
    if (moveKeyed(buttons, key))
        return true;
    if (!key.isReturn())
        return false;
    // Return is reported as handled even when no button has the ring; press is then not called.
    if (const int index = keyedIndex(buttons); index >= 0)
        press(index);
    return true;
}

void SheetButton::setKeyed(bool keyed)
{
    // setKeyedIndex calls this for the whole group, so only buttons whose flag really changes are
    // redrawn.
    if (keyed_ == keyed)
        return;
    keyed_ = keyed;
    setNeedsDisplay();
}
