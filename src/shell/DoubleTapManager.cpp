/*
 * Turns forwarded touches into single-tap and double-tap actions through two keyed run-loop calls.
 * touchesEnded() schedules them, and touchesBegan() cancels a waiting single tap when the second
 * touch lands, so a view has to forward both. A single tap that has acted starts a lockout, which
 * touchesEnded() checks before it schedules a double tap.
 */
#include "shell/DoubleTapManager.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"

namespace {

const QString kSingleKey = QStringLiteral("handleSingleTouch");
const QString kDoubleKey = QStringLiteral("handleDoubleTouch");

int tapCountOf(const TouchSet& touches)
{
    const Touch* touch = touches.anyTouch();
    // An empty set counts as 0 taps, which matches neither case and is ignored.
    return touch != nullptr ? touch->tapCount() : 0;
}

} // namespace

DoubleTapManager::DoubleTapManager() = default;
DoubleTapManager::~DoubleTapManager() = default;

void DoubleTapManager::setSingleTapTarget(Target target, Action action)
{
    single_ = Binding{std::move(target), std::move(action)};
}

void DoubleTapManager::setDoubleTapTarget(Target target, Action action)
{
    double_ = Binding{std::move(target), std::move(action)};
}

void DoubleTapManager::touchesBegan(const TouchSet& touches, TouchEvent*)
{
    // A single tap that acts at once keeps its action even when the second comes before it ran.
    if (tapCountOf(touches) == 2 && !atOnce_)
        RunLoop::cancel(lifetime_, kSingleKey);
}

void DoubleTapManager::touchesEnded(const TouchSet& touches, TouchEvent*)
{
    const int taps = tapCountOf(touches);
    if (taps == 1) {
        RunLoop::cancel(lifetime_, kSingleKey);
        // A double-tap binding whose target is gone counts as unset, so the single tap then does
        // not wait.
        RunLoop::performLater(lifetime_, kSingleKey, double_.isSet() && !atOnce_ ? kSingleTapDelay : 0,
                              [this] { handleSingleTouch(); });
    } else if (taps == 2) {
        // If the single tap acted at 10.0 s, a double tap ending at 10.4 s is dropped and one at
        // 10.8 s acts.
        if (doubleTapLockout_ && *doubleTapLockout_ >= std::chrono::steady_clock::now())
            return;
        RunLoop::cancel(lifetime_, kDoubleKey);
        RunLoop::performLater(lifetime_, kDoubleKey, 0, [this] { handleDoubleTouch(); });
    }
}

void DoubleTapManager::handleSingleTouch()
{
    // Checked when the call runs, since the target may have gone during the delay.
    if (!single_.isSet())
        return;
    // The action may drop this manager: take what is needed first.
    const Action action = single_.action;
    if (!atOnce_)
        doubleTapLockout_ = std::chrono::steady_clock::now() +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(kDoubleTapLockout));
    action();
}

void DoubleTapManager::handleDoubleTouch()
{
    if (double_.isSet()) {
        const Action action = double_.action;
        action();
    }
}

bool DoubleTapManager::isSingleTapPending() const
{
    return RunLoop::isPending(lifetime_, kSingleKey);
}
