/*
 * Builds and lays out a heading with an icon, its reflection, a name, a status line and a service
 * icon. The constructor places the subviews for an assumed width, then starts observing the
 * account and fills in the content. A change notice or a new account leads to reloadData, which
 * refreshes pictures and texts and asks for a layout; layoutSubviews then places everything by the
 * real width. The two share state: the status label's height is decided in reloadData and kept by
 * layoutSubviews, while the icon's picture determines how far left the texts begin.
 */
#include "screenkit/AccountInfoHeadingView.h"

#include "foundation/HtmlText.h"
#include "foundation/Log.h"
#include "model/Account.h"
#include "model/BuddyAccount.h"
#include "model/Resource.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "shell/ImageHelpers.h"
#include "shell/ServiceIcons.h"
#include "shell/Shadows.h"
#include "shell/StatusIcons.h"
#include "shell/UICache.h"
#include "shell/ViewEffects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kClassName = "AccountInfoHeadingView";
const QString kNoIconPicture = QStringLiteral("no_icon_dark.png");
constexpr qreal kIconSide = 64;

} // namespace

AccountInfoHeadingView::AccountInfoHeadingView(const std::shared_ptr<Account>& account, std::int32_t service,
                                               const ViewController* controller)
    : service_(service), account_(account), buddyIconView_(Button::buttonWithType(ButtonType::Custom)),
      spinner_(std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge)),
      reflection_(std::make_shared<ImageView>()), displayNameLabel_(std::make_shared<Label>()),
      statusLabel_(std::make_shared<Label>()), statusImage_(std::make_shared<ImageView>()),
      serviceImage_(std::make_shared<ImageView>())
{
    InstanceCount::created(kClassName);
    // Only a starting width: 320 without a controller or in portrait, 480 in landscape.
    // layoutSubviews later works from the actual bounds.
    const bool landscape =
        controller != nullptr && interfaceOrientationIsLandscape(controller->interfaceOrientation());
    const qreal w = landscape ? 480 : 320;
    setFrame(QRectF(0, 0, w, kHeight));
    setBackgroundColor(Color::clearColor());
    setAutoresizingMask(FlexibleWidth);

    buddyIconView_->setFrame(QRectF(10, 15, kIconSide, kIconSide));
    addSubview(buddyIconView_);
    // Sized before it is centred, because the centre should hold for the final size.
    // layoutSubviews keeps the same order.
    spinner_->sizeToFit();
    spinner_->setCenter(buddyIconView_->center());
    addSubview(spinner_);
    reflection_->setFrame(QRectF(10, 81, kIconSide, 20));
    addSubview(reflection_);

    // The name's top depends on whether there is an account, and layoutSubviews makes the same
    // choice; change both together. At width 320 with a 64-wide icon both give a left edge of 90
    // and a width of 184.
    displayNameLabel_->setFrame(QRectF(90, account_ ? 30 : 26, w - 136, 30));
    displayNameLabel_->setShadowColor(Color::whiteColor());
    displayNameLabel_->setShadowOffset(QSizeF(0, 1));
    displayNameLabel_->setFont(UICache::boldSystemFontOfSize(20));
    displayNameLabel_->setAdjustsFontSizeToFitWidth(true);
    displayNameLabel_->setBackgroundColor(Color::clearColor());
    displayNameLabel_->setTextAlignment(TextAlignment::Left);
    addSubview(displayNameLabel_);

    serviceImage_->setImage(ServiceIcons::image32x(account_ ? account_->service() : service_));
    serviceImage_->setFrame(QRectF(w - 42, 16, 32, 32));
    addSubview(serviceImage_);

    statusLabel_->setFrame(QRectF(111, 59, w - 127, 20));
    statusLabel_->setShadowColor(Color::whiteColor());
    statusLabel_->setShadowOffset(QSizeF(0, 1));
    statusLabel_->setFont(UICache::systemFontOfSize(14));
    statusLabel_->setAdjustsFontSizeToFitWidth(false);
    statusLabel_->setBackgroundColor(Color::clearColor());
    statusLabel_->setTextAlignment(TextAlignment::Left);
    // Zero means no limit on the lines, so the label's height, capped in reloadData, decides how
    // much shows.
    statusLabel_->setNumberOfLines(0);
    statusLabel_->setLineBreakMode(LineBreakMode::TailTruncation);
    addSubview(statusLabel_);
    statusImage_->setFrame(QRectF(90, 63, 13, 13));
    addSubview(statusImage_);

    // Last, because reloadData measures the status text against the label's width, which must be
    // set by then.
    observe();
    reloadData();
}

AccountInfoHeadingView::~AccountInfoHeadingView()
{
    InstanceCount::destroyed(kClassName);
}

void AccountInfoHeadingView::observe()
{
    // Drops the previous account's observations first, so calling this again neither doubles them
    // nor leaves the old account connected. Without an account nothing is observed.
    observing_.reset();
    if (!account_)
        return;
    const auto changed = [this](const Notification& n) { onAcctChange(n); };
    BuddyIconChangeNotification.observe(observing_, account_, changed);
    BuddyStateChangeNotification.observe(observing_, account_, changed);
}

void AccountInfoHeadingView::setAccount(const std::shared_ptr<Account>& account)
{
    // The account has to be stored before the two calls below, as both read it.
    account_ = account;
    observe();
    reloadData();
}

void AccountInfoHeadingView::onAcctChange(const Notification& notification)
{
    // Compares identities, so a notice about some other object does not cause a reload.
    if (account_ && notification.object().identity() == NotificationObject(account_).identity())
        reloadData();
}

void AccountInfoHeadingView::reloadData()
{
    reloadIconViews();
    displayNameLabel_->setText(account_ ? account_->display() : QString());
    updateServiceImageView();
    // With no account, or an address book entry, the status parts are made transparent and not
    // removed; the old text stays in the label until a later reload replaces it.
    if (account_ && !account_->isAddressBookObject()) {
        statusImage_->setImage(StatusIcons::modeImage(account_.get()));
        // Some services send status messages as HTML.
        statusLabel_->setText(
            HtmlText::toPlainText(Resource::formatedDisplayStatusForAccount(*account_, false)));
        statusImage_->setAlpha(1);
        statusLabel_->setAlpha(1);
        const QSizeF fits = statusLabel_->sizeThatFits(QSizeF(statusLabel_->frame().width(), 50));
        QRectF frame = statusLabel_->frame();
        // Rounded up and kept between 20 and 38: a measured 17 becomes 20, 33.2 becomes 34, and 45
        // is cut to 38.
        frame.setHeight(std::clamp<qreal>(std::ceil(fits.height()), 20, 38));
        statusLabel_->setFrame(frame);
    } else {
        statusImage_->setAlpha(0);
        statusLabel_->setAlpha(0);
    }
    setNeedsLayout();
}

void AccountInfoHeadingView::reloadIconViews()
{
    Image image = account_ ? account_->iconForDisplay() : Image();
    // Noted before the placeholder takes the empty image's place, since afterwards the two cases
    // could not be told apart. The shadow strength below depends on it.
    noIcon_ = image.isNull();
    if (noIcon_)
        image = Image::named(kNoIconPicture);
    // Enlarges only pictures that are below 64 on both sides: 32 by 32 is scaled up, 100 by 40 is
    // left as it is. layoutSubviews fits either into the icon's square.
    if (image.size().width() < kIconSide && image.size().height() < kIconSide)
        image = ImageHelpers::imageSizedWhileKeepingAspectRatio(image, QSizeF(kIconSide, kIconSide));
    buddyIconView_->setImage(image, ControlStateNormal);
    // The reflection is taken without the shadow, which would show in it, and with the picture
    // laid out, which a heading not yet on screen has not done.
    Shadows::setViewShadowWithOffset(*buddyIconView_, QSizeF(0, 0), 0, 1);
    buddyIconView_->layoutIfNeeded();
    reflection_->setImage(ViewEffects::reflectedImageForView(*buddyIconView_, 20));
    reflection_->setAlpha(0.6);
    // The shadow removed for the reflection comes back here, fainter for the placeholder (0.3)
    // than for a real icon (0.5).
    Shadows::setViewShadowWithOffset(*buddyIconView_, QSizeF(0, 1), noIcon_ ? 0.3f : 0.5f, 2);
    setNeedsLayout();
}

void AccountInfoHeadingView::updateServiceImageView()
{
    // An image set by the owner wins over the service's icon; setting a null image brings the
    // service's icon back.
    serviceImage_->setImage(!imageForServiceImageView_.isNull()
                                ? imageForServiceImageView_
                                : ServiceIcons::image32x(account_ ? account_->service() : service_));
}

void AccountInfoHeadingView::setImageForServiceImageView(const Image& image)
{
    imageForServiceImageView_ = image;
    updateServiceImageView();
}

void AccountInfoHeadingView::setIconTarget(std::function<void()> action)
{
    // Zero stands for no registered action. The old one is removed first, so a tap runs only the
    // action set last.
    if (iconActionId_ != 0) {
        buddyIconView_->removeAction(iconActionId_);
        iconActionId_ = 0;
    }
    // An empty function is not registered, because calling one throws std::bad_function_call.
    if (action)
        iconActionId_ = buddyIconView_->addAction(
            ControlEventTouchUpInside, [action = std::move(action)](Control*, TouchEvent*) { action(); });
}

void AccountInfoHeadingView::setDetailTarget(std::function<void()> action)
{
    // Registered on the heading itself, not on the icon button.
    if (action)
        addAction(ControlEventTouchUpInside, std::move(action));
}

void AccountInfoHeadingView::setDisplayNameText(const QString& text)
{
    displayNameLabel_->setText(text);
}

void AccountInfoHeadingView::setHideServiceIcon(bool hide)
{
    serviceImage_->setHidden(hide);
}

void AccountInfoHeadingView::layoutSubviews()
{
    const qreal w = bounds().width();
    // The margin changes only above 400: a width of 400 still gets 10, 480 gets 30.
    const qreal m = w > 400 ? 30 : 10;
    // The frame follows the picture's proportions, so a narrow picture gives an icon narrower than
    // 64, and the texts placed below move left with it.
    buddyIconView_->setFrame(ImageHelpers::rectInBoundsKeepAspectRatio(
        buddyIconView_->imageForState(ControlStateNormal), QRectF(m, 15, kIconSide, kIconSide)));
    // Comes after the new frame, since the shadow's outline has to match the icon's current size.
    Shadows::checkShadowPath(*buddyIconView_);
    spinner_->sizeToFit();
    spinner_->setCenter(buddyIconView_->frame().center());
    const QRectF icon = buddyIconView_->frame();
    // For an icon from 15 to 79 this starts at 81, the same place as in the constructor.
    reflection_->setFrame(QRectF(m, icon.bottom() + 2, icon.width(), 20));
    // The right edge of the icon column, cut to a whole number so the texts start on whole points.
    // At width 320 with a 64-wide icon it is 74: the name runs from 90 to 274 and the service icon
    // starts at 278.
    const qreal x = std::trunc(m + icon.width());
    displayNameLabel_->setFrame(QRectF(x + 16, account_ ? 30 : 26, w - 62 - x, 30));
    serviceImage_->setFrame(QRectF(w - 32 - m, 16, 32, 32));
    statusImage_->setFrame(QRectF(x + 16, 63, 13, 13));
    // The height reloadData fitted to the status text stays, so a two-line status is not cut.
    statusLabel_->setFrame(QRectF(x + 37, 59, w - 47 - x, statusLabel_->frame().height()));
}
