#pragma once

#include <memory>

class PelluneNavigationController;
class ViewController;

// Closes an edit screen however it was shown.
class EditScreenCloser {
public:
    // Its popover, else its modal presentation, else it is popped. With dismissModalOnlyIfRoot,
    // a popover or presentation goes only when the screen is the first of its stack. A screen
    // that is on no stack and shown nowhere stays as it is.
    static void closeEditViewControllerForModal(ViewController& controller, bool dismissModalOnlyIfRoot);
    static bool isEditViewControllerModal(const ViewController& controller);
    static std::shared_ptr<PelluneNavigationController>
    navigationControllerPelluneStyle(const std::shared_ptr<ViewController>& root);
};
