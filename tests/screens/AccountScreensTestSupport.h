#pragma once

// The account screens against the relay simulator: a window showing the account list in a
// navigation stack, a session on the simulator whose events reach the model the way the
// application delegate applies them, and the application side of the screens (form sheets,
// notices, the archives in the documents folder).

#include "../platform_ui/ControllerTestSupport.h"
#include "AlertAnswering.h"

#include "RelaySim.h"

#include "contacts/AccountListController.h"
#include "contacts/AccountScreensHost.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/ModelArchive.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/Lifetime.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "session/AccountDisconnectedOnErrorEvent.h"
#include "session/AccountPropertyChangeEvent.h"
#include "session/AccountStatusChangeEvent.h"
#include "session/BuddyIconEvent.h"
#include "session/HttpConnection.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/Server.h"
#include "session/ServerDelegate.h"
#include "session/ZWError.h"
#include "shell/GUIUtil.h"
#include "shell/PelluneNavigationController.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <vector>

namespace atest {

inline constexpr const char* kPassword = "secret";

// What the application gives the account screens, over the test's window and session.
class TestAccountScreensHost : public AccountScreensHost {
public:
    TestAccountScreensHost(Window& window, Server& server) : window_(window), server_(server) {}

    Server* server() override { return &server_; }
    void launchFormSheetModalController(const std::shared_ptr<ViewController>& controller, ViewController*,
                                        bool animated) override
    {
        controller->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        window_.rootViewController()->presentModalViewController(controller, animated);
        formSheets.push_back(controller);
    }
    void postAccountDataChangeNotification(const QList<std::shared_ptr<UserAccount>>& accounts) override
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("QVAccountsDataChange"), {},
                                                 {{QStringLiteral("Accounts"), accounts}});
    }
    void postBuddyListChangeNotification() override
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("QVBuddyListChange"));
    }
    void queueSaveBL() override { ++queuedSaves; }
    void saveBL() override
    {
        ++immediateSaves;
        saveToArchive(QStringLiteral("pelluneIMAccounts"),
                      ArchiveValue::fromObjects(user().allUserAccountsIncludingHoxa()));
    }
    bool saveToArchive(const QString& name, const ArchiveValue& rootObject) override
    {
        return KeyedArchiver::archiveRootObject(rootObject, Util::docPath() + QLatin1Char('/') + name);
    }
    std::optional<ArchiveValue> loadFromArchive(const QString& name) override
    {
        const QString path = Util::docPath() + QLatin1Char('/') + name;
        if (!QFile::exists(path))
            return std::nullopt;
        return KeyedUnarchiver::unarchiveObjectWithFile(path);
    }
    void signOnWithSpinner(const QList<std::shared_ptr<UserAccount>>& accounts, std::int32_t mode,
                           const QString& statusMessage) override
    {
        ++signOns;
        server_.loginAccounts(accounts, mode, statusMessage, lifetime_,
                              [this](bool ok) { signOnResults.push_back(ok); });
    }
    void stopGlobalSpinner() override {}
    void toggleAccountsPopover() override
    {
        RunLoop::performLater(lifetime_, 0, [this] { ++popoverToggles; });
    }

    std::vector<std::shared_ptr<ViewController>> formSheets;
    std::vector<bool> signOnResults;
    int queuedSaves = 0;
    int immediateSaves = 0;
    int signOns = 0;
    int popoverToggles = 0;

private:
    Window& window_;
    Server& server_;
    Lifetime lifetime_;
};

// The session's events applied to the model as the application applies them: presence to the
// accounts, a failed sign-on as an error alert, each change told as the accounts change.
class ModelServerDelegate : public ServerDelegate {
public:
    void contactChangesReceived(const QList<std::shared_ptr<BuddyAccount>>&) override {}
    void contactEventReceived(const std::shared_ptr<ContactEvent>&) override {}
    void messageReceived(const std::shared_ptr<InstantMessage>&) override {}
    void sendMessageStateUpdate(const std::shared_ptr<SendMessageStateEvent>&) override {}
    void buddyIconEventReceived(const std::shared_ptr<BuddyIconEvent>&) override { ++iconEvents; }
    void fileTransferRequestReceived(const std::shared_ptr<FileTransferRequest>&) override {}
    void
    accountStatusChangesReceived(const QList<std::shared_ptr<AccountStatusChangeEvent>>& changes) override
    {
        QList<std::shared_ptr<UserAccount>> accounts;
        for (const auto& change : changes) {
            if (!change || !change->account())
                continue;
            change->account()->updateStatus(change->mode(), change->message());
            accounts.append(change->account());
        }
        told(accounts);
    }
    void accountPropertyChanged(const std::shared_ptr<AccountPropertyChangeEvent>& event) override
    {
        if (event && event->account()) {
            event->account()->setExtendedProperty(event->value(), event->name());
            told({event->account()});
        }
    }
    void infoUpdated(const std::shared_ptr<InfoUpdatedEvent>&) override {}
    void accountConnected(const std::shared_ptr<UserAccount>& account) override
    {
        if (account && !account->online())
            account->updateStatus(4, QString());
        told({account});
    }
    void accountDisconnected(const std::shared_ptr<UserAccount>& account) override { offline({account}); }
    void accountsDisconnectedOnError(const std::shared_ptr<AccountDisconnectedOnErrorEvent>& event) override
    {
        GUIUtil::showError(QStringLiteral("Error"), event->error() ? event->error()->message() : QString());
        offline(event->accounts());
    }
    void exceptionOccurred(const std::shared_ptr<ZWError>& error) override
    {
        GUIUtil::showError(QStringLiteral("Error"), error ? error->message() : QString());
    }
    void callbackReceived() override {}
    void chatRoomInviteReceived(const std::shared_ptr<ChatRoomInvite>&) override {}
    void chatRoomEventReceived(const std::shared_ptr<ChatRoomEvent>&) override {}
    void threadInfoReceived(const std::shared_ptr<ThreadInfo>&) override {}
    void threadEventReceived(const std::shared_ptr<ChatRoomEvent>&) override {}

    int iconEvents = 0;

private:
    void offline(const QList<std::shared_ptr<UserAccount>>& accounts)
    {
        for (const auto& account : accounts) {
            if (account && account->online()) {
                account->updateStatus(0, QString());
                user().updateBuddyAccountsOnAccountDisconnect(account);
            }
        }
        told(accounts);
    }
    static void told(const QList<std::shared_ptr<UserAccount>>& accounts)
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("QVAccountsDataChange"), {},
                                                 {{QStringLiteral("Accounts"), accounts}});
    }
};

// The account list in a shown window, the simulator with own accounts of the user's on several
// services (each signs on with the password "secret"), and an empty documents folder.
class AccountScreensTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        ctest::WindowTest::SetUp();
        QDir(Util::docPath()).removeRecursively();
        QDir().mkpath(Util::docPath());
        User::resetForTesting();
        registerModelArchiveClasses();
        SimScenario scenario;
        for (const auto& [service, name] : simAccounts())
            scenario.accounts.append(simAccount(service, name));
        sim.loadScenario(scenario);
        ASSERT_TRUE(sim.start());
        UserDefaults::standardUserDefaults().setObject(sim.bootstrapUrl(), QStringLiteral("bootstrapUrl"));
        Preferences::invalidate();
        Server::setSignOnTimeout(5.0);
        HttpConnection::setRequestTimeout(5.0);
        InvocationBasedPacketHandler::setDefaultTimeout(5.0);
        server = std::make_unique<Server>(&delegate);
        host = std::make_shared<TestAccountScreensHost>(*window, *server);
        AccountScreensHost::install(host);
        list = std::make_shared<AccountListController>();
        nav = std::make_shared<PelluneNavigationController>(list);
        window->setRootViewController(nav);
        settle();
    }

    void TearDown() override
    {
        while (ptest::showingAlert() != nullptr)
            ptest::answerAlert(QStringLiteral("OK"));
        window->setRootViewController(nullptr);
        list.reset();
        nav.reset();
        AccountScreensHost::install(nullptr);
        host.reset();
        server.reset();
        Server::setSignOnTimeout(0);
        HttpConnection::setRequestTimeout(0);
        InvocationBasedPacketHandler::setDefaultTimeout(0);
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("bootstrapUrl"));
        Preferences::invalidate();
        User::resetForTesting();
        ctest::WindowTest::TearDown();
    }

    virtual std::vector<std::pair<QString, QString>> simAccounts() const
    {
        return {{QStringLiteral("aim"), QStringLiteral("alice")},
                {QStringLiteral("yahoo"), QStringLiteral("heidi")},
                {QStringLiteral("jabber"), QStringLiteral("jo@jabber.example")},
                {QStringLiteral("hoxa"), QStringLiteral("me@pellune.example")}};
    }

    static SimAccount simAccount(const QString& service, const QString& name)
    {
        SimAccount account;
        account.service = service;
        account.user = name;
        account.password = QString::fromLatin1(kPassword);
        return account;
    }

    // An own account filed in the registry, offline, with the simulator's password.
    static std::shared_ptr<UserAccount> ownAccount(std::int32_t service, const QString& name)
    {
        std::shared_ptr<UserAccount> account = user().userIMAccountFromService(service, name);
        account->setPassword(QString::fromLatin1(kPassword));
        return account;
    }

    // Signs the accounts on through the session and waits until the model has them online.
    void signOn(const QList<std::shared_ptr<UserAccount>>& accounts)
    {
        ASSERT_TRUE(server->loginAccounts(accounts));
        ASSERT_TRUE(ptest::waitUntil([&] {
            for (const auto& account : accounts)
                if (!account->online())
                    return false;
            return true;
        }));
    }

    // The controller on top of the window: a presented one, else the list's stack's top.
    ViewController* topScreen() const
    {
        ViewController* presented = nav->modalViewController();
        if (auto* sheet = dynamic_cast<NavigationController*>(presented))
            return sheet->topViewController();
        return presented != nullptr ? presented : nav->topViewController();
    }
    template <class T> T* waitForTop()
    {
        T* found = nullptr;
        ptest::waitUntil([&] {
            settle();
            found = dynamic_cast<T*>(topScreen());
            return found != nullptr && !nav->view()->isAnimating();
        });
        return found;
    }

    void clickRow(TableView* table, const IndexPath& path)
    {
        ASSERT_NE(table, nullptr);
        table->scrollToRowAtIndexPath(path, TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        TableViewCell* cell = table->cellForRowAtIndexPath(path);
        ASSERT_NE(cell, nullptr) << "row " << path.section << "/" << path.row << " not in view";
        clickView(cell);
    }
    void clickRight(ViewController& screen) { clickItem(*screen.navigationItem()->rightBarButtonItem()); }
    void clickLeft(ViewController& screen) { clickItem(*screen.navigationItem()->leftBarButtonItem()); }

    // Clicks into the field (it takes the keyboard focus) and types the text after what is there.
    void typeInto(TextField* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        // A field in a table row is scrolled into view first.
        for (View* v = field->superview(); v != nullptr; v = v->superview()) {
            auto* cell = dynamic_cast<TableViewCell*>(v);
            if (cell == nullptr || cell->tableView() == nullptr)
                continue;
            if (const auto path = cell->tableView()->indexPathForCell(cell))
                cell->tableView()->scrollToRowAtIndexPath(*path, TableViewScrollPosition::Middle, false);
            break;
        }
        window->layoutIfNeeded();
        clickView(field);
        ASSERT_TRUE(ptest::waitUntil([&] {
            return field->isFirstResponder() && field->editor() != nullptr &&
                   QApplication::focusWidget() == field->editor();
        }));
        QTest::keyClick(field->editor(), Qt::Key_End);
        QTest::keyClicks(field->editor(), text);
    }

    // The title and message of the alert showing now, then it is answered with OK.
    std::pair<QString, QString> takeAlert()
    {
        if (!ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }))
            return {};
        AlertView* alert = ptest::showingAlert();
        std::pair<QString, QString> shown{alert->title(), alert->message()};
        ptest::answerAlert(QStringLiteral("OK"));
        settle();
        return shown;
    }

    // The accounts written to "pelluneIMAccounts", read back as the next launch reads them.
    static QStringList archivedAccountKeys()
    {
        const auto root =
            KeyedUnarchiver::unarchiveObjectWithFile(Util::docPath() + QStringLiteral("/pelluneIMAccounts"));
        QStringList keys;
        if (root)
            for (const auto& account : root->toObjectList<UserAccount>())
                keys << account->key();
        return keys;
    }

    RelaySim sim;
    ModelServerDelegate delegate;
    std::unique_ptr<Server> server;
    std::shared_ptr<TestAccountScreensHost> host;
    std::shared_ptr<AccountListController> list;
    std::shared_ptr<PelluneNavigationController> nav;
};

} // namespace atest
