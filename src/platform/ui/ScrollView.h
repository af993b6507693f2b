#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/View.h"

#include <QPointF>
#include <QSizeF>

#include <memory>

class ScrollView;
class Timer;

// What a scroll view tells its owner.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView* scrollView) {}
    virtual void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView* scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView* scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView* scrollView) {}
};

// A view whose bounds origin (the content offset) moves over content larger than itself. The
// content size and insets set how far it goes: from minus the top-left inset to the content
// size plus the bottom-right inset less the view's size. A drag moves the content with the
// finger, and past an edge at half speed when it bounces; letting go decelerates, snaps to pages
// when paging, and springs back from beyond an edge (a pull past the top is how a list asks for
// older entries). The wheel scrolls too, and at the top of a bouncing view pulls it down like a
// drag that ends when the wheel rests.
//
// Touches on the content are held back for a moment: a touch that moves far enough in that time
// scrolls and the content never hears of it; otherwise it goes to the content (at once, when it
// ends before then). Once scrolling starts, the content's own touch is cancelled, except for
// controls, which keep theirs.
class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const QRectF& frame);
    ~ScrollView() override;

    ScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }

    QSizeF contentSize() const { return contentSize_; }
    void setContentSize(const QSizeF& size);
    QPointF contentOffset() const { return bounds().topLeft(); }
    void setContentOffset(const QPointF& offset, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset);
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& insets);
    QPointF minimumContentOffset() const;
    QPointF maximumContentOffset() const;

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool paging) { pagingEnabled_ = paging; }
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool locked) { directionalLock_ = locked; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool delays) { delaysContentTouches_ = delays; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool cancels) { canCancelContentTouches_ = cancels; }
    // The fraction of speed kept per millisecond while decelerating.
    qreal decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(qreal rate) { decelerationRate_ = rate; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }

    bool isTracking() const { return !trackedTouch_.expired(); }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isScrollingAnimated() const { return animating_; }

    void scrollRectToVisible(const QRectF& rect, bool animated);
    void flashScrollIndicators();
    // The indicators (for tests): shown while scrolling and for a moment after a flash.
    View* verticalScrollIndicator() const { return vIndicator_.get(); }
    View* horizontalScrollIndicator() const { return hIndicator_.get(); }

    // Whether a drag that starts in the content may take the touch from it; controls keep theirs.
    virtual bool touchesShouldCancelInContentView(View* view) const;

    View* hitTest(const QPointF& point, TouchEvent* event) override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesMoved(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override;
    void scrollWheel(const QPointF& delta) override;
    void setFrame(const QRectF& frame) override;

protected:
    // The offset moved (by any means), before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    // A touch went to the content and was not taken for scrolling: it began, ended as a tap, or
    // was cancelled (scrolling took it, or it was lost).
    virtual void contentTouchBegan(const Touch* touch, TouchEvent* event) {}
    virtual void contentTouchEnded(const Touch* touch, TouchEvent* event) {}
    virtual void contentTouchCancelled(const Touch* touch, TouchEvent* event) {}
    // A touch moved far enough to scroll; answer false to keep it from scrolling (a subclass
    // takes it for something else, such as a swipe across a row).
    virtual bool shouldBeginDragging(const Touch* touch, const QPointF& translation) { return true; }
    // Touches the subclass took over after shouldBeginDragging refused.
    virtual void claimedTouchMoved(const Touch* touch, const QPointF& translation) {}
    virtual void claimedTouchEnded(const Touch* touch, const QPointF& translation) {}

private:
    struct Sample {
        QPointF point;
        double time;
    };

    void setUpScrollView();
    void applyOffset(const QPointF& offset);
    QPointF clamped(const QPointF& offset) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    QPointF rubberBanded(const QPointF& offset) const;
    void beginDragging();
    void endDragging(const QPointF& velocity);
    void stopMotion();
    void animateTo(const QPointF& target, double duration, bool deceleration);
    void startDeceleration(const QPointF& velocity);
    void tick();
    void finishMotion();
    void updateIndicators(bool show);
    void hideIndicatorsLater();
    void deliverHeld();
    void wheelPullEnded();

    ScrollViewDelegate* delegate_ = nullptr;
    QSizeF contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool pagingEnabled_ = false;
    bool directionalLock_ = false;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    qreal decelerationRate_ = 0.998;

    // The touch being followed, and how. Held weakly: a touch handed to the content may end
    // without this view hearing of it, and the next touch may be made where it was.
    std::weak_ptr<const Touch> trackedTouch_;
    bool isTracked(const Touch* touch) const { return touch != nullptr && trackedTouch_.lock().get() == touch; }
    std::weak_ptr<View> heldTarget_;
    std::weak_ptr<View> pendingHeld_;
    bool holding_ = false;
    bool deliveringHeld_ = false;
    bool transferring_ = false;
    bool stealing_ = false;
    bool dragging_ = false;
    bool claimed_ = false;
    bool swallow_ = false;
    bool lockX_ = false;
    bool lockY_ = false;
    QPointF startPoint_;
    QPointF startOffset_;
    Sample samples_[2] = {};

    // Motion after the finger: an animation to a target or a deceleration.
    bool animating_ = false;
    bool decelerating_ = false;
    bool animationIsDeceleration_ = false;
    QPointF animFrom_;
    QPointF animTo_;
    double animStart_ = 0;
    double animDuration_ = 0;
    QPointF velocity_;
    double lastTick_ = 0;
    std::shared_ptr<Timer> timer_;
    std::shared_ptr<Timer> holdTimer_;

    // A pull made with the wheel.
    bool wheelPulling_ = false;

    std::shared_ptr<View> vIndicator_;
    std::shared_ptr<View> hIndicator_;
    Lifetime lifetime_;
};
