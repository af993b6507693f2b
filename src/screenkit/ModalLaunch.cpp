#include "screenkit/ModalLaunch.h"

#include "foundation/Log.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

ViewController* root()
{
    Window* window = Window::keyWindow();
    return window != nullptr ? window->rootViewController() : nullptr;
}

void launch(const std::shared_ptr<ViewController>& controller, ModalPresentationStyle style, bool animated)
{
    ViewController* presenter = root();
    if (presenter == nullptr || !controller) {
        Log::error(QStringLiteral("no window to present a screen in"));
        return;
    }
    controller->setModalPresentationStyle(style);
    presenter->presentModalViewController(controller, animated);
}

} // namespace

void ModalLaunch::launchFullScreenModalController(const std::shared_ptr<ViewController>& controller,
                                                  bool animated)
{
    launch(controller, ModalPresentationStyle::FullScreen, animated);
}

void ModalLaunch::launchFormSheetModalController(const std::shared_ptr<ViewController>& controller,
                                                 bool animated)
{
    launch(controller, ModalPresentationStyle::FormSheet, animated);
}

void ModalLaunch::dismissModal(bool animated)
{
    if (ViewController* presenter = root();
        presenter != nullptr && presenter->modalViewController() != nullptr)
        presenter->dismissModalViewController(animated);
}

ViewController* ModalLaunch::presentedController()
{
    ViewController* presenter = root();
    return presenter != nullptr ? presenter->modalViewController() : nullptr;
}
