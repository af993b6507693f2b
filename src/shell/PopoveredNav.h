#pragma once

class PopoverController;
class ViewController;

// The popover that holds a screen, and the default keyboard hooks of every screen.
class PopoveredNav {
public:
    enum class KeyboardNotice { WillShow, DidShow, WillHide, DidHide };

    // The visible popover whose navigation controller (the controller itself, or the one it is
    // in) has that popover as its delegate: only popovers that resize with their navigation
    // find their screens. Nil otherwise.
    static PopoverController* currentPopover(const ViewController& controller);

    // A scroll-view screen outside a popover moves its bottom insets out of the keyboard's way.
    static void onKeyboardDidShow(ViewController& controller);
    static void onKeyboardDidHide(ViewController& controller);

    // For containers: the controller's own hook when it has one (KeyboardHooks), else the
    // defaults above.
    static void tell(ViewController* controller, KeyboardNotice notice);
};
