#include "contacts/ContactListPort.h"

#include "contacts/AddBuddyController.h"
#include "contacts/BuddyListController.h"
#include "foundation/Log.h"
#include "model/Account.h"
#include "model/BuddyAccount.h"
#include "model/User.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

ContactListPort::~ContactListPort() = default;

ContactListPort& ContactListPort::get()
{
    if (ContactListPort* installed = current())
        return *installed;
    static DefaultContactListPort standIn;
    return standIn;
}

bool DefaultContactListPort::isVisibleViewController(ViewController& controller)
{
    // The loaded check comes before view(), so that asking about a screen never depends on a view
    // it has not loaded yet.
    return controller.isShowing() && controller.isViewLoaded() && controller.view()->window() != nullptr;
}

void DefaultContactListPort::showChat(const std::shared_ptr<BuddyAccount>& contact, ViewController&)
{
    if (contact == nullptr)
        return;
    user().chatStreamForPeerAccount(contact, true);
    Log::info([&] {
        return QStringLiteral("chat with %1 is ready; no chats pane to show it in").arg(contact->key());
    });
}

void DefaultContactListPort::openAddContactForm(ViewController& from)
{
    AddBuddyController::initWithNonBuddy(nullptr, false, nullptr)->startFromController(&from);
}

std::shared_ptr<ViewController> DefaultContactListPort::allBuddiesController()
{
    // Only a weak pointer is kept: while some caller holds the list it is shared, and once the
    // last holder lets go the next call makes a new one.
    std::shared_ptr<ViewController> list = allBuddies_.lock();
    if (list == nullptr) {
        // Without the application there is no navigator: the stand-in's list opens no details.
        list = BuddyListController::initForAllBuddies(nullptr);
        allBuddies_ = list;
    }
    return list;
}
