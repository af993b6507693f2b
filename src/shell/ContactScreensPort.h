#pragma once

#include "model/InstalledPort.h"

#include <QString>

#include <memory>

class BuddyAccount;
class Skin;
class UserAccount;

// What the application delegate needs of the contacts and accounts screens: the account list,
// the buddy list, the answer to an authorization request, the Facebook reconnect prompt and the
// list skins. The screens install it at start-up; without it the delegate runs with no such
// screens (what would have opened is logged).
class ContactScreensPort : public InstalledPort<ContactScreensPort> {
public:
    virtual ~ContactScreensPort();

    // At launch, before the window: the account list and the buddy list over all contacts.
    virtual void createControllers() = 0;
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
