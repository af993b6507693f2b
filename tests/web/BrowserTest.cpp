/*
 * Drives the in-app browser against pages served by a local simulator, with real clicks on page
 * elements and on the browser's buttons. The fixture sets up a root controller on which the
 * browser appears modally, so a test can tell from that controller whether a browser is open. Page
 * loads finish in their own time, so tests wait for a visible state before they check anything
 * else. Links that belong to a mail program are caught by a recording script on PATH, and load
 * failures are read from the alert on screen.
 */
#include "../platform_ui/ControllerTestSupport.h"
#include "RecordingMailProgram.h"
#include "WebPageDriving.h"

#include "AlertAnswering.h"
#include "foundation/Log.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screenshot.h"
#include "platform/web/WebView.h"
#include "RelaySim.h"
#include "screenkit/WebviewController.h"

#include <QTcpServer>
#include <QTest>

namespace {

using webtest::clickElement;
using webtest::evaluate;

class BrowserTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the window used below comes from it.
        ctest::WindowTest::SetUp();
        // The web view reports through the platform's sink, which the client points at the log.
        Log::installPlatformSink();
        // The simulator must be running before page() is used, since page addresses are built on
        // its own address.
        ASSERT_TRUE(sim.start());
        home = std::make_shared<ViewController>();
        window->setRootViewController(home);
        settle();
    }
    void TearDown() override
    {
        // A test may end with its browser still open. It is dismissed without animation and
        // settled while the window still exists, ahead of the base class's teardown.
        if (home->modalViewController() != nullptr)
            home->dismissModalViewController(false);
        settle();
        ctest::WindowTest::TearDown();
    }

    QString page(const QString& name) const { return SimPages::url(sim.bootstrapUrl(), name); }

    // Returns right after opening, usually before the page has loaded, so callers wait with
    // showsTitle(). The result is null when the address is refused.
    std::shared_ptr<WebviewController> openBrowser(const QString& name)
    {
        auto browser = WebviewController::open(page(name));
        settle();
        return browser;
    }
    // Loaded and idle with that title.
    static bool showsTitle(const WebviewController& browser, const QString& title)
    {
        // The title alone is not enough, as it can arrive while the page is still loading; the
        // spinner must have stopped too.
        return browser.title() == title && !browser.webview()->isLoading() &&
               !browser.spinner()->isAnimating();
    }
    RelaySim sim;
    std::shared_ptr<ViewController> home;
};

TEST_F(BrowserTest, APageLoadsAndBackAndForwardFollowTheLinksWithTheTitle)
{
    // The level is changed so that the request line checked at the end is logged, and put back
    // once the log has been read.
    const int level = Log::level();
    Log::setLevel(1);
    auto browser = openBrowser(QStringLiteral("first.html"));
    ASSERT_TRUE(browser);
    ASSERT_NE(dynamic_cast<NavigationController*>(home->modalViewController()), nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return showsTitle(*browser, QStringLiteral("First page")); }));
    // Once the page is idle the title is no longer polled, and a first page has no history in
    // either direction.
    EXPECT_FALSE(browser->isPollingTitle());
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());
    Screenshot::save(*window, QStringLiteral("browser-first-page"));

    clickElement(*browser->webview(), QStringLiteral("next"));
    ASSERT_TRUE(ptest::waitUntil([&] { return showsTitle(*browser, QStringLiteral("Second page")); }));
    EXPECT_TRUE(browser->backButton()->isEnabled());
    EXPECT_FALSE(browser->forwardButton()->isEnabled());

    clickView(browser->backButton());
    // The title and the forward button need not change in the same moment, so the wait covers
    // both.
    ASSERT_TRUE(ptest::waitUntil([&] {
        return showsTitle(*browser, QStringLiteral("First page")) && browser->forwardButton()->isEnabled();
    }));
    EXPECT_FALSE(browser->backButton()->isEnabled());

    clickView(browser->forwardButton());
    ASSERT_TRUE(ptest::waitUntil([&] { return showsTitle(*browser, QStringLiteral("Second page")); }));
    EXPECT_TRUE(browser->backButton()->isEnabled());
    Screenshot::save(*window, QStringLiteral("browser-second-page"));

    // The link's query carried a token: the request is logged, the query is not.
    const QString log = Log::logContent();
    Log::setLevel(level);
    EXPECT_TRUE(
        log.contains(QStringLiteral("webview loading request: ") + page(QStringLiteral("second.html"))));
    EXPECT_FALSE(log.contains(QStringLiteral("s3cret")));
    // The server did receive the token, which gives the check on the log its meaning: the query
    // was sent and yet not written down.
    EXPECT_TRUE(sim.pages().requests().contains("/pages/second.html?step=2&token=s3cret"));
}

// Covers two ways to a second load: the browser's view coming back after another controller
// covered it, and a direct call to loadWebview(). The server's own request count is the evidence,
// so a reload that left the title unchanged would still be noticed.
TEST_F(BrowserTest, ShowingTheBrowserAgainDoesNotLoadItsPageAgain)
{
    auto browser = openBrowser(QStringLiteral("first.html"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(ptest::waitUntil([&] { return showsTitle(*browser, QStringLiteral("First page")); }));
    NavigationController* nav = browser->navigationController();
    ASSERT_NE(nav, nullptr);
    nav->pushViewController(std::make_shared<ViewController>(), false);
    settle();
    nav->popViewController(false);
    settle();
    browser->loadWebview();
    // Lets calls that are already due run before counting, so a load put off to the run loop gets
    // its turn.
    ptest::runDueCalls();
    EXPECT_EQ(sim.pages().requestCount(QStringLiteral("first.html")), 1);
}

// Each address here must give a null browser and leave nothing modal on the root controller. The
// recorder is made before the loop so that the mailto case finds the script on PATH and not the
// user's own mail program.
TEST_F(BrowserTest, OnlyWebAddressesOpenTheBrowser)
{
    ptest::RecordingMailProgram mail;
    struct Case {
        const char* url;
        bool browser;
    };
    for (const Case& c :
         {Case{"file:///etc/passwd", false}, Case{"pellune-test:open?x=1", false},
          Case{"ftp://127.0.0.1/file", false}, Case{"mailto:friend@example.com?subject=Hi", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WebviewController::open(QString::fromLatin1(c.url)) != nullptr, c.browser);
        // Gives a wrongly opened browser the chance to appear before the next line looks for it.
        settle();
        EXPECT_EQ(home->modalViewController(), nullptr);
    }
    // The mail link went to the mail program, its parts as arguments of their own.
    EXPECT_EQ(mail.waitForMail(), (QStringList{"--utf8", "--subject", "Hi", "friend@example.com"}));
}

TEST_F(BrowserTest, LinksToLocalFilesAndOtherProgramsAreRefusedAndMailLinksGoToTheComposer)
{
    ptest::RecordingMailProgram mail;
    auto browser = openBrowser(QStringLiteral("links.html"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(ptest::waitUntil([&] { return showsTitle(*browser, QStringLiteral("Links")); }));
    clickElement(*browser->webview(), QStringLiteral("file"));
    clickElement(*browser->webview(), QStringLiteral("custom"));
    clickElement(*browser->webview(), QStringLiteral("mail"));
    // The clicks are handled in order: once the mail is there, the other two have been refused.
    EXPECT_EQ(mail.waitForMail(),
              (QStringList{"--utf8", "--subject", "Hello", "--body", "See you", "friend@example.com"}));
    ptest::runDueCalls();
    // The page's address, empty history and title are all unchanged, so none of the three clicks
    // navigated the web view.
    EXPECT_EQ(browser->webview()->url().toString(), page(QStringLiteral("links.html")));
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_EQ(browser->title(), QStringLiteral("Links"));
}

TEST_F(BrowserTest, APageThatCannotLoadShowsTheErrorAndTheScreenStays)
{
    // A port nothing listens on: the connection is refused.
    quint16 closedPort = 0;
    {
        // Listening without a port number lets the system pick a free one. The probe closes at the
        // end of this block, which leaves a port number that was valid a moment ago but now
        // refuses connections.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    auto browser =
        WebviewController::open(QStringLiteral("http://127.0.0.1:%1/nothing-listens-here").arg(closedPort));
    ASSERT_TRUE(browser);
    settle();
    // The refusal comes back asynchronously, so the alert is waited for; the message below can
    // then be read without a null check.
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    // In words; the engine's name of the failure is only logged.
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("The server refused the connection."));
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("ERR_CONNECTION_REFUSED")));
    EXPECT_FALSE(browser->spinner()->isAnimating());
    EXPECT_FALSE(browser->isPollingTitle());
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    // Answering the alert closes the alert alone; the browser stays open on the root controller.
    EXPECT_NE(home->modalViewController(), nullptr);
}

// Unlike the refused connection, here a server does answer, but has no such page. The alert must
// carry a plain sentence, not the markup of an error page.
TEST_F(BrowserTest, APageThatIsNotThereShowsItsErrorAsTextOnly)
{
    auto browser = openBrowser(QStringLiteral("no-such-page"));
    ASSERT_TRUE(browser);
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    // Copied before the alert is answered, because the checks below need the text and not the
    // view.
    const QString message = ptest::showingAlert()->message();
    EXPECT_EQ(message, QStringLiteral("The server has no page at this address."));
    EXPECT_FALSE(message.contains(QLatin1Char('<')) || message.contains(QLatin1Char('>')))
        << message.toStdString();
    // A trailing colon would mean an introduction whose detail is missing.
    EXPECT_FALSE(message.trimmed().endsWith(QLatin1Char(':'))) << message.toStdString();
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
}

} // namespace
