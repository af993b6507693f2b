/*
 * Checks how a split view places its two panes in landscape and portrait, and the order in which
 * it tells its delegate and the panes. Both controllers and the delegate write to one journal, so
 * a single list shows how their calls interleave. Landscape puts the master beside the detail;
 * portrait takes it out of the window and offers it in a popover opened from a bar item, which the
 * delegate puts on the detail's toolbar. Turning the window is done by setting its frame.
 */
#include "platform/ui/SplitViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"

using ctest::RecordingController;
using Entries = std::vector<std::string>;

namespace {

// What the chats pane does with the split view's calls: the item goes at the front of its
// toolbar while the master is hidden.
class PaneDelegate : public SplitViewControllerDelegate {
public:
    // Takes the toolbar pointer by reference because the fixture builds the delegate while that
    // pointer is still null. Calls read it later, once SetUp() has filled it in.
    PaneDelegate(ctest::Journal& journal, Toolbar*& toolbar) : journal_(journal), toolbar_(toolbar) {}
    void splitViewControllerWillHideViewController(SplitViewController*, ViewController* master,
                                                   BarButtonItem* item, PopoverController* popover) override
    {
        journal_.add(master->title(), "delegateWillHide");
        // The parameters hide the fields of the same name, so this-> is needed to store them.
        this->item = item;
        this->popover = popover;
        // The toolbar takes shared pointers, and shared_from_this() joins the item's existing
        // ownership; wrapping the raw pointer anew would delete the item twice.
        toolbar_->setItems({item->shared_from_this(), BarButtonItem::flexibleSpace()});
    }
    void splitViewControllerWillShowViewController(SplitViewController*, ViewController* master,
                                                   BarButtonItem*) override
    {
        journal_.add(master->title(), "delegateWillShow");
        toolbar_->setItems({BarButtonItem::flexibleSpace()});
    }
    void splitViewControllerPopoverWillPresentViewController(SplitViewController*, PopoverController*,
                                                             ViewController* master) override
    {
        journal_.add(master->title(), "delegateWillPresent");
    }
    // Both stay null until a master is first hidden, which the landscape test uses as proof that
    // no hide call came.
    BarButtonItem* item = nullptr;
    PopoverController* popover = nullptr;

private:
    ctest::Journal& journal_;
    Toolbar*& toolbar_;
};

class SplitViewControllerTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        master = std::make_shared<RecordingController>(QStringLiteral("buddies"), journal);
        detail = std::make_shared<RecordingController>(QStringLiteral("chats"), journal);
        auto bar = std::make_shared<Toolbar>(QRectF(0, 0, 1024, Toolbar::kHeight));
        bar->setAutoresizingMask(FlexibleWidth);
        detail->view()->addSubview(bar);
        // A raw pointer that owns nothing: after SetUp() the bar lives on through the detail's
        // view.
        toolbar = bar.get();
        auto title = std::make_shared<Label>(QRectF(20, 300, 400, 40));
        title->setText(QStringLiteral("Detail pane"));
        detail->view()->addSubview(title);
        detail->view()->setBackgroundColor(Color(0.9, 0.92, 0.95));
        auto listTitle = std::make_shared<Label>(QRectF(20, 60, 200, 40));
        listTitle->setText(QStringLiteral("Master pane"));
        master->view()->addSubview(listTitle);
        master->view()->setBackgroundColor(Color(0.95, 0.95, 0.9));
        master->setContentSizeForViewInPopover(QSizeF(320, 600));
        split = std::make_shared<SplitViewController>();
        split->setSplitPosition(256);
        split->setViewControllers({master, detail});
        split->setDelegate(&delegate);
        // The split view is not in the window yet, so each test sets the size first if it needs to
        // and then takes the events of its own first showing.
        journal.take();
    }

    std::shared_ptr<RecordingController> master;
    std::shared_ptr<RecordingController> detail;
    std::shared_ptr<SplitViewController> split;
    Toolbar* toolbar = nullptr;
    // Must stay below the toolbar field, and binds to the pointer itself rather than to its
    // present null value.
    PaneDelegate delegate{journal, toolbar};
};

} // namespace

TEST_F(SplitViewControllerTest, LandscapeShowsTheMasterBesideTheDetail)
{
    window->setRootViewController(split);
    window->layoutIfNeeded();
    // Both panes get willAppear before either gets didAppear, the master first each time.
    EXPECT_EQ(journal.take(),
              (Entries{"buddies:willAppear", "chats:willAppear", "buddies:didAppear", "chats:didAppear"}));
    EXPECT_FALSE(split->isMasterHidden());
    EXPECT_EQ(frameInWindow(*master->view()), QRectF(0, 0, 256, 768));
    // The master ends at 256 and the detail starts at 257, which leaves one unit between them and
    // 767 for the detail.
    EXPECT_EQ(frameInWindow(*detail->view()), QRectF(257, 0, 1024 - 257, 768));
    EXPECT_EQ(master->splitViewController(), split.get());
    EXPECT_EQ(delegate.item, nullptr) << "nothing hidden";
    Screenshot::save(*window, QStringLiteral("split-view-landscape"));
}

TEST_F(SplitViewControllerTest, PortraitPutsTheMasterInAPopoverFromTheItem)
{
    // Sized before the split view is installed, so it starts in portrait. The master therefore
    // logs no appearing or disappearing, just the delegate's hide call ahead of the detail's
    // events.
    window->setFrame(QRectF(0, 0, 768, 1024));
    window->setRootViewController(split);
    window->layoutIfNeeded();
    EXPECT_EQ(journal.take(), (Entries{"buddies:delegateWillHide", "chats:willAppear", "chats:didAppear"}));
    EXPECT_TRUE(split->isMasterHidden());
    EXPECT_EQ(master->view()->window(), nullptr);
    EXPECT_EQ(frameInWindow(*detail->view()), QRectF(0, 0, 768, 1024));
    ASSERT_NE(delegate.item, nullptr);
    EXPECT_EQ(delegate.item, split->barButtonItem());
    EXPECT_EQ(delegate.popover, split->masterPopoverController());

    // The delegate has just put the item on the toolbar, and it needs a laid-out frame before it
    // can be clicked.
    window->layoutIfNeeded();
    clickItem(*delegate.item);
    ASSERT_TRUE(delegate.popover->isPopoverVisible());
    // The delegate hears of the popover before the master starts to appear in it.
    EXPECT_EQ(journal.take(),
              (Entries{"buddies:delegateWillPresent", "buddies:willAppear", "buddies:didAppear"}));
    EXPECT_EQ(master->view()->window(), window.get());
    EXPECT_LE(frameInWindow(*delegate.popover->popoverView()).height(), window->bounds().height());
    Screenshot::save(*window, QStringLiteral("split-view-portrait-popover"));

    clickItem(*delegate.item);
    EXPECT_FALSE(delegate.popover->isPopoverVisible()) << "the item toggles";
    // Closing the popover makes no delegate entry: the master merely disappears, and still counts
    // as hidden by the split view.
    EXPECT_EQ(journal.take(), (Entries{"buddies:willDisappear", "buddies:didDisappear"}));
    Screenshot::save(*window, QStringLiteral("split-view-portrait"));
}

TEST_F(SplitViewControllerTest, TurningMovesTheMasterAndTellsTheDelegate)
{
    window->setRootViewController(split);
    window->layoutIfNeeded();
    journal.take();

    window->setFrame(QRectF(0, 0, 768, 1024));
    // The master has fully left before the delegate is told it is hidden, and the rotation calls
    // go to the detail alone because the master is no longer on screen.
    EXPECT_EQ(journal.take(), (Entries{"buddies:willDisappear", "buddies:didDisappear",
                                       "buddies:delegateWillHide", "chats:willRotate", "chats:didRotate"}));
    window->layoutIfNeeded();
    EXPECT_EQ(toolbar->items().front().get(), split->barButtonItem()) << "the item is on the detail's bar";
    clickItem(*split->barButtonItem());
    ASSERT_TRUE(split->masterPopoverController()->isPopoverVisible());
    // Drops the popover's opening, so the next list starts with the turn back.
    journal.take();

    // Back to landscape: the popover closes and the master stands beside the detail again.
    window->setFrame(QRectF(0, 0, 1024, 768));
    EXPECT_FALSE(split->masterPopoverController()->isPopoverVisible());
    // The order matters: the master leaves the popover, the delegate takes the item off the bar,
    // and then the master appears beside the detail. Being on screen again, it now gets the
    // rotation calls too, ahead of the detail.
    EXPECT_EQ(journal.take(),
              (Entries{"buddies:willDisappear", "buddies:didDisappear", "buddies:delegateWillShow",
                       "buddies:willAppear", "buddies:didAppear", "buddies:willRotate", "chats:willRotate",
                       "buddies:didRotate", "chats:didRotate"}));
    window->layoutIfNeeded();
    EXPECT_EQ(frameInWindow(*master->view()), QRectF(0, 0, 256, 768));
    // Just the flexible space is left, so the item is gone from the bar.
    EXPECT_EQ(toolbar->items().size(), 1u);
}
