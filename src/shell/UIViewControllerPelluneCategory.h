#pragma once

#include "platform/ui/ControllerTypes.h"

#include <QString>

class RoundedBackgroundView;
class ViewController;

// What every screen controller shares beyond the platform's: the orientation test, closing as
// a popover or modal screen, dropping the view on a theme change, and a spinner overlay (a
// panel with a turning indicator, a checkmark and a text, found again by its tags).
class UIViewControllerPelluneCategory {
public:
    static constexpr int kSpinnerContainerTag = 78323;
    static constexpr int kSpinnerIndicatorTag = 78324;
    static constexpr int kSpinnerCheckmarkTag = 78325;
    static constexpr int kSpinnerLabelTag = 78326;
    // How long the checkmark and text stay after the spinner stopped with a text.
    static constexpr double kSpinnerDoneDuration = 1.0;

    static bool shouldDefaultAutorotate(InterfaceOrientation orientation) { return true; }
    static bool isPortrait(const ViewController& controller);
    static bool isInPopover(const ViewController& controller);
    // Answers whether there was a popover to close.
    static bool closePopover(ViewController& controller);
    static void dismissMeAsModalViewController(ViewController& controller);
    // Built again, in the new colours, when next shown.
    static void invalidateViewOnColorThemeChange(ViewController& controller);

    // Built and added to the controller's view on first use, hidden.
    static RoundedBackgroundView* spinnerContainer(ViewController& controller);
    static void startViewControllerGlobalSpinner(ViewController& controller, const QString& text);
    static void updateViewControllerGlobalSpinnerLabelWithText(ViewController& controller,
                                                               const QString& text);
    // The checkmark and the text, then the overlay hides a second later.
    static void stopViewControllerGlobalSpinner(ViewController& controller, const QString& text);
    // Hides the overlay at once.
    static void stopViewControllerGlobalSpinner(ViewController& controller);
    static bool isViewControllerGlobalSpinnerAnimating(ViewController& controller);
    static void hideContainer(ViewController& controller);
};
