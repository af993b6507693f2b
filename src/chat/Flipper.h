#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

class ChatWindows;
class FlipButton;
class ImageView;
class NavigationController;
class View;
class Window;

// The flip between the chat list and a chat window of the small-screen layout. The screen as it
// was (a snapshot from the top of the "from" view down) lies over the "to" screen while the
// navigation stacks swap underneath; then the "to" view turns over to show itself, and the
// flip buttons of both sides with it. With flipping turned off in the settings, the chat list
// and a chat window slide instead, as pushed and popped screens. The flipper keeps itself alive
// until its flips have ended.
class Flipper : public ViewController {
public:
    static constexpr double kFlipSeconds = 0.6;
    static constexpr double kDelaySeconds = 0.001;
    // The platform's transitions: none, flips from the left or the right, curls up or down.
    enum Transition : int {
        TransitionNone = 0,
        FlipFromLeft = 1,
        FlipFromRight = 2,
        CurlUp = 3,
        CurlDown = 4
    };

    // Flips (or slides) from one screen to the other; answers the flipper when one runs. The
    // chat windows tell the chat list.
    static std::shared_ptr<Flipper> flipControllersFrom(const ViewController::Ptr& from,
                                                        const ViewController::Ptr& to, int transition,
                                                        std::shared_ptr<ChatWindows> windows);

    Flipper(ViewController::Ptr from, ViewController::Ptr to, int transition,
            std::shared_ptr<ChatWindows> windows);
    ~Flipper() override;

    void flip();
    void delayFlip();
    // The controller's right bar item when it is a flip button.
    static std::shared_ptr<FlipButton> flipButton(ViewController* controller);
    // The stacks of both sides; a chat window on none goes on the chat list's.
    NavigationController* fromNav() const;
    NavigationController* toNav() const;

    // The old screen while it lies over the new one; null before and after.
    ImageView* snapshot() const { return snapshot_.get(); }
    bool isFlipping() const { return self_ != nullptr; }

private:
    void swapViews();
    void turnOver(View& view, bool horizontal, std::function<void()> halfway, std::function<void()> done);
    void viewFlipFinished();
    void buttonFlipFinished();
    void finishIfDone();
    static bool isChatList(const ViewController* controller, ChatWindows* windows);
    static bool isChatWindow(const ViewController* controller);
    NavigationController* stackOf(const ViewController::Ptr& controller) const;

    std::shared_ptr<ChatWindows> windows_;
    ViewController::Ptr from_;
    ViewController::Ptr to_;
    std::shared_ptr<FlipButton> fromButton_;
    std::shared_ptr<FlipButton> toButton_;
    std::shared_ptr<View> fromView_;
    std::shared_ptr<View> toView_;
    int transition_;
    std::shared_ptr<ImageView> snapshot_;
    Window* window_ = nullptr;
    bool viewDone_ = false;
    bool buttonDone_ = false;
    std::shared_ptr<Flipper> self_;
};
