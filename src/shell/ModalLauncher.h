#pragma once

#include "platform/ui/ControllerTypes.h"

#include <memory>

class ViewController;

// The one way a screen comes up modally. A sheet or a full screen goes over the whole window:
// presented by the window's own screen (the split view) when one is handed, else by the key
// window's first screen (also when another took the split view's place), else by the screen that
// asks. A presentation in the current context stays in the screen that asks, or without one goes
// over the window. Nothing shows, and a line is logged, when there is no screen to present from.
class ModalLauncher {
public:
    static void present(const std::shared_ptr<ViewController>& controller, ModalPresentationStyle style,
                        ViewController* windowScreen, ViewController* from, bool animated = true);
    // Dismisses what the window's screen presents, if anything.
    static void dismiss(ViewController* windowScreen, bool animated);
    // The modal screen shown over the window's screen; null for none.
    static ViewController* presented(ViewController* windowScreen);
};
