#pragma once

#include "foundation/Preferences.h"
#include "model/AppDelegatePort.h"
#include "model/Chat.h"
#include "model/ChatStorePort.h"
#include "model/ErrorAlertPort.h"
#include "model/FileTransferPort.h"
#include "model/GroupChat.h"
#include "model/ModelKeys.h"
#include "model/OutgoingMessagePort.h"
#include "model/Thread.h"
#include "platform/core/Exception.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"

#include "RecordTestSupport.h"
#include "TestSupport.h"

#include <QMap>

#include <algorithm>

namespace modeltest {

// The memory store with what chats need besides: chat records with ids of the shared chat
// sequence, the stored messages kept by id and served as pages, threads found by key.
class ChatMemoryStore : public MemoryStore, public ChatStorePort {
public:
    std::shared_ptr<Domain> create(const QString& domain) override
    {
        std::shared_ptr<Chat> chat;
        if (domain == QLatin1String("chat"))
            chat = std::make_shared<Chat>();
        else if (domain == QLatin1String("groupchat"))
            chat = std::make_shared<GroupChat>();
        else if (domain == QLatin1String("thread"))
            chat = std::make_shared<Thread>();
        else
            return nullptr;
        chat->setChatID(++sequences[QStringLiteral("chat")]);
        chat->create();
        return chat;
    }
    bool store(const std::shared_ptr<Domain>& record) override
    {
        if (auto message = std::dynamic_pointer_cast<InstantMessage>(record)) {
            if (record->status() == Domain::StatusRemoved)
                messages.remove(message->messageID());
            else
                messages.insert(message->messageID(), message);
        }
        return MemoryStore::store(record);
    }

    InstantMessageList messagesFromChat(std::int32_t chatID, std::int32_t before, std::int32_t limit) override
    {
        return messagesFromChats({chatID}, before, limit);
    }
    InstantMessageList messagesFromChatArray(const QList<std::shared_ptr<Chat>>& chats, std::int32_t before,
                                             std::int32_t limit) override
    {
        QList<std::int32_t> ids;
        for (const auto& c : chats) {
            if (c->chatID() != 0)
                ids.append(c->chatID());
        }
        return ids.isEmpty() ? InstantMessageList() : messagesFromChats(ids, before, limit);
    }
    std::shared_ptr<Thread> selectThreadByThreadKey(const QString& key) override
    {
        return threads.value(key);
    }
    // Events are not kept here: every incoming message's sender, in id order.
    QList<RoomTimelineStep> roomTimeline(std::int32_t chatID) override
    {
        QList<RoomTimelineStep> steps;
        for (const auto& m : messages) {
            if (m->chatID() == chatID && m->isIncoming())
                steps.append({false, QString(), m->buddyUsername(),
                              m->localTime().isValid() ? m->localTime().toSecsSinceEpoch() : 0,
                              m->messageID()});
        }
        return steps;
    }

    InstantMessageList messagesFromChats(const QList<std::int32_t>& ids, std::int32_t before,
                                         std::int32_t limit)
    {
        ++pageQueries;
        limits.append(limit);
        InstantMessageList found;
        for (const auto& m : messages) {
            if (ids.contains(m->chatID()) && m->messageID() < before)
                found.append(m);
        }
        if (limit > 0 && found.size() > limit)
            found = found.mid(found.size() - limit);
        return found;
    }

    // Records written with that status, in order.
    DomainList written(std::int32_t status) const
    {
        DomainList out;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (storedStatus[i] == status)
                out.append(stored[i]);
        }
        return out;
    }

    QMap<std::int32_t, std::shared_ptr<InstantMessage>> messages; // by id, so in id order
    QHash<QString, std::shared_ptr<Thread>> threads;
    int pageQueries = 0;
    QList<std::int32_t> limits;
};

// A session that takes every message, or refuses it like one whose account is signed off.
class FakeSession : public OutgoingMessagePort, public FileTransferPort {
public:
    void sendMessage(const std::shared_ptr<InstantMessage>& message) override
    {
        if (refuse)
            throw PelluneException(QStringLiteral("NetworkException"), QStringLiteral("not.logged.in"));
        sent.append(message);
    }
    void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>& message) override
    {
        checked.append(message);
    }
    void sendFile(const std::shared_ptr<FileTransfer>& t) override { fileCalls.append({"send", t}); }
    void sendFileByLink(const std::shared_ptr<FileTransfer>& t) override
    {
        if (refuse)
            throw PelluneException(QStringLiteral("NetworkException"), QStringLiteral("not.logged.in"));
        fileCalls.append({"link", t});
    }
    void receiveFile(const std::shared_ptr<FileTransfer>& t) override { fileCalls.append({"receive", t}); }
    void denyFileTransfer(const std::shared_ptr<FileTransfer>& t) override { fileCalls.append({"deny", t}); }

    bool refuse = false;
    InstantMessageList sent;
    InstantMessageList checked;
    QList<std::pair<QString, std::shared_ptr<FileTransfer>>> fileCalls;
};

class FakeAlerts : public ErrorAlertPort {
public:
    void showError(const QString& message) override { shown.append({QString(), message}); }
    void showError(const QString& title, const QString& message) override { shown.append({title, message}); }
    QList<std::pair<QString, QString>> shown;
};

// The delegate: the chat whose id is visible, and the buddy-list notices asked for.
class FakeDelegate : public AppDelegatePort {
public:
    bool isVisibleChat(const InstantMessage& message) override { return message.chatID() == visibleChatID; }
    void postBuddyListChangeNotification() override { ++buddyListChanges; }
    std::int32_t visibleChatID = -1;
    int buddyListChanges = 0;
};

// A person whose preferred contact is the first that linked to it.
class ChatPerson : public FakePerson {
public:
    using FakePerson::FakePerson;
    std::shared_ptr<BuddyAccount> buddyAccountForChat() override
    {
        return linked.isEmpty() ? nullptr : linked.first();
    }
};

// Every case has a chat-aware memory store, the registry's own chat lookup and fake session,
// alerts and delegate.
class ChatModelTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        chatStore = std::make_shared<ChatMemoryStore>();
        DomainPort::setStore(chatStore);
        ChatStorePort::install(chatStore);
        MessageChat::installFinder(nullptr);
        session = std::make_shared<FakeSession>();
        OutgoingMessagePort::install(session);
        FileTransferPort::install(session);
        alerts = std::make_shared<FakeAlerts>();
        ErrorAlertPort::install(alerts);
        delegate = std::make_shared<FakeDelegate>();
        AppDelegatePort::install(delegate);
        me = account(ServiceJabber, QStringLiteral("me@example.org"));
    }
    void TearDown() override
    {
        ChatStorePort::install(nullptr);
        OutgoingMessagePort::install(nullptr);
        FileTransferPort::install(nullptr);
        ErrorAlertPort::install(nullptr);
        AppDelegatePort::install(nullptr);
        RecordTest::TearDown();
    }

    // A roster contact of the own account.
    std::shared_ptr<BuddyAccount> contact(const QString& name)
    {
        return user().updateBuddyAccountForKey(ModelKeys::contact(me->key(), name),
                                               state(me, name, ModeAvailable));
    }

    // A filed chat with the contact, stored as the registry stores it.
    std::shared_ptr<Chat> chatWith(const QString& name)
    {
        auto chat = user().chatFromBuddyAccountAndCreateIfNotExists(contact(name));
        settle();
        return chat;
    }

    // An incoming message of the chat's contact, with a local time some seconds after a base.
    std::shared_ptr<InstantMessage> incoming(const std::shared_ptr<Chat>& chat, const QString& text,
                                             int secondsAfterBase = 0)
    {
        auto m = InstantMessage::initWithUserAccount(me, chat->buddyUsername(), QString(), false,
                                                     QDateTime::currentDateTime(), text);
        m->setLocalTime(QDateTime::fromSecsSinceEpoch(1700000000 + secondsAfterBase));
        m->setServerTime(m->localTime());
        m->setChatID(chat->chatID());
        return m;
    }

    // Puts messages into the store only, as an earlier run left them.
    void storeHistory(const std::shared_ptr<Chat>& chat, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto m = incoming(chat, QStringLiteral("old %1").arg(i), i);
            DomainPort::store(m);
        }
        chat->lazyLoadWithMessageCount(chat->messageCount() + count);
    }

    // Runs the calls already due on the run loop and those they schedule at once: a marker call
    // made after them runs after them, twice over.
    static void settle()
    {
        for (int round = 0; round < 2; ++round) {
            bool reached = false;
            RunLoop::performLater(Owner(), 0, [&reached] { reached = true; });
            ASSERT_TRUE(ptest::waitUntil([&reached] { return reached; }));
        }
    }

    static void setPreference(const QString& key, const QVariant& value)
    {
        if (value.isValid())
            UserDefaults::standardUserDefaults().setObject(value, key);
        else
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
        Preferences::invalidate();
    }

    std::shared_ptr<ChatMemoryStore> chatStore;
    std::shared_ptr<FakeSession> session;
    std::shared_ptr<FakeAlerts> alerts;
    std::shared_ptr<FakeDelegate> delegate;
    std::shared_ptr<UserAccount> me;
};

} // namespace modeltest
