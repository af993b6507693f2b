// The about screen's Support row: the maker's support page in the in-app browser.

#include "../platform_ui/ControllerTestSupport.h"
#include "../screens/AboutScreenSupport.h"

#include "RelaySim.h"
#include "foundation/Preferences.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screenshot.h"
#include "platform/web/WebView.h"
#include "settings/AboutController.h"
#include "settings/HelpController.h"

#include <QDir>
#include <QTemporaryDir>


namespace {

// Shows the about screen in a navigation controller, with the maker's site served by the simulator
// from a temporary folder.
class HelpPageTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        ctest::WindowTest::SetUp();
        // The simulator must be running before its address goes into the setting below.
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(site.isValid());
        ptest::writeFile(QDir(site.path()).filePath(QStringLiteral("index.html")),
                         "<html><head><title>Help center</title></head>"
                         "<body><h1>How can we help?</h1></body></html>");
        sim.staticFolders().add(QStringLiteral("/support/iphone/"), site.path());
        // The maker's site is a setting: here the simulator's web side.
        setMakerSite(sim.bootstrapUrl() + QStringLiteral("/"));
        about = std::make_shared<AboutController>(nullptr);
        nav = std::make_shared<NavigationController>(about);
        window->setRootViewController(nav);
        settle();
    }
    void TearDown() override
    {
        // The window lets go of the controllers before they are released, and the setting is
        // removed once no screen is left to use it.
        window->setRootViewController(nullptr);
        settle();
        nav.reset();
        about.reset();
        setMakerSite(QVariant());
        ctest::WindowTest::TearDown();
    }
    // An invalid QVariant removes the setting. Preferences has to be invalidated after either
    // change, or it could go on giving the earlier value.
    static void setMakerSite(const QVariant& url)
    {
        if (url.isValid())
            UserDefaults::standardUserDefaults().setObject(url, QStringLiteral("makerWebSite"));
        else
            UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("makerWebSite"));
        Preferences::invalidate();
    }
    ActionCell* action(const char* context) const { return atest::aboutAction(*about, context); }

    RelaySim sim;
    QTemporaryDir site;
    std::shared_ptr<AboutController> about;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(HelpPageTest, SupportOpensTheSupportPageInTheBrowserUnderItsOwnTitle)
{
    clickView(action("help"));
    settle();
    auto* help = dynamic_cast<HelpController*>(nav->topViewController());
    ASSERT_NE(help, nullptr);
    // The setting ends in a slash and the page's path is joined without doubling it: the
    // simulator's address plus "/" gives the address plus "/support/iphone/".
    EXPECT_EQ(help->url(), sim.bootstrapUrl() + QStringLiteral("/support/iphone/"));
    EXPECT_FALSE(help->shouldUpdateTitle());
    // The request count is part of the wait because a view that has not begun loading is idle too.
    ASSERT_TRUE(ptest::waitUntil([&] {
        return sim.staticFolders().requestCount(QStringLiteral("/support/iphone/")) == 1 &&
               !help->webview()->isLoading() && !help->spinner()->isAnimating();
    }));
    // The page calls itself "Help center"; the screen stays "Support".
    ptest::runDueCalls();
    EXPECT_EQ(help->title(), QStringLiteral("Support"));
    // Since the title is fixed, nothing may keep asking the page for one.
    EXPECT_FALSE(help->isPollingTitle());
    EXPECT_EQ(help->webview()->url().toString(), help->url());
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("about-support")).isEmpty());

    // Done takes the page away again, back to the about screen.
    clickItem(*help->navigationItem()->leftBarButtonItem());
    settle();
    EXPECT_EQ(nav->topViewController(), about.get());
    // The count is still 1, so going back did not load the page again.
    EXPECT_EQ(sim.staticFolders().requestCount(QStringLiteral("/support/iphone/")), 1);
}

} // namespace
