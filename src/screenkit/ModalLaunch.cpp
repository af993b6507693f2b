/*
 * Forwards to ModalLauncher and keeps no state of its own. The two launch methods differ just in
 * the presentation style they pass, while dismissing and asking pass null in place of a screen,
 * which stands for the window's first one.
 */
#include "screenkit/ModalLaunch.h"

#include "shell/ModalLauncher.h"

void ModalLaunch::launchFullScreenModalController(const std::shared_ptr<ViewController>& controller,
                                                  bool animated)
{
    ModalLauncher::present(controller, ModalPresentationStyle::FullScreen, nullptr, nullptr, animated);
}

void ModalLaunch::launchFormSheetModalController(const std::shared_ptr<ViewController>& controller,
                                                 bool animated)
{
    ModalLauncher::present(controller, ModalPresentationStyle::FormSheet, nullptr, nullptr, animated);
}

void ModalLaunch::dismissModal(bool animated)
{
    ModalLauncher::dismiss(nullptr, animated);
}

ViewController* ModalLaunch::presentedController()
{
    return ModalLauncher::presented(nullptr);
}
