/*
 * Sends mouse and wheel input to a window and checks which view hears of it, in what order and
 * with what data. TouchView logs each touch it gets and can mark it handled or pass it up the
 * chain; the tests then read those logs. The fixture puts two such views side by side, left from 0
 * to 100 and right from 100 to 200, so an x position shows both the routing and the change of
 * coordinates. The last test needs no window and works on the first responder, of which there is
 * one at a time.
 */
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchEvent.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "TestSupport.h"

#include <memory>
#include <vector>

namespace {

// Holds copied values rather than the touch itself, whose position and phase go on changing after
// the call.
struct Entry {
    TouchPhase phase;
    int taps;
    QPointF location;
    QPointF previous;
    double timestamp;
    // Tells whether the input was already marked when this view was called; the view's own mark is
    // not in it.
    bool alreadyHandled;
    int touches;
};

// What reached a view.
struct Recorder {
    void record(TouchPhase phase, const TouchSet& touches, TouchEvent* event, const View* in)
    {
        // The tests press one button at a time, so any touch of the set is the one that matters.
        const Touch* t = touches.anyTouch();
        log.push_back({phase, t->tapCount(), t->locationInView(in), t->previousLocationInView(in),
                       t->timestamp(), event->isAlreadyHandled(), event->allTouches().count()});
    }
    std::vector<Entry> log;
};

// Keeps what reaches it; passes touches on when asked to, marking them handled when asked to.
class TouchView : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet& t, TouchEvent* e) override { handle(TouchPhase::Began, t, e); }
    void touchesMoved(const TouchSet& t, TouchEvent* e) override { handle(TouchPhase::Moved, t, e); }
    void touchesEnded(const TouchSet& t, TouchEvent* e) override { handle(TouchPhase::Ended, t, e); }
    void touchesCancelled(const TouchSet& t, TouchEvent* e) override { handle(TouchPhase::Cancelled, t, e); }
    void scrollWheel(const QPointF& delta) override { wheel += delta; }

    Recorder recorder;
    bool passOn = false;
    bool markHandled = false;
    QPointF wheel;

private:
    void handle(TouchPhase phase, const TouchSet& touches, TouchEvent* event)
    {
        // Recording comes before marking, or the view would log its own mark as one made earlier.
        recorder.record(phase, touches, event, this);
        if (markHandled)
            event->markHandled();
        if (!passOn)
            return;
        // Each call names the base class, whose handling sends the touch on to the next responder.
        // An unqualified call would come straight back here through the override.
        switch (phase) {
        case TouchPhase::Began:
            View::touchesBegan(touches, event);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            View::touchesMoved(touches, event);
            break;
        case TouchPhase::Ended:
            View::touchesEnded(touches, event);
            break;
        case TouchPhase::Cancelled:
            View::touchesCancelled(touches, event);
            break;
        }
    }
};

class ControllerStandIn : public Responder {
public:
    explicit ControllerStandIn(View* view) : view_(view) {}
    // The chain goes on from the view's superview. Going back to the view itself would send the
    // touch round in a circle.
    Responder* nextResponder() const override { return view_->superview(); }
    void touchesEnded(const TouchSet& t, TouchEvent* e) override
    {
        ++ended;
        // Counting does not use the touch up: it goes on, so the views above still hear of it.
        Responder::touchesEnded(t, e);
    }
    int ended = 0;

private:
    View* view_;
};

std::vector<TouchPhase> phases(const TouchView& v)
{
    std::vector<TouchPhase> out;
    for (const Entry& e : v.recorder.log)
        out.push_back(e.phase);
    return out;
}

class TouchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<Window>(QRectF(0, 0, 200, 100));
        left = std::make_shared<TouchView>(QRectF(0, 0, 100, 100));
        right = std::make_shared<TouchView>(QRectF(100, 0, 100, 100));
        window->addSubview(left);
        window->addSubview(right);
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget()));
    }
    QWidget* widget() { return window->widget(); }

    std::shared_ptr<Window> window;
    std::shared_ptr<TouchView> left;
    std::shared_ptr<TouchView> right;
};

} // namespace

TEST_F(TouchTest, TapsReachTheViewUnderThemWithTheirTapCount)
{
    QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(30, 40));
    ASSERT_EQ(phases(*left), (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended}));
    EXPECT_TRUE(right->recorder.log.empty());
    EXPECT_EQ(left->recorder.log[0].taps, 1);
    EXPECT_EQ(left->recorder.log[0].location, QPointF(30, 40));
    EXPECT_EQ(left->recorder.log[0].touches, 1);

    QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(150, 40));
    ASSERT_EQ(phases(*right), (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended}));
    EXPECT_EQ(right->recorder.log[0].taps, 1);
    // The right view starts at 100, so 150 in the window is 50 here.
    EXPECT_EQ(right->recorder.log[0].location, QPointF(50, 40)) << "in the view's own coordinates";

    // A double click as a widget gets it: press, release, double click, release.
    right->recorder.log.clear();
    // The click gives entries 0 and 1, the double click stands for the second press as entry 2,
    // and the release ends it as entry 3. The release is sent by hand, as the double click brings
    // none of its own here.
    QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(150, 40));
    QTest::mouseDClick(widget(), Qt::LeftButton, {}, QPoint(150, 40));
    QTest::mouseRelease(widget(), Qt::LeftButton, {}, QPoint(150, 40));
    ASSERT_EQ(right->recorder.log.size(), 4u);
    EXPECT_EQ(right->recorder.log[1].taps, 1);
    EXPECT_EQ(right->recorder.log[2].phase, TouchPhase::Began);
    EXPECT_EQ(right->recorder.log[2].taps, 2);
    EXPECT_EQ(right->recorder.log[3].taps, 2);

    // The same through the windowing system, which tells double clicks by time and place.
    left->recorder.log.clear();
    QWindow* handle = widget()->windowHandle();
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(20, 20));
    // Only the first and last entries are looked at, so more than four do no harm.
    ASSERT_GE(left->recorder.log.size(), 4u);
    EXPECT_EQ(left->recorder.log.front().taps, 1);
    EXPECT_EQ(left->recorder.log.back().phase, TouchPhase::Ended);
    EXPECT_EQ(left->recorder.log.back().taps, 2);
    // Clicks apart in time start again at one.
    left->recorder.log.clear();
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(left->recorder.log.size(), 4u);
    EXPECT_EQ(left->recorder.log[2].taps, 1);

    // Timestamps never run backwards.
    double last = -1;
    // The comparison starts over for each view, because a log is in order only within itself.
    for (const auto* view : {left.get(), right.get()}) {
        last = -1;
        for (const Entry& e : view->recorder.log) {
            EXPECT_GE(e.timestamp, last);
            last = e.timestamp;
        }
    }
}

TEST_F(TouchTest, ADragStaysWithTheViewWhereItBegan)
{
    QTest::mousePress(widget(), Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(widget(), QPoint(90, 50));
    // This point lies over the right view, but the press gave the touch to the left one, which
    // keeps it.
    QTest::mouseMove(widget(), QPoint(160, 60));
    QTest::mouseRelease(widget(), Qt::LeftButton, {}, QPoint(170, 70));
    EXPECT_TRUE(right->recorder.log.empty());
    ASSERT_EQ(phases(*left), (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Moved,
                                                      TouchPhase::Ended}));
    EXPECT_EQ(left->recorder.log[2].location, QPointF(160, 60)) << "outside its bounds";
    EXPECT_EQ(left->recorder.log[2].previous, QPointF(90, 50));
    EXPECT_EQ(left->recorder.log[3].location, QPointF(170, 70));
    // Moving without the button is no touch.
    QTest::mouseMove(widget(), QPoint(20, 20));
    EXPECT_EQ(left->recorder.log.size(), 4u);

    // Hiding the window takes the touch away with a cancellation.
    QTest::mousePress(widget(), Qt::LeftButton, {}, QPoint(150, 50));
    // No release is sent, so without a cancellation the view would wait for an end that never
    // comes.
    window->setHidden(true);
    EXPECT_EQ(phases(*right), (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Cancelled}));
}

TEST_F(TouchTest, ATouchCanBeHandedToAnotherView)
{
    QTest::mousePress(widget(), Qt::LeftButton, {}, QPoint(50, 50));
    const Touch* touch = window->touchEvent()->allTouches().anyTouch();
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch->view(), left.get());
    // Handing over cancels the touch for the left view and begins it for the right one, although
    // the button never went up. Each view thus gets a complete sequence, from a beginning to an
    // end or a cancellation.
    EXPECT_TRUE(window->transferTouch(touch, right.get()));
    EXPECT_EQ(touch->view(), right.get());
    QTest::mouseMove(widget(), QPoint(60, 50));
    QTest::mouseRelease(widget(), Qt::LeftButton, {}, QPoint(60, 50));
    EXPECT_EQ(phases(*left), (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Cancelled}));
    EXPECT_EQ(phases(*right),
              (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended}));
    // The right view's edge is at 100, so 50 in the window becomes -50.
    EXPECT_EQ(right->recorder.log[0].location, QPointF(-50, 50)) << "where the touch was when it came";
    EXPECT_FALSE(window->transferTouch(touch, left.get())) << "it is over";
}

TEST_F(TouchTest, AScrollViewForgetsATouchItHandedToItsContentOnceItEnds)
{
    auto scroller = std::make_shared<ScrollView>(QRectF(0, 0, 100, 100));
    // Content three times as wide as the view gives it something to scroll, so a press could still
    // turn into a drag.
    scroller->setContentSize(QSizeF(300, 100));
    right->addSubview(scroller);
    auto content = std::make_shared<TouchView>(QRectF(0, 0, 300, 100));
    scroller->addSubview(content);
    // Each touch is a new object, which may well take the memory of the last one.
    for (int press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        content->recorder.log.clear();
        QTest::mousePress(widget(), Qt::LeftButton, {}, QPoint(150, 50));
        // The button stays down while this waits, since a release now would end the touch before
        // it was handed on.
        ASSERT_TRUE(ptest::waitUntil([&] { return !content->recorder.log.empty(); }))
            << "held back, then handed on";
        QTest::mouseRelease(widget(), Qt::LeftButton, {}, QPoint(150, 50));
        EXPECT_EQ(phases(*content), (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended}));
        EXPECT_FALSE(scroller->isTracking());
    }
}

TEST_F(TouchTest, TouchesNobodyHandlesGoUpTheResponderChain)
{
    auto middle = std::make_shared<View>(QRectF(10, 10, 80, 80));
    auto leaf = std::make_shared<View>(QRectF(10, 10, 20, 20));
    left->addSubview(middle);
    middle->addSubview(leaf);
    // The leaf lies 10 inside a view that lies 10 inside the left one, so it covers 20 to 40 and
    // is hit at 25. Neither of the two plain views keeps the touch, which makes the left view the
    // first to log it.
    QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(25, 25));
    ASSERT_EQ(phases(*left), (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Ended}));
    EXPECT_EQ(left->recorder.log[0].location, QPointF(25, 25));

    // A view controller comes between a view and its superview.
    ControllerStandIn controller(middle.get());
    middle->setViewController(&controller);
    EXPECT_EQ(middle->nextResponder(), &controller);
    QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(25, 25));
    EXPECT_EQ(controller.ended, 1);
    // Each click adds two entries, so the controller in between has passed the second click on.
    EXPECT_EQ(left->recorder.log.size(), 4u);
    // The controller lives on this test's stack while the view knows its address, so the link is
    // cut before it goes.
    middle->setViewController(nullptr);

    // Hidden and non-interactive views let the touch through to what is behind them.
    left->recorder.log.clear();
    auto cover = std::make_shared<TouchView>(QRectF(0, 0, 200, 100));
    window->addSubview(cover);
    for (int i = 0; i < 2; ++i) {
        if (i == 0)
            cover->setHidden(true);
        else
            cover->setUserInteractionEnabled(false);
        QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(60, 60));
        // A click adds a beginning and an end, which makes 2 entries after the first round and 4
        // after the second.
        EXPECT_EQ(left->recorder.log.size(), size_t(2 * (i + 1))) << i;
        // Shows the cover again so that the second round tests the interaction flag alone.
        cover->setHidden(false);
    }
    EXPECT_TRUE(cover->recorder.log.empty());
    cover->setUserInteractionEnabled(true);
    QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(cover->recorder.log.size(), 2u);
}

TEST_F(TouchTest, AHandledMarkTellsViewsFurtherOnAndLastsOneInput)
{
    auto inner = std::make_shared<TouchView>(QRectF(10, 10, 20, 20));
    left->addSubview(inner);
    inner->passOn = true;
    inner->markHandled = true;
    QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(15, 15));
    ASSERT_EQ(left->recorder.log.size(), 2u);
    EXPECT_TRUE(left->recorder.log[0].alreadyHandled);
    EXPECT_FALSE(inner->recorder.log[1].alreadyHandled) << "the mark does not outlive its input";

    // The application can keep the mark itself.
    std::vector<const QEvent*> marked;
    // The first function stores a mark and the second answers whether there is one. The hooks are
    // static and capture locals of this test, so they have to be cleared before it ends.
    TouchEvent::setHandledHooks([&](const QEvent* e) { marked.push_back(e); },
                                [&](const QEvent* e) { return !marked.empty() && marked.back() == e; });
    left->recorder.log.clear();
    QTest::mouseClick(widget(), Qt::LeftButton, {}, QPoint(15, 15));
    // One mark comes from the press and one from the release.
    EXPECT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked.front(), window->touchEvent());
    EXPECT_TRUE(left->recorder.log[0].alreadyHandled);
    TouchEvent::setHandledHooks(nullptr, nullptr);
}

TEST_F(TouchTest, TheWheelGoesToTheViewUnderIt)
{
    // A plain view does nothing with the wheel itself, so the input has to reach the right view
    // one level up.
    auto inner = std::make_shared<View>(QRectF(10, 10, 20, 20));
    right->addSubview(inner);
    // Qt gives wheel turns in eighths of a degree, 120 for a usual notch and negative towards the
    // user. The pixel delta is left empty, so only the angle counts: -120 comes out as +40,
    // because a growing offset shows what is further down.
    QWheelEvent wheel(QPointF(115, 15), widget()->mapToGlobal(QPointF(115, 15)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget(), &wheel);
    EXPECT_EQ(right->wheel, QPointF(0, 40)) << "one notch towards the user shows what is below";
    EXPECT_EQ(left->wheel, QPointF(0, 0));
}

namespace {

class Focusable : public View {
public:
    bool canBecomeFirstResponder() const override { return true; }
    // Turned off, this plays a responder that will not give up its place.
    bool canResignFirstResponder() const override { return resignable; }
    bool resignable = true;
};

} // namespace

TEST(FirstResponder, OneResponderAtATimeAndOnlyThoseThatMay)
{
    auto plain = std::make_shared<View>();
    EXPECT_FALSE(plain->becomeFirstResponder());
    EXPECT_EQ(Responder::firstResponder(), nullptr);
    auto a = std::make_shared<Focusable>();
    auto b = std::make_shared<Focusable>();
    EXPECT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(a->isFirstResponder());
    a->resignable = false;
    // The present first responder is asked to resign before another takes over, so its refusal
    // stops the change.
    EXPECT_FALSE(b->becomeFirstResponder()) << "a holds on";
    a->resignable = true;
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    EXPECT_TRUE(a->resignFirstResponder()) << "not first: nothing to give up";
    // This pointer is the only owner of b, which is first responder at this point. Its end must
    // clear the shared place, or that would go on pointing at a destroyed object.
    b.reset();
    EXPECT_EQ(Responder::firstResponder(), nullptr) << "a responder that goes takes its place along";
}
