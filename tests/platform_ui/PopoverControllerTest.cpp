/*
 * Drives popovers with simulated clicks and direct calls, then checks where the panel lands, which
 * delegate calls come and what the content logs as it appears and disappears. The fixture's bar
 * item opens and closes one popover through toggle(), while a counting button lower on the screen
 * shows whether a tap got past it. The journal is shared by the recording controllers and emptied
 * by take(), so each expectation covers just what happened since the last take. Frames are
 * compared in window coordinates, as the panel and its anchor sit in different views.
 */
#include "platform/ui/PopoverController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"
#include "TestBench.h"

using ctest::RecordingController;
using Entries = std::vector<std::string>;

namespace {

// Counts the two delegate calls apart, so a test can tell a refused dismissal (asked 1, dismissed
// 0) from one that went through (1 and 1) and from one made in code (dismissed 0).
class RecordingPopoverDelegate : public PopoverControllerDelegate {
public:
    bool popoverControllerShouldDismissPopover(PopoverController*) override
    {
        ++asked;
        return allow;
    }
    void popoverControllerDidDismissPopover(PopoverController*) override { ++dismissed; }

    bool allow = true;
    int asked = 0;
    int dismissed = 0;
};

// A screen with a toolbar along the top and a button under it.
class PopoverControllerTest : public ctest::WindowTest {
protected:
    // The base set-up comes first because the window it provides is used right after. The popover
    // is made last, so nothing may click the item before this returns: toggle() dereferences the
    // popover.
    void SetUp() override
    {
        WindowTest::SetUp();
        screen = std::make_shared<RecordingController>(QStringLiteral("screen"), journal);
        window->setRootViewController(screen);
        toolbar = std::make_shared<Toolbar>(QRectF(0, 0, 1024, Toolbar::kHeight));
        toolbar->setAutoresizingMask(FlexibleWidth);
        item = std::make_shared<BarButtonItem>(QStringLiteral("Accounts"), BarButtonItemStyle::Bordered,
                                               [this](BarButtonItem* sender) { toggle(sender); });
        other = std::make_shared<BarButtonItem>(QStringLiteral("Other"), BarButtonItemStyle::Bordered,
                                                [this](BarButtonItem*) { ++otherTaps; });
        toolbar->setItems({BarButtonItem::flexibleSpace(), other, item});
        screen->view()->addSubview(toolbar);
        // Has to stay clear of the panel, so that a click on it counts as a tap outside the
        // popover.
        behind = addCountingButton(*screen->view(), QRectF(20, 600, 120, 40), behindTaps);
        // The items need their final frames before a test clicks them or measures against them.
        window->layoutIfNeeded();

        content = std::make_shared<RecordingController>(QStringLiteral("content"), journal);
        content->setContentSizeForViewInPopover(QSizeF(320, 400));
        popover = std::make_shared<PopoverController>(content);
        popover->setDelegate(&delegate);
        // Drops whatever the set-up logged, so the first take() in a test starts with the test's
        // own events.
        journal.take();
    }
    // What the item's owner does: its item opens and closes the popover.
    void toggle(BarButtonItem* sender)
    {
        // Decided by the state at the moment of the click, so a popover that had already closed
        // itself on the same click would be opened again here.
        if (popover->isPopoverVisible())
            popover->dismissPopover(true);
        else
            popover->presentPopoverFromBarButtonItem(sender, PopoverArrowDirectionAny, true);
    }
    // Needs a panel to exist, so tests assert that the popover is visible before calling it.
    QRectF panelFrame() const { return frameInWindow(*popover->popoverView()); }

    std::shared_ptr<RecordingController> screen;
    std::shared_ptr<Toolbar> toolbar;
    std::shared_ptr<BarButtonItem> item;
    std::shared_ptr<BarButtonItem> other;
    std::shared_ptr<Button> behind;
    std::shared_ptr<RecordingController> content;
    std::shared_ptr<PopoverController> popover;
    RecordingPopoverDelegate delegate;
    // GoogleTest builds a new fixture for each test, so these counts and the delegate's start from
    // zero every time.
    int behindTaps = 0;
    int otherTaps = 0;
};

} // namespace

TEST_F(PopoverControllerTest, FromABarItemItOpensBelowAndATapOutsideDismissesIt)
{
    clickItem(*item);
    ASSERT_TRUE(popover->isPopoverVisible());
    // The item presents with animation, yet didAppear is expected as soon as the click helper
    // returns.
    EXPECT_EQ(journal.take(), (Entries{"content:viewDidLoad", "content:willAppear", "content:didAppear"}));
    // The direction is where the arrow points, not where the panel lies: up means the panel hangs
    // below its anchor.
    EXPECT_EQ(popover->popoverArrowDirection(), PopoverArrowDirectionUp);
    const QRectF panel = panelFrame();
    const QRectF anchor = frameInWindow(*item->view());
    EXPECT_EQ(panel.top(), anchor.bottom()) << "the arrow touches the item";
    EXPECT_LE(panel.right(), window->bounds().right() - PopoverController::kScreenMargin);
    EXPECT_EQ(frameInWindow(*content->view()).size(), QSizeF(320, 400));
    Screenshot::save(*window, QStringLiteral("popover-from-bar-item"));

    // The tap outside asks, dismisses and tells; it does not reach the button under it.
    clickView(behind.get());
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(delegate.dismissed, 1);
    EXPECT_EQ(behindTaps, 0);
    EXPECT_EQ(journal.take(), (Entries{"content:willDisappear", "content:didDisappear"}));
    EXPECT_EQ(content->view()->window(), nullptr);
    // The same click with the popover gone does reach the button, which proves that the zero above
    // came from the popover and not from a click that missed.
    clickView(behind.get());
    EXPECT_EQ(behindTaps, 1);
}

TEST_F(PopoverControllerTest, TheItemsBarStillTakesTapsSoTheItemToggles)
{
    clickItem(*item);
    ASSERT_TRUE(popover->isPopoverVisible());
    clickItem(*other);
    EXPECT_EQ(otherTaps, 1) << "the bar passes through";
    EXPECT_TRUE(popover->isPopoverVisible());
    // Also shows that the bar's tap does not close the popover by itself first: toggle() would
    // then find it hidden and present it again, leaving it visible.
    clickItem(*item);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(delegate.dismissed, 0) << "dismissed from code: not reported";
}

TEST_F(PopoverControllerTest, ADelegateCanKeepItOpen)
{
    delegate.allow = false;
    clickItem(*item);
    // A refused dismissal still uses up the tap: the delegate is asked once, the popover stays and
    // the button under it counts nothing.
    clickView(behind.get());
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_EQ(delegate.dismissed, 0);
    EXPECT_EQ(behindTaps, 0);
}

// What a test leaves up goes with it, without a word to its content: the next test's memory
// warning or popover must not reach a journal that is gone.
TEST_F(PopoverControllerTest, APopoverLeftUpGoesWithTheBenchOfItsTest)
{
    // Weak pointers watch the popover and its content without keeping them alive, so expiry shows
    // that nobody else holds them.
    std::weak_ptr<PopoverController> left;
    std::weak_ptr<ViewController> leftContent;
    {
        // Declared first in the block and so destroyed last: the local strong pointers are already
        // gone when the bench ends, and what remains is the hold on a popover that is still up.
        ptest::TestBench bench;
        auto shown = std::make_shared<RecordingController>(QStringLiteral("left"), journal);
        auto leftUp = std::make_shared<PopoverController>(shown);
        leftUp->presentPopoverFromRect(behind->bounds(), behind.get(), PopoverArrowDirectionAny, false);
        ASSERT_EQ(PopoverController::visiblePopover(), leftUp.get());
        left = leftUp;
        leftContent = shown;
        // Takes the entries of the presentation, so the empty journal expected after the block
        // speaks for the teardown alone.
        journal.take();
    }
    EXPECT_TRUE(left.expired());
    EXPECT_TRUE(leftContent.expired());
    EXPECT_EQ(PopoverController::visiblePopover(), nullptr);
    EXPECT_EQ(journal.take(), Entries{});
    clickItem(*item);
    EXPECT_TRUE(popover->isPopoverVisible());
}

TEST_F(PopoverControllerTest, OneAtATime)
{
    auto second = std::make_shared<PopoverController>(
        std::make_shared<RecordingController>(QStringLiteral("second"), journal));
    clickItem(*item);
    // Presented while the item's popover is still up, with no dismissal in between: showing the
    // second must close the first.
    second->presentPopoverFromRect(behind->bounds(), behind.get(), PopoverArrowDirectionAny, false);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_TRUE(second->isPopoverVisible());
    EXPECT_EQ(PopoverController::visiblePopover(), second.get());
    second->dismissPopover(false);
    EXPECT_EQ(PopoverController::visiblePopover(), nullptr);
}

TEST_F(PopoverControllerTest, ItIsNeverTallerThanTheWindowAndPointsWhereThereIsRoom)
{
    struct Case {
        QSizeF windowSize;
        QSizeF content;
        QRectF anchor; // in the screen's view
        PopoverArrowDirections permitted;
        PopoverArrowDirection arrow;
    };
    // The third anchor ends at 740 in a window 768 high, leaving 28 below it, so the panel goes
    // above and the arrow points down. In the fifth, a panel 320 wide centred on x 1000 would
    // reach 1160, so it has to shift left to stay inside 1024. The first two and the last ask for
    // more than the window holds and must be cut.
    const Case cases[] = {
        {{1024, 768}, {320, 2000}, {500, 0, 40, 44}, PopoverArrowDirectionAny, PopoverArrowDirectionUp},
        {{768, 1024}, {320, 5000}, {400, 0, 40, 44}, PopoverArrowDirectionAny, PopoverArrowDirectionUp},
        {{1024, 768}, {320, 300}, {500, 700, 40, 40}, PopoverArrowDirectionAny, PopoverArrowDirectionDown},
        {{1024, 768},
         {320, 300},
         {0, 300, 40, 40},
         PopoverArrowDirectionLeft | PopoverArrowDirectionRight,
         PopoverArrowDirectionLeft},
        {{1024, 768}, {320, 300}, {980, 300, 40, 40}, PopoverArrowDirectionAny, PopoverArrowDirectionUp},
        {{1024, 768}, {2000, 300}, {500, 300, 40, 40}, PopoverArrowDirectionLeft, PopoverArrowDirectionLeft},
    };
    for (const Case& c : cases) {
        window->setFrame(QRectF(QPointF(0, 0), c.windowSize));
        content->setContentSizeForViewInPopover(c.content);
        popover->presentPopoverFromRect(c.anchor, screen->view().get(), c.permitted, false);
        ASSERT_TRUE(popover->isPopoverVisible());
        const QRectF panel = panelFrame();
        // For a 1024x768 window this is 9.5 to 1014.5 across and 9.5 to 758.5 down, and the whole
        // panel must fit in it.
        const QRectF inside = window->bounds().adjusted(9.5, 9.5, -9.5, -9.5);
        EXPECT_TRUE(inside.contains(panel))
            << panel.x() << "," << panel.y() << " " << panel.width() << "x" << panel.height();
        EXPECT_EQ(popover->popoverArrowDirection(), c.arrow);
        // Content may be cut to fit but not stretched: 2000 asked for in a window 768 high comes
        // out lower, and 300 stays at 300 or less.
        EXPECT_LE(content->view()->bounds().height(), c.content.height());
        // Closed before the next case resizes the window, so each case is placed afresh.
        popover->dismissPopover(false);
    }
}

TEST_F(PopoverControllerTest, ANavigationControllersPopoverFollowsItsTopController)
{
    auto nav = std::make_shared<NavigationController>(content);
    auto pop = std::make_shared<PopoverController>(nav);
    // The content's own 400 plus the navigation bar, since the popover holds the whole navigation
    // controller.
    EXPECT_EQ(pop->popoverContentSize(), QSizeF(320, 400 + NavigationBar::kHeight));
    pop->presentPopoverFromBarButtonItem(item.get(), PopoverArrowDirectionAny, false);
    auto deeper = std::make_shared<RecordingController>(QStringLiteral("deeper"), journal);
    deeper->setContentSizeForViewInPopover(QSizeF(320, 250));
    nav->pushViewController(deeper, false);
    // The screen pushed asks for its own size; the popover takes it with the bar.
    deeper->setContentSizeForViewInPopover(QSizeF(320, 200));
    EXPECT_EQ(pop->popoverContentSize(), QSizeF(320, 200 + NavigationBar::kHeight));
    EXPECT_EQ(frameInWindow(*nav->view()).height(), 200 + NavigationBar::kHeight);
    // A size set on the popover is the total, bar included: the navigation view becomes 359 high,
    // not 359 plus the bar.
    pop->setPopoverContentSize(QSizeF(320, 359));
    EXPECT_EQ(frameInWindow(*nav->view()).height(), 359);
    EXPECT_EQ(content->navigationController(), nav.get());
    pop->dismissPopover(false);
}

// The sheet is shown from a button inside a popover that must close to make way for it, so its
// arrow needs another target: the row the first popover was anchored to.
TEST_F(PopoverControllerTest, ASheetFromInsideAPopoverPointsAtTheRowThatPopoverWasAbout)
{
    // A list of rows; the popover is about the fifth, its button near its bottom.
    std::vector<std::shared_ptr<View>> rows;
    for (int i = 0; i < 8; ++i) {
        // Row i spans 60 + 60i to 120 + 60i, so rows[4] covers 300 to 360 in the screen's view.
        rows.push_back(std::make_shared<View>(QRectF(0, 60 + 60 * i, 256, 60)));
        screen->view()->addSubview(rows.back());
    }
    int taps = 0;
    const auto button = addCountingButton(*content->view(), QRectF(20, 340, 280, 44), taps);
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        popover->presentPopoverFromRect(rows[4]->bounds(), rows[4].get(), PopoverArrowDirectionAny, animated);
        ASSERT_TRUE(popover->isPopoverVisible());
        window->layoutIfNeeded();
        const QRectF row = frameInWindow(*rows[4]);
        // Guards the check on the arrow tip: if the button's centre lay within the row, an arrow
        // aimed at the button could pass as well.
        ASSERT_FALSE(row.contains(frameInWindow(*button).center())) << "the button stands elsewhere";

        auto sheet = std::make_shared<ActionSheet>(QStringLiteral("Delete From Buddy List?"), nullptr,
                                                   QStringLiteral("No"), QStringLiteral("Yes"));
        sheet->showFromRect(button->bounds(), button.get(), animated);
        ASSERT_TRUE(sheet->isVisible());
        EXPECT_FALSE(popover->isPopoverVisible()) << "one popover at a time";
        window->layoutIfNeeded();
        PopoverView* panel = sheet->popoverController()->popoverView();
        ASSERT_NE(panel, nullptr);
        // Converted to window coordinates, to match the row's frame.
        const QPointF tip = panel->convertPointToView(panel->arrowTip(), nullptr);
        // One unit of slack on each side, because the tip may touch the row's edge rather than lie
        // within it.
        EXPECT_TRUE(row.adjusted(-1, -1, 1, 1).contains(tip))
            << tip.x() << "," << tip.y() << " outside the row " << row.y() << "-" << row.bottom();
        if (animated)
            Screenshot::save(*window, QStringLiteral("sheet-from-popover-points-at-its-row"));
        // Takes the sheet down so the animated pass starts with nothing up.
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    }
}
