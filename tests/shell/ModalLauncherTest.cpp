// The one modal launcher: which screen presents a sheet, a full screen or a screen in the current
// context, and that nothing shows when there is no screen to present from.
#include "shell/ModalLauncher.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Sets up a window whose first screen is split, with the view of asking inside it. The third
// controller, other, stays outside until a test makes it the window's first screen.
class ModalLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<Window>(QRectF(0, 0, 800, 600));
        window->setRootViewController(split);
        split->view()->addSubview(asking->view());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // Ends whatever a test left presented before the window goes away. Any of the three may be
        // the presenter, depending on the test.
        for (ViewController* presenter : {split.get(), asking.get(), other.get()})
            if (presenter->modalViewController() != nullptr)
                presenter->dismissModalViewController(false);
        window.reset();
        // Runs calls that are still queued while the controllers are alive, since the members are
        // destroyed only after TearDown.
        ptest::runDueCalls();
    }

    std::shared_ptr<ViewController> split = std::make_shared<ViewController>();
    std::shared_ptr<ViewController> asking = std::make_shared<ViewController>();
    std::shared_ptr<ViewController> other = std::make_shared<ViewController>();
    std::shared_ptr<Window> window;
};

} // namespace

// Sheets and full screens go to the window's first screen even when an asking screen is handed
// over. Only the current-context style stays with the asking screen, and it too falls back to the
// window's screen when there is none.
TEST_F(ModalLauncherTest, SheetsGoOverTheWindowAndTheCurrentContextStaysInTheAskingScreen)
{
    struct Case {
        const char* name;
        ModalPresentationStyle style;
        bool handSplit;
        bool fromAsking;
        // The controller expected to present, whichever ones were handed in.
        ViewController* presenter;
    } cases[] = {
        {"full screen", ModalPresentationStyle::FullScreen, true, true, split.get()},
        {"page sheet", ModalPresentationStyle::PageSheet, true, true, split.get()},
        {"form sheet", ModalPresentationStyle::FormSheet, true, false, split.get()},
        {"form sheet, no window screen handed", ModalPresentationStyle::FormSheet, false, true, split.get()},
        {"form sheet, nothing handed", ModalPresentationStyle::FormSheet, false, false, split.get()},
        {"current context", ModalPresentationStyle::CurrentContext, true, true, asking.get()},
        {"current context, no asking screen", ModalPresentationStyle::CurrentContext, true, false,
         split.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<ViewController>();
        // With null for both, the launcher still has to find split through the window.
        ModalLauncher::present(screen, c.style, c.handSplit ? split.get() : nullptr,
                               c.fromAsking ? asking.get() : nullptr, false);
        // The launcher itself sets the style on the new screen.
        EXPECT_EQ(screen->modalPresentationStyle(), c.style);
        EXPECT_EQ(screen->parentViewController(), c.presenter);
        EXPECT_EQ(c.presenter->modalViewController(), screen.get());
        if (c.presenter == split.get()) {
            EXPECT_EQ(ModalLauncher::presented(split.get()), screen.get());
        }
        // Frees the presenter, so the next case starts with nothing presented.
        c.presenter->dismissModalViewController(false);
    }
}

TEST_F(ModalLauncherTest, AWindowScreenThatLostItsPlaceGivesWayToTheWindowsFirstScreen)
{
    window->setRootViewController(other);
    auto screen = std::make_shared<ViewController>();
    // The screen handed in as the window's is out of date by now. The launcher has to notice this
    // and use other, not split and not asking.
    ModalLauncher::present(screen, ModalPresentationStyle::FormSheet, split.get(), asking.get(), false);
    EXPECT_EQ(screen->parentViewController(), other.get());
    EXPECT_EQ(split->modalViewController(), nullptr);
    EXPECT_EQ(ModalLauncher::presented(split.get()), screen.get()) << "asked of the screen in its place";
    // Dismissing resolves the old screen in the same way as presenting did, so a caller that still
    // holds split reaches the sheet on other.
    ModalLauncher::dismiss(split.get(), false);
    EXPECT_EQ(other->modalViewController(), nullptr);
}

TEST_F(ModalLauncherTest, WithoutAWindowTheAskingScreenPresentsAndWithoutEitherNothingShows)
{
    // The window stays but has no first screen, which leaves the asking screen as the only
    // presenter.
    window->setRootViewController(nullptr);
    auto sheet = std::make_shared<ViewController>();
    ModalLauncher::present(sheet, ModalPresentationStyle::FormSheet, nullptr, asking.get(), false);
    EXPECT_EQ(sheet->parentViewController(), asking.get());
    asking->dismissModalViewController(false);
    window.reset();
    auto screen = std::make_shared<ViewController>();
    // No window and no controllers: the call has to return without presenting, and the screen
    // keeps no parent.
    ModalLauncher::present(screen, ModalPresentationStyle::FullScreen, nullptr, nullptr, false);
    EXPECT_EQ(screen->parentViewController(), nullptr);
    // A null screen is ignored even though there are controllers that could present.
    ModalLauncher::present(nullptr, ModalPresentationStyle::FormSheet, split.get(), asking.get(), false);
    EXPECT_EQ(split->modalViewController(), nullptr);
    // Dismissing with nothing to look in has to be harmless too.
    ModalLauncher::dismiss(nullptr, false);
}
