/*
 * Runs a full-screen picture: it builds the black view with the zoom view and the spinner, passes
 * picture settings on to the zoom view, and decides when the navigation bar is seen. The zoom view
 * reports loading, taps, drags and zooms through its delegate, and the gestures end in the two
 * methods that fade the bar out or in. Appearing, or showing the bar, starts a chain of idle
 * checks, and navBarToken_ tells the current chain from older ones. Disappearing stops the checks
 * and puts the bar back, since the navigation controller owns it.
 */
#include "media/ImageViewController.h"

#include "media/FullScreenZoomImageView.h"
#include "media/MediaApplicationPort.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "screenkit/RemoteImageView.h"
#include "shell/BackgroundsAndColors.h"

#include "platform/core/DispatchGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace {

// Mouse movement without a button pressed, as the window system hands it to a window.
class MouseMoveWatch : public QObject {
public:
    explicit MouseMoveWatch(std::function<void()> moved) : moved_(std::move(moved))
    {
        // Installed on the application, the filter sees events for all its objects; Qt drops it
        // when this object is destroyed.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // One movement can reach a window and then the objects inside it, so only the window's
        // event counts. With a button held it is a drag, which must not bring the bars back.
        if (event->type() == QEvent::MouseMove && qobject_cast<QWindow*>(watched) != nullptr &&
            static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
            guarded("mouse move", moved_);
        // False lets the event go on to its receiver.
        return false;
    }

private:
    std::function<void()> moved_;
};

// One delay shared by all controllers; the second static makes the registration run once instead
// of at each call.
double& autoHideDelay()
{
    static double delay = ImageViewController::kAutoHideSeconds;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(delay);
    return delay;
}

const QString kAutoHideKey = QStringLiteral("autoHideNavBar");

} // namespace

ImageViewController::ImageViewController()
{
    // The zoom view is there before the caller gives a picture or its addresses.
    view();
}

ImageViewController::~ImageViewController()
{
    // The zoom view is shared and holds a raw pointer to this controller, so the pointer is
    // cleared in case another owner keeps the view longer.
    if (imageScrollView_)
        imageScrollView_->setZoomDelegate(nullptr);
}

void ImageViewController::setAutoHideDelay(double seconds)
{
    // Zero, negative values and NaN fail the comparison: -1 gives 5 again, while 0.2 is kept.
    autoHideDelay() = seconds > 0 ? seconds : double(kAutoHideSeconds);
}

// Like the forwarding methods below, this uses imageScrollView_ unchecked, so the view must be
// loaded.
Image ImageViewController::image() const
{
    return imageScrollView_->image();
}

void ImageViewController::setImage(const Image& image)
{
    imageScrollView_->setImage(image);
}

QString ImageViewController::smallImageUrl() const
{
    return imageScrollView_->smallImageUrl();
}

void ImageViewController::setSmallImageUrl(const QString& url)
{
    imageScrollView_->setSmallImageUrl(url);
}

QString ImageViewController::largeImageUrl() const
{
    return imageScrollView_->largeImageUrl();
}

void ImageViewController::setLargeImageUrl(const QString& url)
{
    imageScrollView_->setLargeImageUrl(url);
}

bool ImageViewController::isZoomEnabled() const
{
    return imageScrollView_->isZoomEnabled();
}

void ImageViewController::setZoomEnabled(bool enabled)
{
    imageScrollView_->setZoomEnabled(enabled);
}

bool ImageViewController::isShowingBlank() const
{
    return imageScrollView_->isShowingBlank();
}

RemoteImageView* ImageViewController::imageView() const
{
    return imageScrollView_->imageView();
}

void ImageViewController::reload()
{
    imageScrollView_->reload();
}

// Without a navigation controller the answer is false, as for a visible bar.
bool ImageViewController::areBarsHidden() const
{
    const NavigationController* nav = navigationController();
    return nav != nullptr && nav->isNavigationBarHidden();
}

void ImageViewController::loadView()
{
    auto view = std::make_shared<View>(QRectF(0, 0, 768, 1024));
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view->setBackgroundColor(Color::blackColor());
    view->setClipsToBounds(false);
    setView(view);
    imageScrollView_ = std::make_shared<FullScreenZoomImageView>(view->bounds());
    imageScrollView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // From here on the zoom view can call back, before spinner_ exists; the spinner methods
    // therefore check for null.
    imageScrollView_->setZoomDelegate(this);
    view->addSubview(imageScrollView_);
    spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
    spinner_->setHidesWhenStopped(true);
    spinner_->sizeToFit();
    const QSizeF size = spinner_->bounds().size();
    // Rounded down to whole points: a spinner 37 wide in 768 gets x = 365, not 365.5.
    spinner_->setFrame(QRectF(std::floor((view->bounds().width() - size.width()) / 2),
                              std::floor((view->bounds().height() - size.height()) / 2), size.width(),
                              size.height()));
    spinner_->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin |
                                  FlexibleBottomMargin);
    // Added after the zoom view, so it lies above the picture.
    view->addSubview(spinner_);
}

void ImageViewController::viewDidUnload()
{
    if (imageScrollView_)
        imageScrollView_->setZoomDelegate(nullptr);
    imageScrollView_.reset();
    spinner_.reset();
}

void ImageViewController::setBarsLook(bool viewing)
{
    NavigationController* nav = navigationController();
    if (nav == nullptr)
        return;
    NavigationBar* bar = nav->navigationBar();
    // The transition goes on the layer before the properties change, so that the new look fades in
    // instead of jumping.
    bar->layer().addFadeTransition(kBarsFadeDuration, AnimationCurve::EaseInOut, QStringLiteral("fade"));
    if (viewing) {
        bar->setBarStyle(BarStyle::BlackTranslucent);
        bar->setTintColor(Color());
        bar->setTranslucent(true);
    } else {
        bar->setBarStyle(BarStyle::Default);
        bar->setTintColor(BackgroundsAndColors::instance()->barTintColor);
        bar->setTranslucent(false);
    }
}

void ImageViewController::viewWillAppear(bool animated)
{
    UIViewPelluneController::viewWillAppear(animated);
    setBarsLook(true);
    imageScrollView_->setFrame(view()->bounds());
    imageScrollView_->reload();
    // Makes any check from an earlier appearance stale before a new chain starts.
    ++navBarToken_;
    scheduleAutoHide(autoHideDelay());
    watchMouse(true);
}

void ImageViewController::viewWillDisappear(bool animated)
{
    UIViewPelluneController::viewWillDisappear(animated);
    // The mouse watch and the pending check go first, so that neither changes the bar after it has
    // been put back.
    watchMouse(false);
    RunLoop::cancel(lifetime(), kAutoHideKey);
    setBarsLook(false);
    if (NavigationController* nav = navigationController(); nav != nullptr && nav->isNavigationBarHidden())
        nav->setNavigationBarHidden(false, false);
}

void ImageViewController::willRotateToInterfaceOrientation(InterfaceOrientation, double)
{
    imageScrollView_->prepareToResize();
}

void ImageViewController::didRotateFromInterfaceOrientation(InterfaceOrientation)
{
    // The order matters: the zoom limits are worked out from the new frame, and only then can the
    // centre and scale saved by prepareToResize be restored.
    imageScrollView_->setFrame(view()->bounds());
    imageScrollView_->resetImageFrameAndMinMaxZoomFactor();
    imageScrollView_->recoverFromResizing();
}

void ImageViewController::startSpinner()
{
    if (spinner_ && !spinner_->isAnimating())
        spinner_->startAnimating();
}

void ImageViewController::stopSpinner()
{
    if (spinner_)
        spinner_->stopAnimating();
}

// Fades the bar out and only then marks it hidden, so areBarsHidden() stays false until the fade
// has ended. Calls with the bar already hidden do nothing, which lets every gesture ask for it
// freely.
void ImageViewController::doHideBars(bool animated)
{
    NavigationController* nav = navigationController();
    if (nav == nullptr || nav->isNavigationBarHidden())
        return;
    NavigationBar* bar = nav->navigationBar();
    // The navigation controller may be gone when the fade ends, so the completion holds it weakly
    // and checks. The pointer has the base type, hence the cast back.
    const std::weak_ptr<ViewController> weakNav = nav->weak_from_this();
    View::animate(
        animated ? kBarsFadeDuration : 0, 0, AnimationCurve::EaseInOut, [bar] { bar->setAlpha(0); },
        [weakNav](bool) {
            auto navigation = std::static_pointer_cast<NavigationController>(weakNav.lock());
            if (!navigation)
                return;
            navigation->setNavigationBarHidden(true, false);
            // With the bar hidden, its alpha returns to 1, so that viewWillDisappear can unhide it
            // without a fade and have it visible.
            navigation->navigationBar()->setAlpha(1);
        },
        lifetime());
}

void ImageViewController::doShowBars(bool animated)
{
    NavigationController* nav = navigationController();
    if (nav == nullptr)
        return;
    NavigationBar* bar = nav->navigationBar();
    // The bar must be unhidden and transparent before the animation, which then has a range from 0
    // to 1 to show.
    nav->setNavigationBarHidden(false, false);
    bar->setAlpha(0);
    View::animate(animated ? kBarsFadeDuration : 0, [bar] { bar->setAlpha(1); });
}

void ImageViewController::hideNavBar()
{
    doHideBars(true);
}

void ImageViewController::showNavBar()
{
    doShowBars(true);
    // The countdown starts afresh: a check still waiting from before carries the old token and
    // ends without effect.
    ++navBarToken_;
    scheduleAutoHide(autoHideDelay());
}

void ImageViewController::watchMouse(bool watching)
{
    if (!watching)
        mouseWatch_.reset();
    else if (!mouseWatch_)
        mouseWatch_ = std::make_unique<MouseMoveWatch>([this] { onMouseMoved(); });
}

void ImageViewController::onMouseMoved()
{
    // Movement with the bars showing is ignored here; it neither raises the token nor restarts the
    // countdown.
    if (areBarsHidden() && isViewLoaded() && view()->window() != nullptr)
        showNavBar();
}

void ImageViewController::handleSingleTap()
{
    if (areBarsHidden())
        showNavBar();
    else
        hideNavBar();
}

void ImageViewController::scheduleAutoHide(double delay)
{
    const int token = navBarToken_;
    performLater(kAutoHideKey, delay, [this, token] { autoHideNavBar(token); });
}

void ImageViewController::autoHideNavBar(int token)
{
    // Ends the chain when the bars are hidden already, a newer chain has taken over, or the view
    // is off screen.
    if (areBarsHidden() || token != navBarToken_ || !isViewLoaded() || view()->window() == nullptr)
        return;
    const MediaApplicationPort* application = MediaApplicationPort::current();
    // With no application port to ask, the user counts as idle and the bars hide at this check.
    const int idle = application != nullptr ? application->idleTimeInterval() : INT_MAX;
    if (idle >= kAutoHideSeconds) {
        doHideBars(true);
        return;
    }
    const int token2 = token;
    // Waits for the rest of the idle time, but no longer than the set delay: idle for 2 s with a
    // delay of 5 gives min(3, 5) = 3 s, and with a delay of 0.1 gives 0.1 s.
    performLater(kAutoHideKey, std::min(double(kAutoHideSeconds - idle), autoHideDelay()),
                 [this, token2] { autoHideNavBar(token2); });
}

void ImageViewController::onDoubleTapZoomAction(FullScreenZoomImageView*)
{
    hideNavBar();
}

void ImageViewController::onSingleTap(FullScreenZoomImageView*)
{
    handleSingleTap();
}

void ImageViewController::scrollViewWillBeginZooming(ScrollView*, View*)
{
    hideNavBar();
}

void ImageViewController::scrollViewWillBeginDragging(ScrollView*)
{
    hideNavBar();
}
