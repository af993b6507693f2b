#pragma once

// The chats pane with real chat windows in a shown window, over a real store file in a temporary
// folder; keys and clicks are real Qt events. The session's send queue is a recorder unless a
// test brings the simulator.

#include "chat/AlphaInput.h"
#include "chat/BorderView.h"
#include "chat/ChatController.h"
#include "chat/ChatHeadingView.h"
#include "chat/ChatLinkActions.h"
#include "chat/ChatScreens.h"
#include "chat/ChatView.h"
#include "chat/ChatsContainerController.h"
#include "chat/ScreenNavigator.h"
#include "model/ErrorAlertPort.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "screenkit/RemoteImageView.h"
#include "shell/GUIErrorAlerts.h"
#include "shell/GUIModeImages.h"
#include "shell/KeyboardGeometry.h"
#include "shell/OpenURLPort.h"

#include "AlertAnswering.h"
#include "TranscriptTestSupport.h"
#include "ScreenClicks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QUrl>
#include <QWidget>

#include <map>
#include <vector>

namespace cwtest {

// The application's URL opener: here, what it was asked is written down.
class OpenedUrls : public OpenURLPort {
public:
    bool openURL(const QUrl& url) override
    {
        urls.push_back(url);
        return true;
    }
    std::vector<QUrl> urls;
};

// The wallpaper list: the names a test gives it.
struct TestWallpapers {
    std::optional<ChatWallpaper> wallpaperForName(const QString& name) const
    {
        const auto it = known.find(name);
        if (it == known.end())
            return std::nullopt;
        return it->second;
    }
    std::map<QString, ChatWallpaper> known;
};

// A picture of soft diagonal bands, as a wallpaper photo would fill the pane.
inline Image bandsPicture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int band = ((x + y) / 40) % 2;
            image.setPixel(x, y, band ? qRgb(214, 196, 160) : qRgb(196, 176, 140));
        }
    return Image(image);
}

// The transcript's store, model and ports, with the chat screens installed over them: Ann's chat
// (the transcript's) and Bob's.
class ChatWindowTest : public screenstest::TranscriptTest {
protected:
    void SetUp() override
    {
        screenstest::TranscriptTest::SetUp();
        GUIErrorAlerts::install();
        GUIModeImages::install();
        urls = std::make_shared<OpenedUrls>();
        OpenURLPort::install(urls);
        wallpapers = std::make_shared<TestWallpapers>();
        ChatWallpaperChoice::shared().setList(
            [list = wallpapers](const QString& name) { return list->wallpaperForName(name); });
        ChatController::setBackgroundImage(QStringLiteral("none"));
        ChatController::resetHintCount();
        // A run that has shown its hints twice already: tests of the hint say otherwise.
        SQL::store(QStringLiteral("chatHintsShownCount"), QStringLiteral("2"));
        screens = ChatScreens::install(std::make_shared<ScreenNavigator>());
        for (const auto& c : {ann, bob = contact(QStringLiteral("bob@example.org"))}) {
            c->setNickname(c == ann ? QStringLiteral("Ann") : QStringLiteral("Bob"));
            c->setOnline(true);
            c->addResource(QStringLiteral("desk"), ModeAvailable);
        }
        annChat = chat;
        bobChat = user().chatFromBuddyAccountAndCreateIfNotExists(bob);
    }

    void TearDown() override
    {
        MenuController::sharedMenuController().setMenuVisible(false);
        windows.clear();
        ChatScreens::uninstall();
        screens.reset();
        window.reset();
        ptest::runDueCalls();
        ChatController::setBackgroundImage(QStringLiteral("none"));
        ChatController::resetHintCount();
        ChatWallpaperChoice::shared().setList({});
        OpenURLPort::install(nullptr);
        ErrorAlertPort::install(nullptr);
        ModeImagePort::install(nullptr);
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("chatBackground"));
        KeyboardGeometry::resetKeyboardHeights();
        screenstest::TranscriptTest::TearDown();
    }

    std::shared_ptr<InstantMessage> add(const std::shared_ptr<Chat>& chat, const QString& text, bool outgoing,
                                        const QDateTime& time = QDateTime::currentDateTime())
    {
        auto m =
            InstantMessage::initWithUserAccount(me, chat->buddyUsername(), QString(), outgoing, time, text);
        m->setChatID(chat->chatID());
        m->setLocalTime(time);
        chat->addMessage(m);
        return m;
    }

    ChatsContainerController& pane() { return *screens->chatsContainer(); }

    // The pane filling a shown window of the size (a landscape tablet by default), focused.
    void open(QSizeF size = QSizeF(1024, 768))
    {
        window = std::make_shared<Window>(QRectF(QPointF(0, 0), size));
        window->setRootViewController(screens->chatsContainer());
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        window->widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->widget()));
        settle();
    }

    // The window of the stream, made once as the application's cache makes it.
    ChatController& windowOf(const std::shared_ptr<ChatStream>& stream)
    {
        std::shared_ptr<ChatController>& c = windows[stream.get()];
        if (!c)
            c = std::dynamic_pointer_cast<ChatController>(screens->makeChatController(stream));
        return *c;
    }
    // The chat's window on screen, as the application brings it (with a text to go on typing).
    ChatController& show(const std::shared_ptr<ChatStream>& stream,
                         const std::optional<QString>& text = std::nullopt)
    {
        ChatController& c = windowOf(stream);
        if (text)
            c.setForceKBUpOnNextShowWithText(*text);
        pane().showChatWindow(windows[stream.get()], nullptr);
        settle();
        return c;
    }

    void settle()
    {
        ptest::runDueCalls();
        if (window)
            window->layoutIfNeeded();
        ptest::runDueCalls();
    }

    static QWidget* focus() { return QApplication::focusWidget(); }
    static AlphaInput& inputOf(ChatController& c) { return *c.chatView()->input(); }
    static bool hasFocus(ChatController& c)
    {
        return c.chatView() != nullptr && focus() != nullptr && focus() == inputOf(c).textView()->editor();
    }
    void waitForFocus(ChatController& c)
    {
        ASSERT_TRUE(ptest::waitUntil([&] { return hasFocus(c); })) << "the input never took the keys";
    }
    void type(const QString& keys)
    {
        ASSERT_NE(focus(), nullptr);
        QTest::keyClicks(focus(), keys);
        settle();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ASSERT_NE(focus(), nullptr);
        QTest::keyClick(focus(), k, modifiers);
        settle();
    }
    void click(const QPointF& inWindow) { ptest::clickAt(*window, inWindow); }
    void clickView(const View& view, std::optional<QPointF> at = std::nullopt)
    {
        ptest::clickOn(&view, at, window.get());
    }
    void clickItem(const BarButtonItem* item)
    {
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->view(), nullptr) << "the item is on no bar";
        clickView(*item->view());
    }
    // A tap on the messages, away from any balloon: the top left of the transcript.
    void tapMessages(ChatController& c)
    {
        BubbleTableView& table = *c.chatView()->bubble();
        clickView(table, QPointF(12, 12));
        settle();
    }
    // The texts the session was handed, in order.
    QStringList sentTexts() const
    {
        QStringList out;
        for (const auto& m : queue->sent)
            out << m->text();
        return out;
    }

    std::shared_ptr<OpenedUrls> urls;
    std::shared_ptr<TestWallpapers> wallpapers;
    std::shared_ptr<ChatScreens> screens;
    std::shared_ptr<BuddyAccount> bob;
    std::shared_ptr<Chat> annChat;
    std::shared_ptr<Chat> bobChat;
    std::map<const ChatStream*, std::shared_ptr<ChatController>> windows;
};

} // namespace cwtest
