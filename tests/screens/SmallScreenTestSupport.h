/*
 * Provides the fixture the small-screen chat tests build on, with test doubles for the chat window
 * and for the navigator that hands such windows out. SetUp puts a fresh store in a temporary
 * folder, brings an account online and makes the navigator; chatWith then adds a contact with a
 * chat, and openWindow shows that chat's window on screen. The navigator owns the windows while a
 * window holds the navigator weakly, so the two do not keep each other alive. Calls queued along
 * the way run when settle is called.
 */
#pragma once

#include "chat/ChatMenuView.h"
#include "chat/ScreenNavigator.h"
#include "chat/DrawerChatWindow.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatStorePort.h"
#include "model/DomainPort.h"
#include "model/InstantMessage.h"
#include "model/ModelKeys.h"
#include "model/Resource.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include "TestSupport.h"
#include "ScreenClicks.h"

#include <QDateTime>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace smallscreentest {

// A chat window as the small-screen pieces reach it: it builds its drawer as the chat window
// does (hidden above the top of its view) and writes down what is asked of it.
class DrawerWindow : public ViewController, public DrawerChatWindow {
public:
    DrawerWindow(std::shared_ptr<ChatStream> chat, std::weak_ptr<ScreenNavigator> navigator)
        : chat(std::move(chat)), navigator(std::move(navigator))
    {
    }

    std::shared_ptr<ChatStream> chatStream() override { return chat; }
    // Gives null until the view is loaded, so the question itself does not reach for a view.
    View* drawerHostView() override { return isViewLoaded() ? view().get() : nullptr; }
    // The drawer is made in viewDidLoad; before that the pointer is null and the toolbar counts as
    // closed.
    bool isToolbarShown() override { return drawer && drawer->isShown(); }
    void emailChat(View* sender) override { record("emailChat", sender); }
    void closeChat(View* sender) override { record("closeChat", sender); }
    void sendPhoto(View* sender) override { record("sendPhoto", sender); }
    void sendVoiceNote(View* sender) override { record("sendVoiceNote", sender); }
    void sendLocation(View* sender) override { record("sendLocation", sender); }
    void switchToChat(const std::shared_ptr<DrawerChatWindow>& other) override
    {
        // The request is noted and not carried out, so a test reads the wanted window from here.
        switchedTo.push_back(other);
    }

    void viewDidLoad() override
    {
        view()->setBackgroundColor(Color(0.84, 0.87, 0.9));
        drawer = std::make_shared<ChatMenuView>(navigator);
        // shared_from_this needs a shared_ptr that already owns the window, which is why this
        // happens here and not in the constructor.
        drawer->setChatController(std::dynamic_pointer_cast<DrawerChatWindow>(shared_from_this()));
        view()->addSubview(drawer);
        drawer->setShown(false);
    }

    std::shared_ptr<ChatStream> chat;
    // The windows that made it, handed to its drawer.
    std::weak_ptr<ScreenNavigator> navigator;
    std::shared_ptr<ChatMenuView> drawer;
    // Filled together with senders by record: actions[i] was asked for by senders[i]. The senders
    // are plain pointers and do not keep their views alive.
    std::vector<std::string> actions;
    std::vector<View*> senders;
    std::vector<std::shared_ptr<DrawerChatWindow>> switchedTo;

private:
    void record(const char* action, View* sender)
    {
        actions.emplace_back(action);
        senders.push_back(sender);
    }
};

// The application delegate's windows: one per chat, made on demand and kept, and the one on
// screen.
class Windows : public ScreenNavigator {
public:
    std::shared_ptr<DrawerChatWindow> chatControllerForChat(const std::shared_ptr<ChatStream>& chat) override
    {
        return windowFor(chat);
    }
    // Nothing is visible until openWindow, or a test, sets the pointer.
    bool isVisibleViewController(const DrawerChatWindow* window) override { return window == visible; }
    std::shared_ptr<ViewController> multiChatController() override { return chatList; }

    std::shared_ptr<DrawerWindow> windowFor(const std::shared_ptr<ChatStream>& chat)
    {
        if (!chat)
            return nullptr;
        // For an unseen chat operator[] inserts a null entry, which the next lines fill through
        // the reference; a second call for the same chat gives the same window. Nothing may insert
        // into the hash while the reference is in use.
        std::shared_ptr<DrawerWindow>& window = windows[chat.get()];
        if (!window)
            window = std::make_shared<DrawerWindow>(chat, std::static_pointer_cast<ScreenNavigator>(shared_from_this()));
        return window;
    }

    // The key is a bare address, kept valid by the window stored under it, which shares ownership
    // of its chat.
    QHash<const ChatStream*, std::shared_ptr<DrawerWindow>> windows;
    const DrawerChatWindow* visible = nullptr;
    std::shared_ptr<ViewController> chatList;
};

// A real store file in a temporary folder behind the registry, one own account online with
// contacts and their chats, and the application's chat windows.
class SmallScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Log::setLevel(Log::Info);
        // Lets tests see end states without waiting; TearDown switches it back for the tests that
        // follow.
        View::setAnimationsFinishAtOnce(true);
        User::resetForTesting();
        StoreDomainPort::install();
        SQL::setPersistence(std::make_unique<Persistence>(dir.filePath(QStringLiteral("PelluneIM.sql"))));
        me = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@example.org"));
        me->updateStatus(ModeAvailable, QString());
        user().addUserAccount(me);
        windows = std::make_shared<Windows>();
    }
    void TearDown() override
    {
        // The screens go first, and settle then runs the calls still queued while the ports, the
        // user and the store are in place. Taking those away earlier would leave such calls
        // nothing to work on.
        window.reset();
        windows.reset();
        settle();
        ChatStorePort::install(nullptr);
        DomainPort::setStore(nullptr);
        User::resetForTesting();
        SQL::setPersistence(nullptr);
        View::setAnimationsFinishAtOnce(false);
    }

    std::shared_ptr<BuddyAccount> contact(const QString& name)
    {
        auto c = std::make_shared<BuddyAccount>(me, name);
        c->setSubscription(QStringLiteral("both"));
        c->setNickname(name.section(QLatin1Char('@'), 0, 0));
        // Callers get what the update returns, which need not be the object made above.
        return user().updateBuddyAccountForKey(ModelKeys::contact(me->key(), name), c);
    }

    // The viewable chat of a contact: the stream the chat list and the drawer show.
    std::shared_ptr<ChatStream> chatWith(const QString& name, int unread = 0, double shownAt = 0)
    {
        auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(name));
        for (int i = 0; i < unread; ++i) {
            auto m = InstantMessage::initWithUserAccount(me, chat->buddyUsername(), QString(), false,
                                                         QDateTime::currentDateTime(),
                                                         QStringLiteral("hello %1").arg(i));
            m->setChatID(chat->chatID());
            chat->addMessage(m);
        }
        settle();
        // The match goes by key and not by pointer, because the viewable stream can be a merged
        // chat (the title test casts it to MetaChat) and so another object than the chat that took
        // the messages.
        for (const auto& stream : user().viewableChats())
            if (stream->chatKey() == chat->chatKey()) {
                // Set for the default 0 as well, so the time is known whatever the stream held
                // before.
                stream->setLastDisplayedInAbsoluteTime(shownAt);
                return stream;
            }
        // ASSERT macros need a function returning void, so the failure is recorded here and null
        // returned.
        ADD_FAILURE() << "no viewable chat for " << name.toStdString();
        return nullptr;
    }

    // A phone-sized window showing the chat's window.
    std::shared_ptr<DrawerWindow> openWindow(const std::shared_ptr<ChatStream>& chat,
                                             QSizeF size = QSizeF(320, 480))
    {
        // Held by the fixture; a second call replaces the window opened before.
        window = std::make_shared<Window>(QRectF(QPointF(0, 0), size));
        auto shown = windows->windowFor(chat);
        window->setRootViewController(shown);
        window->makeKeyAndVisible();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        windows->visible = shown.get();
        settle();
        return shown;
    }

    static void settle() { ptest::runDueCalls(); }

    QPoint inWindow(const View& view, const QPointF& point) const
    {
        // The null target stands for the window's own coordinates, and toPoint rounds to whole
        // pixels for the click.
        return view.convertPointToView(point, nullptr).toPoint();
    }
    QPoint centreOf(const View& view) const { return inWindow(view, view.bounds().center()); }
    void click(const QPoint& point) { ptest::clickAt(*window, point); }

    // Declared first and so destroyed last: the folder outlives the members below.
    QTemporaryDir dir;
    std::shared_ptr<UserAccount> me;
    std::shared_ptr<Windows> windows;
    std::shared_ptr<Window> window;
};

} // namespace smallscreentest
