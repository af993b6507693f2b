/*
 * Helpers that act on whatever controller is passed in and keep no state of their own. The spinner
 * overlay lives in the controller's view tree and is looked up by tag on each call, so it needs no
 * field in the controller. Starting shows it and stopping with a text leaves the checkmark up and
 * schedules a delayed hide under a shared key. Starting again, or stopping without a text, cancels
 * that hide.
 */
#include "shell/UIViewControllerPelluneCategory.h"

#include "platform/core/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "shell/EditScreenCloser.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/RoundedBackgroundView.h"
#include "shell/UICache.h"

#include <memory>

namespace {

// Scheduling and cancelling the delayed hide must use this same key, or a restarted spinner could
// be hidden by the earlier stop.
const QString kHideSpinnerKey = QStringLiteral("hideContainer");
constexpr qreal kSpinnerSide = 110;

// Gives null for a null container, a missing tag or a view of another type. Callers that use the
// result directly rely on spinnerContainer having added the indicator, checkmark and label
// together.
template <class T> T* tagged(RoundedBackgroundView* container, int tag)
{
    return container != nullptr ? dynamic_cast<T*>(container->viewWithTag(tag)) : nullptr;
}

} // namespace

bool UIViewControllerPelluneCategory::isPortrait(const ViewController& controller)
{
    return interfaceOrientationIsPortrait(controller.interfaceOrientation());
}

bool UIViewControllerPelluneCategory::isInPopover(const ViewController& controller)
{
    return PopoveredNav::currentPopover(controller) != nullptr;
}

bool UIViewControllerPelluneCategory::closePopover(ViewController& controller)
{
    return PopoverControllerPelluneCategory::closePopoverForContentViewController(controller);
}

void UIViewControllerPelluneCategory::dismissMeAsModalViewController(ViewController& controller)
{
    EditScreenCloser::closeEditViewControllerForModal(controller, false);
}

void UIViewControllerPelluneCategory::invalidateViewOnColorThemeChange(ViewController& controller)
{
    // The overlay is only a tagged subview, so the controller loses it along with the view and
    // spinnerContainer builds another when next asked.
    controller.setView(nullptr);
}

RoundedBackgroundView* UIViewControllerPelluneCategory::spinnerContainer(ViewController& controller)
{
    const std::shared_ptr<View>& view = controller.view();
    // The lookup keeps the overlay to one per view; an existing one is returned in its present
    // state, shown or hidden.
    if (auto* existing = dynamic_cast<RoundedBackgroundView*>(view->viewWithTag(kSpinnerContainerTag)))
        return existing;

    // Centred across the view with its top fixed at 80: in a view 320 wide, x is (320 - 110) / 2 =
    // 105.
    auto container = std::make_shared<RoundedBackgroundView>(
        QRectF((view->bounds().width() - kSpinnerSide) / 2, 80, kSpinnerSide, kSpinnerSide));
    container->setTag(kSpinnerContainerTag);
    container->setFillColor(UICache::colorWithWhite(0, 0.8f));
    container->setRadius(14);
    // With all four margins flexible the panel keeps its size and shifts when the view is resized,
    // as on rotation.
    container->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin |
                                   FlexibleBottomMargin);
    // Callers that only ask about the spinner also come through here, so building the panel must
    // not show it.
    container->setHidden(true);

    auto indicator = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
    indicator->setTag(kSpinnerIndicatorTag);
    indicator->setHidesWhenStopped(true);
    indicator->sizeToFit();
    const QSizeF side = indicator->frame().size();
    // Centred, then raised by 10 to leave room for the label: an indicator 30 by 30 lands at x 40,
    // y 30, ending well above the label's top at 80.
    indicator->setFrame(QRectF((kSpinnerSide - side.width()) / 2, (kSpinnerSide - side.height()) / 2 - 10,
                               side.width(), side.height()));
    container->addSubview(indicator);

    auto checkmark = std::make_shared<ImageView>(Image::named(QStringLiteral("checkmark.png")));
    checkmark->setTag(kSpinnerCheckmarkTag);
    // The checkmark takes the indicator's place. The indicator disappears once stopped, so raising
    // the checkmark's alpha swaps one for the other.
    checkmark->setFrame(indicator->frame());
    checkmark->setAlpha(0);
    container->addSubview(checkmark);

    auto label = std::make_shared<Label>(QRectF(0, kSpinnerSide - 30, kSpinnerSide, 20));
    label->setTag(kSpinnerLabelTag);
    label->setFont(UICache::boldSystemFontOfSize(14));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(12);
    label->setTextColor(Color::whiteColor());
    label->setBackgroundColor(Color::clearColor());
    label->setTextAlignment(TextAlignment::Center);
    container->addSubview(label);

    view->addSubview(container);
    // The view now shares ownership, so the returned pointer is good only while the panel stays in
    // the view tree.
    return container.get();
}

void UIViewControllerPelluneCategory::startViewControllerGlobalSpinner(ViewController& controller,
                                                                       const QString& text)
{
    // A hide still pending from an earlier stop must not take the new spinner away.
    RunLoop::cancel(controller.lifetime(), kHideSpinnerKey);
    RoundedBackgroundView* container = spinnerContainer(controller);
    tagged<Label>(container, kSpinnerLabelTag)->setText(text);
    tagged<ImageView>(container, kSpinnerCheckmarkTag)->setAlpha(0);
    tagged<ActivityIndicator>(container, kSpinnerIndicatorTag)->startAnimating();
    container->setHidden(false);
    // Subviews added since the panel was built would otherwise cover it.
    controller.view()->bringSubviewToFront(container);
}

void UIViewControllerPelluneCategory::updateViewControllerGlobalSpinnerLabelWithText(
    ViewController& controller, const QString& text)
{
    tagged<Label>(spinnerContainer(controller), kSpinnerLabelTag)->setText(text);
}

void UIViewControllerPelluneCategory::stopViewControllerGlobalSpinner(ViewController& controller,
                                                                      const QString& text)
{
    RoundedBackgroundView* container = spinnerContainer(controller);
    tagged<ActivityIndicator>(container, kSpinnerIndicatorTag)->stopAnimating();
    tagged<ImageView>(container, kSpinnerCheckmarkTag)->setAlpha(1);
    tagged<Label>(container, kSpinnerLabelTag)->setText(text);
    // The text and checkmark are set even on a hidden panel, but with nothing on screen there is
    // nothing to hide later.
    if (container->isHidden())
        return;
    ViewController* target = &controller;
    controller.performLater(kHideSpinnerKey, kSpinnerDoneDuration, [target] { hideContainer(*target); });
}

void UIViewControllerPelluneCategory::stopViewControllerGlobalSpinner(ViewController& controller)
{
    RunLoop::cancel(controller.lifetime(), kHideSpinnerKey);
    RoundedBackgroundView* container = spinnerContainer(controller);
    tagged<ActivityIndicator>(container, kSpinnerIndicatorTag)->stopAnimating();
    container->setHidden(true);
}

bool UIViewControllerPelluneCategory::isViewControllerGlobalSpinnerAnimating(ViewController& controller)
{
    // Asking builds the hidden overlay if the view has none yet, and the answer is then false
    // because nothing has started it.
    auto* indicator = tagged<ActivityIndicator>(spinnerContainer(controller), kSpinnerIndicatorTag);
    return indicator != nullptr && indicator->isAnimating();
}

void UIViewControllerPelluneCategory::hideContainer(ViewController& controller)
{
    // The view may have gone (and come back) meanwhile: hide only what is there.
    if (!controller.isViewLoaded())
        return;
    // Looks the tag up directly, as spinnerContainer would build a panel just to hide it.
    if (View* container = controller.view()->viewWithTag(kSpinnerContainerTag))
        container->setHidden(true);
}
