/*
 * Shows one picture that can be zoomed and panned, starting from the best version at hand and
 * moving up to the large one as loads finish. reload picks the picture, lays it out at its natural
 * size and fits it to the view; all later zooming is a transform on the image view, made by
 * applyZoom. Each layout outside a resize saves the middle point and the zoom, so that the next
 * change of the view's shape can restore them. Taps, the wheel and zoomToRect change the scale
 * within the limits set by the last fit, and the zoom delegate, which may be null, is told.
 */
#include "media/FullScreenZoomImageView.h"

#include "foundation/Log.h"
#include "media/FullScrollZoomImageViewDelegate.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"
#include "screenkit/RemoteImageCache.h"
#include "screenkit/RemoteImageView.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cfloat>

namespace {

constexpr double kZoomDuration = 0.3;

// Limits a scroll offset to the content: content 800 in a view of 500 allows 0 to 300, so 350
// becomes 300. Content smaller than the view gives an upper limit of 0 rather than a negative one,
// which std::clamp must not get.
qreal clampOffset(qreal offset, qreal content, qreal view)
{
    return std::clamp(offset, qreal(0), std::max(qreal(0), content - view));
}

// The offset that puts the point of the content in the middle of the view, as far as it goes.
QPointF offsetCentering(const QPointF& point, const QSizeF& content, const QSizeF& view)
{
    // A point at x 400 in content 800 wide, seen through a view 500 wide, gives 400 - 250 = 150.
    return QPointF(clampOffset(point.x() - view.width() / 2, content.width(), view.width()),
                   clampOffset(point.y() - view.height() / 2, content.height(), view.height()));
}

} // namespace

FullScreenZoomImageView::FullScreenZoomImageView()
{
    setUp();
}

FullScreenZoomImageView::FullScreenZoomImageView(const QRectF& frame) : ScrollView(frame)
{
    setUp();
}

FullScreenZoomImageView::~FullScreenZoomImageView()
{
    // The image view is shared and may outlive this object, while its delegate is this object, so
    // the link is cut here.
    if (imageView_)
        imageView_->setDelegate(nullptr);
}

const Image& FullScreenZoomImageView::placeholder()
{
    // Built once on first use. It has a real size of one pixel, so it goes through the same
    // fitting as a picture instead of being turned away as empty.
    static const Image black = [] {
        QImage pixels(1, 1, QImage::Format_RGB32);
        pixels.fill(Qt::black);
        return Image(pixels);
    }();
    return black;
}

void FullScreenZoomImageView::setUp()
{
    setBackgroundColor(Color::blackColor());
    setOpaque(true);
    // The view is its own scroll delegate and passes the events on to zoomDelegate_.
    setDelegate(this);
    setBounces(true);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    // The fast rate: a flung picture settles quickly.
    setDecelerationRate(0.99);
    setClipsToBounds(false);
    imageView_ = std::make_shared<RemoteImageView>(bounds());
    imageView_->setContentMode(ContentMode::ScaleAspectFit);
    imageView_->setDelegate(this);
    imageView_->setOpaque(true);
    imageView_->setBackgroundColor(Color::blackColor());
    imageView_->setUserInteractionEnabled(false);
    addSubview(imageView_);
    // The point is read when the double tap fires, so touchesEnded has to store lastTap_ before it
    // feeds taps_.
    taps_.setDoubleTapTarget(imageView_, [this] { handleDoubleTap(lastTap_); });
    taps_.setSingleTapTarget(imageView_, [this] {
        if (zoomDelegate_ != nullptr)
            zoomDelegate_->onSingleTap(this);
    });
}

// Asks the image view rather than image_, which stays null when the picture comes from an address.
Image FullScreenZoomImageView::image() const
{
    return imageView_->image();
}

void FullScreenZoomImageView::setImage(const Image& image)
{
    image_ = image;
    reload();
}

void FullScreenZoomImageView::setZoomEnabled(bool enabled)
{
    // An unchanged value stops here because reload would put the zoom back to fitted.
    if (zoomEnabled_ == enabled)
        return;
    zoomEnabled_ = enabled;
    reload();
}

// Chooses in order: the picture given by setImage or the cached large one, the cached small one,
// the black placeholder. With the small one showing, the large address is requested; with the
// placeholder, the small address comes first, and its arrival leads back here to request the large
// one.
void FullScreenZoomImageView::reload()
{
    RemoteImageCache& cache = RemoteImageCache::instance();
    Image full = image_;
    if (full.isNull())
        full = cache.imageForURL(largeImageUrl_);
    const Image small = cache.imageForURL(smallImageUrl_);
    usingLargeImage_ = !full.isNull();
    Image shown;
    QString url;
    if (!full.isNull()) {
        imageView_->setContentMode(ContentMode::ScaleAspectFit);
        blank_ = false;
        shown = full;
    } else if (!small.isNull()) {
        imageView_->setContentMode(ContentMode::ScaleAspectFit);
        blank_ = false;
        shown = small;
        url = largeImageUrl_;
    } else {
        imageView_->setContentMode(ContentMode::Center);
        blank_ = true;
        shown = placeholder();
        url = smallImageUrl_;
    }
    // The old picture is dropped before the new default and address are set; the geometry follows
    // last because it is computed from shown_.
    imageView_->unsetImage();
    imageView_->setDefaultImage(shown);
    imageView_->setUrlPath(url);
    shown_ = shown;
    resetImageFrameAndMinMaxZoomFactor();
    setZoomScale(minimumZoomScale_);
    if (usingLargeImage_ && zoomDelegate_ != nullptr)
        zoomDelegate_->stopSpinner();
    // A file address is read at once into the cache, without a load to report: choose again.
    if (!usingLargeImage_ && (!cache.imageForURL(largeImageUrl_).isNull() || (blank_ && !small.isNull()) ||
                              (blank_ && !cache.imageForURL(smallImageUrl_).isNull())))
        reload();
}

void FullScreenZoomImageView::resetImageFrameAndMinMaxZoomFactor()
{
    const QSizeF size = shown_.isNull() ? QSizeF() : shown_.size();
    // Without a usable size the former geometry stays, which also avoids dividing by zero below.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    const QSizeF view = bounds().size();
    // The smaller ratio shows the whole picture: 2000 by 1000 in a view of 500 by 500 gives
    // min(0.25, 0.5) = 0.25. A small picture is enlarged: 100 by 50 gives 5.
    const qreal fitted = std::min(view.width() / size.width(), view.height() / size.height());
    // Only the large picture with zoom enabled can go beyond fitted; otherwise both limits are
    // equal and the scale cannot change.
    const qreal maximum = usingLargeImage_ && zoomEnabled_ ? kMaximumZoomFactor * fitted : fitted;
    minimumZoomScale_ = maximumZoomScale_ = 1;
    baseSize_ = size;
    // The transform is cleared first so that the frame set next is the picture's natural size, not
    // a scaled one.
    imageView_->setTransform(QTransform());
    imageView_->setFrame(QRectF(QPointF(0, 0), size));
    // This leaves the scale at 1, so callers must apply a scale within the new limits afterwards,
    // as reload and recoverFromResizing do.
    applyZoom(1);
    maximumZoomScale_ = maximum;
    minimumZoomScale_ = fitted;
    fittedFor_ = view;
}

// Sets the scale without clamping it or telling the delegate; both are left to the callers. The
// layout runs at once so that points converted right afterwards match the new scale and position.
void FullScreenZoomImageView::applyZoom(qreal scale)
{
    zoomScale_ = scale;
    imageView_->setTransform(QTransform::fromScale(scale, scale));
    setContentSize(QSizeF(baseSize_.width() * scale, baseSize_.height() * scale));
    layoutSubviews();
}

void FullScreenZoomImageView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // The view took another shape (the window turned or was resized, the bars went translucent):
    // fitted again, keeping the point in the middle and the zoom.
    if (!baseSize_.isEmpty() && bounds().size() != fittedFor_ && !inResize_) {
        // Refitting calls applyZoom, which calls this method again before fittedFor_ is updated.
        // The flag stops that recursion and also keeps the saved middle and zoom from being
        // overwritten before recoverFromResizing reads them.
        inResize_ = true;
        resetImageFrameAndMinMaxZoomFactor();
        recoverFromResizing();
        inResize_ = false;
    }
    // A picture smaller than the view stays in its middle.
    const QSizeF content = contentSize();
    const QSizeF view = bounds().size();
    // Content of 500 by 250 in a view of 500 by 500 gets margins 0 and 125, so its centre lands at
    // (250, 250).
    const qreal x = content.width() < view.width() ? (view.width() - content.width()) / 2 : 0;
    const qreal y = content.height() < view.height() ? (view.height() - content.height()) / 2 : 0;
    imageView_->setCenter(QPointF(x + content.width() / 2, y + content.height() / 2));
    if (!inResize_ && !baseSize_.isEmpty())
        prepareToResize();
}

void FullScreenZoomImageView::setZoomScale(qreal scale, bool animated)
{
    if (baseSize_.isEmpty())
        return;
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires.
    scale = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    // The point in the middle of the view stays there.
    const QPointF middle = convertPointToView(bounds().center(), imageView_.get());
    // The middle was taken in the image view's own coordinates, which do not change with the
    // scale. Converting it back after applyZoom tells where it has moved, and the offset follows
    // it as far as the edges allow.
    const auto change = [this, scale, middle] {
        applyZoom(scale);
        const QPointF target = imageView_->convertPointToView(middle, this);
        setContentOffset(offsetCentering(target, contentSize(), bounds().size()));
    };
    if (animated)
        View::animate(kZoomDuration, change);
    else
        change();
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->scrollViewDidZoom(this);
}

void FullScreenZoomImageView::zoomToRect(const QRectF& rect, bool animated)
{
    if (baseSize_.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->scrollViewWillBeginZooming(this, imageView_.get());
    // The rectangle is in picture coordinates, and the smaller ratio keeps all of it visible: 100
    // by 50 in a view of 500 by 500 asks for min(5, 10) = 5, before the limits apply.
    const qreal scale =
        std::clamp(std::min(bounds().width() / rect.width(), bounds().height() / rect.height()),
                   minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
    const auto change = [this, scale, rect] {
        applyZoom(scale);
        const QPointF target = imageView_->convertPointToView(rect.center(), this);
        setContentOffset(offsetCentering(target, contentSize(), bounds().size()));
    };
    if (animated)
        View::animate(kZoomDuration, change);
    else
        change();
    // The end of a zoom sets the scale once more, without animation, before the owner hears of it.
    applyZoom(zoomScale_);
    if (zoomDelegate_ != nullptr) {
        zoomDelegate_->scrollViewDidZoom(this);
        zoomDelegate_->scrollViewDidEndZooming(this, imageView_.get(), zoomScale_);
    }
}

qreal FullScreenZoomImageView::oneToOneScale() const
{
    const Image picture = image();
    const qreal width = imageView_->bounds().width();
    // Falls back to 1 when there is no picture or no width to divide by.
    if (picture.isNull() || width <= 0)
        return 1;
    return picture.size().width() / width;
}

void FullScreenZoomImageView::handleDoubleTap(const QPointF& point)
{
    // A zoomed picture goes back to fitted. A fitted one goes to one-to-one or twice the fitted
    // scale, whichever is larger, up to the maximum; the epsilon absorbs rounding in the
    // comparison.
    qreal target = minimumZoomScale_;
    if (zoomEnabled_ && zoomScale_ <= minimumZoomScale_ + FLT_EPSILON)
        target = std::min(std::max(oneToOneScale(), 2 * minimumZoomScale_), maximumZoomScale_);
    // A view without area can make the fitted scale 0, which must not be divided by.
    if (target > 0) {
        const QSizeF frameSize = imageView_->frame().size();
        // A 2000 by 1000 picture fitted to 500 by 500 has a frame of 500 by 250. For target 1 the
        // rectangle is 500 by 250, and zoomToRect gets min(1, 2) = 1 back from it.
        const QSizeF size(frameSize.width() / target, frameSize.height() / target);
        zoomToRect(
            QRectF(point.x() - size.width() / 2, point.y() - size.height() / 2, size.width(), size.height()),
            true);
    }
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->onDoubleTapZoomAction(this);
}

void FullScreenZoomImageView::prepareToResize()
{
    restoreForRotationCenterPoint_ = convertPointToView(bounds().center(), imageView_.get());
    // Zero stands for "fitted": recoverFromResizing clamps it up to the new minimum, so a picture
    // fitted at 0.25 stays fitted when the larger view needs 0.5. Any other zoom is kept as a
    // number, within the new limits.
    restoreForRotationScale_ = std::abs(zoomScale_ - minimumZoomScale_) < FLT_EPSILON ? 0 : zoomScale_;
}

void FullScreenZoomImageView::recoverFromResizing()
{
    applyZoom(std::clamp(restoreForRotationScale_, minimumZoomScale_,
                         std::max(minimumZoomScale_, maximumZoomScale_)));
    const QPointF point = imageView_->convertPointToView(restoreForRotationCenterPoint_, this);
    setContentOffset(offsetCentering(point, contentSize(), bounds().size()));
}

void FullScreenZoomImageView::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    ScrollView::touchesBegan(touches, event);
    taps_.touchesBegan(touches, event);
}

void FullScreenZoomImageView::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    // Read before the base class handles the end of the touch, which may clear it. The end of a
    // drag must not count as a tap.
    const bool dragged = isDragging();
    if (const Touch* t = touches.anyTouch())
        lastTap_ = t->locationInView(imageView_.get());
    ScrollView::touchesEnded(touches, event);
    if (!dragged)
        taps_.touchesEnded(touches, event);
}

void FullScreenZoomImageView::scrollWheel(const QPointF& delta)
{
    if (!(QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) {
        ScrollView::scrollWheel(delta);
        return;
    }
    // With Control held the wheel never scrolls, even when zooming is off.
    if (delta.y() == 0 || !zoomEnabled_)
        return;
    // setZoomScale reports only the zoom itself, so the begin and end calls are made here.
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->scrollViewWillBeginZooming(this, imageView_.get());
    setZoomScale(delta.y() < 0 ? zoomScale_ * kWheelZoomStep : zoomScale_ / kWheelZoomStep);
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->scrollViewDidEndZooming(this, imageView_.get(), zoomScale_);
}

// This and the five methods below hand the scroll events on unchanged, and drop them when there is
// no zoom delegate.
void FullScreenZoomImageView::scrollViewDidScroll(ScrollView* scrollView)
{
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->scrollViewDidScroll(scrollView);
}

void FullScreenZoomImageView::scrollViewWillBeginDragging(ScrollView* scrollView)
{
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->scrollViewWillBeginDragging(scrollView);
}

void FullScreenZoomImageView::scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate)
{
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->scrollViewDidEndDragging(scrollView, willDecelerate);
}

void FullScreenZoomImageView::scrollViewWillBeginDecelerating(ScrollView* scrollView)
{
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->scrollViewWillBeginDecelerating(scrollView);
}

void FullScreenZoomImageView::scrollViewDidEndDecelerating(ScrollView* scrollView)
{
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->scrollViewDidEndDecelerating(scrollView);
}

void FullScreenZoomImageView::scrollViewDidEndScrollingAnimation(ScrollView* scrollView)
{
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->scrollViewDidEndScrollingAnimation(scrollView);
}

void FullScreenZoomImageView::imageViewDidStartLoad(RemoteImageView*)
{
    // The spinner runs on after the small picture arrives; reload stops it once the large one
    // shows, and a failed load stops it too.
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->startSpinner();
}

void FullScreenZoomImageView::imageViewDidLoadImage(RemoteImageView*, const Image&)
{
    // The passed picture is not used: reload chooses again from the cache, and may start the next
    // load.
    reload();
    imageView_->layer().addFadeTransition(0.35, AnimationCurve::EaseInOut, QStringLiteral("fade"));
}

void FullScreenZoomImageView::imageViewDidFailLoadWithError(RemoteImageView* view,
                                                            const std::optional<UrlError>& error)
{
    // There is no reload here, so whatever was showing stays and the address is not tried again.
    if (zoomDelegate_ != nullptr)
        zoomDelegate_->stopSpinner();
    Log::error([&] {
        return QStringLiteral("failed to load image for url : %1, error: %2")
            .arg(view->urlPath(), error ? error->description() : QStringLiteral("not a picture"));
    });
}
