/*
 * Turns touches, wheel turns and calls into changes of the bounds origin, with applyOffset as the
 * one route for them in this class. hitTest notes the content view under a touch and touchesBegan
 * holds the touch back; then the hold timer or a quick release hands it on, or touchesMoved turns
 * it into a drag. endDragging picks a page, a spring back or a glide, which tick plays from the
 * animation fields until finishMotion reports the end. A wheel pull borrows beginDragging and
 * endDragging, so the delegate hears the same drag callbacks. Because those callbacks may release
 * the view, several methods hold a shared pointer to it while they run.
 */
#include "platform/ui/ScrollView.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/ui/Control.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchEvent.h"
#include "platform/ui/Window.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHoldDelay = 0.15;    // seconds a touch on the content is held back
constexpr qreal kDragThreshold = 10;   // points a touch moves before it scrolls
constexpr double kBounceDuration = 0.3;
constexpr double kPageDuration = 0.3;
constexpr double kScrollAnimationDuration = 0.3;
constexpr qreal kMinimumVelocity = 50; // points per second below which nothing decelerates
constexpr double kWheelRest = 0.3;     // seconds without wheel input that end a wheel pull
constexpr qreal kIndicatorWidth = 7;

// Seconds since the first call, so just the difference between two readings means anything.
double now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e9;
}

// Cubic ease for t from 0 to 1: half the time covers 0.875 of the way. Its slope at the start is
// 3, which startDeceleration relies on when it chooses a duration.
qreal easeOut(qreal t)
{
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

} // namespace

ScrollView::ScrollView()
{
    setUpScrollView();
}

ScrollView::ScrollView(const QRectF& frame) : View(frame)
{
    setUpScrollView();
}

// The timers' callbacks capture this, so neither may fire once the view is gone.
ScrollView::~ScrollView()
{
    if (timer_)
        timer_->invalidate();
    if (holdTimer_)
        holdTimer_->invalidate();
}

void ScrollView::setUpScrollView()
{
    setClipsToBounds(true);
    // Both start transparent and are subviews from here on; updateIndicators counts on at least
    // two entries in subviews().
    for (auto* indicator : {&vIndicator_, &hIndicator_}) {
        *indicator = std::make_shared<View>();
        (*indicator)->setBackgroundColor(Color(0, 0, 0, 0.5));
        (*indicator)->layer().setCornerRadius(kIndicatorWidth / 2 - 1);
        (*indicator)->setUserInteractionEnabled(false);
        (*indicator)->setOpaque(false);
        (*indicator)->setAlpha(0);
        addSubview(*indicator);
    }
}

// ---- geometry

void ScrollView::setContentSize(const QSizeF& size)
{
    // A size that is not finite is ignored and the old one stays; negative sides become 0. The
    // offset is not moved here, even when the content shrinks from under it.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    contentSize_ = QSizeF(std::max(0.0, size.width()), std::max(0.0, size.height()));
    if (vIndicator_->alpha() > 0 || hIndicator_->alpha() > 0)
        updateIndicators(false);
}

// Moves the limits but not the offset, which may lie outside them until something settles it.
void ScrollView::setContentInset(const EdgeInsets& inset)
{
    contentInset_ = inset;
}

void ScrollView::setScrollIndicatorInsets(const EdgeInsets& insets)
{
    indicatorInsets_ = insets;
}

QPointF ScrollView::minimumContentOffset() const
{
    return QPointF(-contentInset_.left, -contentInset_.top);
}

// The outer max keeps this from falling below the minimum when the content is smaller than the
// view. With a top inset of 20, a bottom inset of 10 and a height of 400, content 1000 tall allows
// y from -20 to 610, while content 300 tall allows just -20.
QPointF ScrollView::maximumContentOffset() const
{
    const QPointF min = minimumContentOffset();
    const qreal x = contentSize_.width() + contentInset_.right - bounds().width();
    const qreal y = contentSize_.height() + contentInset_.bottom - bounds().height();
    return QPointF(std::max(min.x(), x), std::max(min.y(), y));
}

// std::clamp needs its low bound not above its high one, which maximumContentOffset guarantees.
QPointF ScrollView::clamped(const QPointF& offset) const
{
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    return QPointF(std::clamp(offset.x(), min.x(), max.x()), std::clamp(offset.y(), min.y(), max.y()));
}

// An axis set to bounce always counts as scrollable even when the content fits, so a drag can pull
// it and spring back.
bool ScrollView::canScrollHorizontally() const
{
    return alwaysBounceHorizontal_ || maximumContentOffset().x() > minimumContentOffset().x();
}

bool ScrollView::canScrollVertically() const
{
    return alwaysBounceVertical_ || maximumContentOffset().y() > minimumContentOffset().y();
}

void ScrollView::setScrollEnabled(bool enabled)
{
    scrollEnabled_ = enabled;
}

void ScrollView::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
}

// An offset that is not finite, or is the current one, changes nothing and tells nobody. Nothing
// is clamped here: callers decide whether an offset past the edges is wanted, as a pull needs.
void ScrollView::applyOffset(const QPointF& offset)
{
    if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()))
        return;
    const QRectF b = bounds();
    if (b.topLeft() == offset)
        return;
    // The subclass hook or the delegate may drop the last outside reference to this view, and
    // members are still read after them.
    const Ptr keep = weak_from_this().lock();
    setBounds(QRectF(offset, b.size()));
    contentOffsetDidChange();
    if (vIndicator_->alpha() > 0 || hIndicator_->alpha() > 0 || dragging_ || decelerating_ || animating_)
        updateIndicators(dragging_ || decelerating_ || animating_);
    if (delegate_ != nullptr)
        delegate_->scrollViewDidScroll(this);
}

// The offset is taken as given, without clamping. Motion stops first in the immediate case, or the
// next tick would overwrite the new offset.
void ScrollView::setContentOffset(const QPointF& offset, bool animated)
{
    if (!animated) {
        stopMotion();
        applyOffset(offset);
        return;
    }
    animateTo(offset, kScrollAnimationDuration, false);
}

void ScrollView::scrollRectToVisible(const QRectF& rect, bool animated)
{
    const QRectF b = bounds();
    QPointF target = b.topLeft();
    // Far edges are tried first and near edges last, so a rectangle larger than the view shows its
    // start. In a view 100 wide at offset 0, a rectangle from 150 to 180 gives 80; one from 150 to
    // 300 gives 200, then 150.
    if (rect.right() > b.right())
        target.setX(rect.right() - b.width());
    if (rect.left() < target.x())
        target.setX(rect.left());
    if (rect.bottom() > b.bottom())
        target.setY(rect.bottom() - b.height());
    if (rect.top() < target.y())
        target.setY(rect.top());
    setContentOffset(clamped(target), animated);
}

// ---- indicators

void ScrollView::updateIndicators(bool show)
{
    // With show false this places the indicators without changing their alpha. Frames are in
    // content coordinates, so the bounds origin is added to keep them still on screen while the
    // content moves.
    const QRectF b = bounds();
    const EdgeInsets& in = indicatorInsets_;
    const qreal viewH = b.height() - in.top - in.bottom;
    const qreal viewW = b.width() - in.left - in.right;
    const qreal contentH = contentSize_.height() + contentInset_.top + contentInset_.bottom;
    const qreal contentW = contentSize_.width() + contentInset_.left + contentInset_.right;
    // The track must be longer than the shortest indicator, 14 points, so that viewH - length
    // below cannot go negative.
    const bool vertical = showsVertical_ && contentH > b.height() && viewH > 2 * kIndicatorWidth;
    const bool horizontal = showsHorizontal_ && contentW > b.width() && viewW > 2 * kIndicatorWidth;
    if (vertical) {
        // The indicator takes the share of the track that the view takes of the content. Without
        // insets, a height of 400 over content of 1600 gives a length of 100; at offset 600 of
        // 1200 progress is 0.5, which puts it 150 points below the top of the view.
        const qreal length = std::max(2 * kIndicatorWidth, viewH * b.height() / contentH);
        const qreal span = std::max(1.0, contentH - b.height());
        // Clamping rests the indicator at the end of its track while the content is pulled past an
        // edge.
        const qreal progress = std::clamp((b.y() + contentInset_.top) / span, 0.0, 1.0);
        vIndicator_->setFrame(QRectF(b.right() - in.right - kIndicatorWidth,
                                     b.y() + in.top + progress * (viewH - length), kIndicatorWidth - 1, length));
    }
    if (horizontal) {
        const qreal length = std::max(2 * kIndicatorWidth, viewW * b.width() / contentW);
        const qreal span = std::max(1.0, contentW - b.width());
        const qreal progress = std::clamp((b.x() + contentInset_.left) / span, 0.0, 1.0);
        hIndicator_->setFrame(QRectF(b.x() + in.left + progress * (viewW - length),
                                     b.bottom() - in.bottom - kIndicatorWidth, length, kIndicatorWidth - 1));
    }
    if (show) {
        vIndicator_->setAlpha(vertical ? 1 : 0);
        hIndicator_->setAlpha(horizontal ? 1 : 0);
        // A hide still waiting from an earlier scroll would blank the indicators in the middle of
        // this one.
        RunLoop::cancel(lifetime_, QStringLiteral("hideIndicators"));
    }
    // Content added since keeps them in front.
    if (vIndicator_->alpha() > 0 && subviews().back() != vIndicator_)
        bringSubviewToFront(vIndicator_.get());
    // Being second from the back of the list is enough when the vertical one is last. Without that
    // test the two would trade places on each update.
    if (hIndicator_->alpha() > 0 && subviews().back() != hIndicator_ &&
        subviews()[subviews().size() - 2] != hIndicator_)
        bringSubviewToFront(hIndicator_.get());
}

void ScrollView::hideIndicatorsLater()
{
    RunLoop::performLater(lifetime_, QStringLiteral("hideIndicators"), 0.4, [this] {
        // Scrolling may have started again during the wait; the end of that motion asks for its
        // own hide.
        if (dragging_ || decelerating_ || animating_)
            return;
        vIndicator_->setAlpha(0);
        hIndicator_->setAlpha(0);
    });
}

// The order matters: updateIndicators cancels a waiting hide, so the new one must be asked for
// after it.
void ScrollView::flashScrollIndicators()
{
    updateIndicators(true);
    hideIndicatorsLater();
}

// ---- motion

void ScrollView::stopMotion()
{
    // Ends motion silently: the flags are cleared here, so no end callback follows for what was
    // interrupted. A drag in progress is left alone.
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    animating_ = false;
    decelerating_ = false;
}

// The deceleration flag decides which state callers see during the motion and which callback
// finishMotion sends at its end.
void ScrollView::animateTo(const QPointF& target, double duration, bool deceleration)
{
    stopMotion();
    if (View::animationsFinishAtOnce() || !View::areAnimationsEnabled() || duration <= 0) {
        const Ptr keep = weak_from_this().lock();
        // Even a jump sets the state flag around applyOffset, so the delegate sees the same state
        // as in a timed run and finishMotion still knows which end to report.
        if (deceleration)
            decelerating_ = true;
        else
            animating_ = true;
        applyOffset(target);
        finishMotion();
        return;
    }
    animFrom_ = contentOffset();
    animTo_ = target;
    animStart_ = now();
    animDuration_ = duration;
    animationIsDeceleration_ = deceleration;
    if (deceleration)
        decelerating_ = true;
    else
        animating_ = true;
    timer_ = Timer::schedule(1.0 / 60, true, lifetime_, [this](Timer&) { tick(); });
}

void ScrollView::startDeceleration(const QPointF& velocity)
{
    // Where a speed decaying by the rate each millisecond comes to rest.
    const qreal rate = std::clamp(decelerationRate_, 0.9, 0.9999);
    // Sums the speeds of the coming milliseconds. At 0.998 the factor is 0.499, so 1000 points per
    // second travel 499 points unless an edge stops them sooner.
    const qreal distanceFactor = rate / (1 - rate) / 1000.0;
    QPointF target = contentOffset() + velocity * distanceFactor;
    target = clamped(target);
    const qreal distance = std::hypot(target.x() - contentOffset().x(), target.y() - contentOffset().y());
    const qreal speed = std::hypot(velocity.x(), velocity.y());
    // easeOut starts at three times its average speed, so this duration makes the animation set
    // off at the finger's speed: 3 * 499 / 1000 is about 1.5 seconds. A target cut short by an
    // edge takes less time, down to 0.2 seconds.
    const double duration = std::clamp(speed > 0 ? 3.0 * distance / speed : 0.0, 0.2, 2.5);
    if (distance < 1) {
        finishMotion();
        return;
    }
    animateTo(target, duration, true);
}

// The position comes from the time elapsed, not from a count of ticks, so a late tick jumps ahead
// and the motion still ends on time.
void ScrollView::tick()
{
    const Ptr keep = weak_from_this().lock();
    const double t = std::clamp((now() - animStart_) / std::max(0.001, animDuration_), 0.0, 1.0);
    const qreal k = easeOut(t);
    applyOffset(animFrom_ + (animTo_ - animFrom_) * k);
    if (t >= 1) {
        // The timer is dropped here by hand, since stopMotion would also clear the flags that
        // finishMotion reads.
        if (timer_)
            timer_->invalidate();
        timer_.reset();
        finishMotion();
    }
}

// The flags are copied and cleared before the delegate is called, so a motion it starts from the
// callback keeps its own flags.
void ScrollView::finishMotion()
{
    const Ptr keep = weak_from_this().lock();
    const bool wasDecelerating = decelerating_;
    const bool wasAnimating = animating_;
    decelerating_ = false;
    animating_ = false;
    hideIndicatorsLater();
    if (delegate_ == nullptr)
        return;
    if (wasDecelerating)
        delegate_->scrollViewDidEndDecelerating(this);
    else if (wasAnimating)
        delegate_->scrollViewDidEndScrollingAnimation(this);
}

// Movement past an edge counts half: with a minimum of 0, a raw offset of -40 becomes -20. Without
// bouncing it stops at the edge.
QPointF ScrollView::rubberBanded(const QPointF& offset) const
{
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    QPointF out = offset;
    auto band = [this](qreal v, qreal lo, qreal hi) {
        if (v < lo)
            return bounces_ ? lo - (lo - v) / 2 : lo;
        if (v > hi)
            return bounces_ ? hi + (v - hi) / 2 : hi;
        return v;
    };
    out.setX(band(offset.x(), min.x(), max.x()));
    out.setY(band(offset.y(), min.y(), max.y()));
    return out;
}

// Shared by touches and the wheel. Motion under way gives up to the drag without an end callback.
void ScrollView::beginDragging()
{
    dragging_ = true;
    stopMotion();
    updateIndicators(true);
    if (delegate_ != nullptr)
        delegate_->scrollViewWillBeginDragging(this);
}

// Works out where to rest, tells the delegate, then looks at the offset and limits again before
// starting any motion. A velocity here is that of the offset, not of the finger.
void ScrollView::endDragging(const QPointF& velocity)
{
    const Ptr keep = weak_from_this().lock();
    dragging_ = false;
    const QPointF offset = contentOffset();
    QPointF target = clamped(offset);
    const qreal speed = std::hypot(velocity.x(), velocity.y());
    bool willDecelerate = false;
    if (pagingEnabled_) {
        const QSizeF page = bounds().size();
        auto pageFor = [](qreal v, qreal origin, qreal size, qreal speedAlong) {
            if (size <= 0)
                return origin;
            // A flick goes to the next page in its direction and a slow release to the nearest
            // one. With pages of 320 from 0, offset 400 is index 1.25: fast forwards gives 640,
            // fast backwards or slow gives 320.
            qreal index = (v - origin) / size;
            index = speedAlong > kMinimumVelocity ? std::ceil(index) : speedAlong < -kMinimumVelocity ? std::floor(index)
                                                                                                       : std::round(index);
            return origin + index * size;
        };
        target = clamped(QPointF(pageFor(offset.x(), minimumContentOffset().x(), page.width(), velocity.x()),
                                 pageFor(offset.y(), minimumContentOffset().y(), page.height(), velocity.y())));
        willDecelerate = target != offset;
    } else {
        willDecelerate = target != offset || speed > kMinimumVelocity;
    }
    if (delegate_ != nullptr)
        delegate_->scrollViewDidEndDragging(this, willDecelerate);
    // The delegate may have moved the edges (a pull that started loading keeps its header in view).
    const QPointF now = contentOffset();
    const QPointF settled = clamped(now);
    // Motion can still be needed after the delegate heard false, if its changes put the offset
    // outside the limits.
    if (!willDecelerate && settled == now) {
        hideIndicatorsLater();
        return;
    }
    if (delegate_ != nullptr)
        delegate_->scrollViewWillBeginDecelerating(this);
    // Pages come first, then the spring back, which ignores the release speed, and last the glide.
    // The page target is clamped again because the limits may have moved since it was chosen.
    if (pagingEnabled_)
        animateTo(clamped(target), kPageDuration, true);
    else if (settled != now)
        animateTo(settled, kBounceDuration, true);
    else
        startDeceleration(velocity);
}

// Tests just the view it is given, not the views around it; a null view answers true.
bool ScrollView::touchesShouldCancelInContentView(View* view) const
{
    return dynamic_cast<Control*>(view) == nullptr;
}

// ---- touches

View* ScrollView::hitTest(const QPointF& point, TouchEvent* event)
{
    // Without an event this is a plain query, answered with the real hit and no note taken. With
    // one, the note in heldTarget_ is for the touchesBegan that follows.
    View* hit = View::hitTest(point, event);
    if (hit == nullptr || hit == this || event == nullptr)
        return hit;
    if (!delaysContentTouches_ || !scrollEnabled_)
        return hit;
    // Held back: this view takes the touch first and hands it on if it does not scroll.
    heldTarget_ = hit->weak_from_this();
    return this;
}

void ScrollView::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    const Touch* t = touches.anyTouch();
    if (t == nullptr)
        return;
    if (isTracked(t)) {
        // The content passed the touch up to us, or it came back to us when we took it.
        if (!stealing_)
            contentTouchBegan(t, event);
        return;
    }
    const Ptr keep = weak_from_this().lock();
    trackedTouch_ = t->weak_from_this();
    dragging_ = false;
    claimed_ = false;
    // Read before stopMotion clears the flags. A touch that lands on moving content just stops it:
    // it neither drags nor reaches the content through this view.
    swallow_ = decelerating_ || animating_;
    stopMotion();
    startPoint_ = t->locationInView(nullptr);
    startOffset_ = contentOffset();
    // Two equal samples give a time difference of 0, which touchesEnded reads as no velocity.
    samples_[0] = samples_[1] = {startPoint_, t->timestamp()};
    lockX_ = lockY_ = false;
    holding_ = false;
    const std::shared_ptr<View> held = heldTarget_.lock();
    // The note serves one touch; left in place it could be taken for the target of a later one.
    heldTarget_.reset();
    // Holds the touch only when it came to this view in place of a noted target. A touch already
    // with the content, or on the bare scroll view, is reported at once.
    if (t->view() == this && held && held.get() != this && !swallow_) {
        holding_ = true;
        pendingHeld_ = held;
        if (holdTimer_)
            holdTimer_->invalidate();
        holdTimer_ = Timer::schedule(kHoldDelay, false, lifetime_, [this](Timer&) { deliverHeld(); });
    } else if (!swallow_) {
        contentTouchBegan(t, event);
    }
}

// The hold ran out before the touch moved far enough, so the content gets it. It stays tracked, so
// a later move can still take it back for scrolling.
void ScrollView::deliverHeld()
{
    const std::shared_ptr<const Touch> touch = trackedTouch_.lock();
    if (!holding_ || !touch)
        return;
    holding_ = false;
    const std::shared_ptr<View> target = pendingHeld_.lock();
    pendingHeld_.reset();
    Window* w = window();
    if (!target || w == nullptr)
        return;
    // While this is set touchesCancelled does nothing, so a cancel caused by the transfer does not
    // end the tracking.
    transferring_ = true;
    w->transferTouch(touch.get(), target.get());
    transferring_ = false;
}

void ScrollView::touchesMoved(const TouchSet& touches, TouchEvent* event)
{
    const Touch* t = touches.anyTouch();
    if (t == nullptr || !isTracked(t) || swallow_)
        return;
    const Ptr keep = weak_from_this().lock();
    const QPointF point = t->locationInView(nullptr);
    // The last two samples are all that the release velocity is made from.
    samples_[0] = samples_[1];
    samples_[1] = {point, t->timestamp()};
    const QPointF translation = point - startPoint_;
    if (claimed_) {
        claimedTouchMoved(t, translation);
        return;
    }
    if (!dragging_) {
        // The distance counts in any direction: a move of 6 across and 8 down is exactly 10 and
        // passes.
        const bool far = std::hypot(translation.x(), translation.y()) >= kDragThreshold;
        if (!far)
            return;
        // Asked before the check for scrolling being enabled, so a subclass can claim a swipe even
        // where this view cannot scroll.
        if (!shouldBeginDragging(t, translation)) {
            claimed_ = true;
            if (holding_) {
                // Otherwise the hold timer would hand the content a touch that the subclass now
                // owns.
                holding_ = false;
                if (holdTimer_)
                    holdTimer_->invalidate();
            }
            claimedTouchMoved(t, translation);
            return;
        }
        const bool horizontal = canScrollHorizontally();
        const bool vertical = canScrollVertically();
        if (!scrollEnabled_ || (!horizontal && !vertical))
            return;
        // A held touch never reached the content, so stopping the timer is enough. One the content
        // already has must be transferred back, if that is allowed; a refusal leaves it there and
        // is asked again on the next move.
        if (holding_) {
            holding_ = false;
            if (holdTimer_)
                holdTimer_->invalidate();
        } else if (t->view() != this && t->view() != nullptr) {
            if (!canCancelContentTouches_ || !touchesShouldCancelInContentView(t->view()))
                return;
            if (Window* w = window()) {
                // The first flag hides the transfer's cancel from touchesCancelled, the second
                // keeps touchesBegan from reporting a new content touch.
                transferring_ = true;
                stealing_ = true;
                w->transferTouch(t, this);
                transferring_ = false;
                stealing_ = false;
            }
        }
        // This runs for a held touch too, so an override can hear of a cancel with no began before
        // it.
        contentTouchCancelled(t, event);
        lockX_ = !horizontal;
        lockY_ = !vertical;
        // An axis is locked when the other moved more than twice as far: 30 across and 10 down
        // locks the vertical one, 15 and 10 leaves both free.
        if (directionalLock_ && horizontal && vertical) {
            if (std::abs(translation.x()) > 2 * std::abs(translation.y()))
                lockY_ = true;
            else if (std::abs(translation.y()) > 2 * std::abs(translation.x()))
                lockX_ = true;
        }
        // The threshold is not lost: the content moves from where the finger is now.
        startPoint_ = point;
        startOffset_ = contentOffset();
        beginDragging();
        return;
    }
    // Measured from the start of the drag rather than added up move by move, so a finger coming
    // back from a pull retraces its path. The offset runs against the finger: from 0, a finger 40
    // points down asks for -40 and the band makes it -20.
    const QPointF delta = point - startPoint_;
    QPointF target = startOffset_ - QPointF(lockX_ ? 0 : delta.x(), lockY_ ? 0 : delta.y());
    applyOffset(rubberBanded(target));
}

void ScrollView::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    const Touch* t = touches.anyTouch();
    if (t == nullptr)
        return;
    // During a quick tap the content may pass the end up to this view; the outer call is still at
    // work and clears the state itself.
    if (deliveringHeld_) {
        if (isTracked(t))
            contentTouchEnded(t, event);
        return;
    }
    if (!isTracked(t))
        return;
    const Ptr keep = weak_from_this().lock();
    const QPointF translation = t->locationInView(nullptr) - startPoint_;
    // The stopped motion may have left the content past an edge, and no drag will end to bring it
    // back.
    if (swallow_) {
        trackedTouch_.reset();
        swallow_ = false;
        const QPointF settled = clamped(contentOffset());
        if (settled != contentOffset())
            animateTo(settled, kBounceDuration, true);
        return;
    }
    if (claimed_) {
        trackedTouch_.reset();
        claimed_ = false;
        claimedTouchEnded(t, translation);
        return;
    }
    if (dragging_) {
        const double dt = samples_[1].time - samples_[0].time;
        QPointF velocity;
        // Negated because the content moves against the finger: 10 points up in 0.01 seconds is
        // +1000. Samples 0.2 seconds or more apart count as no speed.
        if (dt > 0 && dt < 0.2)
            velocity = -(samples_[1].point - samples_[0].point) / dt;
        if (lockX_)
            velocity.setX(0);
        if (lockY_)
            velocity.setY(0);
        // Cleared first, so the delegate calls from endDragging see isTracking() as false.
        trackedTouch_.reset();
        endDragging(velocity);
        return;
    }
    if (holding_) {
        holding_ = false;
        if (holdTimer_)
            holdTimer_->invalidate();
        const std::shared_ptr<View> target = pendingHeld_.lock();
        pendingHeld_.reset();
        if (target) {
            // A quick tap: the content gets its whole touch now.
            deliveringHeld_ = true;
            guarded("held touch", [&] {
                target->touchesBegan(touches, event);
                target->touchesEnded(touches, event);
            });
            deliveringHeld_ = false;
        }
        // Kept until now so that a touch passed up by the content during the tap was still
        // recognised as the tracked one.
        trackedTouch_.reset();
        return;
    }
    // Neither a drag nor held: the content had the touch and it ended as a tap.
    trackedTouch_.reset();
    contentTouchEnded(t, event);
}

void ScrollView::touchesCancelled(const TouchSet& touches, TouchEvent* event)
{
    const Touch* t = touches.anyTouch();
    if (t == nullptr || transferring_ || !isTracked(t))
        return;
    const Ptr keep = weak_from_this().lock();
    trackedTouch_.reset();
    holding_ = false;
    if (holdTimer_)
        holdTimer_->invalidate();
    if (claimed_) {
        claimed_ = false;
        // The zero translation tells the subclass of no movement, however far the touch had gone.
        claimedTouchEnded(t, QPointF());
        return;
    }
    contentTouchCancelled(t, event);
    // With no velocity the content springs back from past an edge or settles on the nearest page.
    if (dragging_)
        endDragging(QPointF());
}

// ---- the wheel

void ScrollView::scrollWheel(const QPointF& rawDelta)
{
    const bool horizontal = canScrollHorizontally();
    const bool vertical = canScrollVertically();
    // An axis that cannot scroll is dropped. If nothing is left, the whole raw delta goes to the
    // base class instead.
    QPointF delta(horizontal ? rawDelta.x() : 0, vertical ? rawDelta.y() : 0);
    if (!scrollEnabled_ || delta.isNull()) {
        View::scrollWheel(rawDelta);
        return;
    }
    const Ptr keep = weak_from_this().lock();
    if (decelerating_ || animating_)
        stopMotion();
    const QPointF min = minimumContentOffset();
    // The half point of tolerance lets a pull start from an offset that is not quite at the top.
    // The movement is halved as in rubberBanded, so a delta of -10 moves the content 5.
    const QPointF offset = contentOffset();
    // Upwards at the top of a bouncing view: a pull, as with a finger.
    if (bounces_ && vertical && delta.y() < 0 && offset.y() <= min.y() + 0.5) {
        // A pull is many wheel events but one drag, so the delegate is told of its beginning once.
        if (!wheelPulling_) {
            wheelPulling_ = true;
            beginDragging();
        }
        applyOffset(QPointF(offset.x(), offset.y() + delta.y() / 2));
        RunLoop::performLater(lifetime_, QStringLiteral("wheelPull"), kWheelRest, [this] { wheelPullEnded(); });
        return;
    }
    if (wheelPulling_) {
        // Turning back during a pull undoes it at full speed but stops at the top: from -20 with
        // the minimum at 0, a delta of 30 gives 0, not 10.
        applyOffset(QPointF(offset.x(), std::min(min.y(), offset.y() + delta.y())));
        RunLoop::performLater(lifetime_, QStringLiteral("wheelPull"), kWheelRest, [this] { wheelPullEnded(); });
        return;
    }
    updateIndicators(true);
    // Outside a pull the wheel stops dead at the limits, with no bounce.
    applyOffset(clamped(offset + delta));
    hideIndicatorsLater();
}

// Ending through endDragging gives the delegate its usual chance to move the edges before the
// content springs back. The check makes a second call harmless.
void ScrollView::wheelPullEnded()
{
    if (!wheelPulling_)
        return;
    wheelPulling_ = false;
    endDragging(QPointF());
}
