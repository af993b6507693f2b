#pragma once

#include "model/InstalledPort.h"

#include <memory>

class BuddyAccount;
class ViewController;

// What the contact lists ask of the application: whether a screen is on view, and the screens
// they open (a contact's chat, the add-contact form, the list of all contacts; a contact's
// details open through the Navigator). The application installs it at start-up; without one the
// lists run on their own: a screen counts as visible while it shows in a window, a chat is made
// current in the registry (there is no chats pane to show it in) and the add-contact form opens
// as it does in the application.
class ContactListPort : public InstalledPort<ContactListPort> {
public:
    virtual ~ContactListPort();

    virtual bool isVisibleViewController(ViewController& controller) = 0;
    // The contact's chat in the chats pane (its chat becomes the current one of its person's).
    virtual void showChat(const std::shared_ptr<BuddyAccount>& contact, ViewController& from) = 0;
    virtual void openAddContactForm(ViewController& from) = 0;
    // The one list of all contacts the groups navigator leads back to.
    virtual std::shared_ptr<ViewController> allBuddiesController() = 0;
    // Whether the user's accounts have been read: before that, none does not mean the user has
    // none.
    virtual bool areAccountsKnown() { return true; }

    // The installed port, else the stand-in described above.
    static ContactListPort& get();
};

// The stand-in, also a base for ports that replace only some answers.
class DefaultContactListPort : public ContactListPort {
public:
    bool isVisibleViewController(ViewController& controller) override;
    void showChat(const std::shared_ptr<BuddyAccount>& contact, ViewController& from) override;
    void openAddContactForm(ViewController& from) override;
    std::shared_ptr<ViewController> allBuddiesController() override;

private:
    // Held by whoever shows it, so no screen outlives the application.
    std::weak_ptr<ViewController> allBuddies_;
};
