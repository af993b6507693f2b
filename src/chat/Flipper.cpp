/*
 * Changes between two screens by a plain push or pop, or by a turn in which a picture of the old
 * screen hides the swap. flipControllersFrom picks the way; flip covers the new screen, swaps the
 * stacks and leaves the turning to delayFlip a moment later. The view and the flip button turn
 * separately and report through viewDone_ and buttonDone_. Whichever reports last drops self_, the
 * reference that keeps the flipper alive until then.
 */
#include "chat/Flipper.h"

#include "chat/ChatWindows.h"
#include "chat/DrawerChatWindow.h"
#include "chat/FlipButton.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace {

// Behind a screen that turns over: the platform's flip-side slate.
Color flipSideColor()
{
    return Color(0.16, 0.17, 0.2);
}

// Each half of a turn: the view narrows to an edge, then opens again.
constexpr double kHalfTurnSeconds = Flipper::kFlipSeconds / 2;
// Not zero, because a scale of 0 has no inverse and points could not be mapped back through the
// transform.
constexpr qreal kEdgeOn = 0.01;

// Takes the controller off its stack, without animation.
void leaveStack(const ViewController::Ptr& controller)
{
    NavigationController* nav = controller->navigationController();
    if (nav == nullptr)
        return;
    // The whole list is edited and set again, so the controller can leave from any depth, not just
    // the top.
    std::vector<ViewController::Ptr> stack = nav->viewControllers();
    stack.erase(std::remove(stack.begin(), stack.end(), controller), stack.end());
    nav->setViewControllers(stack, false);
}

} // namespace

Flipper::Flipper(ViewController::Ptr from, ViewController::Ptr to, int transition,
                 std::shared_ptr<ChatWindows> windows)
    : windows_(std::move(windows)), from_(std::move(from)), to_(std::move(to)), transition_(transition)
{
    fromButton_ = flipButton(from_.get());
    toButton_ = flipButton(to_.get());
    fromView_ = from_->view();
    toView_ = to_->view();
}

Flipper::~Flipper() = default;

bool Flipper::isChatList(const ViewController* controller, ChatWindows* windows)
{
    return controller != nullptr && windows != nullptr && windows->multiChatController().get() == controller;
}

bool Flipper::isChatWindow(const ViewController* controller)
{
    return dynamic_cast<const DrawerChatWindow*>(controller) != nullptr;
}

std::shared_ptr<Flipper> Flipper::flipControllersFrom(const ViewController::Ptr& from,
                                                      const ViewController::Ptr& to, int transition,
                                                      std::shared_ptr<ChatWindows> windows)
{
    if (!from || !to || from == to) {
        Log::error(QStringLiteral("flip needs two screens, nothing flipped"));
        return nullptr;
    }
    // The setting counts only for the chat list paired with a chat window, in either direction;
    // any other two screens flip whatever it says.
    const bool listAndChat = (isChatList(from.get(), windows.get()) && isChatWindow(to.get())) ||
                             (isChatWindow(from.get()) && isChatList(to.get(), windows.get()));
    if (listAndChat && !Preferences::isUsingFlipForChatTransition()) {
        if (isChatList(to.get(), windows.get())) {
            // Back to the list: the chat goes on the list's stack if it is elsewhere, and pops.
            NavigationController* listNav = to->navigationController();
            if (listNav == nullptr)
                return nullptr;
            if (from->navigationController() != listNav) {
                leaveStack(from);
                // Pushed without animation, so that the animated pop below is the only movement.
                listNav->pushViewController(from, false);
            }
            listNav->popViewController(true);
        } else if (NavigationController* listNav = from->navigationController()) {
            // Taken off first, so the push does not leave the chat on two stacks or twice on one.
            leaveStack(to);
            listNav->pushViewController(to, true);
        }
        return nullptr;
    }
    auto flipper = std::make_shared<Flipper>(from, to, transition, std::move(windows));
    flipper->flip();
    return flipper;
}

std::shared_ptr<FlipButton> Flipper::flipButton(ViewController* controller)
{
    if (controller == nullptr)
        return nullptr;
    return std::dynamic_pointer_cast<FlipButton>(controller->navigationItem()->rightBarButtonItem());
}

NavigationController* Flipper::stackOf(const ViewController::Ptr& controller) const
{
    if (NavigationController* nav = controller->navigationController())
        return nav;
    const ViewController::Ptr list = windows_ != nullptr ? windows_->multiChatController() : nullptr;
    return isChatWindow(controller.get()) && list ? list->navigationController() : nullptr;
}

NavigationController* Flipper::fromNav() const
{
    return stackOf(from_);
}

NavigationController* Flipper::toNav() const
{
    return stackOf(to_);
}

void Flipper::flip()
{
    // shared_from_this needs a shared_ptr that already owns the object, so this cannot be called
    // from the constructor.
    self_ = std::static_pointer_cast<Flipper>(shared_from_this());
    viewDone_ = false;
    // With a button missing on either side no button turn runs, so that half counts as done from
    // the start and the view alone ends the flip.
    buttonDone_ = !(fromButton_ && toButton_);
    if (Window* window = fromView_->window()) {
        window->setBackgroundColor(flipSideColor());
        // The picture must be taken before swapViews, while the old screen is still in the window.
        // With the view 64 points down a 320 by 480 window, the area is 320 by 416 starting at y
        // 64, but the frame starts at 0, 0 because the snapshot sits inside the new view.
        const qreal top = fromView_->convertPointToView(QPointF(0, 0), nullptr).y();
        const QRectF area(0, top, window->bounds().width(), window->bounds().height() - top);
        snapshot_ = std::make_shared<ImageView>(window->renderImage().subImage(area));
        snapshot_->setFrame(QRectF(QPointF(0, 0), area.size()));
        toView_->addSubview(snapshot_);
        toView_->bringSubviewToFront(snapshot_.get());
    }
    // Touches stay off for the incoming view and its button until viewFlipFinished and
    // buttonFlipFinished turn them on again.
    toView_->setUserInteractionEnabled(false);
    if (fromButton_ && toButton_) {
        toButton_->setButtonImageFromOther(*fromButton_);
        toButton_->button()->setUserInteractionEnabled(false);
    }
    swapViews();
    performLater(QStringLiteral("delayFlip"), kDelaySeconds, [this] { delayFlip(); });
}

void Flipper::swapViews()
{
    if (NavigationController* nav = fromNav())
        nav->popViewController(false);
    if (NavigationController* nav = toNav()) {
        // With the list as root, the stack ends as the list alone when going to it, and as list
        // then chat when going to a chat.
        nav->popToRootViewController(false);
        if (!isChatList(to_.get(), windows_.get()))
            nav->pushViewController(to_, false);
    }
    // The small-screen tab bar would select the "to" stack here; the desktop has none.
}

// Scales the view to a hundredth across the turn, runs halfway while it is on edge, then opens it
// again and runs done. A horizontal turn takes a 320 point width down to 3.2 in 0.3 seconds and
// back in another 0.3.
void Flipper::turnOver(View& view, bool horizontal, std::function<void()> halfway, std::function<void()> done)
{
    const QTransform edgeOn =
        horizontal ? QTransform::fromScale(kEdgeOn, 1) : QTransform::fromScale(1, kEdgeOn);
    View* turning = &view;
    const std::weak_ptr<View> alive = view.weak_from_this();
    View::animate(
        kHalfTurnSeconds, 0, AnimationCurve::EaseIn, [turning, edgeOn] { turning->setTransform(edgeOn); },
        [alive, halfway = std::move(halfway), done = std::move(done)](bool) {
            halfway();
            const std::shared_ptr<View> view = alive.lock();
            // Even when the view is gone, done has to run, or the flipper would wait for it and
            // hold itself forever.
            if (!view) {
                done();
                return;
            }
            View::animate(
                kHalfTurnSeconds, 0, AnimationCurve::EaseOut, [&view] { view->setTransform(QTransform()); },
                [done](bool) { done(); }, Owner());
        },
        lifetime());
}

void Flipper::delayFlip()
{
    // A flip that ends at once lets the flipper go before this returns.
    const std::shared_ptr<Flipper> keep = self_;
    // Transitions 1 and 2 narrow the width; 3 and 4, the curls, narrow the height. Any other value
    // shows the new screen at once.
    const bool turns = transition_ >= FlipFromLeft && transition_ <= CurlDown;
    const bool horizontal = transition_ == FlipFromLeft || transition_ == FlipFromRight;
    const auto dropSnapshot = [this] {
        if (snapshot_)
            snapshot_->removeFromSuperview();
    };
    // The callbacks hold a bare this, which relies on self_ staying set until both turns have
    // reported.
    if (turns)
        turnOver(*toView_, horizontal, dropSnapshot, [this] { viewFlipFinished(); });
    else {
        dropSnapshot();
        viewFlipFinished();
    }
    if (!(fromButton_ && toButton_))
        return;
    const std::shared_ptr<FlipButton> button = toButton_;
    if (turns)
        turnOver(
            *button->button(), horizontal, [button] { button->endFlipToMe(); },
            [this] { buttonFlipFinished(); });
    else {
        button->endFlipToMe();
        buttonFlipFinished();
    }
}

void Flipper::viewFlipFinished()
{
    // The snapshot has already left the view, at the halfway point or just before this call.
    snapshot_.reset();
    toView_->setUserInteractionEnabled(true);
    if (Window* window = toView_->window())
        window->setBackgroundColor(Color::blackColor());
    viewDone_ = true;
    finishIfDone();
}

void Flipper::buttonFlipFinished()
{
    toButton_->button()->setUserInteractionEnabled(true);
    buttonDone_ = true;
    finishIfDone();
}

void Flipper::finishIfDone()
{
    // This may destroy the flipper, so callers must not touch a member afterwards.
    if (viewDone_ && buttonDone_)
        self_.reset();
}
