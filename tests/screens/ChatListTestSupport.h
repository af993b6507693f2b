#pragma once

#include "chat/BadgeView.h"
#include "chat/BubbleStyleProvider.h"
#include "chat/ChatCell.h"
#include "chat/ChatCellView.h"
#include "chat/ChatListBubble.h"
#include "chat/MultiChatController.h"
#include "model/AppDelegatePort.h"
#include "model/Chat.h"
#include "model/ChatStream.h"
#include "model/InstantMessage.h"
#include "model/OutgoingMessagePort.h"
#include "platform/ui/Label.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include "ContactListTestSupport.h"

namespace chatlisttest {

// The navigator as the chat list sees it: it records what it was asked to open or end (and
// ends chats in the registry as it does without an application), and a test says which chat is
// on screen.
class RecordingChatNavigator : public listtest::RecordingNavigator {
public:
    using RecordingNavigator::RecordingNavigator;
    void showChat(const std::shared_ptr<ChatStream>& stream, ViewController&) override
    {
        shown.push_back(stream);
    }
    void endChat(const std::shared_ptr<ChatStream>& stream) override
    {
        ended.push_back(stream);
        RecordingNavigator::endChat(stream);
    }
    std::shared_ptr<ChatStream> visibleChatStream() override { return visible; }
    std::shared_ptr<ViewController> lastDisplayedChatWindow() override { return lastWindow; }
    std::shared_ptr<ViewController> multiChatController() override { return chatList.lock(); }
    void openNewChatForm(bool sms, ViewController&) override { newChatForms.push_back(sms); }
    void openJoinChatRoomForm(const std::shared_ptr<UserAccount>& account, ViewController&) override
    {
        joinForms.push_back(account);
    }
    void pickChatRoomAccount(const QList<std::shared_ptr<UserAccount>>& accounts, EditSelectionDelegate&,
                             ViewController&) override
    {
        pickers.push_back(accounts);
    }

    std::vector<std::shared_ptr<ChatStream>> shown;
    std::vector<std::shared_ptr<ChatStream>> ended;
    std::shared_ptr<ChatStream> visible;
    // The chat window the application showed last, and the list the flip goes from.
    std::shared_ptr<ViewController> lastWindow;
    std::weak_ptr<ViewController> chatList;
    std::vector<bool> newChatForms;
    std::vector<std::shared_ptr<UserAccount>> joinForms;
    std::vector<QList<std::shared_ptr<UserAccount>>> pickers;
};

// The send queue: it takes every message.
class KeptMessages : public OutgoingMessagePort {
public:
    void validateSendMessage(const std::shared_ptr<InstantMessage>&) override {}
    void sendMessage(const std::shared_ptr<InstantMessage>& message) override { sent.append(message); }
    void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>&) override {}
    InstantMessageList sent;
};

// The contact-list setting (empty registry, default settings, a window) with a real store file
// in a temporary folder behind the chats, one online Jabber account, the balloon styles and a
// recording application for the chat list.
class ChatListTest : public listtest::ContactListTest {
protected:
    void SetUp() override
    {
        ContactListTest::SetUp();
        ASSERT_TRUE(storeDir.isValid());
        StoreDomainPort::install();
        SQL::setPersistence(
            std::make_unique<Persistence>(storeDir.filePath(QStringLiteral("PelluneIM.sql"))));
        queue = std::make_shared<KeptMessages>();
        OutgoingMessagePort::install(queue);
        AppDelegatePort::install(nullptr);
        BubbleStyleProvider::install();
        chats = std::make_shared<RecordingChatNavigator>(*port);
        me = account(ServiceJabber, QStringLiteral("me@example.org"));
    }
    void TearDown() override
    {
        list.reset();
        ContactListTest::TearDown();
        OutgoingMessagePort::install(nullptr);
        User::resetForTesting();
        SQL::setPersistence(nullptr);
    }

    // A contact on the roster, online unless told otherwise.
    std::shared_ptr<BuddyAccount> buddy(const QString& name, const QString& nickname = QString(),
                                        std::int32_t mode = ModeAvailable)
    {
        return contact(me, name, mode, {QStringLiteral("Friends")}, nickname);
    }
    static std::shared_ptr<Chat> chatWith(const std::shared_ptr<BuddyAccount>& contact)
    {
        return user().chatFromBuddyAccountAndCreateIfNotExists(contact);
    }
    // A message in the chat at that many seconds after a fixed moment.
    std::shared_ptr<InstantMessage> say(const std::shared_ptr<Chat>& chat, const QString& text,
                                        int second = 0, bool outgoing = false)
    {
        auto message = InstantMessage::initWithUserAccount(me, chat->buddyUsername(), QString(), outgoing,
                                                           QDateTime::currentDateTimeUtc(), text);
        message->setLocalTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC).addSecs(second));
        message->setChatID(chat->chatID());
        chat->addMessage(message);
        return message;
    }

    // The list on screen in a column of the chats pane's width.
    void showList(const QSizeF& size = QSizeF(256, 420))
    {
        list = MultiChatController::initMultiChatController(chats, chats);
        chats->chatList = list;
        show(list, size);
    }
    TableView& table() { return *list->tableView(); }
    // The rows on screen, top to bottom.
    std::vector<ChatCell*> cells()
    {
        settle();
        std::vector<ChatCell*> shown;
        for (const IndexPath& path : table().indexPathsForVisibleRows())
            if (auto* cell = dynamic_cast<ChatCell*>(table().cellForRowAtIndexPath(path)))
                shown.push_back(cell);
        return shown;
    }
    ChatCell* cellOf(const std::shared_ptr<ChatHeading>& heading)
    {
        for (ChatCell* cell : cells())
            if (cell->chat() == heading)
                return cell;
        return nullptr;
    }
    QStringList names()
    {
        QStringList shown;
        for (ChatCell* cell : cells())
            shown << cell->mainView()->nameLabel()->text();
        return shown;
    }
    QPoint rowPoint(int section)
    {
        window->layoutIfNeeded();
        const QRectF row = table().rectForRowAtIndexPath(IndexPath{section, 0});
        return table().convertPointToView(row.center(), nullptr).toPoint();
    }
    void swipe(int section)
    {
        const QPoint start = rowPoint(section);
        QTest::mousePress(window->widget(), Qt::LeftButton, {}, start);
        for (int dx = 10; dx <= 80; dx += 10)
            QTest::mouseMove(window->widget(), start + QPoint(dx, 0));
        QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, start + QPoint(80, 0));
    }

    QTemporaryDir storeDir;
    std::shared_ptr<KeptMessages> queue;
    std::shared_ptr<RecordingChatNavigator> chats;
    std::shared_ptr<UserAccount> me;
    std::shared_ptr<MultiChatController> list;
};

} // namespace chatlisttest
