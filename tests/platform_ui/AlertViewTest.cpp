/*
 * Checks alerts by the order of their delegate calls, and also their queueing, typing, layout and
 * ownership. Every log entry starts with the alert's title, so two alerts can share one delegate
 * and still be told apart. The fixture supplies the window, and make() builds alerts whose cancel
 * button has index 0 and whose other buttons count from 1. Two tests stand outside the fixture:
 * one needs to have no window, the other makes its own. ptest::answerAlert() plays the tap on a
 * titled button of the alert now showing.
 */
#include "platform/ui/AlertView.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "AlertAnswering.h"
#include "ControllerTestSupport.h"

using Entries = std::vector<std::string>;

namespace {

class RecordingAlertDelegate : public AlertViewDelegate {
public:
    void alertViewClickedButtonAtIndex(AlertView* a, int i) override { add(a, "clicked", i); }
    void willPresentAlertView(AlertView* a) override { add(a, "willPresent", -1); }
    void didPresentAlertView(AlertView* a) override { add(a, "didPresent", -1); }
    void alertViewWillDismissWithButtonIndex(AlertView* a, int i) override { add(a, "willDismiss", i); }
    void alertViewDidDismissWithButtonIndex(AlertView* a, int i) override { add(a, "didDismiss", i); }

    Entries calls;

private:
    // An index of -1 marks a call that carries none and is left out: "Server" with "clicked" and 1
    // gives "Server:clicked:1", while a present call gives just "Server:willPresent".
    void add(AlertView* a, const char* what, int index)
    {
        std::string entry = a->title().toStdString() + ":" + what;
        if (index >= 0)
            entry.append(":").append(std::to_string(index));
        calls.push_back(entry);
    }
};

class AlertViewTest : public ctest::WindowTest {
protected:
    // With the default buttons Cancel is 0 and OK is 1, the numbers the expected lists below rely
    // on.
    AlertView::Ptr make(const char* title, QStringList others = {QStringLiteral("OK")})
    {
        return std::make_shared<AlertView>(QString::fromLatin1(title), QStringLiteral("Something to say."),
                                           &delegate, QStringLiteral("Cancel"), others);
    }
    RecordingAlertDelegate delegate;
};

} // namespace

TEST_F(AlertViewTest, AnsweredThroughItsButtonTheDelegateHearsOnce)
{
    AlertView::Ptr alert = make("Server", {QStringLiteral("Yes")});
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("Yes"));
    alert->show();
    alert.reset(); // a shown alert keeps itself
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(delegate.calls, (Entries{"Server:willPresent", "Server:didPresent"}));
    Screenshot::save(*window, QStringLiteral("alert"));

    // The buttons get their places in the layout pass, so it has to run before the frames are
    // read.
    window->layoutIfNeeded();
    const QRectF cancel = ctest::WindowTest::frameInWindow(
        *ptest::detail::buttonTitled(ptest::showingAlert(), QStringLiteral("Cancel")));
    const QRectF yes = ctest::WindowTest::frameInWindow(
        *ptest::detail::buttonTitled(ptest::showingAlert(), QStringLiteral("Yes")));
    EXPECT_EQ(cancel.top(), yes.top());
    EXPECT_LT(cancel.right(), yes.left()) << "the cancel button stands at the left of the two";
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Yes")));
    EXPECT_EQ(delegate.calls, (Entries{"Server:willPresent", "Server:didPresent", "Server:clicked:1",
                                       "Server:willDismiss:1", "Server:didDismiss:1"}));
    EXPECT_EQ(ptest::showingAlert(), nullptr);
    // With no alert showing the helper returns false, and the log keeps its five entries.
    EXPECT_FALSE(ptest::answerAlert(QStringLiteral("Yes"))) << "nothing left to answer";
    EXPECT_EQ(delegate.calls.size(), 5u);
}

TEST_F(AlertViewTest, ATapBesideTheAlertDoesNothingAndADismissalFromCodeIsOnce)
{
    AlertView::Ptr alert = make("Error");
    alert->show();
    // A point near the window's corner, well away from the alert in the middle.
    click(QPointF(5, 5));
    EXPECT_TRUE(alert->isVisible());
    delegate.calls.clear();
    // The first dismissal settles the answer; the second, with another index, adds nothing. As the
    // calls come from code, there is no "clicked" entry either.
    alert->dismissWithClickedButtonIndex(0, true);
    alert->dismissWithClickedButtonIndex(1, true);
    EXPECT_EQ(delegate.calls, (Entries{"Error:willDismiss:0", "Error:didDismiss:0"}));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(AlertViewTest, ASecondAlertWaitsForTheFirst)
{
    AlertView::Ptr first = make("First");
    AlertView::Ptr second = make("Second", {QStringLiteral("Retry"), QStringLiteral("Details")});
    first->show();
    second->show();
    // isVisible() is already true for an alert that waits its turn, so showingAlert() is what
    // tells which one is on the screen.
    EXPECT_TRUE(second->isVisible()) << "queued";
    EXPECT_EQ(ptest::showingAlert(), first.get());
    // The second alert's present calls are held back until it really comes up, not sent when
    // show() is called.
    EXPECT_EQ(delegate.calls, (Entries{"First:willPresent", "First:didPresent"}));

    // Answering the first brings up the second within the same call, after the first's didDismiss.
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Cancel")));
    EXPECT_EQ(ptest::showingAlert(), second.get());
    EXPECT_EQ(delegate.calls,
              (Entries{"First:willPresent", "First:didPresent", "First:clicked:0", "First:willDismiss:0",
                       "First:didDismiss:0", "Second:willPresent", "Second:didPresent"}));
    // Three buttons stand one above another with the cancel button last.
    window->layoutIfNeeded();
    const QRectF retry =
        ctest::WindowTest::frameInWindow(*ptest::detail::buttonTitled(second.get(), QStringLiteral("Retry")));
    const QRectF cancel = ctest::WindowTest::frameInWindow(
        *ptest::detail::buttonTitled(second.get(), QStringLiteral("Cancel")));
    // Place and index are separate things: Cancel stands at the bottom here but keeps index 0.
    EXPECT_LT(retry.bottom(), cancel.top());
    Screenshot::save(*window, QStringLiteral("alert-three-buttons"));
    delegate.calls.clear();
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Details")));
    // Details is the second of the other buttons, so its index is 2.
    EXPECT_EQ(delegate.calls, (Entries{"Second:clicked:2", "Second:willDismiss:2", "Second:didDismiss:2"}));
    EXPECT_EQ(ptest::showingAlert(), nullptr);
}

TEST_F(AlertViewTest, AQueuedAlertDismissedFromCodeNeverShowsButIsStillAnswered)
{
    AlertView::Ptr first = make("First");
    AlertView::Ptr second = make("Second");
    first->show();
    second->show();
    delegate.calls.clear();
    // The waiting alert gets its two dismissal calls but no present calls, and the first alert
    // stays up.
    second->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(delegate.calls, (Entries{"Second:willDismiss:0", "Second:didDismiss:0"}));
    // Once the first is answered nothing follows, which shows that the second has left the queue.
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    EXPECT_EQ(ptest::showingAlert(), nullptr);
}

TEST_F(AlertViewTest, TheTextInputStyleTakesTypingAndReturnAnswers)
{
    AlertView::Ptr alert = make("Name");
    // This style gives the alert exactly one field, so index 0 has one and index 1 gives null. The
    // field exists before show().
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    ASSERT_NE(alert->textFieldAtIndex(0), nullptr);
    EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);
    alert->show();
    // The pointer stays good after the dismissal because the local alert still holds the view.
    TextField* field = alert->textFieldAtIndex(0);
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_NE(field->editor(), nullptr);
    QTest::keyClicks(field->editor(), QStringLiteral("Work"));
    EXPECT_EQ(field->text(), QStringLiteral("Work"));
    Screenshot::save(*window, QStringLiteral("alert-text-input"));
    delegate.calls.clear();
    // Return counts as a tap on the first other button, index 1, and not on Cancel. That is why
    // "clicked" is logged as well.
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(delegate.calls, (Entries{"Name:clicked:1", "Name:willDismiss:1", "Name:didDismiss:1"}));
    EXPECT_EQ(field->text(), QStringLiteral("Work")) << "the text outlives the alert for its delegate";
}

TEST_F(AlertViewTest, AnEditorBelowGivesItsKeysToTheAlertAndHasThemBackAfter)
{
    auto below = std::make_shared<TextField>(QRectF(10, 10, 200, 30));
    window->addSubview(below);
    // Qt reports a focus widget only for an active window, and activation may arrive later through
    // the event loop, hence the wait below.
    window->widget()->activateWindow();
    ASSERT_TRUE(below->becomeFirstResponder());
    ASSERT_NE(below->editor(), nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return QApplication::focusWidget() == below->editor(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("draft"));

    // The temporary pointer is gone after this statement; the shown alert keeps itself alive.
    make("Ask")->show();
    ASSERT_NE(ptest::showingAlert(), nullptr);
    delegate.calls.clear();
    // Where the keys go as a user's do: to what has the focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xy"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(delegate.calls, (Entries{"Ask:clicked:1", "Ask:willDismiss:1", "Ask:didDismiss:1"}))
        << "Return answers the alert";
    // The "xy" typed while the alert was up must not turn "draft" into "draftxy".
    EXPECT_EQ(below->text(), QStringLiteral("draft")) << "nothing typed went into the editor behind";
    ASSERT_TRUE(ptest::waitUntil([&] { return ptest::showingAlert() == nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), below->editor()) << "the editor has the keys again";
}

// No window is made here, so show() cannot present anything. It sends the two dismissal calls with
// the cancel index 0 before it returns, so a caller waiting for an answer still gets one.
TEST(AlertViewWithoutWindowTest, IsDismissedAtOnceWithItsCancelIndex)
{
    RecordingAlertDelegate delegate;
    auto alert =
        std::make_shared<AlertView>(QStringLiteral("Lost"), QString(), &delegate, QStringLiteral("Cancel"));
    alert->show();
    EXPECT_EQ(delegate.calls, (Entries{"Lost:willDismiss:0", "Lost:didDismiss:0"}));
    EXPECT_FALSE(alert->isVisible());
}

TEST(AlertViewDelegateOwnershipTest, ASharedDelegateLivesUntilTheDismissal)
{
    // This setting is static and shared by all views, so the test turns it off again at its end.
    View::setAnimationsFinishAtOnce(true);
    auto window = std::make_shared<Window>(QRectF(0, 0, 800, 600));
    window->makeKeyAndVisible();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    auto delegate = std::make_shared<RecordingAlertDelegate>();
    std::weak_ptr<RecordingAlertDelegate> watch = delegate;
    auto alert =
        std::make_shared<AlertView>(QStringLiteral("Keep"), QString(), nullptr, QStringLiteral("OK"));
    // From here the alert shares the delegate. After both resets below, the shown alert is what
    // keeps the two alive, and watch looks on without owning.
    alert->setDelegate(std::shared_ptr<AlertViewDelegate>(delegate));
    alert->show();
    alert.reset();
    delegate.reset();
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    // The delegate is already gone when answerAlert() returns, with no later turn of the event
    // loop needed.
    EXPECT_TRUE(watch.expired());
    View::setAnimationsFinishAtOnce(false);
}

TEST_F(AlertViewTest, AMessageTooLongForTheWindowIsCutSoTheButtonsCanBeTapped)
{
    // The words run from "reason0 " to "reason299 ", 2890 characters in all, far more than fits
    // between the window's top and bottom.
    QString message;
    for (int i = 0; i < 300; ++i)
        message += QStringLiteral("reason%1 ").arg(i);
    auto alert = std::make_shared<AlertView>(QStringLiteral("Server"), message, &delegate,
                                             QStringLiteral("Cancel"), QStringList{QStringLiteral("OK")});
    alert->show();
    window->layoutIfNeeded();
    const QRectF frame = frameInWindow(*alert);
    EXPECT_GE(frame.top(), 0);
    EXPECT_LE(frame.bottom(), window->bounds().bottom());
    // The window turns shorter while the alert shows: the alert follows.
    window->setFrame(QRectF(0, 0, 1024, 500));
    window->layoutIfNeeded();
    EXPECT_LE(frameInWindow(*alert).bottom(), 500);
    delegate.calls.clear();
    // The tap has to reach OK in the shortened window too, where the message was cut once more.
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    EXPECT_EQ(delegate.calls, (Entries{"Server:clicked:1", "Server:willDismiss:1", "Server:didDismiss:1"}));
}

TEST_F(AlertViewTest, AnAlertShownAgainFromItsDismissalKeepsItsSharedDelegate)
{
    // Asks again once, as a screen does after a wrong answer.
    class AskingAgain : public RecordingAlertDelegate {
    public:
        void alertViewDidDismissWithButtonIndex(AlertView* a, int i) override
        {
            // Logged first, so this showing's didDismiss stands before the next showing's
            // willPresent.
            RecordingAlertDelegate::alertViewDidDismissWithButtonIndex(a, i);
            // The flag is cleared before show() runs, so the alert comes back once and its second
            // dismissal is the last.
            if (std::exchange(again, false))
                a->show();
        }
        bool again = true;
    };
    auto asking = std::make_shared<AskingAgain>();
    std::weak_ptr<AskingAgain> watch = asking;
    auto alert = std::make_shared<AlertView>(QStringLiteral("Password"), QString(), nullptr,
                                             QStringLiteral("Cancel"), QStringList{QStringLiteral("OK")});
    alert->setDelegate(std::shared_ptr<AlertViewDelegate>(asking));
    alert->show();
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    ASSERT_EQ(ptest::showingAlert(), alert.get());
    // The first dismissal was still under way when the alert was shown again, and it must not take
    // the delegate from the new showing.
    EXPECT_EQ(alert->delegate(), asking.get());
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Cancel")));
    EXPECT_EQ(asking->calls, (Entries{"Password:willPresent", "Password:didPresent", "Password:clicked:1",
                                      "Password:willDismiss:1", "Password:didDismiss:1",
                                      "Password:willPresent", "Password:didPresent", "Password:clicked:0",
                                      "Password:willDismiss:0", "Password:didDismiss:0"}));
    // The alert itself is still held by this test, so expiry means that it released its share, not
    // that it was destroyed.
    asking.reset();
    EXPECT_TRUE(watch.expired()) << "let go once its last dismissal is over";
}
