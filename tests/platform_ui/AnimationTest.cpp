/*
 * Checks what animation blocks do to views: the model takes new values at once, while the
 * presentation values and the widget move towards them as the event loop runs. Finish records how
 * a block ended. The tests pass waitUntil() a condition that often samples the view as well,
 * noting any value seen on the way until the animation is over. The switches that turn animations
 * off or finish them at once are static, so each test that changes them puts them back.
 */
#include "platform/core/Lifetime.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "../platform_graphics/PixelSupport.h"
#include "TestSupport.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

using ViewPtr = std::shared_ptr<View>;

// The optional keeps a completion that was never called apart from one called with false.
struct Finish {
    int calls = 0;
    std::optional<bool> finished;
    // The returned function holds this object's address, so the Finish must stay in place for as
    // long as the block can still complete.
    View::Completion completion()
    {
        return [this](bool f) {
            ++calls;
            finished = f;
        };
    }
};

} // namespace

TEST(Animation, ChangesTakeTheModelAtOnceAndTheScreenFollows)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 300, 300));
    auto v = std::make_shared<View>(QRectF(0, 0, 100, 100));
    window->addSubview(v);
    window->makeKeyAndVisible();
    Finish finish;
    View::animate(
        0.6, 0, AnimationCurve::Linear,
        [&] {
            v->setFrame(QRectF(100, 100, 50, 50));
            v->setAlpha(0.5);
            v->setBackgroundColor(Color::redColor());
        },
        finish.completion());
    // The model has its new values; the screen starts from the old ones.
    EXPECT_EQ(v->frame(), QRectF(100, 100, 50, 50));
    EXPECT_EQ(v->alpha(), 0.5);
    EXPECT_EQ(v->presentationFrame(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(v->presentationAlpha(), 1.0);
    EXPECT_EQ(v->widget()->geometry(), QRect(0, 0, 100, 100));
    EXPECT_TRUE(v->isAnimating());

    // Somewhere on the way the screen shows a value between the two.
    bool between = false;
    ASSERT_TRUE(ptest::waitUntil([&] {
        const QRectF f = v->presentationFrame();
        // x goes from 0 to 100 and the width from 100 to 50, so half way they are 50 and 75. The
        // strict comparisons rule out both ends, and the flag stays set once any sample fits.
        between = between || (f.x() > 0 && f.x() < 100 && f.width() < 100 && f.width() > 50);
        return finish.calls > 0;
    }));
    EXPECT_TRUE(between);
    EXPECT_EQ(finish.finished, true);
    EXPECT_FALSE(v->isAnimating());
    EXPECT_EQ(v->presentationFrame(), QRectF(100, 100, 50, 50));
    EXPECT_EQ(v->widget()->geometry(), QRect(100, 100, 50, 50));
    EXPECT_EQ(finish.calls, 1);
}

TEST(Animation, AChangeOfAnAnimatingPropertyInterruptsItsBlock)
{
    auto v = std::make_shared<View>(QRectF(0, 0, 100, 100));
    Finish first;
    View::animate(
        10, [&] { v->setCenter(QPointF(500, 500)); }, first.completion());
    // The second block takes over the centre, which ends the first with false. The duration of 10
    // is long enough that the completion awaited below comes from the interruption and not from a
    // normal end.
    Finish second;
    View::animate(
        10, [&] { v->setCenter(QPointF(0, 0)); }, second.completion());
    ASSERT_TRUE(ptest::waitUntil([&] { return first.calls > 0; }));
    EXPECT_EQ(first.finished, false);
    EXPECT_EQ(second.calls, 0);
    // Outside a block a change shows at once and ends what ran.
    v->setCenter(QPointF(7, 7));
    EXPECT_EQ(v->presentationFrame().center(), QPointF(7, 7));
    ASSERT_TRUE(ptest::waitUntil([&] { return second.calls > 0; }));
    EXPECT_EQ(second.finished, false);

    // A block without changes still completes, on a later turn.
    Finish empty;
    View::animate(
        1, [] {}, empty.completion());
    // The completion is not called from inside animate(), even with nothing to wait for.
    EXPECT_EQ(empty.calls, 0);
    ASSERT_TRUE(ptest::waitUntil([&] { return empty.calls > 0; }));
    EXPECT_EQ(empty.finished, true);
}

TEST(Animation, BeginAndCommitNestAndReportTheirStop)
{
    auto v = std::make_shared<View>(QRectF(0, 0, 100, 100));
    std::vector<std::pair<QString, bool>> stops;
    View::beginAnimations(QStringLiteral("outer"));
    View::setAnimationDuration(0.05);
    View::setAnimationDidStop([&](const QString& id, bool finished) { stops.emplace_back(id, finished); });
    v->setAlpha(0.2);
    // The inner block has its own settings: it does not take over the outer's stop handler, so
    // only one stop is reported.
    View::beginAnimations(QStringLiteral("inner"));
    View::setAnimationDuration(0.02);
    v->setTransform(QTransform().rotate(-180));
    // Commits close the innermost open block first, here "inner" and then "outer".
    View::commitAnimations();
    View::commitAnimations();
    View::commitAnimations(); // unmatched: ignored
    EXPECT_EQ(v->alpha(), qreal(0.2));
    ASSERT_TRUE(ptest::waitUntil([&] { return stops.size() == 1u; }));
    EXPECT_EQ(stops[0], std::make_pair(QStringLiteral("outer"), true));
    // The inner turn lasts 0.02 against the outer's 0.05, so it is over too when the outer reports
    // its stop.
    EXPECT_FALSE(v->isAnimating());
}

TEST(Animation, SwitchedOffOrFinishingAtOnceBlocksEndAsTheyAreCommitted)
{
    auto v = std::make_shared<View>(QRectF(0, 0, 100, 100));
    Lifetime owner;
    // Mode 0 switches animations off and mode 1 finishes them at once. Either way the duration of
    // 5 and the delay of 1 are skipped and the completion has run when animate() returns. The mode
    // is also the new x, so the second round changes the frame again.
    for (int mode = 0; mode < 2; ++mode) {
        if (mode == 0)
            View::setAnimationsEnabled(false);
        else
            View::setAnimationsFinishAtOnce(true);
        Finish finish;
        View::animate(
            5, 1, AnimationCurve::EaseOut, [&] { v->setFrame(QRectF(mode, 0, 10, 10)); }, finish.completion(),
            owner);
        EXPECT_EQ(finish.calls, 1) << mode;
        EXPECT_EQ(finish.finished, true) << mode;
        EXPECT_FALSE(v->isAnimating()) << mode;
        EXPECT_EQ(v->presentationFrame(), QRectF(mode, 0, 10, 10)) << mode;
        View::setAnimationsEnabled(true);
    }

    // Turning the switch on finishes what runs.
    View::setAnimationsFinishAtOnce(false);
    Finish running;
    View::animate(
        10, [&] { v->setAlpha(0); }, running.completion());
    EXPECT_TRUE(v->isAnimating());
    // The setter itself brings running blocks to their end and calls their completions with true
    // before it returns.
    View::setAnimationsFinishAtOnce(true);
    EXPECT_FALSE(v->isAnimating());
    EXPECT_EQ(running.calls, 1);
    EXPECT_EQ(running.finished, true);

    // A completion whose owner has ended is not called.
    Finish orphan;
    {
        // This owner ends at the closing brace, while the block bound to it is still running.
        Lifetime gone;
        View::setAnimationsFinishAtOnce(false);
        View::animate(
            10, 0, AnimationCurve::Linear, [&] { v->setAlpha(1); }, orphan.completion(), gone);
    }
    View::setAnimationsFinishAtOnce(true);
    // Leaves time for a late completion to show up before the count is checked.
    ptest::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(orphan.calls, 0);
    View::setAnimationsFinishAtOnce(false);
}

TEST(Animation, AFadeInShowsHalfWayAndATurnTurns)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 100, 100));
    window->setBackgroundColor(Color::whiteColor());
    auto v = std::make_shared<View>(QRectF(0, 0, 100, 100));
    v->setBackgroundColor(Color::blackColor());
    v->setAlpha(0);
    window->addSubview(v);
    EXPECT_TRUE(v->widget()->isHidden());
    View::animate(0.6, 0, AnimationCurve::Linear, [&] { v->setAlpha(1); });
    bool grey = false;
    ASSERT_TRUE(ptest::waitUntil([&] {
        const qreal a = v->presentationAlpha();
        if (a > 0.2 && a < 0.8) {
            // Black at alpha a over white gives a red level of about 255 * (1 - a): 204 at 0.2 and
            // 51 at 0.8. Both lie within the limits of 40 and 215.
            const int level = pixels::at(window->renderImage(1), 50, 50).red();
            grey = grey || (level > 40 && level < 215);
        }
        return !v->isAnimating();
    }));
    EXPECT_TRUE(grey);
    EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 50, 50), Qt::black));

    // A rotation by nearly half a turn passes a quarter turn, not a squeezed line.
    bool quarter = false;
    View::animate(0.6, 0, AnimationCurve::Linear,
                  [&] { v->setTransform(QTransform().rotateRadians(-3.1415)); });
    ASSERT_TRUE(ptest::waitUntil([&] {
        const QTransform t = v->presentationTransform();
        // At a quarter turn m11 is near 0 and m12 near 1 in size. Blending the matrix entries one
        // by one would bring both near 0 half way, which is the squeezed line.
        quarter = quarter || (std::abs(t.m11()) < 0.3 && std::abs(t.m12()) > 0.9);
        return !v->isAnimating();
    }));
    EXPECT_TRUE(quarter);
}

TEST(Animation, AFadeTransitionCrossFadesToTheNewLook)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 100, 100));
    auto v = std::make_shared<View>(QRectF(0, 0, 100, 100));
    v->setBackgroundColor(Color::blackColor());
    window->addSubview(v);
    // The fade has to be added before the colour changes, so that it has the old black look to
    // fade from.
    v->layer().addFadeTransition(0.6);
    v->setBackgroundColor(Color::whiteColor());
    // Right after the change the old look still covers the new one.
    EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 50, 50), Qt::black, 10));
    bool between = false;
    ASSERT_TRUE(ptest::waitUntil([&] {
        const int level = pixels::at(window->renderImage(1), 50, 50).red();
        // The level climbs from 0 to 255, about 128 half way; a plain switch of colour would never
        // land between the limits.
        between = between || (level > 40 && level < 215);
        // The layer's transition counts as an animation of its view, so the wait lasts until the
        // fade is over.
        return !v->isAnimating();
    }));
    EXPECT_TRUE(between);
    EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 50, 50), Qt::white));
}
