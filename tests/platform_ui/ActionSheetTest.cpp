/*
 * Shows action sheets from a toolbar item, a rectangle and a view, ends them by tap or from code,
 * and compares the delegate calls with an expected list. The fixture owns the window's toolbar,
 * one three-button sheet and the delegate that logs each call as a string, so one comparison
 * covers order, count and index. Tests clear the log between steps to see just what the next step
 * adds. ptest::answerActionSheet() plays the user's tap, choosing the button by its title.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Toolbar.h"

#include <gtest/gtest.h>

#include "AlertAnswering.h"
#include "ControllerTestSupport.h"

using Entries = std::vector<std::string>;

namespace {

// Entries for calls with an index end in it, as in "clicked:0"; the two present calls have none.
class RecordingSheetDelegate : public ActionSheetDelegate {
public:
    void actionSheetClickedButtonAtIndex(ActionSheet*, int i) override
    {
        calls.push_back("clicked:" + std::to_string(i));
    }
    void willPresentActionSheet(ActionSheet*) override { calls.push_back("willPresent"); }
    void didPresentActionSheet(ActionSheet*) override { calls.push_back("didPresent"); }
    void actionSheetWillDismissWithButtonIndex(ActionSheet*, int i) override
    {
        calls.push_back("willDismiss:" + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet*, int i) override
    {
        calls.push_back("didDismiss:" + std::to_string(i));
    }
    Entries calls;
};

// A bottom toolbar whose Manage item toggles the sheet, as the chat screen's does.
class ActionSheetTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        toolbar = std::make_shared<Toolbar>(QRectF(0, 768 - Toolbar::kHeight, 1024, Toolbar::kHeight));
        // The lambda reads the sheet member when the item is clicked, not now, so the item can be
        // made before the sheet is.
        manage = std::make_shared<BarButtonItem>(BarButtonSystemItem::Action, [this](BarButtonItem* sender) {
            sheet->showFromBarButtonItem(sender, true);
        });
        toolbar->setItems({BarButtonItem::flexibleSpace(), manage});
        window->addSubview(toolbar);
        window->layoutIfNeeded();
        sheet = std::make_shared<ActionSheet>(QString(), &delegate, QStringLiteral("Cancel"),
                                              QStringLiteral("End Chat"),
                                              QStringList{QStringLiteral("Email Chat Log")});
    }

    std::shared_ptr<Toolbar> toolbar;
    std::shared_ptr<BarButtonItem> manage;
    ActionSheet::Ptr sheet;
    RecordingSheetDelegate delegate;
};

} // namespace

TEST_F(ActionSheetTest, ButtonIndexesPutTheDestructiveFirstAndTheCancelLast)
{
    // End Chat takes 0, Email Chat Log 1 and Cancel 2, whatever the order of the constructor's
    // arguments.
    EXPECT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    // Built up one button at a time, the cancel button chosen last.
    auto attach = std::make_shared<ActionSheet>(QString(), nullptr);
    for (const char* title : {"Choose Picture", "Voice Note", "Location", "Cancel"})
        attach->addButtonWithTitle(QString::fromLatin1(title));
    attach->setCancelButtonIndex(3);
    EXPECT_EQ(attach->cancelButtonIndex(), 3);
    EXPECT_EQ(attach->destructiveButtonIndex(), -1);
    // Four buttons have indexes 0 to 3, so 9 clears the choice to -1 instead of leaving the
    // earlier 3.
    attach->setCancelButtonIndex(9);
    EXPECT_EQ(attach->cancelButtonIndex(), -1) << "no such button";
}

TEST_F(ActionSheetTest, ItemTogglesTheSheetAndEachShowingEndsOnce)
{
    clickItem(*manage);
    ASSERT_EQ(ptest::showingActionSheet(), sheet.get());
    EXPECT_EQ(delegate.calls, (Entries{"willPresent", "didPresent"}));
    // The toolbar is at the window's bottom edge, so the popover stands above its item and points
    // down.
    EXPECT_EQ(sheet->popoverController()->popoverArrowDirection(), PopoverArrowDirectionDown);
    EXPECT_EQ(ptest::detail::buttonTitled(sheet.get(), QStringLiteral("Cancel")), nullptr)
        << "the tablet draws no cancel button";
    Screenshot::save(*window, QStringLiteral("action-sheet"));

    // The item's handler is the same as before and calls showFromBarButtonItem() again; on a
    // showing sheet that closes it. No button was tapped, so there is no "clicked" entry, but the
    // dismissal still reports the cancel index 2.
    clickItem(*manage);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(delegate.calls, (Entries{"willPresent", "didPresent", "willDismiss:2", "didDismiss:2"}));

    delegate.calls.clear();
    clickItem(*manage);
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("End Chat")));
    EXPECT_EQ(delegate.calls,
              (Entries{"willPresent", "didPresent", "clicked:0", "willDismiss:0", "didDismiss:0"}));

    delegate.calls.clear();
    clickItem(*manage);
    // The helper takes the title Cancel although no such button is drawn. Unlike the toggle above,
    // this way out does log "clicked:2" before the dismissal.
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Cancel"))) << "a tap outside";
    EXPECT_EQ(delegate.calls,
              (Entries{"willPresent", "didPresent", "clicked:2", "willDismiss:2", "didDismiss:2"}));
    EXPECT_EQ(ptest::showingActionSheet(), nullptr);
}

TEST_F(ActionSheetTest, AnotherPopoverCancelsTheSheet)
{
    sheet->showFromRect(QRectF(400, 300, 40, 40), window.get(), false);
    ASSERT_TRUE(sheet->isVisible());
    delegate.calls.clear();
    // A popover that has nothing to do with the sheet is enough to end it, and the delegate hears
    // the cancel index without a click.
    auto other = std::make_shared<PopoverController>(std::make_shared<ViewController>());
    other->presentPopoverFromBarButtonItem(manage.get(), PopoverArrowDirectionAny, false);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(delegate.calls, (Entries{"willDismiss:2", "didDismiss:2"}));
    // Closed by hand so that no popover is left on the window when the test ends.
    other->dismissPopover(false);
}

TEST_F(ActionSheetTest, ShownInAViewItStandsInItsMiddleWithoutArrow)
{
    sheet->showInView(window.get());
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->popoverController()->popoverArrowDirection(), PopoverArrowDirection(0));
    const QRectF panel = ctest::WindowTest::frameInWindow(*sheet->popoverController()->popoverView());
    // A tolerance of 1 leaves room for a panel placed on whole pixels.
    EXPECT_NEAR(panel.center().x(), window->bounds().center().x(), 1);
    EXPECT_NEAR(panel.center().y(), window->bounds().center().y(), 1);
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Email Chat Log")));
    EXPECT_EQ(delegate.calls.back(), "didDismiss:1");
}

TEST_F(ActionSheetTest, ASheetShownAgainFromItsDismissalKeepsItsSharedDelegate)
{
    // Shows the sheet again from inside the last callback of its first showing, the moment when
    // the sheet might otherwise drop its delegate. The flag is cleared before showInView() runs,
    // so the second dismissal ends the chain.
    class ShowingAgain : public RecordingSheetDelegate {
    public:
        explicit ShowingAgain(View* in) : in_(in) {}
        void actionSheetDidDismissWithButtonIndex(ActionSheet* s, int i) override
        {
            // Logged before the sheet is shown again, so "didDismiss:1" comes ahead of the second
            // "willPresent".
            RecordingSheetDelegate::actionSheetDidDismissWithButtonIndex(s, i);
            if (std::exchange(again_, false))
                s->showInView(in_);
        }

    private:
        View* in_;
        bool again_ = true;
    };
    auto again = std::make_shared<ShowingAgain>(window.get());
    std::weak_ptr<ShowingAgain> watch = again;
    // Handing over a shared_ptr makes the sheet a co-owner, unlike the plain pointer used in
    // SetUp().
    sheet->setDelegate(std::shared_ptr<ActionSheetDelegate>(again));
    sheet->showInView(window.get());
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Email Chat Log")));
    ASSERT_EQ(ptest::showingActionSheet(), sheet.get());
    EXPECT_EQ(sheet->delegate(), again.get());
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("End Chat")));
    EXPECT_EQ(again->calls,
              (Entries{"willPresent", "didPresent", "clicked:1", "willDismiss:1", "didDismiss:1",
                       "willPresent", "didPresent", "clicked:0", "willDismiss:0", "didDismiss:0"}));
    // The sheet is still alive here, so the delegate can only expire if the sheet gave up its
    // share by itself.
    again.reset();
    EXPECT_TRUE(watch.expired()) << "let go once its last dismissal is over";
}

TEST_F(ActionSheetTest, AButtonsActionRunsOnItsTapAloneBetweenTheClickAndTheDismissal)
{
    auto acting = std::make_shared<ActionSheet>(QString(), &delegate);
    // addButton() returns the new button's index, here 0, which is then marked as the destructive
    // one.
    const int end = acting->addButton(QStringLiteral("End Chat"), [this] { delegate.calls.push_back("end"); });
    acting->setDestructiveButtonIndex(end);
    acting->addButton(QStringLiteral("Email Chat Log"), [this] { delegate.calls.push_back("email"); });
    acting->setCancelButtonIndex(acting->addButtonWithTitle(QStringLiteral("Cancel")));
    EXPECT_EQ(acting->destructiveButtonIndex(), 0);
    EXPECT_EQ(acting->cancelButtonIndex(), 2);

    struct Case {
        const char* tap;
        Entries calls;
    } cases[] = {
        {"Email Chat Log", {"clicked:1", "email", "willDismiss:1", "didDismiss:1"}},
        {"End Chat", {"clicked:0", "end", "willDismiss:0", "didDismiss:0"}},
        {"Cancel", {"clicked:2", "willDismiss:2", "didDismiss:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tap);
        acting->showInView(window.get());
        // Clearing after the sheet is up drops the two present entries, so each case lists only
        // what its tap brings.
        delegate.calls.clear();
        ASSERT_TRUE(ptest::answerActionSheet(QString::fromLatin1(c.tap)));
        EXPECT_EQ(delegate.calls, c.calls);
    }

    acting->showInView(window.get());
    delegate.calls.clear();
    // Index 1 is Email Chat Log, yet neither "clicked:1" nor "email" is logged: the action belongs
    // to the tap, not to the index.
    acting->dismissWithClickedButtonIndex(1, false);
    EXPECT_EQ(delegate.calls, (Entries{"willDismiss:1", "didDismiss:1"})) << "no action from code";
}

TEST_F(ActionSheetTest, AnActionBoundToAnOwnerThatHasGoneDoesNothing)
{
    int runs = 0;
    auto owner = std::make_unique<Lifetime>();
    auto acting = std::make_shared<ActionSheet>(QString(), nullptr);
    // The action is tied to the Lifetime passed with it and runs only while that object exists.
    acting->addButton(QStringLiteral("Copy"), *owner, [&runs] { ++runs; });
    acting->showInView(window.get());
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Copy")));
    EXPECT_EQ(runs, 1);
    acting->showInView(window.get());
    // The owner ends while the sheet is up. The next tap still closes the sheet and only the
    // action is skipped, so runs stays at 1.
    owner.reset();
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Copy")));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(acting->isVisible());
}
