/*
 * Builds the overlay's views once and moves them between hidden, waiting and done. start() shows
 * the wheel and fades the container in, stop(text) swaps in the checkmark and schedules hide(),
 * and the plain stop() hides without that delay. showing_ holds the intended state, while the
 * container is marked hidden only when a fade-out ends, so start() can turn a running fade back.
 */
#include "shell/ConnectingOverlay.h"

#include "platform/core/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/RoundedBackgroundView.h"
#include "shell/UICache.h"

namespace {
const QString kHideKey = QStringLiteral("hide");
constexpr double kFade = 0.5;
} // namespace

ConnectingOverlay::ConnectingOverlay()
    : container_(std::make_shared<RoundedBackgroundView>(QRectF(0, 0, kSide, kSide))),
      indicator_(std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge)),
      checkmark_(std::make_shared<ImageView>(Image::named(QStringLiteral("checkmark.png")))),
      label_(std::make_shared<Label>())
{
    container_->setFillColor(UICache::colorWithWhite(0, 0.8f));
    container_->setRadius(14);
    container_->setHidden(true);

    indicator_->sizeToFit();
    QRectF wheel = indicator_->frame();
    // The centre is (55, 45) in the 110-point square, 10 above the middle, which leaves room for
    // the label at y 80 to 100.
    wheel.moveCenter(QPointF(kSide / 2, kSide / 2 - 10));
    indicator_->setFrame(wheel);
    container_->addSubview(indicator_);

    // Checkmark and wheel share one frame; their alpha values decide which is seen.
    checkmark_->setFrame(wheel);
    checkmark_->setContentMode(ContentMode::Center);
    checkmark_->setAlpha(0);
    container_->addSubview(checkmark_);

    label_->setFrame(QRectF(0, kSide - 30, kSide, 20));
    label_->setFont(UICache::boldSystemFontOfSize(14));
    label_->setTextColor(Color::whiteColor());
    label_->setBackgroundColor(Color::clearColor());
    label_->setTextAlignment(TextAlignment::Center);
    label_->setTag(kLabelTag);
    container_->addSubview(label_);
}

ConnectingOverlay::~ConnectingOverlay()
{
    // The container is shared, so it is taken out of its parent explicitly instead of relying on
    // this pointer's release.
    container_->removeFromSuperview();
}

void ConnectingOverlay::placeIn(View& parent, double windowWidth)
{
    container_->removeFromSuperview();
    // For a window 320 wide the left edge is (320 - 110) / 2 = 105.
    container_->setFrame(QRectF((windowWidth - kSide) / 2, 80, kSide, kSide));
    parent.addSubview(container_);
    container_->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin |
                                    FlexibleBottomMargin);
}

void ConnectingOverlay::start(const QString& text)
{
    // A hide still pending from an earlier stop(text) would otherwise take the overlay away during
    // the new wait.
    RunLoop::cancel(lifetime_, kHideKey);
    label_->setText(text);
    if (!indicator_->isAnimating())
        indicator_->startAnimating();
    indicator_->setAlpha(1);
    checkmark_->setAlpha(0);
    // When it is already showing, only the text, wheel and checkmark change, with no second
    // fade-in.
    if (!showing_) {
        showing_ = true;
        // A fade that was hiding it stops where it is and turns back.
        if (container_->isHidden())
            container_->setAlpha(0);
        container_->setHidden(false);
        const std::shared_ptr<RoundedBackgroundView> container = container_;
        View::animate(
            kFade, 0, AnimationCurve::EaseInOut, [container] { container->setAlpha(1); }, {},
            Owner(lifetime_));
    }
    if (View* parent = container_->superview())
        parent->bringSubviewToFront(container_.get());
}

void ConnectingOverlay::stop(const QString& text)
{
    indicator_->stopAnimating();
    indicator_->setAlpha(0);
    checkmark_->setAlpha(1);
    label_->setText(text);
    // Without an earlier start() the views are updated but there is nothing to hide, so no call is
    // scheduled.
    if (isShowing())
        RunLoop::performLater(lifetime_, kHideKey, 1.5, [this] { hide(); });
}

void ConnectingOverlay::stop()
{
    indicator_->stopAnimating();
    if (isShowing())
        hide();
}

void ConnectingOverlay::hide()
{
    RunLoop::cancel(lifetime_, kHideKey);
    if (!showing_)
        return;
    // Cleared before the fade, so isShowing() is false while the overlay fades out, and a start()
    // in that half second takes the fade-in path.
    showing_ = false;
    const std::shared_ptr<RoundedBackgroundView> container = container_;
    View::animate(
        kFade, 0, AnimationCurve::EaseInOut, [container] { container->setAlpha(0); },
        [this](bool) {
            // Shown again meanwhile: it stays.
            if (!showing_)
                container_->setHidden(true);
        },
        Owner(lifetime_));
}

bool ConnectingOverlay::isShowing() const
{
    return showing_;
}

QString ConnectingOverlay::text() const
{
    return label_->text();
}

bool ConnectingOverlay::isTurning() const
{
    return indicator_->isAnimating();
}
