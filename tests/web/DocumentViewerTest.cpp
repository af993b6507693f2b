// A received web page opens in the web view's document form: its scripts never run, and nothing
// it names is fetched, from the simulator's pages or anywhere else.
#include "../screens/ViewersTestSupport.h"
#include "WebPageDriving.h"

#include "media/DocWebViewController.h"
#include "media/FileInfoController.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Screenshot.h"
#include "platform/web/WebView.h"

#include <QTest>

namespace {

using Shown = DocWebViewController::Shown;

class DocumentViewerTest : public ViewersTest {
protected:
    // A page that would fetch from the simulator in every way a page can.
    QByteArray pageNamingTheSimulator() const
    {
        const auto at = [this](const char* name) {
            return SimPages::url(sim.bootstrapUrl(), QLatin1String(name)).toUtf8();
        };
        return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Static title</title>\n"
               "<link rel=\"stylesheet\" href=\"" + at("style.css") + "\">\n"
               "<meta http-equiv=\"refresh\" content=\"1; url=" + at("refreshed.html") + "\">\n"
               "<script>document.title = 'Script ran'; new Image().src = '" + at("script-ran") +
               "';</script>\n<script src=\"" + at("remote.js") + "\"></script></head>\n"
               "<body><h1 id=\"heading\">Static text of the page</h1>\n"
               "<img src=\"" + at("picture.png") + "\" width=\"60\" height=\"60\">\n"
               "<iframe src=\"" + at("first.html") + "\"></iframe>\n"
               "<img src=\"file:///etc/hostname\">\n"
               "<p><a id=\"away\" href=\"" + at("second.html") + "\">Somewhere else</a></p></body></html>\n";
    }
    // Shown with its title (the load has begun and ended).
    bool loaded(DocWebViewController& viewer) const
    {
        return viewer.shown() == Shown::Web && !viewer.webView()->pageTitle().isEmpty() &&
               !viewer.webView()->pageTitle().endsWith(QLatin1String(".html")) &&
               !viewer.webView()->isLoading() && !viewer.spinner()->isAnimating();
    }
};

TEST_F(DocumentViewerTest, AReceivedPageShowsWithoutItsScriptsAndFetchesNothingItNames)
{
    auto transfer = received(QStringLiteral("invitation.html"), pageNamingTheSimulator());
    FileInfoController::viewDoc(transfer);
    settle();
    auto* viewer = presented<DocWebViewController>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return loaded(*viewer); }, std::chrono::seconds(60)));
    WebView* web = viewer->webView();
    EXPECT_EQ(web->url(), transfer->fileUrl());
    EXPECT_EQ(web->pageTitle(), QStringLiteral("Static title")) << "the page's script ran";
    // The page itself shows, not its source.
    EXPECT_EQ(webtest::evaluate(*web, QStringLiteral("document.getElementById('heading').textContent")).toString(),
              QStringLiteral("Static text of the page"));

    // A link leads nowhere, and the refresh the page asks for never comes.
    webtest::clickElement(*web, QStringLiteral("away"));
    QTest::qWait(1500);
    ptest::runDueCalls();
    EXPECT_EQ(web->url(), transfer->fileUrl());
    EXPECT_EQ(web->pageTitle(), QStringLiteral("Static title"));
    EXPECT_TRUE(sim.pages().requests().isEmpty())
        << "fetched: " << QByteArray(sim.pages().requests().join(' ')).toStdString();
    EXPECT_EQ(alertText(), QString());
    Screenshot::save(*window, QStringLiteral("document-web-page"));
}

TEST_F(DocumentViewerTest, APageOfferedByLinkIsDownloadedThenShownTheSameWay)
{
    // The simulator's page with a script that would change its title and fetch "script-ran".
    auto transfer = byLink(QStringLiteral("page.html"), QStringLiteral("script.html"),
                           std::uint32_t(SimPages::scriptPage().size()));
    FileInfoController::viewDoc(transfer);
    settle();
    auto* viewer = presented<DocWebViewController>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return loaded(*viewer); }, std::chrono::seconds(60)));
    EXPECT_TRUE(viewer->webView()->documentFile().isLocalFile()) << "shown from its saved file";
    EXPECT_EQ(viewer->webView()->pageTitle(), QStringLiteral("Static title"));
    QTest::qWait(300);
    EXPECT_EQ(sim.pages().requestCount(QStringLiteral("script.html")), 1) << "the download alone";
    EXPECT_EQ(sim.pages().requestCount(QStringLiteral("script-ran")), 0);
    viewer->doClose();
    settle();
    EXPECT_EQ(home->modalViewController(), nullptr);
}

} // namespace
