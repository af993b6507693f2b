#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/RemoteImageViewDelegate.h"
#include "shell/DoubleTapManager.h"

#include <QPointF>
#include <QString>

#include <memory>

class FullScrollZoomImageViewDelegate;
class RemoteImageView;

// One picture on black, fitted to the view and zoomable to four times that: given directly, or
// a small picture by URL first and the large one after it, both through the shared picture
// cache. A double tap zooms in from the fitted view and back out from any zoom; Ctrl with the
// wheel zooms too. While no picture is there it shows a black placeholder.
class FullScreenZoomImageView : public ScrollView,
                                private ScrollViewDelegate,
                                private RemoteImageViewDelegate {
public:
    static constexpr qreal kMaximumZoomFactor = 4;
    static constexpr qreal kWheelZoomStep = 1.25;

    FullScreenZoomImageView();
    explicit FullScreenZoomImageView(const QRectF& frame);
    ~FullScreenZoomImageView() override;

    FullScrollZoomImageViewDelegate* zoomDelegate() const { return zoomDelegate_; }
    void setZoomDelegate(FullScrollZoomImageViewDelegate* delegate) { zoomDelegate_ = delegate; }

    // The picture shown: the given one, or what the image view has loaded.
    Image image() const;
    void setImage(const Image& image);
    const QString& smallImageUrl() const { return smallImageUrl_; }
    void setSmallImageUrl(const QString& url) { smallImageUrl_ = url; }
    const QString& largeImageUrl() const { return largeImageUrl_; }
    void setLargeImageUrl(const QString& url) { largeImageUrl_ = url; }
    bool isZoomEnabled() const { return zoomEnabled_; }
    void setZoomEnabled(bool enabled);
    bool forceOpaque() const { return forceOpaque_; }
    void setForceOpaque(bool opaque) { forceOpaque_ = opaque; }
    bool isShowingBlank() const { return blank_; }
    bool isUsingLargeImage() const { return usingLargeImage_; }
    RemoteImageView* imageView() const { return imageView_.get(); }

    // Chooses anew what to show from the given picture and the cache.
    void reload();
    void resetImageFrameAndMinMaxZoomFactor();

    qreal zoomScale() const { return zoomScale_; }
    void setZoomScale(qreal scale, bool animated = false);
    qreal minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(qreal scale) { minimumZoomScale_ = scale; }
    qreal maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(qreal scale) { maximumZoomScale_ = scale; }
    // Zooms so that the rectangle (in the image view's coordinates) fills the view.
    void zoomToRect(const QRectF& rect, bool animated);
    // The tap point is in the image view's coordinates.
    void handleDoubleTap(const QPointF& point);

    // Around a change of the view's shape: the centre and the scale stay (at the fitted scale,
    // it stays fitted).
    void prepareToResize();
    void recoverFromResizing();

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void scrollWheel(const QPointF& delta) override;

    // The black placeholder, one point square.
    static const Image& placeholder();

private:
    void setUp();
    void applyZoom(qreal scale);
    qreal oneToOneScale() const;

    // ScrollViewDelegate: passed on to the zoom delegate.
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(ScrollView* scrollView) override;
    void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) override;
    void scrollViewWillBeginDecelerating(ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(ScrollView* scrollView) override;
    void scrollViewDidEndScrollingAnimation(ScrollView* scrollView) override;

    // RemoteImageViewDelegate
    bool doNotUpdateImageOnLoadForImageView(RemoteImageView* view) override { return true; }
    void imageViewDidStartLoad(RemoteImageView* view) override;
    void imageViewDidLoadImage(RemoteImageView* view, const Image& image) override;
    void imageViewDidFailLoadWithError(RemoteImageView* view, const std::optional<UrlError>& error) override;

    std::shared_ptr<RemoteImageView> imageView_;
    QString smallImageUrl_;
    QString largeImageUrl_;
    Image image_;
    Image shown_; // what the image view was given to show
    DoubleTapManager taps_;
    QPointF lastTap_;
    bool zoomEnabled_ = true;
    bool forceOpaque_ = true;
    bool blank_ = true;
    bool usingLargeImage_ = false;
    qreal zoomScale_ = 1;
    qreal minimumZoomScale_ = 1;
    qreal maximumZoomScale_ = 1;
    QSizeF baseSize_;  // the picture's size at scale 1
    QSizeF fittedFor_; // the view's size the zoom limits were made for
    bool inResize_ = false;
    QPointF restoreForRotationCenterPoint_;
    qreal restoreForRotationScale_ = 0;
    FullScrollZoomImageViewDelegate* zoomDelegate_ = nullptr;
};
