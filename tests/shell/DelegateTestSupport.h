#pragma once

// The application delegate against the relay simulator on loopback, with its archives and its
// store as real files in the test's documents folder. A "restart" drops the delegate, the
// registry and the store connection, as quitting the client would, and keeps the files.

#include "RelaySim.h"
#include "TestSupport.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "model/BuddyAccount.h"
#include "model/ChatStream.h"
#include "model/GroupChat.h"
#include "model/HoxaAccount.h"
#include "model/ModelArchive.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/KeyedUnarchiver.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Window.h"
#include "session/ConnectionState.h"
#include "session/HttpConnection.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/Server.h"
#include "session/SessionArchive.h"
#include "session/SocketConnection.h"
#include "shell/ChatControllerInterface.h"
#include "shell/ChatScreensPort.h"
#include "shell/ContactScreensPort.h"
#include "shell/KeyboardHooks.h"
#include "shell/LastChatKey.h"
#include "shell/PelluneDelegate.h"
#include "shell/PlaceholderChatController.h"
#include "shell/PlaceholderChatsContainer.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <memory>
#include <vector>

namespace dtest {

using namespace std::chrono_literals;

// Every post of the named notices, in order, with what it carried.
class NoticeRecorder {
public:
    struct Notice {
        QString name;
        NotificationObject object;
        UserInfo userInfo;
        // What an "QVAccountsDataChange" carried.
        QList<std::shared_ptr<UserAccount>> accounts;
    };

    explicit NoticeRecorder(const QStringList& names)
    {
        for (const QString& name : names)
            NotificationCenter::defaultCenter().addObserver(
                lifetime_, name, {}, [this](const Notification& n) {
                    const auto* accounts = n.payload<QList<std::shared_ptr<UserAccount>>>();
                    notices.push_back({n.name(), n.object(), n.userInfo(),
                                       accounts ? *accounts : QList<std::shared_ptr<UserAccount>>()});
                });
    }

    int count(const QString& name) const
    {
        int n = 0;
        for (const Notice& notice : notices)
            n += notice.name == name ? 1 : 0;
        return n;
    }
    // The accounts of every "QVAccountsDataChange", in order.
    std::vector<QList<std::shared_ptr<UserAccount>>> accountChanges() const
    {
        std::vector<QList<std::shared_ptr<UserAccount>>> out;
        for (const Notice& notice : notices) {
            if (notice.name == AccountsDataChangeNotification.name())
                out.push_back(notice.accounts);
        }
        return out;
    }
    void clear() { notices.clear(); }

    std::vector<Notice> notices;

private:
    Lifetime lifetime_;
};

// The chats pane as the delegate drives it: the bare pane, with every chat it was asked to show
// (and the text its window was to open the input with) and every accounts popover recorded.
class RecordingChatsContainer : public PlaceholderChatsContainer {
public:
    struct Shown {
        std::shared_ptr<ChatStream> stream;
        std::optional<QString> inputText;
    };
    RecordingChatsContainer(std::vector<Shown>& shown, int& accountsPopovers)
        : shown_(shown), accountsPopovers_(accountsPopovers)
    {
    }
    void showChatController(const std::shared_ptr<ChatControllerInterface>& controller,
                            ViewController* from) override
    {
        if (controller && controller != visibleChatController()) {
            const auto* bare = dynamic_cast<PlaceholderChatController*>(controller.get());
            shown_.push_back({controller->chatStream(), bare ? bare->forcedInputText() : std::nullopt});
        }
        PlaceholderChatsContainer::showChatController(controller, from);
    }
    void launchPopoverFromAccountsBarButtonItem(BarButtonItem* item) override
    {
        ++accountsPopovers_;
        PlaceholderChatsContainer::launchPopoverFromAccountsBarButtonItem(item);
    }

private:
    std::vector<Shown>& shown_;
    int& accountsPopovers_;
};

// A chat window that counts its redraws.
class RecordingChatController : public PlaceholderChatController {
public:
    using PlaceholderChatController::PlaceholderChatController;
    void reloadMessages() override { ++reloads; }
    int reloads = 0;
};

// The chat screens as the delegate sees them: the chats pane records what it was asked to show.
class RecordingChatScreens : public ChatScreensPort {
public:
    using Shown = RecordingChatsContainer::Shown;
    void createChatList() override { ++chatListsMade; }
    void invalidateChatList() override {}
    void setChatListBadge(int count) override { badges.push_back(count); }
    std::shared_ptr<ChatsContainerInterface> makeChatsContainer() override
    {
        return std::make_shared<RecordingChatsContainer>(shown, accountsPopovers);
    }
    std::shared_ptr<ChatControllerInterface>
    makeChatController(const std::shared_ptr<ChatStream>& stream) override
    {
        auto window = std::make_shared<RecordingChatController>(stream);
        windows.push_back(window);
        return window;
    }
    void prepareJoinedRoom(const std::shared_ptr<GroupChat>& room) override { joinedRooms.push_back(room); }

    // Brings the stream's chat on screen as a chat screen would, the input holding the text.
    static void showChat(const std::shared_ptr<ChatStream>& stream, const std::optional<QString>& inputText)
    {
        const auto controller = pellune()->chatController(stream);
        if (inputText)
            controller->setForceKBUpOnNextShowWithText(*inputText);
        pellune()->showChatController(controller, nullptr);
    }

    int chatListsMade = 0;
    int accountsPopovers = 0;
    std::vector<int> badges;
    std::vector<Shown> shown;
    std::vector<std::shared_ptr<GroupChat>> joinedRooms;
    std::vector<std::weak_ptr<RecordingChatController>> windows;
};

// A screen that records the keyboard notices its container passes on.
class KeyboardRecordingScreen : public ViewController, public KeyboardHooks {
public:
    explicit KeyboardRecordingScreen(const QString& title) { setTitle(title); }
    void onKeyboardWillShow() override { notices.push_back("willShow"); }
    void onKeyboardDidShow() override { notices.push_back("didShow"); }
    void onKeyboardWillHide() override { notices.push_back("willHide"); }
    void onKeyboardDidHide() override { notices.push_back("didHide"); }
    std::vector<std::string> notices;
};

class RecordingContactScreens : public ContactScreensPort {
public:
    void createControllers() override { ++controllersMade; }
    // The screens the split view shows and asks about; none unless a test sets them.
    std::shared_ptr<ViewController> accountListController() override { return accountList; }
    std::shared_ptr<ViewController> buddyListController() override { return buddyList; }
    std::shared_ptr<ViewController> buddyListGroupsController() override { return groups; }
    void openAddAccountForm() override { ++addAccountForms; }
    void invalidateBuddyList() override {}
    void answerAuthorizationRequest(const std::shared_ptr<BuddyAccount>& contact) override
    {
        authorizationRequests.push_back(contact);
    }
    void reconnectFacebookAccount(const std::shared_ptr<UserAccount>& account) override
    {
        facebookReconnects.push_back(account);
    }
    std::shared_ptr<Skin> skinNamed(const QString& name) override
    {
        skinNames.push_back(name);
        return nullptr;
    }

    std::vector<QString> skinNames;
    std::shared_ptr<ViewController> accountList;
    std::shared_ptr<ViewController> buddyList;
    std::shared_ptr<ViewController> groups;
    int controllersMade = 0;
    int addAccountForms = 0;
    std::vector<std::shared_ptr<BuddyAccount>> authorizationRequests;
    std::vector<std::shared_ptr<UserAccount>> facebookReconnects;
};

// Installs a port for the test's life.
template <class Port, class Recorder> class InstalledFor {
public:
    InstalledFor() : recorder_(std::make_shared<Recorder>()) { Port::install(recorder_); }
    ~InstalledFor() { Port::install(nullptr); }
    Recorder* operator->() const { return recorder_.get(); }
    Recorder& operator*() const { return *recorder_; }

private:
    std::shared_ptr<Recorder> recorder_;
};

class DelegateTest : public ::testing::Test {
protected:
    // Generous: a loaded machine or a sanitizer build is slow to sign on.
    static constexpr std::chrono::milliseconds kLimit{20000};

    void SetUp() override
    {
        clearDocuments();
        Log::setLevel(Log::Trace);
        Log::installPlatformSink();
        // The launch takes its log level from the settings.
        setPreference(QStringLiteral("logLevel"), QStringLiteral("0"));
        SQL::setPersistence(nullptr);
        StoreDomainPort::install();
        registerModelArchiveClasses();
        registerSessionArchiveClasses();
        User::resetForTesting();
        sim.loadScenario(makeScenario());
        ASSERT_TRUE(sim.start());
        setPreference(QStringLiteral("bootstrapUrl"), sim.bootstrapUrl());
        SocketConnection::setKeepAliveIntervals(1.0, 30.0);
        Server::setSignOnTimeout(5.0);
        HttpConnection::setRequestTimeout(5.0);
        InvocationBasedPacketHandler::setDefaultTimeout(2.0);
        ProfileArchives::setSaveDelay(0.2);
        View::setAnimationsFinishAtOnce(true);
    }

    void TearDown() override
    {
        delegate.reset();
        sim.stop();
        SocketConnection::setKeepAliveIntervals(0, 0);
        Server::setSignOnTimeout(0);
        HttpConnection::setRequestTimeout(0);
        InvocationBasedPacketHandler::setDefaultTimeout(0);
        ProfileArchives::setSaveDelay(0);
        View::setAnimationsFinishAtOnce(false);
        User::resetForTesting();
        SQL::setPersistence(nullptr);
    }

    virtual SimScenario makeScenario() const
    {
        SimScenario scenario;
        SimAccount alice{.service = QStringLiteral("aim"),
                         .user = QStringLiteral("alice"),
                         .password = QStringLiteral("secret")};
        SimContact bob;
        bob.user = QStringLiteral("bob");
        bob.nickname = QStringLiteral("Bob");
        bob.groups = {QStringLiteral("Friends")};
        bob.mode = QStringLiteral("available");
        bob.echo = true;
        bob.echoPrefix = QStringLiteral("echo: ");
        bob.echoDelayMs = 10;
        SimContact carol;
        carol.user = QStringLiteral("carol");
        carol.groups = {QStringLiteral("Work")};
        carol.mode = QStringLiteral("away");
        alice.contacts = {bob, carol};
        scenario.accounts = {alice};
        return scenario;
    }

    static void setPreference(const QString& key, const QVariant& value)
    {
        UserDefaults::standardUserDefaults().setObject(value, key);
        Preferences::invalidate();
    }

    static QString documents() { return Paths::documentsPath(); }
    static QString archivePath(const QString& name) { return PelluneDelegate::path(name); }

    static void clearDocuments()
    {
        // The log reopens its file (in the same folder) on the next line.
        Log::shutdown();
        QDir dir(documents());
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            dir.remove(name);
        // Folders too: an address book card or a cached picture a case before kept would be
        // taken up by the next launch.
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            QDir(dir.filePath(name)).removeRecursively();
    }

    // The files set aside for the archive, as "<name>.corrupt-...".
    static QStringList setAside(const QString& name)
    {
        return QDir(documents()).entryList({name + QStringLiteral(".corrupt-*")}, QDir::Files);
    }

    // Own accounts written to the account archive by the client's own code, as they would be at
    // the last exit (online ones were signed on then).
    static void seedAccounts(const QStringList& keys, bool online)
    {
        User::resetForTesting();
        {
            PelluneDelegate writer;
            writer.loadUserAccounts();
            for (const QString& key : keys) {
                // A thread service account is registered with its ids.
                std::shared_ptr<UserAccount> account;
                if (key.startsWith(QLatin1String("hoxa:")))
                    account = user().hoxaAccountFromUsername(key.mid(5), 1001, 2001);
                else
                    account = user().userAccountFromKey(key);
                account->setPassword(QStringLiteral("secret"));
                if (online)
                    account->updateStatus(4, QString());
            }
            ASSERT_TRUE(writer.saveUserAccounts());
        }
        User::resetForTesting();
    }

    static bool writeArchive(const QString& name, const ArchiveValue& root)
    {
        return KeyedArchiver::archiveRootObject(root, archivePath(name));
    }

    static std::optional<ArchiveValue> readArchive(const QString& name)
    {
        return KeyedUnarchiver::fromData(ptest::readFile(archivePath(name))).decodeRoot();
    }

    // What the application hands the delegate's parts to before it launches.
    virtual void aboutToLaunch(PelluneDelegate&) {}

    // The launch sequence; waits for the delayed load and the session's start.
    void launch()
    {
        delegate = std::make_unique<PelluneDelegate>();
        aboutToLaunch(*delegate);
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions());
        ASSERT_EQ(pellune(), delegate.get());
        ASSERT_TRUE(
            ptest::waitUntil([&] { return delegate->isLoaded() && delegate->server() != nullptr; }, kLimit));
    }

    // Quitting without signing off: the files stay, the session is left at the simulator.
    void restart()
    {
        delegate.reset();
        User::resetForTesting();
        SQL::setPersistence(nullptr);
    }

    bool waitSignedOn(const QString& key)
    {
        return ptest::waitUntil(
            [&] {
                const auto account = user().existingUserAccountFromKey(key);
                return account && account->online() && delegate->server() &&
                       delegate->server()->isLoggedInForAccount(account) &&
                       delegate->server()->connectionState();
            },
            kLimit);
    }

    static QString logText() { return Log::logContent(); }

    // Sign-ons that made a session: a re-attached start makes none, though it may sign an
    // account on again in the session it continues (for a roster it did not keep).
    int sessionsSignedOn() const
    {
        int made = 0;
        for (const SimCall& call : sim.calls(QStringLiteral("signon")))
            made += call.token.isEmpty() ? 1 : 0;
        return made;
    }

    RelaySim sim;
    std::unique_ptr<PelluneDelegate> delegate;
};

} // namespace dtest
