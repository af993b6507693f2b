#include "contacts/MainAccountTile.h"

#include "foundation/Log.h"
#include "model/Icon.h"
#include "model/UserAccount.h"
#include "platform/ui/ImageView.h"
#include "shell/ImageHelpers.h"
#include "shell/PelluneLabel.h"
#include "shell/ServiceIcons.h"
#include "shell/Shadows.h"
#include "shell/UICache.h"

#include <cmath>

namespace {

constexpr const char* kClassName = "MainAccountTile";
constexpr qreal kLabelX = 64;
constexpr qreal kServiceIconSize = 24;
constexpr qreal kServiceIconMargin = 2;
constexpr qreal kNameGap = 6;

} // namespace

MainAccountTile::MainAccountTile(const QRectF& frame)
    : View(frame), svcImageView_(std::make_shared<ImageView>(QRectF(0, 0, 24, 24))),
      iconImageView_(std::make_shared<ImageView>(QRectF(10, 0, 40, 40))),
      accountLabel_(std::make_shared<PelluneLabel>())
{
    InstanceCount::created(kClassName);
    setBackgroundColor(Color::clearColor());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    svcImageView_->setBackgroundColor(Color::clearColor());
    iconImageView_->setBackgroundColor(Color::clearColor());
    accountLabel_->setFont(UICache::boldSystemFontOfSize(18));
    // A long name goes on to a second line in the font of the names beside it, never smaller.
    accountLabel_->setNumberOfLines(2);
    accountLabel_->setLineBreakMode(LineBreakMode::TailTruncation);
    accountLabel_->setShowsTextWhole(true);
    accountLabel_->setBackgroundColor(Color::clearColor());
    addSubview(iconImageView_);
    addSubview(accountLabel_);
    addSubview(svcImageView_);
}

MainAccountTile::~MainAccountTile()
{
    InstanceCount::destroyed(kClassName);
}

void MainAccountTile::setAccount(const std::shared_ptr<UserAccount>& account)
{
    userAccount_ = account;
    Image icon = account ? account->iconForDisplay() : Image();
    const bool noIcon = icon.isNull();
    if (noIcon)
        icon = Icon::noIconImageMedium();
    iconImageView_->setImage(icon);
    Shadows::setViewShadowWithOffset(*iconImageView_, QSizeF(0, 1), noIcon ? 0.3f : 0.5f, 1);
    svcImageView_->setImage(ServiceIcons::serviceImage48x(account.get()));
    // An address that takes two lines breaks after its at sign rather than inside a word.
    QString name = account ? account->display() : QString();
    name.replace(QLatin1Char('@'), QStringLiteral("@\u200B"));
    accountLabel_->setText(name);
    setNeedsLayout();
}

void MainAccountTile::layoutSubviews()
{
    const QRectF b = bounds();
    const qreal w = b.width();
    const qreal h = b.height();
    iconImageView_->setFrame(ImageHelpers::rectInBoundsKeepAspectRatio(
        iconImageView_->image(), QRectF(10, std::floor((h - 40) / 2), 40, 40)));
    Shadows::checkShadowPath(*iconImageView_);

    // The row's own disclosure gap already parts the service icon from the chevron, so the icon
    // sits near the tile's edge and the name has the room up to its gap before the icon.
    const qreal iconX = w - kServiceIconSize - kServiceIconMargin;
    const qreal labelWidth = std::max<qreal>(0, iconX - kNameGap - kLabelX);
    // An empty name still keeps the height of one line.
    const qreal oneLine = accountLabel_->font().lineHeight();
    const qreal labelHeight = std::max(
        oneLine, std::min(std::max<qreal>(oneLine, h),
                          std::ceil(accountLabel_->sizeThatFits(QSizeF(labelWidth, 2 * oneLine)).height())));
    accountLabel_->setFrame(QRectF(kLabelX, std::floor((h - labelHeight) / 2) + 1, labelWidth, labelHeight));
    svcImageView_->setFrame(QRectF(iconX, std::floor((h - 24) / 2), kServiceIconSize, kServiceIconSize));
}
