#pragma once

#include "model/InstalledPort.h"
#include "platform/core/ArchiveValue.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class Server;
class UserAccount;
class ViewController;

// What the account screens ask of the application: the session, the form sheets, the account
// and list notices, saving the archives, the sign-on spinner and the accounts popover. The
// application installs it at start-up; without one the screens make no server call (each is
// logged) and save nothing.
class AccountScreensHost : public InstalledPort<AccountScreensHost> {
public:
    virtual ~AccountScreensHost();

    // The one session; null while there is none.
    virtual Server* server() = 0;
    // Shows the controller modally as a form sheet over the whole application.
    virtual void launchFormSheetModalController(const std::shared_ptr<ViewController>& controller,
                                                ViewController* fromController, bool animated) = 0;
    // "QVAccountsDataChange" with the accounts under "Accounts".
    virtual void postAccountDataChangeNotification(const QList<std::shared_ptr<UserAccount>>& accounts) = 0;
    // "QVBuddyListChange".
    virtual void postBuddyListChangeNotification() = 0;
    // The accounts and contacts are saved a little later; saveBL saves them now.
    virtual void queueSaveBL() = 0;
    virtual void saveBL() = 0;
    // A keyed archive in the documents folder; nothing for a missing or unreadable one.
    virtual bool saveToArchive(const QString& name, const ArchiveValue& rootObject) = 0;
    virtual std::optional<ArchiveValue> loadFromArchive(const QString& name) = 0;
    // Signs the accounts on and shows the "Connecting..." spinner when the sign-on takes longer
    // than a second. Raises what the sign-on raises.
    virtual void signOnWithSpinner(const QList<std::shared_ptr<UserAccount>>& accounts, std::int32_t mode,
                                   const QString& statusMessage) = 0;
    virtual void stopGlobalSpinner() = 0;
    // The accounts popover of the chats pane opens, or closes when it is open.
    virtual void toggleAccountsPopover() = 0;
};
