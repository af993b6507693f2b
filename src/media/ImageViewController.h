#pragma once

#include "media/FullScrollZoomImageViewDelegate.h"
#include "platform/graphics/Image.h"
#include "shell/UIViewPelluneController.h"

#include <QString>

#include <memory>

class ActivityIndicator;
class FullScreenZoomImageView;
class RemoteImageView;

// One picture full screen on black (FullScreenZoomImageView): fitted, zoomable to four times,
// with double-tap zoom; the bars hide after 5 s without user input, a single tap shows or hides
// them, and zooming, dragging or a double tap hides them at once.
class ImageViewController : public UIViewPelluneController, private FullScrollZoomImageViewDelegate {
public:
    static constexpr double kBarsFadeDuration = 0.4;
    static constexpr int kAutoHideSeconds = 5;

    ImageViewController();
    ~ImageViewController() override;

    // For tests: how long the bars wait before the first idle check (5 s by default; a value
    // not above 0 restores it).
    static void setAutoHideDelay(double seconds);

    Image image() const;
    void setImage(const Image& image);
    QString smallImageUrl() const;
    void setSmallImageUrl(const QString& url);
    QString largeImageUrl() const;
    void setLargeImageUrl(const QString& url);
    bool isZoomEnabled() const;
    void setZoomEnabled(bool enabled);
    bool isShowingBlank() const;
    RemoteImageView* imageView() const;
    void reload();

    FullScreenZoomImageView* imageScrollView() const { return imageScrollView_.get(); }
    ActivityIndicator* spinner() const { return spinner_.get(); }
    int navBarToken() const { return navBarToken_; }
    bool areBarsHidden() const;

    void loadView() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) override;

    void hideNavBar();
    void showNavBar();
    void handleSingleTap();
    void autoHideNavBar(int token);

    // FullScrollZoomImageViewDelegate
    void startSpinner() override;
    void stopSpinner() override;

private:
    void onDoubleTapZoomAction(FullScreenZoomImageView* view) override;
    void onSingleTap(FullScreenZoomImageView* view) override;
    void scrollViewWillBeginZooming(ScrollView* scrollView, View* view) override;
    void scrollViewWillBeginDragging(ScrollView* scrollView) override;
    void doHideBars(bool animated);
    void doShowBars(bool animated);
    void scheduleAutoHide(double delay);
    void setBarsLook(bool viewing);
    void watchMouse(bool watching);
    void onMouseMoved();

    std::shared_ptr<FullScreenZoomImageView> imageScrollView_;
    std::shared_ptr<ActivityIndicator> spinner_;
    int navBarToken_ = 0;
    // While on screen: moving the mouse is the desktop's tap that brings the bars back.
    std::unique_ptr<QObject> mouseWatch_;
};
