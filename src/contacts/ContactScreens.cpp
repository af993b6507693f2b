#include "contacts/ContactScreens.h"

#include "contacts/AccountListController.h"
#include "contacts/AddBuddyController.h"
#include "contacts/BuddyListController.h"
#include "contacts/BuddyListGroupsController.h"
#include "contacts/FBConnectController.h"
#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "screenkit/Navigator.h"
#include "screenkit/TileSkin.h"
#include "shell/ReleaseOnQuit.h"
#include "shell/ScreenParts.h"

ContactScreens::ContactScreens(std::shared_ptr<Navigator> navigator) : navigator_(std::move(navigator)) {}
ContactScreens::~ContactScreens() = default;

std::shared_ptr<ContactScreens> ContactScreens::install(std::shared_ptr<Navigator> navigator)
{
    auto screens = std::make_shared<ContactScreens>(std::move(navigator));
    ContactListPort::install(screens);
    ContactScreensPort::install(screens);
    releaseOnQuit(screens, &ContactScreens::releaseControllers);
    return screens;
}

void ContactScreens::uninstall()
{
    // The instance is looked up before the ports are cleared, since afterwards current() no longer
    // leads to it. The cast yields null when nothing or another implementation is installed, and
    // then there are no screens to release.
    if (auto* screens = dynamic_cast<ContactScreens*>(ContactScreensPort::current()))
        screens->releaseControllers();
    ContactScreensPort::install(nullptr);
    ContactListPort::install(nullptr);
}

void ContactScreens::releaseControllers()
{
    accountList_.reset();
    groups_.reset();
    buddyList_.reset();
}

// Replaces any screens held from before. Until this runs, the getters below return null for a
// screen that was not made on demand.
void ContactScreens::createControllers()
{
    buddyList_ = BuddyListController::initForAllBuddies(navigator_);
    groups_ = BuddyListGroupsController::initBuddyListGroupsController(navigator_);
    accountList_ = std::make_shared<AccountListController>(navigator_);
}

std::shared_ptr<ViewController> ContactScreens::accountListController()
{
    return accountList_;
}

std::shared_ptr<ViewController> ContactScreens::buddyListController()
{
    return buddyList_;
}

std::shared_ptr<ViewController> ContactScreens::buddyListGroupsController()
{
    return groups_;
}

void ContactScreens::openAddAccountForm()
{
    // The form may be asked for before createControllers has run; the list made here is kept, so
    // accountListController returns the same one afterwards.
    if (accountList_ == nullptr)
        accountList_ = std::make_shared<AccountListController>(navigator_);
    accountList_->addAccount();
}

void ContactScreens::invalidateBuddyList()
{
    if (buddyList_ != nullptr)
        buddyList_->invalidateData();
}

void ContactScreens::answerAuthorizationRequest(const std::shared_ptr<BuddyAccount>& contact)
{
    if (contact != nullptr)
        AddBuddyController::initWithNonBuddy(contact, true, navigator_)->startFromController(nullptr);
}

void ContactScreens::reconnectFacebookAccount(const std::shared_ptr<UserAccount>& account)
{
    if (account != nullptr)
        FBConnectController::reconnectAccount(account, navigator_);
}

std::shared_ptr<Skin> ContactScreens::skinNamed(const QString& name)
{
    // Asked for the delegate's skin: the lists draw with the one it keeps.
    std::shared_ptr<TileSkin> skin = TileSkin::skinNamed(name);
    // Asking for a skin by name therefore also changes the current one.
    TileSkin::setCurrent(skin);
    return skin;
}

void ContactScreens::showChat(const std::shared_ptr<BuddyAccount>& contact, ViewController& from)
{
    if (navigator_ == nullptr || contact == nullptr) {
        DefaultContactListPort::showChat(contact, from);
        return;
    }
    navigator_->showContactChat(contact, from);
}

void ContactScreens::openAddContactForm(ViewController& from)
{
    AddBuddyController::initWithNonBuddy(nullptr, false, navigator_)->startFromController(&from);
}

bool ContactScreens::areAccountsKnown()
{
    const ScreenParts* parts = screenParts(navigator_);
    // Without screen parts to ask, the accounts count as known, the same answer ContactListPort
    // gives by default.
    return parts == nullptr || parts->areUserAccountsLoaded();
}

std::shared_ptr<ViewController> ContactScreens::allBuddiesController()
{
    // Unlike buddyListController, which may return null, this makes the list when there is none
    // and keeps it.
    if (buddyList_ == nullptr)
        buddyList_ = BuddyListController::initForAllBuddies(navigator_);
    return buddyList_;
}
