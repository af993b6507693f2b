/*
 * Chooses the screen that presents a modal screen and uses the same choice to find or dismiss it
 * later. The window's screen is replaced by the key window's root when it is null or its loaded
 * view is in no window. Presenting also falls back to the asking screen, or from that to the
 * window, depending on the style.
 */
#include "shell/ModalLauncher.h"

#include "foundation/Log.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

ViewController* keyRoot()
{
    Window* window = Window::keyWindow();
    return window != nullptr ? window->rootViewController() : nullptr;
}

// A split view that another screen replaced at the window's root would show nothing.
ViewController* overWindow(ViewController* windowScreen)
{
    // Whether the view is loaded is asked first, since asking for the view could load it. A screen
    // whose view is not yet loaded is kept as it is.
    if (windowScreen == nullptr ||
        (windowScreen->isViewLoaded() && windowScreen->view()->window() == nullptr)) {
        if (ViewController* root = keyRoot())
            return root;
    }
    return windowScreen;
}

} // namespace

void ModalLauncher::present(const std::shared_ptr<ViewController>& controller, ModalPresentationStyle style,
                            ViewController* windowScreen, ViewController* from, bool animated)
{
    ViewController* presenter =
        style == ModalPresentationStyle::CurrentContext ? from : overWindow(windowScreen);
    // The first choice gave nothing, so the other candidate is tried.
    if (presenter == nullptr)
        presenter = style == ModalPresentationStyle::CurrentContext ? overWindow(windowScreen) : from;
    if (!controller || presenter == nullptr) {
        Log::error(QStringLiteral("no screen to present a modal screen from"));
        return;
    }
    // The style has to be set before presenting, which reads it.
    controller->setModalPresentationStyle(style);
    presenter->presentModalViewController(controller, animated);
}

void ModalLauncher::dismiss(ViewController* windowScreen, bool animated)
{
    if (ViewController* presenter = overWindow(windowScreen);
        presenter != nullptr && presenter->modalViewController() != nullptr)
        presenter->dismissModalViewController(animated);
}

ViewController* ModalLauncher::presented(ViewController* windowScreen)
{
    ViewController* presenter = overWindow(windowScreen);
    return presenter != nullptr ? presenter->modalViewController() : nullptr;
}
