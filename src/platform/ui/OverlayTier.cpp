/*
 * Finds or makes the view for one rank in a window's overlay, keeping the tiers sorted by rank.
 */
#include "platform/ui/OverlayTier.h"

#include "platform/ui/Window.h"

OverlayTier::OverlayTier(const QRectF& frame, Rank rank) : PassThroughView(frame), rank_(rank)
{
    setOpaque(false);
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

View* OverlayTier::in(Window* window, Rank rank)
{
    if (window == nullptr)
        return nullptr;
    View* overlay = window->overlayLevel();
    int index = 0;
    for (const View::Ptr& sub : overlay->subviews()) {
        if (auto* tier = dynamic_cast<OverlayTier*>(sub.get())) {
            if (tier->rank_ == rank)
                return tier;
            if (tier->rank_ > rank)
                break;
        }
        // Views that are not tiers count too. With Modal and Alert present, Popover stops at Alert
        // with index 1 and goes between them.
        ++index;
    }
    std::shared_ptr<OverlayTier> tier(new OverlayTier(overlay->bounds(), rank));
    overlay->insertSubviewAt(tier, index);
    return tier.get();
}
