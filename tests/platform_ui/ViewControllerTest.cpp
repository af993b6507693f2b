/*
 * Runs view controllers inside a real window and checks when their views load and unload, which
 * appearance and rotation callbacks arrive, and how editing, table selection and delayed calls
 * behave. Recording controllers write their callbacks to a shared journal, tagged with the
 * controller's name. Calling take() hands over the entries so far and empties the journal, so
 * tests also call it to throw away what the set-up recorded. The order of steps matters: a
 * forgotten take() would mix earlier entries into the next check.
 */
#include "platform/ui/ViewController.h"
#include "platform/core/MemoryWarning.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"

using ctest::Journal;
using ctest::RecordingController;
using Entries = std::vector<std::string>;

namespace {

class ViewControllerTest : public ctest::WindowTest {};

} // namespace

TEST_F(ViewControllerTest, TheViewLoadsOnFirstUseAndGoesOnlyWhenOffScreen)
{
    auto c = std::make_shared<RecordingController>(QStringLiteral("a"), journal);
    EXPECT_FALSE(c->isViewLoaded());
    View* first = c->view().get();
    EXPECT_EQ(c->view().get(), first);
    EXPECT_EQ(first->viewController(), c.get()) << "the controller is the view's next responder";
    // Two calls to view() leave one entry: the first loads, the second returns the same view.
    EXPECT_EQ(journal.take(), Entries{"a:viewDidLoad"});

    // A memory warning keeps a view that is on screen...
    window->setRootViewController(c);
    journal.take();
    MemoryWarningNotification.post();
    EXPECT_TRUE(c->isViewLoaded());
    EXPECT_TRUE(journal.take().empty());
    // ...and lets one go that is not, loading it again when it is next used.
    window->setRootViewController(nullptr);
    // Taking the root away records its disappearance; that is dropped here so the unload stands
    // alone in the next check.
    journal.take();
    MemoryWarningNotification.post();
    EXPECT_FALSE(c->isViewLoaded());
    EXPECT_EQ(journal.take(), Entries{"a:viewDidUnload"});
    // Asking isViewLoaded() above loads nothing, whereas view() does, so the two checks can't
    // trade places.
    EXPECT_NE(c->view(), nullptr);
    EXPECT_EQ(journal.take(), Entries{"a:viewDidLoad"});
}

TEST_F(ViewControllerTest, TheRootFillsTheWindowAndHearsOfAppearance)
{
    auto a = std::make_shared<RecordingController>(QStringLiteral("a"), journal);
    auto b = std::make_shared<RecordingController>(QStringLiteral("b"), journal);
    window->setRootViewController(a);
    EXPECT_EQ(a->view()->frame(), window->bounds());
    // The outer parentheses are needed: braces don't shield commas from the preprocessor, and the
    // list would be split into several macro arguments.
    EXPECT_EQ(journal.take(), (Entries{"a:viewDidLoad", "a:willAppear", "a:didAppear"}));
    window->setRootViewController(b);
    // The old root has finished disappearing before the new one's view is even loaded.
    EXPECT_EQ(journal.take(),
              (Entries{"a:willDisappear", "a:didDisappear", "b:viewDidLoad", "b:willAppear", "b:didAppear"}));
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(b->nextResponder(), window.get());
}

TEST_F(ViewControllerTest, AWindowThatTurnsTallIsPortraitAndTheRootIsToldAroundTheTurn)
{
    auto nav = std::make_shared<NavigationController>(
        std::make_shared<RecordingController>(QStringLiteral("top"), journal));
    window->setRootViewController(nav);
    journal.take();
    EXPECT_EQ(nav->interfaceOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_TRUE(interfaceOrientationIsLandscape(nav->topViewController()->interfaceOrientation()));

    // One resize of the window: its new size, the top controller's answer about turning, the
    // callbacks expected and the orientation afterwards.
    struct Case {
        QSizeF size;
        bool autorotates;
        Entries expected;
        InterfaceOrientation after;
    };
    // The rows build on each other, as the window keeps the shape the previous row gave it. The
    // third goes back to landscape with autorotation refused: no callbacks come, yet the
    // orientation still changes. That is why the fourth, the same as the first, is a turn again
    // and is announced again.
    const Case cases[] = {
        {{768, 1024}, true, {"top:willRotate", "top:didRotate"}, InterfaceOrientation::Portrait},
        {{700, 1000}, true, {}, InterfaceOrientation::Portrait}, // the same shape: no turn
        {{1024, 768}, false, {}, InterfaceOrientation::LandscapeRight},
        {{768, 1024}, true, {"top:willRotate", "top:didRotate"}, InterfaceOrientation::Portrait},
    };
    for (const Case& c : cases) {
        // The unchecked cast holds because the navigation controller was built on a
        // RecordingController and nothing is pushed over it.
        auto* top = static_cast<RecordingController*>(nav->topViewController());
        top->autorotates = c.autorotates;
        // The navigation controller asks no one: its top controller answers for the turn.
        window->setFrame(QRectF(QPointF(0, 0), c.size));
        EXPECT_EQ(journal.take(), c.expected) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(top->interfaceOrientation(), c.after);
    }
}

TEST_F(ViewControllerTest, TheRotationCallbacksComeBeforeAndAfterTheNewShape)
{
    // Reads the view and the orientation from inside the callbacks, since after the resize the
    // earlier state can no longer be seen from outside.
    class Probe : public ViewController {
    public:
        void willRotateToInterfaceOrientation(InterfaceOrientation to, double duration) override
        {
            widthBefore = view()->bounds().width();
            orientationBefore = interfaceOrientation();
            target = to;
            // The parameter hides the field of the same name, hence this->.
            this->duration = duration;
        }
        void didRotateFromInterfaceOrientation(InterfaceOrientation from) override
        {
            widthAfter = view()->bounds().width();
            this->from = from;
        }
        // Zeros stand for a callback that never came: the checks for widths of 1024 and 768 and
        // for a positive duration would then fail.
        qreal widthBefore = 0, widthAfter = 0;
        double duration = 0;
        InterfaceOrientation orientationBefore{}, target{}, from{};
    };
    auto probe = std::make_shared<Probe>();
    window->setRootViewController(probe);
    window->setFrame(QRectF(0, 0, 768, 1024));
    EXPECT_EQ(probe->widthBefore, 1024);
    EXPECT_EQ(probe->orientationBefore, InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(probe->target, InterfaceOrientation::Portrait);
    EXPECT_GT(probe->duration, 0);
    EXPECT_EQ(probe->widthAfter, 768);
    EXPECT_EQ(probe->from, InterfaceOrientation::LandscapeRight);
}

TEST_F(ViewControllerTest, TheEditButtonTogglesEditingAndItsTitle)
{
    auto table = std::make_shared<TableViewController>();
    const std::shared_ptr<BarButtonItem> edit = table->editButtonItem();
    EXPECT_EQ(table->editButtonItem(), edit) << "one item per controller";
    auto nav = std::make_shared<NavigationController>(table);
    table->navigationItem()->setRightBarButtonItem(edit);
    window->setRootViewController(nav);
    window->layoutIfNeeded();

    EXPECT_EQ(edit->title(), QStringLiteral("Edit"));
    // One click has to reach the controller's flag, the table view's flag, and the button's title
    // and style.
    clickItem(*edit);
    EXPECT_TRUE(table->isEditing());
    EXPECT_TRUE(table->tableView()->isEditing());
    EXPECT_EQ(edit->title(), QStringLiteral("Done"));
    EXPECT_EQ(edit->style(), BarButtonItemStyle::Done);
    // The click changed the item's title and style, so the bar is laid out again before the next
    // click.
    window->layoutIfNeeded();
    clickItem(*edit);
    EXPECT_FALSE(table->isEditing());
    EXPECT_EQ(edit->title(), QStringLiteral("Edit"));
}

TEST_F(ViewControllerTest, ATableControllerClearsItsSelectionEachTimeItAppears)
{
    // Five rows, so that rows 2 and 3 selected below exist.
    class Rows : public TableViewController {
    public:
        int numberOfRowsInSection(TableView*, int) override { return 5; }
    };
    auto rows = std::make_shared<Rows>();
    auto other = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(rows);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    EXPECT_EQ(rows->tableView()->numberOfRowsInSection(0), 5) << "loaded when it first appeared";
    rows->tableView()->selectRowAtIndexPath(IndexPath{0, 2}, false, TableViewScrollPosition::None);
    // Covering the table and uncovering it again makes it appear a second time; without animation
    // the result can be checked straight after the pop.
    nav->pushViewController(other, false);
    nav->popViewController(false);
    EXPECT_FALSE(rows->tableView()->indexPathForSelectedRow());

    rows->setClearsSelectionOnViewWillAppear(false);
    // Row 3 rather than 2, so a selection left over from the first half can't pass for this one.
    rows->tableView()->selectRowAtIndexPath(IndexPath{0, 3}, false, TableViewScrollPosition::None);
    nav->pushViewController(other, false);
    nav->popViewController(false);
    EXPECT_EQ(rows->tableView()->indexPathForSelectedRow(), (IndexPath{0, 3}));
}

// Delayed closes belong to their controller: one that goes takes them along, and two requests
// before the delay ran make one close.
TEST_F(ViewControllerTest, DelayedCallsAreTheControllersAndARepeatReplacesThePendingOne)
{
    auto root = std::make_shared<RecordingController>(QStringLiteral("root"), journal);
    auto nav = std::make_shared<NavigationController>(root);
    window->setRootViewController(nav);
    auto picker = std::make_shared<RecordingController>(QStringLiteral("picker"), journal);
    nav->pushViewController(picker, false);

    int closes = 0;
    // The capture is weak because a pending call holding a strong pointer would itself keep the
    // picker alive.
    const auto close = [&closes, weak = std::weak_ptr<ViewController>(picker)] {
        // Counted before the checks, so a second run would show even if it found the picker on no
        // stack.
        ++closes;
        if (const auto c = weak.lock())
            if (NavigationController* n = c->navigationController())
                n->popToViewController(n->viewControllers().front().get(), false);
    };
    picker->performLater(QStringLiteral("close"), 0.05, close);
    picker->performLater(QStringLiteral("close"), 0.05, close); // a second quick tap
    ASSERT_TRUE(ptest::waitUntil([&] { return closes > 0; }));
    // Waits well past the 0.05 delay, giving a second call that wasn't replaced time to run and be
    // counted.
    ptest::spin(std::chrono::milliseconds(120));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the root stays";

    auto gone = std::make_shared<RecordingController>(QStringLiteral("gone"), journal);
    bool ran = false;
    gone->performLater(QStringLiteral("close"), 0, [&ran] { ran = true; });
    // Drops the controller before the run loop turns, while the call is still pending even with a
    // delay of zero.
    gone.reset();
    ptest::spin(std::chrono::milliseconds(30));
    EXPECT_FALSE(ran) << "a controller that went takes its delayed calls with it";
}

TEST_F(ViewControllerTest, ClosingAControllerThatIsOnNoStackDoesNothing)
{
    auto root = std::make_shared<RecordingController>(QStringLiteral("root"), journal);
    auto second = std::make_shared<RecordingController>(QStringLiteral("second"), journal);
    auto nav = std::make_shared<NavigationController>(root);
    window->setRootViewController(nav);
    nav->pushViewController(second, false);
    // The local pointer keeps the popped controller alive, so it can still be asked to close.
    nav->popViewController(false);
    journal.take();
    // What a close does for a pushed screen, asked twice: the second finds no stack.
    EXPECT_EQ(second->navigationController(), nullptr);
    // An empty result means nothing was popped, and the size check below confirms that the root is
    // still there.
    EXPECT_TRUE(nav->popToViewController(second.get(), false).empty());
    second->dismissModalViewController(false);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->popViewController(false), nullptr) << "the root is never popped";
    // None of the refused closes may have caused an appearance callback on either controller.
    EXPECT_TRUE(journal.take().empty());
}
