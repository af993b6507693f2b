#include "settings/HelpController.h"

#include "foundation/Log.h"
#include "platform/ui/Label.h"
#include "settings/MakerSite.h"
#include "settings/SettingsTable.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/UICache.h"

#include <QDesktopServices>
#include <QUrl>

HelpController::HelpController()
{
    InstanceCount::created("HelpController");
}

HelpController::~HelpController()
{
    InstanceCount::destroyed("HelpController");
}

std::shared_ptr<HelpController> HelpController::initHelpController()
{
    auto screen = std::make_shared<HelpController>();
    screen->url_ = MakerSite::supportPageUrl();
    screen->setTitle(SettingsTable::text("label.support", "Support"));
    return screen;
}

void HelpController::loadView()
{
    UIViewPelluneController::loadView();
    View& root = *view();
    root.setBackgroundColor(BackgroundsAndColors::instance()->groupTableBackgroundColor);
    message_ = std::make_shared<Label>(QRectF(20, 20, root.bounds().width() - 40, 120));
    message_->setAutoresizingMask(FlexibleWidth);
    message_->setNumberOfLines(0);
    message_->setFont(UICache::systemFontOfSize(15));
    message_->setBackgroundColor(Color::clearColor());
    message_->setTextAlignment(TextAlignment::Center);
    message_->setText(
        SettingsTable::text("msg.support.in.browser", "The support page opens in your web browser:") +
        QStringLiteral("\n") + url_);
    root.addSubview(message_);
}

void HelpController::viewDidAppear(bool animated)
{
    UIViewPelluneController::viewDidAppear(animated);
    if (opened_)
        return;
    opened_ = true;
    if (!QDesktopServices::openUrl(QUrl(url_)) && Log::isErrorEnabled())
        Log::error(QStringLiteral("no program opened the support page"));
}
