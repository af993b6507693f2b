/*
 * Runs a small browser around one web view. open sorts the address and shows a web one in a modal
 * navigation controller; loadView builds the screen round the web view, and viewWillAppear sends
 * the one request. From then on the web view's delegate calls drive the spinner, the buttons and a
 * timer that polls the page's title until the page gives one or the load ends. Button actions and
 * the timer are tied to lifetime(), and script answers check a weak pointer, because they may
 * arrive after the controller is gone.
 */
#include "screenkit/WebviewController.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/web/WebLinkPolicy.h"
#include "platform/web/WebView.h"
#include "screenkit/CornerSpinner.h"
#include "screenkit/MailLinks.h"
#include "screenkit/ModalLaunch.h"
#include "shell/Alerts.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"

#include <QVariant>

namespace {

const QString kLoading = QStringLiteral("Loading...");

// The button starts disabled, as there is no history to move through until updateButtons has asked
// the web view.
std::shared_ptr<Button> barButton(const Image& image, const Image& disabled, const QRectF& frame)
{
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(frame);
    button->setShowsTouchWhenHighlighted(true);
    button->setImage(image, ControlStateNormal);
    button->setImage(disabled, ControlStateDisabled);
    button->setEnabled(false);
    return button;
}

} // namespace

WebviewController::WebviewController(const QString& url) : url_(url)
{
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Done, [this](BarButtonItem*) { close(); }, lifetime()));
    auto holder = std::make_shared<View>(QRectF(0, 0, 72, 24));
    holder->setBackgroundColor(Color::clearColor());
    const Image back = Image::named(QStringLiteral("back_gray.png"));
    const Image backDisabled = Image::named(QStringLiteral("back_gray_disabled.png"));
    backButton_ = barButton(back, backDisabled, QRectF(0, 0, 24, 24));
    // The forward arrow is the back arrow mirrored. In the 72 wide holder the buttons cover 0 to
    // 24 and 36 to 60, which leaves a gap of 12 between them.
    forwardButton_ =
        barButton(back.flippedHorizontally(), backDisabled.flippedHorizontally(), QRectF(36, 0, 24, 24));
    backButton_->addAction(
        ControlEventTouchUpInside, [this] { this->back(); }, lifetime());
    forwardButton_->addAction(
        ControlEventTouchUpInside, [this] { this->forward(); }, lifetime());
    holder->addSubview(backButton_);
    holder->addSubview(forwardButton_);
    navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(holder));
}

WebviewController::~WebviewController()
{
    stopTitleTimer();
    // The web view is shared and may outlive the controller, so it must not keep a plain pointer
    // to it.
    if (webview_)
        webview_->setDelegate(nullptr);
}

std::shared_ptr<WebviewController> WebviewController::open(const QString& url)
{
    const QUrl address(url);
    switch (WebLinkPolicy::kind(address)) {
    case WebLinkPolicy::Kind::Web:
        break;
    case WebLinkPolicy::Kind::Mail:
        MailLinks::openMailLink(address);
        return nullptr;
    case WebLinkPolicy::Kind::Refused:
        Log::error([&] {
            return QStringLiteral("browser refused to open: %1").arg(WebLinkPolicy::loggable(address));
        });
        return nullptr;
    }
    // Only a web address gets this far; the other kinds have returned null before any controller
    // was made.
    auto browser = std::make_shared<WebviewController>(url);
    ModalLaunch::launchFullScreenModalController(EditScreenCloser::navigationControllerPelluneStyle(browser),
                                                 true);
    return browser;
}

bool WebviewController::isPollingTitle() const
{
    return titleCheckTimer_ && titleCheckTimer_->isValid();
}

void WebviewController::loadView()
{
    auto view = std::make_shared<View>(QRectF(0, 0, 768, 960));
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view->setBackgroundColor(Color::whiteColor());
    setView(view);
    // Made once and then moved into each rebuilt view, which is how page and history survive a
    // dropped view.
    if (!webview_) {
        webview_ = std::make_shared<WebView>();
        webview_->setDelegate(this);
    }
    webview_->setFrame(view->bounds());
    webview_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    webview_->setScalesPageToFit(true);
    view->addSubview(webview_);
    if (!spinner_)
        spinner_ = CornerSpinner::addTo(*view, ActivityIndicatorStyle::Gray);
    else
        CornerSpinner::place(*spinner_, *view);
    loaded_ = true;
}

void WebviewController::viewWillAppear(bool animated)
{
    UIViewPelluneController::viewWillAppear(animated);
    loadWebview();
}

void WebviewController::viewDidAppear(bool animated)
{
    UIViewPelluneController::viewDidAppear(animated);
}

void WebviewController::loadWebview()
{
    // The flag goes up before the request and stays up even if the load fails, so appearing again
    // never sends a second request. Without a web view it stays down and a later call can still
    // load.
    if (webviewLoaded_ || !webview_)
        return;
    webviewLoaded_ = true;
    webview_->loadRequest(QUrl(url_), kRequestTimeout);
}

void WebviewController::didReceiveMemoryWarning()
{
    const QString name = QStringLiteral("WebviewController");
    if (!loaded_) {
        Log::info(
            [&] { return QStringLiteral("skipping didReceiveMemoryWarning, not loaded, %1").arg(name); });
        return;
    }
    UIViewPelluneController::didReceiveMemoryWarning();
    // Asked after the base class has had its turn: a view still in a window is in use and stays
    // loaded. Otherwise only loaded_ falls here, while webview_ and spinner_ are kept for the next
    // loadView.
    if (isViewLoaded() && view()->window() != nullptr) {
        Log::info(
            [&] { return QStringLiteral("skipping didReceiveMemoryWarning, has super, %1").arg(name); });
        return;
    }
    loaded_ = false;
    Log::info([&] { return QStringLiteral("removed view on didReceiveMemoryWarning, %1").arg(name); });
}

void WebviewController::close()
{
    stopTitleTimer();
    // Popping a pushed browser can let go of the last hold on it.
    const std::shared_ptr<ViewController> keep = shared_from_this();
    EditScreenCloser::closeEditViewControllerForModal(*this, false);
}

void WebviewController::back()
{
    if (webview_)
        webview_->goBack();
}

void WebviewController::forward()
{
    if (webview_)
        webview_->goForward();
}

// Called at the start, end and failure of a load, since each can change the history; without a web
// view both buttons are off.
void WebviewController::updateButtons()
{
    backButton_->setEnabled(webview_ && webview_->canGoBack());
    forwardButton_->setEnabled(webview_ && webview_->canGoForward());
}

void WebviewController::updateTitle()
{
    if (!webview_)
        return;
    // The script answers later, and the captured this does not keep the controller alive, so the
    // weak pointer is checked before any member is touched.
    const std::weak_ptr<ViewController> weak = weak_from_this();
    webview_->evaluateJavaScript(QStringLiteral("document.title"), [this, weak](const QVariant& value) {
        if (weak.expired())
            return;
        if (value.typeId() == QMetaType::QString) {
            // Even an empty title ends the polling.
            setTitle(value.toString());
            // A string is the page's own title, so polling is done. Any other value means there is
            // none yet: the placeholder goes up and the timer runs on, without setting the same
            // text again at each check.
            stopTitleTimer();
        } else if (title() != kLoading) {
            setTitle(kLoading);
        }
    });
}

void WebviewController::webViewDidStartLoad(WebView*)
{
    // A page can start several loads in a row; the old timer has to go first, or two would poll
    // side by side.
    stopTitleTimer();
    spinner_->startAnimating();
    updateButtons();
    // With title updates off no timer is made, and webViewDidFinishLoad then leaves the title
    // alone as well.
    if (shouldUpdateTitle_)
        titleCheckTimer_ =
            Timer::schedule(kTitleCheckInterval, true, lifetime(), [this](Timer&) { updateTitle(); });
}

void WebviewController::webViewDidFinishLoad(WebView*)
{
    spinner_->stopAnimating();
    // A timer still running means that no title has come yet, so it is asked for one last time.
    // With checks 0.5 apart, a page done at 0.3 has not been checked at all and gets its title
    // here. Unlike updateTitle, this puts up no placeholder when the answer is not a string.
    if (isPollingTitle()) {
        stopTitleTimer();
        const std::weak_ptr<ViewController> weak = weak_from_this();
        webview_->evaluateJavaScript(QStringLiteral("document.title"), [this, weak](const QVariant& value) {
            if (!weak.expired() && value.typeId() == QMetaType::QString)
                setTitle(value.toString());
        });
    }
    updateButtons();
}

void WebviewController::webViewDidFailLoadWithError(WebView*, const QString& description)
{
    spinner_->stopAnimating();
    Alerts::showError(description);
    updateButtons();
    // After a failure polling ends without a last query, so a placeholder already showing stays.
    stopTitleTimer();
}

void WebviewController::webViewOpenMailLink(WebView*, const QUrl& url)
{
    MailLinks::openMailLink(url);
}

// Does nothing without a timer, so every path may call it. The timer is invalidated before it is
// let go, because dropping this reference need not stop one that is also held elsewhere.
void WebviewController::stopTitleTimer()
{
    if (titleCheckTimer_) {
        titleCheckTimer_->invalidate();
        titleCheckTimer_.reset();
    }
}
