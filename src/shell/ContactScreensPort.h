#pragma once

#include "model/InstalledPort.h"

#include <QString>

#include <memory>

class BuddyAccount;
class Skin;
class UserAccount;
class ViewController;

// What the application delegate needs of the contacts and accounts screens: the account list,
// the buddy list and the groups list it sits on, the answer to an authorization request, the
// Facebook reconnect prompt and the list skins. The screens install it at start-up; without it
// the delegate runs with no such screens (what would have opened is logged, and the buddy
// navigation shows empty titled screens).
class ContactScreensPort : public InstalledPort<ContactScreensPort> {
public:
    virtual ~ContactScreensPort();

    // At launch, before the window: the account list and the buddy list over all contacts.
    virtual void createControllers() = 0;
    // The screens createControllers made, kept by the port; none while they do not exist. The
    // split view shows the buddy list on top of the groups list, and asks for these to tell
    // whether a screen is visible.
    virtual std::shared_ptr<ViewController> accountListController() { return nullptr; }
    virtual std::shared_ptr<ViewController> buddyListController() { return nullptr; }
    // A new groups list, the root of the buddy navigation (asked once, when the split view is
    // made).
    virtual std::shared_ptr<ViewController> buddyListGroupsController() { return nullptr; }
    // The add-account form of the account list, as a form sheet.
    virtual void openAddAccountForm() = 0;
    // The buddy list rebuilds its rows on its next display.
    virtual void invalidateBuddyList() = 0;
    // The accept/deny question for a contact that asks to add the user; it stays until answered.
    virtual void answerAuthorizationRequest(const std::shared_ptr<BuddyAccount>& contact) = 0;
    // The Facebook sign-in again, after the server reported an expired authorization.
    virtual void reconnectFacebookAccount(const std::shared_ptr<UserAccount>& account) = 0;
    // The list skin for the skin setting's value; null leaves the lists without one.
    virtual std::shared_ptr<Skin> skinNamed(const QString& name) = 0;
};
