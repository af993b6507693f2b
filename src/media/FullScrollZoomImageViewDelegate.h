#pragma once

#include "platform/ui/ScrollView.h"

class FullScreenZoomImageView;
class View;

// What a zooming picture view tells its owner: the scroll view's own calls, zooming, the
// spinner to run while a picture loads, and taps (a single tap waits until it is sure no second
// tap follows).
class FullScrollZoomImageViewDelegate : public ScrollViewDelegate {
public:
    virtual void startSpinner() = 0;
    virtual void stopSpinner() = 0;
    virtual void onDoubleTapZoomAction(FullScreenZoomImageView* view) {}
    virtual void onSingleTap(FullScreenZoomImageView* view) {}
    virtual void scrollViewWillBeginZooming(ScrollView* scrollView, View* view) {}
    virtual void scrollViewDidZoom(ScrollView* scrollView) {}
    virtual void scrollViewDidEndZooming(ScrollView* scrollView, View* view, qreal scale) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView* scrollView) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView* scrollView) {}
};
