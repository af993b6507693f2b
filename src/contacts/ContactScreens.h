#pragma once

#include "contacts/ContactListPort.h"
#include "shell/ContactScreensPort.h"

#include <memory>

class AccountListController;
class BuddyListController;
class BuddyListGroupsController;
class Navigator;

// The contact screens as the application sees them, and the application as the contact lists
// see it: the whole buddy list, the groups navigator and the account list made at launch, the
// add-account form, the list skins, chats opened through the application delegate, the answer
// to an authorization request and the Facebook sign-in again.
class ContactScreens : public DefaultContactListPort, public ContactScreensPort {
public:
    // The screens it makes open others through the navigator.
    explicit ContactScreens(std::shared_ptr<Navigator> navigator);
    ~ContactScreens() override;

    // Installs one instance as both ports; the screens it made go when the application quits.
    static std::shared_ptr<ContactScreens> install(std::shared_ptr<Navigator> navigator);
    static void uninstall();

    const std::shared_ptr<BuddyListController>& buddyList() const { return buddyList_; }
    const std::shared_ptr<BuddyListGroupsController>& groupsController() const { return groups_; }
    const std::shared_ptr<AccountListController>& accountList() const { return accountList_; }
    void releaseControllers();

    // ContactScreensPort
    void createControllers() override;
    std::shared_ptr<ViewController> accountListController() override;
    std::shared_ptr<ViewController> buddyListController() override;
    std::shared_ptr<ViewController> buddyListGroupsController() override;
    void openAddAccountForm() override;
    void invalidateBuddyList() override;
    void answerAuthorizationRequest(const std::shared_ptr<BuddyAccount>& contact) override;
    void reconnectFacebookAccount(const std::shared_ptr<UserAccount>& account) override;
    std::shared_ptr<Skin> skinNamed(const QString& name) override;
    bool areAccountsKnown() override;

    // ContactListPort
    void showChat(const std::shared_ptr<BuddyAccount>& contact, ViewController& from) override;
    void openAddContactForm(ViewController& from) override;
    std::shared_ptr<ViewController> allBuddiesController() override;

private:
    const std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<BuddyListController> buddyList_;
    std::shared_ptr<BuddyListGroupsController> groups_;
    std::shared_ptr<AccountListController> accountList_;
};
