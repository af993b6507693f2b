/*
 * Shows the sign-in page in a web view on a modal sheet and reads the result from the address the
 * page redirects to. show presents the sheet, the first viewWillAppear starts the load, and
 * webViewShouldStartLoad catches the redirect before it loads. The Cancel button, a failed load, a
 * missing window and the redirect all go through finish, which accepts the first outcome, then
 * closes the sheet and reports on a later turn. dismiss closes without reporting. The dialog must
 * be held by a shared_ptr, as show and finish take pointers to it from itself.
 */
#include "platform/facebook/FacebookLoginDialog.h"

#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <QUrlQuery>

namespace {

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Other schemes without an explicit port give -1, so two such addresses still compare equal.
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

QString cleanPath(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("/") : path;
}

} // namespace

FacebookLoginDialog::FacebookLoginDialog(const QUrl& loginUrl, const QUrl& redirectUrl, Finished finished)
    : loginUrl_(loginUrl), redirectUrl_(redirectUrl), finished_(std::move(finished))
{
    setTitle(QStringLiteral("Facebook"));
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel,
        [this](BarButtonItem*) {
            Outcome cancelled;
            cancelled.result = Result::Cancelled;
            finish(cancelled);
        },
        lifetime()));
}

FacebookLoginDialog::~FacebookLoginDialog()
{
    // The web view is shared and may outlive the dialog, while its delegate is a plain pointer to
    // it.
    if (webView_)
        webView_->setDelegate(nullptr);
}

QDateTime FacebookLoginDialog::distantFuture()
{
    // The expiry of a token that came without a usable lifetime: a valid date far ahead, so a
    // comparison with the present needs no special case.
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}

bool FacebookLoginDialog::isRedirect(const QUrl& url, const QUrl& redirectUrl)
{
    // Query and fragment are left out of the comparison because they carry the answer. Scheme and
    // host ignore case; the path does not.
    return url.isValid() && url.scheme().compare(redirectUrl.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(redirectUrl.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(url) == effectivePort(redirectUrl) &&
           cleanPath(url.path()) == cleanPath(redirectUrl.path());
}

FacebookLoginDialog::Outcome FacebookLoginDialog::outcomeOfRedirect(const QUrl& url)
{
    // The token comes in the fragment, a refusal in the query (or the fragment).
    QUrlQuery values(url.fragment(QUrl::FullyEncoded));
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    // A name already in the fragment wins over the query, and the first of several in the query is
    // kept. Names and values stay encoded while copied, so they are decoded just once, when read
    // below.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded))
        if (!values.hasQueryItem(key))
            values.addQueryItem(key, value);
    Outcome outcome;
    const QString token = values.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    if (!token.isEmpty()) {
        outcome.result = Result::Succeeded;
        outcome.accessToken = token;
        bool ok = false;
        const qint64 seconds =
            values.queryItemValue(QStringLiteral("expires_in"), QUrl::FullyDecoded).toLongLong(&ok);
        // "expires_in=3600" gives an hour from now. A missing, unreadable, zero or negative value
        // gives the distant date.
        outcome.expirationDate =
            ok && seconds > 0 ? QDateTime::currentDateTimeUtc().addSecs(seconds) : distantFuture();
        return outcome;
    }
    const QString reason = values.queryItemValue(QStringLiteral("error_reason"), QUrl::FullyDecoded);
    const QString error = values.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    // "error_reason=user_denied" counts as the user's own choice, which the client passes to its
    // delegate as cancelled. An answer with neither token nor error is a failure with the text
    // below.
    outcome.result = reason == QLatin1String("user_denied") ? Result::Cancelled : Result::Failed;
    outcome.error = error.isEmpty() ? QStringLiteral("no access token in the answer") : error;
    return outcome;
}

void FacebookLoginDialog::loadView()
{
    ViewController::loadView();
    View* root = view().get();
    root->setBackgroundColor(Color::whiteColor());
    // Made once and reused if the view is loaded again, so the page is kept; the spinner is made
    // anew each time.
    if (!webView_) {
        webView_ = std::make_shared<WebView>(root->bounds());
        // The redirect's address holds the access token, which must not end up in the log.
        webView_->setLogsAddresses(false);
        webView_->setDelegate(this);
    }
    webView_->setFrame(root->bounds());
    webView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    root->addSubview(webView_);
    spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
    spinner_->sizeToFit();
    spinner_->setCenter(root->bounds().center());
    spinner_->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin |
                                  FlexibleBottomMargin);
    spinner_->setHidesWhenStopped(true);
    root->addSubview(spinner_);
}

void FacebookLoginDialog::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The view can appear more than once; loading again would throw away what the user has typed.
    if (loadStarted_)
        return;
    loadStarted_ = true;
    // A load that cannot start is reported through finish, which waits for a later turn, so the
    // sheet is not dismissed while it is still appearing.
    if (!webView_->loadRequest(loginUrl_, 60)) {
        Outcome failed;
        failed.error = QStringLiteral("the login page cannot be opened");
        finish(failed);
    }
}

void FacebookLoginDialog::show()
{
    Window* window = Window::keyWindow();
    ViewController* root = window != nullptr ? window->rootViewController() : nullptr;
    // The outcome still comes on a later turn here, after the caller's show has returned.
    if (root == nullptr) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("no window to show the Facebook login in"));
        Outcome failed;
        failed.error = QStringLiteral("no window");
        finish(failed);
        return;
    }
    auto sheet = std::make_shared<NavigationController>(
        std::static_pointer_cast<FacebookLoginDialog>(shared_from_this()));
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // The sheet holds the dialog, so the dialog keeps only a weak pointer back; a strong one would
    // keep both alive forever.
    sheet_ = sheet;
    root->presentModalViewController(sheet, true);
}

void FacebookLoginDialog::dismiss()
{
    // The callback goes first and the delegate before stopLoading, so that an error from the
    // interrupted load cannot be reported as an outcome.
    finished_ = nullptr;
    if (webView_) {
        webView_->setDelegate(nullptr);
        webView_->stopLoading();
    }
    // A sheet that is gone or no longer presented is left alone, so dismiss can be called twice:
    // by finish, then by the client.
    if (auto sheet = sheet_.lock(); sheet && sheet->parentViewController() != nullptr)
        sheet->dismissModalViewController(true);
}

void FacebookLoginDialog::finish(const Outcome& outcome)
{
    if (!finished_)
        return;
    Finished finished = std::move(finished_);
    // A moved-from std::function has no specified content, so it is emptied explicitly; the test
    // above then turns away every later outcome.
    finished_ = nullptr;
    // Told on a later turn: the page that asked is still on the stack now.
    const std::weak_ptr<ViewController> self = weak_from_this();
    // The callback and the outcome are copied and the dialog is held weakly: the outcome is told
    // even if the dialog has gone by then. A dialog still there is dismissed first.
    RunLoop::performLater(Owner(), 0, [self, finished, outcome] {
        if (auto dialog = std::static_pointer_cast<FacebookLoginDialog>(self.lock()))
            dialog->dismiss();
        finished(outcome);
    });
}

bool FacebookLoginDialog::webViewShouldStartLoad(WebView*, const QUrl& url, NavigationType)
{
    // Between the outcome and the dismissal the page may still try to navigate; nothing more is
    // loaded then.
    if (isFinished())
        return false;
    if (!isRedirect(url, redirectUrl_))
        return true;
    // The redirect is read and not loaded: its address alone holds the answer.
    finish(outcomeOfRedirect(url));
    return false;
}

void FacebookLoginDialog::webViewDidStartLoad(WebView*)
{
    if (spinner_)
        spinner_->startAnimating();
}

void FacebookLoginDialog::webViewDidFinishLoad(WebView*)
{
    if (spinner_)
        spinner_->stopAnimating();
}

void FacebookLoginDialog::webViewDidFailLoadWithError(WebView*, const QString& description)
{
    if (spinner_)
        spinner_->stopAnimating();
    // A refused redirect ends the load it interrupted: nothing went wrong then.
    if (isFinished())
        return;
    platformLog(PlatformLogLevel::Error, QStringLiteral("Facebook login page failed: %1").arg(description));
    Outcome failed;
    failed.error = description;
    finish(failed);
}
