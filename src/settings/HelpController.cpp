/*
 * Makes the browser screen for the support page, asking MakerSite for the address each time a
 * screen is made.
 */
#include "settings/HelpController.h"

#include "foundation/Log.h"
#include "settings/MakerSite.h"
#include "settings/SettingsTable.h"

HelpController::HelpController(const QString& url) : WebviewController(url)
{
    InstanceCount::created("HelpController");
}

HelpController::~HelpController()
{
    InstanceCount::destroyed("HelpController");
}

std::shared_ptr<HelpController> HelpController::initHelpController()
{
    auto screen = std::make_shared<HelpController>(MakerSite::supportPageUrl());
    // Without this the page's own title could take the place of the one set next.
    screen->setShouldUpdateTitle(false);
    screen->setTitle(SettingsTable::text("label.support", "Support"));
    return screen;
}
