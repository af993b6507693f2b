#include "chat/BorderView.h"

#include "platform/graphics/Graphics.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/Toolbar.h"

#include <cmath>

BorderView::BorderView(const std::shared_ptr<View>& wrappedView, bool showNav) : View(QRectF())
{
    setShowNav(showNav);
    setWrappedView(wrappedView);
    setBackgroundColor(SystemColors::scrollViewTexturedBackgroundColor());
    setClipsToBounds(true);
}

void BorderView::setShowNav(bool showNav)
{
    if (showNav && !navView_) {
        navView_ = std::make_shared<Toolbar>(QRectF());
        addSubview(navView_);
    } else if (!showNav && navView_) {
        navView_->removeFromSuperview();
        navView_.reset();
    }
}

void BorderView::setShowSideBorder(bool show)
{
    showSideBorder_ = show;
    setNeedsDisplay();
}

void BorderView::setWrappedView(const std::shared_ptr<View>& view)
{
    if (view == wrappedView_)
        return;
    if (wrappedView_ && wrappedView_->superview() == this)
        wrappedView_->removeFromSuperview();
    wrappedView_ = view;
    if (wrappedView_)
        addSubview(wrappedView_);
    setNeedsLayout();
}

void BorderView::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
    setNeedsDisplay();
    setNeedsLayout();
}

void BorderView::forceInitialize()
{
    if (!initialized_)
        layoutSubviews();
}

void BorderView::layoutSubviews()
{
    initialized_ = true;
    const QRectF b = bounds();
    if (navView_) {
        navView_->sizeToFit();
        navView_->setFrame(QRectF(0, 0, std::trunc(b.width()), navView_->frame().height()));
        navView_->setAutoresizingMask(FlexibleWidth | FlexibleBottomMargin);
        bringSubviewToFront(navView_.get());
    }
    if (wrappedView_) {
        wrappedView_->setFrame(navView_ ? QRectF(0, kNavHeight, b.width(), b.height() - kNavHeight) : b);
        wrappedView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    }
}

void BorderView::drawRect(Graphics& g, const QRectF&)
{
    if (!showSideBorder_)
        return;
    const QRectF b = bounds();
    g.setStrokeColor(Color::blackColor());
    g.strokeRectWithWidth(QRectF(-1, -1, b.width() + 1, b.height() + 2), 1);
}
