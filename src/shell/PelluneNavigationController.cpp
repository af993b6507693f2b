/*
 * Tints the navigation bar and colours the view from the current theme. updateColors does both,
 * and it runs at construction, once the view has loaded and on each theme change. Calling it
 * repeatedly is harmless, since it only sets colours again.
 */
#include "shell/PelluneNavigationController.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/View.h"
#include "shell/BackgroundsAndColors.h"

PelluneNavigationController::PelluneNavigationController(const ViewController::Ptr& rootViewController)
    : NavigationController(rootViewController)
{
    navigationBar()->setBarStyle(BarStyle::Default);
    updateColors();
    PelluneColorThemeChangedNotification.observe(lifetime(), {}, [this] { onColorThemeChanged(); });
}

PelluneNavigationController::~PelluneNavigationController() = default;

void PelluneNavigationController::updateColors()
{
    BackgroundsAndColors::setTintColorForNavBar(navigationBar());
    // The view is made on first use; viewDidLoad colours it then.
    if (isViewLoaded())
        view()->setBackgroundColor(BackgroundsAndColors::instance()->flatBackgroundColorForTile());
}

void PelluneNavigationController::viewDidLoad()
{
    // The base class does its own loading work first, so the theme's background is set after it.
    NavigationController::viewDidLoad();
    updateColors();
}

void PelluneNavigationController::onColorThemeChanged()
{
    updateColors();
}
