#pragma once

#include <memory>

class ViewController;

// Modal screens over the whole window, presented by the window's first screen (the split view
// of the tablet) or by whatever it already presents. Nothing happens without a key window.
class ModalLaunch {
public:
    static void launchFullScreenModalController(const std::shared_ptr<ViewController>& controller,
                                                bool animated);
    static void launchFormSheetModalController(const std::shared_ptr<ViewController>& controller,
                                               bool animated);
    // Dismisses what the window's first screen presents, if anything.
    static void dismissModal(bool animated);
    // The modal screen shown over the window's first screen; null for none.
    static ViewController* presentedController();
};
