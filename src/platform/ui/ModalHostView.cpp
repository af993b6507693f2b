/*
 * Places a presented view by its style and slides it in and out. One calculation gives the resting
 * frame from the host's current bounds, and setting the view, laying out and animating in all use
 * it. The dimming is a separate view beneath the presented one and fades along with the slide. The
 * host leaves taking the view away after it has slid out to the caller's completion handler.
 */
#include "platform/ui/ModalHostView.h"

#include <algorithm>

namespace {

constexpr qreal kSheetMargin = 20;
constexpr qreal kDimAlpha = 0.4;

} // namespace

ModalHostView::ModalHostView(const QRectF& frame, ModalPresentationStyle style,
                             const std::shared_ptr<View>& context)
    : View(frame), style_(style), context_(context)
{
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (style == ModalPresentationStyle::PageSheet || style == ModalPresentationStyle::FormSheet) {
        dim_ = std::make_shared<View>(bounds());
        dim_->setOpaque(false);
        dim_->setBackgroundColor(Color::fromWhite(0, kDimAlpha));
        dim_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        // Touches on the dimming fall to the host itself, whose empty touch handlers end them
        // there.
        dim_->setUserInteractionEnabled(false);
        addSubview(dim_);
    }
}

void ModalHostView::setPresentedView(const std::shared_ptr<View>& view)
{
    // The view may have moved to another parent since; it is then left where it is.
    if (presented_ && presented_->superview() == this)
        presented_->removeFromSuperview();
    presented_ = view;
    if (!view)
        return;
    view->setFrame(presentedFrame());
    addSubview(view);
}

QRectF ModalHostView::presentedFrame() const
{
    const QRectF b = bounds();
    switch (style_) {
    case ModalPresentationStyle::FullScreen:
        return b;
    case ModalPresentationStyle::PageSheet: {
        const qreal w = std::min(kPageSheetWidth, b.width());
        return QRectF(b.left() + (b.width() - w) / 2, b.top(), w, b.height());
    }
    // In 1024 x 768 the form is 540 x 620 at (242, 74); in 320 x 480 it shrinks to 280 x 440 at
    // (20, 20).
    case ModalPresentationStyle::FormSheet: {
        // Never larger than the window leaves room for.
        const qreal w = std::min(kFormSheetWidth, std::max<qreal>(0, b.width() - 2 * kSheetMargin));
        const qreal h = std::min(kFormSheetHeight, std::max<qreal>(0, b.height() - 2 * kSheetMargin));
        return QRectF(b.left() + (b.width() - w) / 2, b.top() + (b.height() - h) / 2, w, h);
    }
    case ModalPresentationStyle::CurrentContext:
        // The presenter's view is held weakly and may be gone or in another window, where
        // converting its bounds makes no sense; the whole host is used then.
        if (const std::shared_ptr<View> context = context_.lock(); context && context->window() == window())
            return context->convertRectToView(context->bounds(), this);
        return b;
    }
    return b;
}

void ModalHostView::layoutSubviews()
{
    // Setting the resting frame during a slide would cut the movement short.
    if (presented_ && presented_->superview() == this && !presented_->isAnimating())
        presented_->setFrame(presentedFrame());
}

void ModalHostView::animateIn(bool animated, std::function<void()> done)
{
    if (!presented_ || !animated) {
        if (done)
            done();
        return;
    }
    const QRectF target = presentedFrame();
    // Moves the top edge to the host's bottom: a form at y = 74 in a height of 768 starts 694
    // points lower.
    presented_->setFrame(target.translated(0, bounds().bottom() - target.top()));
    if (dim_)
        dim_->setAlpha(0);
    slide(target, 1, std::move(done));
}

void ModalHostView::animateOut(bool animated, std::function<void()> done)
{
    if (!presented_ || !animated) {
        if (done)
            done();
        return;
    }
    // Starts from where the view is now, not from its resting frame, so it does not jump first.
    const QRectF frame = presented_->frame();
    slide(frame.translated(0, bounds().bottom() - frame.top()), 0, std::move(done));
}

void ModalHostView::slide(const QRectF& to, qreal dimAlpha, std::function<void()> done)
{
    // The blocks hold the views themselves instead of the host, so they do not depend on the host
    // still being there.
    const std::shared_ptr<View> presented = presented_;
    const std::shared_ptr<View> dim = dim_;
    View::animate(
        kAnimationDuration,
        [presented, dim, to, dimAlpha] {
            presented->setFrame(to);
            if (dim)
                dim->setAlpha(dimAlpha);
        },
        [done](bool) {
            if (done)
                done();
        });
}

View* ModalHostView::hitTest(const QPointF& point, TouchEvent* event)
{
    View* hit = View::hitTest(point, event);
    if (hit == this && style_ == ModalPresentationStyle::CurrentContext)
        return nullptr;
    return hit;
}
