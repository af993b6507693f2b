#pragma once

#include "chat/Bubble.h"
#include "chat/BubbleStyleProvider.h"
#include "chat/BubbleTableView.h"
#include "chat/BubbleTableViewCell.h"
#include "chat/MessageViewItem.h"
#include "chat/ScreenNavigator.h"
#include "chat/TranscriptHost.h"
#include "content/ContentSplicer.h"
#include "content/SegmentActionPort.h"
#include "content/URLBox.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/AppDelegatePort.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatStorePort.h"
#include "model/DomainPort.h"
#include "model/ModelKeys.h"
#include "model/OutgoingMessagePort.h"
#include "model/Resource.h"
#include "model/TextSplicerPort.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Window.h"
#include "settings/ChatWallpaperChoice.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include "TestSupport.h"
#include "ScreenClicks.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << "[" << texts.join(QStringLiteral(" | ")).toStdString() << "]";
}

namespace screenstest {

// The session's send queue as the chats see it: it takes every message and keeps it.
class SentMessages : public OutgoingMessagePort {
public:
    void validateSendMessage(const std::shared_ptr<InstantMessage>&) override {}
    void sendMessage(const std::shared_ptr<InstantMessage>& message) override { sent.append(message); }
    void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>&) override {}
    InstantMessageList sent;
};

// What the application does with a tapped link: here, it is written down.
class TappedSegments : public SegmentActionPort {
public:
    void performAction(const std::shared_ptr<Segment>& segment, const URLBox& box) override
    {
        tapped.push_back(segment);
        boxes.push_back(box.rect());
    }
    std::vector<std::shared_ptr<Segment>> tapped;
    std::vector<QRectF> boxes;
};

// The chat window's side of the transcript, without a text input.
class TestChatWindow : public TranscriptHost {
public:
    std::shared_ptr<ChatStream> chatStream() override { return chat; }
    bool isActive() override { return active; }
    bool isVisibleChat() override { return visible; }
    void transcriptTouchesEnded(const TouchSet&, TouchEvent* event) override
    {
        ++tapsPassedOn;
        lastTapWasHandled = event != nullptr && event->isAlreadyHandled();
    }

    std::shared_ptr<ChatStream> chat;
    bool active = true;
    bool visible = true;
    int tapsPassedOn = 0;
    bool lastTapWasHandled = false;
};

// A solid or picture wallpaper, whatever name is chosen: set() makes it the chosen one.
class TestWallpaper {
public:
    TestWallpaper() { set(false); }
    ~TestWallpaper() { ChatWallpaperChoice::shared().setList({}); }
    void set(bool solid, Color color = Color())
    {
        ChatWallpaper wallpaper;
        wallpaper.solid = solid;
        wallpaper.colorOverride = color;
        ChatWallpaperChoice::shared().setList([wallpaper](const QString&) { return wallpaper; });
    }
};

// A real store file in a temporary folder behind the model, one own account with a contact and
// their chat, and the transcript of that chat in a window of the chat pane's size.
class TranscriptTest : public ::testing::Test {
protected:
    static constexpr qreal kPaneWidth = 768;
    static constexpr qreal kPaneHeight = 660;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Log::setLevel(Log::Info);
        View::setAnimationsFinishAtOnce(true);
        User::resetForTesting();
        StoreDomainPort::install();
        SQL::setPersistence(std::make_unique<Persistence>(dir.filePath(QStringLiteral("PelluneIM.sql"))));
        queue = std::make_shared<SentMessages>();
        OutgoingMessagePort::install(queue);
        AppDelegatePort::install(nullptr);
        TextSplicerPort::install(std::make_shared<ContentSplicer>());
        BubbleStyleProvider::install();
        links = std::make_shared<TappedSegments>();
        SegmentActionPort::install(links);
        wallpaper = std::make_shared<TestWallpaper>();
        // Maps load no tiles unless a test points them at the simulator.
        UserDefaults::standardUserDefaults().setString(QStringLiteral(""), QStringLiteral("mapTileUrl"));
        me = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@example.org"));
        me->updateStatus(ModeAvailable, QString());
        user().addUserAccount(me);
        ann = contact(QStringLiteral("ann@example.org"));
        chat = user().chatFromBuddyAccountAndCreateIfNotExists(ann);
        host.chat = chat;
    }

    void TearDown() override
    {
        MenuController::sharedMenuController().setMenuVisible(false);
        if (table)
            table->setChatController(nullptr);
        table.reset();
        window.reset();
        settle();
        SegmentActionPort::install(nullptr);
        wallpaper.reset();
        OutgoingMessagePort::install(nullptr);
        TextSplicerPort::install(nullptr);
        ChatStorePort::install(nullptr);
        DomainPort::setStore(nullptr);
        User::resetForTesting();
        SQL::setPersistence(nullptr);
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("chatShowIcon"));
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("mapTileUrl"));
        Preferences::invalidate();
        View::setAnimationsFinishAtOnce(false);
    }

    std::shared_ptr<BuddyAccount> contact(const QString& name)
    {
        auto c = std::make_shared<BuddyAccount>(me, name);
        c->setSubscription(QStringLiteral("both"));
        return user().updateBuddyAccountForKey(ModelKeys::contact(me->key(), name), c);
    }

    // A message of the chat at the time (now by default), not yet added.
    std::shared_ptr<InstantMessage> message(const QString& text, bool outgoing,
                                            const QDateTime& time = QDateTime::currentDateTime())
    {
        auto m =
            InstantMessage::initWithUserAccount(me, chat->buddyUsername(), QString(), outgoing, time, text);
        m->setChatID(chat->chatID());
        m->setLocalTime(time);
        return m;
    }

    std::shared_ptr<InstantMessage> add(const QString& text, bool outgoing,
                                        const QDateTime& time = QDateTime::currentDateTime())
    {
        auto m = message(text, outgoing, time);
        chat->addMessage(m);
        return m;
    }

    // The transcript of the chat in a shown window.
    void open(QSizeF size = QSizeF(kPaneWidth, kPaneHeight))
    {
        window = std::make_shared<Window>(QRectF(QPointF(0, 0), size));
        window->setBackgroundColor(Color(0.84, 0.87, 0.9));
        table = BubbleTableView::initBubbleTableView(navigator);
        table->setFrame(window->bounds());
        window->addSubview(table);
        table->setChatController(&host);
        table->willAppear();
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        window->layoutIfNeeded();
        settle();
        window->layoutIfNeeded();
    }

    // Runs what is due on the run loop now and what that schedules at once.
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            bool reached = false;
            RunLoop::performLater(Owner(), 0, [&reached] { reached = true; });
            ptest::waitUntil([&reached] { return reached; });
        }
    }

    // The balloon cell on screen for the message, or null.
    BubbleTableViewCell* cellOf(const std::shared_ptr<InstantMessage>& m)
    {
        for (const auto& item : table->messageItems())
            if (item->message() == m)
                return table->cellForMessageItem(item.get());
        return nullptr;
    }

    QPoint inWindow(View& view, const QPointF& point) const
    {
        return view.convertPointToView(point, nullptr).toPoint();
    }

    void click(const QPoint& point) { ptest::clickAt(*window, point); }

    QTemporaryDir dir;
    std::shared_ptr<SentMessages> queue;
    std::shared_ptr<TappedSegments> links;
    std::shared_ptr<TestWallpaper> wallpaper;
    std::shared_ptr<UserAccount> me;
    std::shared_ptr<BuddyAccount> ann;
    std::shared_ptr<Chat> chat;
    TestChatWindow host;
    // The transcript's file rows are handed it.
    std::shared_ptr<ScreenNavigator> navigator = std::make_shared<ScreenNavigator>();
    std::shared_ptr<Window> window;
    std::shared_ptr<BubbleTableView> table;
};

} // namespace screenstest
