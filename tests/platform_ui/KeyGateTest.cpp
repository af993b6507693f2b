// Keys pressed through the desktop window, as the window system brings them: an editor behind a
// presentation never gets them, held keys go on in order to the focus that comes, and an alert
// that comes up during typing leaves the typing to its editor until a pause.
#include "platform/ui/KeyGate.h"
#include "platform/core/SteadyClock.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include "ControllerTestSupport.h"

using ctest::RecordingController;

namespace {

// Two text fields on one screen, the first of them focused, and a clock that moves only when a
// test moves it. Keys enter at the native window, so they take the same way through the key
// handling as real ones.
class KeyGateTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Typing pauses and the patience for held keys are measured on this clock, so a test steps
        // over them by adding to now. Real time spent in settle() doesn't count.
        SteadyClock::setForTests([this] { return now; });
        screen = std::make_shared<RecordingController>(QStringLiteral("screen"), journal);
        window->setRootViewController(screen);
        for (int i = 0; i < 2; ++i) {
            fields[size_t(i)] = std::make_shared<TextField>(QRectF(20, 20 + 50 * i, 280, 31));
            screen->view()->addSubview(fields[size_t(i)]);
        }
        // The window has to be active before a field can take the keyboard focus, hence the settle
        // between this and becomeFirstResponder.
        window->widget()->activateWindow();
        settle();
        // A failed assertion here keeps the test body from running, so each test can rely on the
        // first field having the focus.
        ASSERT_TRUE(fields[0]->becomeFirstResponder());
        settle();
    }
    void TearDown() override
    {
        // The clock function captures this fixture, so it has to be taken out before the fixture
        // is destroyed.
        SteadyClock::setForTests({});
        WindowTest::TearDown();
    }
    // Keys as the window system sends them, and time goes on a little after each.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent to the window's handle, not to the field's editor. A key given straight to the
        // editor would bypass the routing under test.
        QTest::keyClick(window->widget()->windowHandle(), key, modifiers);
        now += 0.05;
    }
    // Characters must be Latin-1, as toLatin1() turns others into 0. Three letters move the clock
    // by 0.15, so a typed word counts as one run without a pause.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            QTest::keyClick(window->widget()->windowHandle(), c.toLatin1());
            now += 0.05;
        }
    }
    // Keys that come in one go, before the run loop turns again, as a burst typed at full speed.
    void burst(const std::vector<std::pair<int, QString>>& keys)
    {
        // postEvent only queues the events and takes ownership of them. Nothing is delivered until
        // the loop turns, so the last key is already waiting when the first one is handled. The
        // clock stays where it is.
        for (const auto& [key, text] : keys)
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(window->widget()->windowHandle(),
                                            new QKeyEvent(type, key, Qt::NoModifier, text));
    }
    // Shows a sheet with New Chat at index 0 and Copy at index 1, without animation, and returns
    // once it has settled. The anchor stays in the screen's view afterwards.
    std::shared_ptr<ActionSheet> showSheet(ActionSheetDelegate* answer)
    {
        auto anchor = std::make_shared<View>(QRectF(400, 300, 40, 40));
        screen->view()->addSubview(anchor);
        auto sheet =
            std::make_shared<ActionSheet>(QString(), answer, QStringLiteral("Cancel"), QString(),
                                          QStringList{QStringLiteral("New Chat"), QStringLiteral("Copy")});
        sheet->showFromRect(anchor->bounds(), anchor.get(), false);
        settle();
        return sheet;
    }

    double now = 100;
    std::shared_ptr<RecordingController> screen;
    std::array<std::shared_ptr<TextField>, 2> fields;
};

// Serves as delegate for both alerts and sheets and puts their answers into one list, so a test
// that uses both has to clear it in between.
struct Answers : AlertViewDelegate, ActionSheetDelegate {
    void alertViewClickedButtonAtIndex(AlertView*, int index) override { clicked.push_back(index); }
    void actionSheetClickedButtonAtIndex(ActionSheet*, int index) override { clicked.push_back(index); }
    std::vector<int> clicked;
};

TEST_F(KeyGateTest, AnEditorBehindAMenuOrAnAlertNeverGetsItsKeysAndHasThemAgainAfter)
{
    Answers answers;
    type(QStringLiteral("ab"));
    ASSERT_EQ(fields[0]->text(), QStringLiteral("ab"));

    // The menu walks with the arrows and takes Return; the typing is nobody's.
    auto sheet = showSheet(&answers);
    // These letters must reach neither the field nor the sheet's choice: the arrow below still
    // starts from New Chat.
    type(QStringLiteral("xy"));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(answers.clicked, std::vector<int>{1}) << "from New Chat one down to Copy";
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(fields[0]->text(), QStringLiteral("ab"));
    type(QStringLiteral("c"));
    EXPECT_EQ(fields[0]->text(), QStringLiteral("abc")) << "the field has the keys again";

    // An alert the user brings up after a pause takes Return at once.
    now += 5;
    answers.clicked.clear();
    // The clock has moved on by 5 since the last key. That has to be longer than
    // KeyGate::kTypingPause, or the alert would count as coming up during typing and the field
    // would get the next keys.
    auto alert = std::make_shared<AlertView>(QStringLiteral("Delete?"), QStringLiteral("For good."), &answers,
                                             QStringLiteral("Cancel"), QStringList{QStringLiteral("Delete")});
    alert->show();
    settle();
    // The alert swallows this letter, and the letter doesn't delay the Return right behind it.
    type(QStringLiteral("z"));
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(answers.clicked, std::vector<int>{1});
    EXPECT_EQ(fields[0]->text(), QStringLiteral("abc"));
    type(QStringLiteral("d"));
    EXPECT_EQ(fields[0]->text(), QStringLiteral("abcd"));
}

TEST_F(KeyGateTest, AnAlertThatComesUpWhileTheUserTypesTakesTheKeysOnlyAfterAPause)
{
    Answers answers;
    type(QStringLiteral("hel"));
    auto alert =
        std::make_shared<AlertView>(QStringLiteral("Messages Not Saved"), QStringLiteral("The disk is full."),
                                    &answers, QString(), QStringList{QStringLiteral("OK")});
    // The last letter was typed only 0.05 ago, so the user counts as still typing when the alert
    // appears.
    alert->show();
    settle();
    // Each key follows the one before by 0.05, which keeps the run going. The field therefore gets
    // "lo" and the Return as well, though the alert is already visible.
    type(QStringLiteral("lo"));
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(fields[0]->text(), QStringLiteral("hello")) << "the typing went on into its field";
    EXPECT_TRUE(answers.clicked.empty()) << "Return was typed before the alert could be read";
    EXPECT_TRUE(alert->isVisible());

    now += KeyGate::kTypingPause + 0.1;
    // The first key after the pause already belongs to the alert, so the "x" is lost to the field
    // and the Return behind it answers with index 0.
    type(QStringLiteral("x"));
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(answers.clicked, std::vector<int>{0}) << "after a pause the alert has the keys";
    EXPECT_EQ(fields[0]->text(), QStringLiteral("hello"));
    type(QStringLiteral("!"));
    EXPECT_EQ(fields[0]->text(), QStringLiteral("hello!")) << "and gives them back";
}

TEST_F(KeyGateTest, HeldKeysGoInOrderToTheFocusOnceItIsReadyAndAKeyThatHoldsAgainKeepsTheRestWaiting)
{
    // Ctrl+N moves to the second field the way a switch does: the field takes the keys later.
    bool secondReady = false;
    // Returning false lets a key go on to the focus, and returning true uses it up. Ctrl+N starts
    // a new hold from inside the handler, while the earlier held keys are being handed out.
    window->setShortcutHandler([&](const KeyPress& key) {
        if (!key.is(Qt::Key_N, Qt::ControlModifier))
            return false;
        window->holdKeys([&] { return secondReady; });
        return true;
    });
    bool ready = false;
    // Shortcuts are held like other keys: Ctrl+N must not reach the handler before the "1" typed
    // ahead of it has been delivered.
    window->holdKeys([&] { return ready; });
    EXPECT_TRUE(window->isHoldingKeys());
    type(QStringLiteral("1"));
    press(Qt::Key_N, Qt::ControlModifier);
    type(QStringLiteral("2"));
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(fields[0]->text(), QString()) << "nothing before the focus is ready";

    ready = true;
    // The queue is 1, Ctrl+N, 2, Return. The 1 goes to the first field, then Ctrl+N holds again
    // and the last two stay queued. If the whole queue were emptied in one go, the first field
    // would read "12".
    settle();
    EXPECT_EQ(fields[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(fields[1]->text(), QString());
    EXPECT_TRUE(window->isHoldingKeys()) << "the keys after Ctrl+N wait for its focus";

    // The focus moves before secondReady is set. In the other order the "2" could be released into
    // the first field.
    ASSERT_TRUE(fields[1]->becomeFirstResponder());
    secondReady = true;
    settle();
    EXPECT_FALSE(window->isHoldingKeys());
    EXPECT_EQ(fields[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(fields[1]->text(), QStringLiteral("2"));
}

// A screen whose field takes the keys on the turn after it has appeared.
class FieldScreen : public ViewController {
public:
    void loadView() override
    {
        ViewController::loadView();
        field = std::make_shared<TextField>(QRectF(20, 20, 280, 31));
        view()->addSubview(field);
    }
    void viewDidAppear(bool animated) override
    {
        ViewController::viewDidAppear(animated);
        // The delay of 0 still puts the focus on a later turn of the run loop. That leaves a gap
        // in which the screen has appeared but its field can't take keys yet.
        performLater(QStringLiteral("focus"), 0, [this] { field->becomeFirstResponder(); });
    }
    std::shared_ptr<TextField> field;
};

TEST_F(KeyGateTest, KeysTypedOnAtOnceReachTheFieldOfTheScreenTheyOpened)
{
    // Return on the first field opens a screen, pushed or presented, and the typing goes on.
    for (const bool presented : {false, true}) {
        SCOPED_TRACE(presented ? "presented" : "pushed");
        auto home = std::make_shared<RecordingController>(QStringLiteral("home"), journal);
        auto nav = std::make_shared<NavigationController>(home);
        window->setRootViewController(nav);
        auto field = std::make_shared<TextField>(QRectF(20, 80, 280, 31));
        home->view()->addSubview(field);
        settle();
        ASSERT_TRUE(field->becomeFirstResponder());
        settle();
        auto next = std::make_shared<FieldScreen>();
        // The handler opens the next screen but never calls holdKeys, so the test itself does
        // nothing to keep back the letters behind the Return.
        window->setShortcutHandler([&](const KeyPress& key) {
            if (!key.isReturn())
                return false;
            if (presented)
                home->presentModalViewController(next, true);
            else
                nav->pushViewController(next, true);
            return true;
        });
        burst({{Qt::Key_Return, QStringLiteral("\r")},
               {Qt::Key_B, QStringLiteral("b")},
               {Qt::Key_O, QStringLiteral("o")},
               {Qt::Key_B, QStringLiteral("b")}});
        settle();
        // A letter delivered during the transition would show up here, in the field that had the
        // focus before.
        EXPECT_EQ(field->text(), QString());
        // The field is created in loadView, so it is null if the screen was never opened.
        ASSERT_NE(next->field, nullptr);
        EXPECT_EQ(next->field->text(), QStringLiteral("bob"));
        // The handler refers to locals of this pass of the loop and must not outlive it.
        window->setShortcutHandler({});
        if (presented)
            home->dismissModalViewController(false);
        settle();
    }
}

TEST_F(KeyGateTest, HeldKeysGoOnAfterThePatienceWhenTheFocusNeverComes)
{
    // This condition never comes true, so only the time limit can end the hold.
    window->holdKeys([] { return false; });
    type(QStringLiteral("ab"));
    settle();
    // Only 0.1 has passed on the clock for the two keys, which is still within the patience.
    EXPECT_EQ(fields[0]->text(), QString());
    now += KeyGate::kHoldPatience + 0.1;
    settle();
    EXPECT_FALSE(window->isHoldingKeys());
    // Keys whose wait runs out are not dropped: they go to the field that has the focus, in the
    // order they were typed.
    EXPECT_EQ(fields[0]->text(), QStringLiteral("ab"));
}

TEST_F(KeyGateTest, EscapeOnAnInnerPageClosesThePopoverSoTheNextClickReachesTheScreen)
{
    auto first = std::make_shared<RecordingController>(QStringLiteral("settings"), journal);
    first->setContentSizeForViewInPopover(QSizeF(320, 400));
    auto nav = std::make_shared<NavigationController>(first);
    auto popover = std::make_shared<PopoverController>(nav);
    auto anchor = std::make_shared<View>(QRectF(900, 10, 40, 40));
    screen->view()->addSubview(anchor);
    popover->presentPopoverFromRect(anchor->bounds(), anchor.get(), PopoverArrowDirectionAny, false);
    settle();
    // With a second page on the stack Escape could mean going back. It has to close the whole
    // popover instead.
    nav->pushViewController(std::make_shared<RecordingController>(QStringLiteral("about"), journal), false);
    settle();
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(popover->isPopoverVisible()) << "Escape only went back a page";
    int taps = 0;
    // The button lies well to the left of the popover's anchor, and a single click on it must be
    // enough.
    auto button = addCountingButton(*screen->view(), QRectF(400, 400, 100, 40), taps);
    clickView(button.get());
    EXPECT_EQ(taps, 1);
}

} // namespace
