/*
 * Sets bar items out in a row and keeps the subviews in step with them. setItems() and appearance
 * changes run refresh(), which asks each item for its view, swaps the subviews and requests a
 * layout. items_ and shown_ match by index, and layoutSubviews() relies on that, so a change to
 * items_ must be followed by refresh().
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarItemButton.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kEdge = 6;
constexpr qreal kGap = 10;

} // namespace

Toolbar::Toolbar(const QRectF& frame) : Bar(frame) {}

Toolbar::~Toolbar() = default;

void Toolbar::setItems(const Items& items, bool)
{
    items_.clear();
    // Empty pointers are dropped here because the later loops dereference each item unchecked.
    for (const std::shared_ptr<BarButtonItem>& item : items)
        if (item)
            items_.push_back(item);
    refresh();
}

void Toolbar::refresh()
{
    std::vector<std::shared_ptr<View>> shown;
    for (const std::shared_ptr<BarButtonItem>& item : items_)
        shown.push_back(item->viewForBar(false, effectiveTint()));
    // Only views no longer shown are removed, so one that stays keeps its place as a subview; a
    // view that has since moved to another parent is left there.
    for (const std::shared_ptr<View>& old : shown_)
        if (old && old->superview() == this && std::find(shown.begin(), shown.end(), old) == shown.end())
            old->removeFromSuperview();
    shown_ = std::move(shown);
    for (const std::shared_ptr<View>& view : shown_)
        if (view && view->superview() != this)
            addSubview(view);
    setNeedsLayout();
}

QSizeF Toolbar::sizeThatFits(const QSizeF& size) const
{
    return QSizeF(size.width(), kHeight);
}

void Toolbar::layoutSubviews()
{
    const QRectF b = bounds();
    // Widths first: views by their size, fixed spaces by theirs, flexible spaces share the rest.
    std::vector<qreal> widths(items_.size(), 0);
    // With width 320 and views of 60 and 80 around one flexible space, used is 12 + 60 + 80 = 152
    // and the space gets 168. The views then stand at 6 and 234, and the second ends at 314, 6
    // short of the edge.
    qreal used = 2 * kEdge;
    int flexible = 0;
    bool previousWasView = false;
    for (size_t i = 0; i < items_.size(); ++i) {
        const BarButtonItem& item = *items_[i];
        if (item.isFlexibleSpace()) {
            ++flexible;
            previousWasView = false;
            continue;
        }
        if (item.isSpace()) {
            widths[i] = std::max<qreal>(0, item.width());
            previousWasView = false;
        } else if (shown_[i]) {
            widths[i] = std::min(item.sizeOnBar(QSizeF(b.width(), kHeight)).width(), b.width());
            // The gap goes only between neighbouring views; a space of either kind replaces it.
            // The placing loop below must follow the same rule, or the widths would not add up.
            if (previousWasView)
                used += kGap;
            previousWasView = true;
        }
        used += widths[i];
    }
    const qreal share = flexible > 0 ? std::max<qreal>(0, b.width() - used) / flexible : 0;
    qreal x = kEdge;
    previousWasView = false;
    for (size_t i = 0; i < items_.size(); ++i) {
        const BarButtonItem& item = *items_[i];
        if (item.isFlexibleSpace()) {
            x += share;
            previousWasView = false;
            continue;
        }
        if (item.isSpace()) {
            x += widths[i];
            previousWasView = false;
            continue;
        }
        const std::shared_ptr<View>& view = shown_[i];
        if (!view)
            continue;
        if (previousWasView)
            x += kGap;
        // The height is asked for at the final width and capped at the bar's; 30 in a bar of 44 is
        // centred at 7.
        const qreal h = std::min(item.sizeOnBar(QSizeF(widths[i], kHeight)).height(), kHeight);
        view->setFrame(QRectF(std::round(x), std::round((b.height() - h) / 2), widths[i], h));
        x += widths[i];
        previousWasView = true;
    }
}

void Toolbar::drawRect(Graphics& g, const QRectF&)
{
    drawBackground(g, true);
}
