#pragma once

// The account screens in the running client against the relay simulator: the application
// delegate launched with its window, its session, its archives and store as real files in the
// test's documents folder, and the contact screens installed as the application installs them.
// The account list shows at the window's root, as the accounts popover would show it.

#include "AlertAnswering.h"
#include "HandedNavigator.h"
#include "TestSupport.h"

#include "RelaySim.h"
#include "shell/PlaceholderChatsContainer.h"

#include "ScreenClicks.h"
#include "chat/ScreenNavigator.h"
#include "contacts/AccountListController.h"
#include "contacts/ContactScreens.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/ChatStream.h"
#include "model/GroupChat.h"
#include "model/ModelArchive.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/Lifetime.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "session/HttpConnection.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/Server.h"
#include "session/SessionArchive.h"
#include "session/SocketConnection.h"
#include "shell/ChatScreensPort.h"
#include "shell/PelluneDelegate.h"
#include "shell/PelluneNavigationController.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

namespace atest {

using namespace std::chrono_literals;

inline constexpr const char* kPassword = "secret";

// The chats pane as the account screens reach it: only its accounts popover is asked for.
class AccountsPopoverPane : public PlaceholderChatsContainer {
public:
    void launchPopoverFromAccountsBarButtonItem(BarButtonItem*) override { ++opened; }
    int opened = 0;
};

class AccountsPopoverRecorder : public ChatScreensPort {
public:
    void createChatList() override {}
    void invalidateChatList() override {}
    void setChatListBadge(int) override {}
    std::shared_ptr<ChatsContainerInterface> makeChatsContainer() override { return pane; }
    void prepareJoinedRoom(const std::shared_ptr<GroupChat>& room) override { joinedRooms.append(room); }
    int opened() const { return pane->opened; }
    // The rooms whose chat a join opened, in order.
    QList<std::shared_ptr<GroupChat>> joinedRooms;
    std::shared_ptr<AccountsPopoverPane> pane = std::make_shared<AccountsPopoverPane>();
};

class AccountScreensTest : public ::testing::Test {
protected:
    // Generous: a loaded machine or a sanitizer build is slow to sign on.
    static constexpr std::chrono::milliseconds kLimit{20000};

    void SetUp() override
    {
        Log::shutdown();
        QDir(Paths::documentsPath()).removeRecursively();
        QDir().mkpath(Paths::documentsPath());
        setPreference(QStringLiteral("logLevel"), QStringLiteral("0"));
        SQL::setPersistence(nullptr);
        StoreDomainPort::install();
        registerModelArchiveClasses();
        registerSessionArchiveClasses();
        User::resetForTesting();
        SimScenario scenario;
        for (const auto& [service, name] : simAccounts())
            scenario.accounts.append(simAccount(service, name));
        adjustScenario(scenario);
        sim.loadScenario(scenario);
        ASSERT_TRUE(sim.start());
        setPreference(QStringLiteral("bootstrapUrl"), sim.bootstrapUrl());
        SocketConnection::setKeepAliveIntervals(1.0, 30.0);
        Server::setSignOnTimeout(5.0);
        HttpConnection::setRequestTimeout(5.0);
        InvocationBasedPacketHandler::setDefaultTimeout(5.0);
        ProfileArchives::setSaveDelay(0.2);
        View::setAnimationsFinishAtOnce(true);
        screens = ContactScreens::install(navigator);
        popover = std::make_shared<AccountsPopoverRecorder>();
        ChatScreensPort::install(popover);
    }

    void TearDown() override
    {
        while (ptest::showingAlert() != nullptr && ptest::answerAlert(QStringLiteral("OK")))
            ptest::spin(10ms);
        nav.reset();
        screenstest::takeBack(*navigator);
        delegate.reset();
        ContactScreens::uninstall();
        screens.reset();
        ChatScreensPort::install(nullptr);
        sim.stop();
        SocketConnection::setKeepAliveIntervals(0, 0);
        Server::setSignOnTimeout(0);
        HttpConnection::setRequestTimeout(0);
        InvocationBasedPacketHandler::setDefaultTimeout(0);
        ProfileArchives::setSaveDelay(0);
        View::setAnimationsFinishAtOnce(false);
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("bootstrapUrl"));
        Preferences::invalidate();
        User::resetForTesting();
        SQL::setPersistence(nullptr);
    }

    virtual std::vector<std::pair<QString, QString>> simAccounts() const
    {
        return {{QStringLiteral("aim"), QStringLiteral("alice")},
                {QStringLiteral("yahoo"), QStringLiteral("heidi")},
                {QStringLiteral("jabber"), QStringLiteral("jo@jabber.example")},
                {QStringLiteral("hoxa"), QStringLiteral("me@pellune.example")}};
    }

    // Rosters, properties and scripts of the accounts.
    virtual void adjustScenario(SimScenario& scenario) {}

    static SimAccount simAccount(const QString& service, const QString& name)
    {
        SimAccount account;
        account.service = service;
        account.user = name;
        account.password = QString::fromLatin1(kPassword);
        return account;
    }

    static void setPreference(const QString& key, const QVariant& value)
    {
        UserDefaults::standardUserDefaults().setObject(value, key);
        Preferences::invalidate();
    }

    // The launch sequence; without accounts it opens the add-account form. With showList the
    // account list then takes the window's root.
    void launch(bool showList = true)
    {
        // The navigator lends the delegate's parts from launch on, and its screens once made,
        // as the application hands them.
        delegate = std::make_unique<PelluneDelegate>();
        navigator->setParts(delegate.get());
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions());
        screenstest::handOver(*navigator, *delegate);
        ASSERT_TRUE(
            ptest::waitUntil([&] { return delegate->isLoaded() && delegate->server() != nullptr; }, kLimit));
        window = delegate->window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        list = screens->accountList();
        ASSERT_NE(list, nullptr);
        if (showList)
            showAccountList();
        settle();
    }
    void showAccountList()
    {
        // The form the launch opened for an empty profile goes with the screen it covered.
        if (isPresenting())
            window->rootViewController()->dismissModalViewController(false);
        nav = std::make_shared<PelluneNavigationController>(list);
        window->setRootViewController(nav);
        settle();
    }

    // Quitting without signing off, then launching again: the files stay.
    void restart()
    {
        nav.reset();
        list.reset();
        screenstest::takeBack(*navigator);
        delegate.reset();
        window = nullptr;
        User::resetForTesting();
        SQL::setPersistence(nullptr);
        launch();
    }

    // An own account filed in the registry, offline, with the simulator's password.
    static std::shared_ptr<UserAccount> ownAccount(std::int32_t service, const QString& name)
    {
        std::shared_ptr<UserAccount> account = user().userIMAccountFromService(service, name);
        account->setPassword(QString::fromLatin1(kPassword));
        return account;
    }

    // Signs the accounts on through the application's session and waits until they are online
    // with their first batch handled.
    void signOn(const QList<std::shared_ptr<UserAccount>>& accounts)
    {
        ASSERT_TRUE(delegate->server()->loginAccounts(accounts));
        ASSERT_TRUE(ptest::waitUntil(
            [&] {
                for (const auto& account : accounts)
                    if (!account->online() || !delegate->server()->isLoggedInForAccount(account))
                        return false;
                return delegate->server()->connectionState() != nullptr;
            },
            kLimit));
    }

    // Lets the views lay out and delayed calls of zero delay run.
    void settle()
    {
        ptest::spin(20ms);
        if (window != nullptr)
            window->layoutIfNeeded();
    }

    // The controller on top: a presented one (the top of a presented stack), else the list's.
    ViewController* topScreen() const
    {
        ViewController* root = window != nullptr ? window->rootViewController() : nullptr;
        if (root == nullptr)
            return nullptr;
        ViewController* presented = root->modalViewController();
        if (auto* sheet = dynamic_cast<NavigationController*>(presented))
            return sheet->topViewController();
        if (presented != nullptr)
            return presented;
        if (auto* stack = dynamic_cast<NavigationController*>(root))
            return stack->topViewController();
        return root;
    }
    template <class T> T* waitForTop()
    {
        T* found = nullptr;
        ptest::waitUntil([&] {
            settle();
            found = dynamic_cast<T*>(topScreen());
            return found != nullptr && !window->rootViewController()->view()->isAnimating();
        });
        return found;
    }
    bool isPresenting() const
    {
        return window != nullptr && window->rootViewController() != nullptr &&
               window->rootViewController()->modalViewController() != nullptr;
    }

    void click(const QPointF& inWindow) { ptest::clickAt(*window, inWindow, ptest::AfterClick::Nothing); }
    void clickView(const View* view) { ptest::clickOn(view, std::nullopt, window, ptest::AfterClick::Nothing); }
    void clickRow(TableView* table, const IndexPath& path)
    {
        ASSERT_NE(table, nullptr);
        table->scrollToRowAtIndexPath(path, TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        TableViewCell* cell = table->cellForRowAtIndexPath(path);
        ASSERT_NE(cell, nullptr) << "row " << path.section << "/" << path.row << " not in view";
        clickView(cell);
    }
    void clickRight(ViewController& screen)
    {
        clickView(screen.navigationItem()->rightBarButtonItem()->view());
    }
    void clickLeft(ViewController& screen)
    {
        clickView(screen.navigationItem()->leftBarButtonItem()->view());
    }

    // Clicks into the field (scrolled into view; it takes the keyboard focus) and types the
    // text after what is there.
    void typeInto(TextField* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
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

    // The title and message of the alert showing now (waiting for one), then it is answered.
    std::pair<QString, QString> takeAlert()
    {
        if (!ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }, kLimit))
            return {};
        AlertView* alert = ptest::showingAlert();
        std::pair<QString, QString> shown{alert->title(), alert->message()};
        ptest::answerAlert(QStringLiteral("OK"));
        settle();
        return shown;
    }

    static QString archivePath(const QString& name) { return PelluneDelegate::path(name); }
    // The accounts written to "pelluneIMAccounts", read back as the next launch reads them.
    static QStringList archivedAccountKeys()
    {
        const auto root =
            KeyedUnarchiver::unarchiveObjectWithFile(archivePath(QStringLiteral("pelluneIMAccounts")));
        QStringList keys;
        if (root)
            for (const auto& account : root->toObjectList<UserAccount>())
                keys << account->key();
        return keys;
    }

    RelaySim sim;
    // What the contact screens and the screens a test makes open others through.
    const std::shared_ptr<ScreenNavigator> navigator = std::make_shared<ScreenNavigator>();
    std::shared_ptr<ContactScreens> screens;
    std::shared_ptr<AccountsPopoverRecorder> popover;
    std::unique_ptr<PelluneDelegate> delegate;
    Window* window = nullptr;
    std::shared_ptr<AccountListController> list;
    std::shared_ptr<PelluneNavigationController> nav;
};

} // namespace atest
