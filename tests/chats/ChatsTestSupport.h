#pragma once

#include "../model/ModelTestSupport.h"
#include "../session/ServerTestSupport.h"
#include "../store/StoreTestSupport.h"

#include "foundation/Preferences.h"
#include "model/AppDelegatePort.h"
#include "model/BubbleStylePort.h"
#include "model/Chat.h"
#include "model/ChatStorePort.h"
#include "model/DomainPort.h"
#include "model/ErrorAlertPort.h"
#include "model/FileTransfer.h"
#include "model/GroupChat.h"
#include "model/MessageChat.h"
#include "model/ModelKeys.h"
#include "model/TextSplicerPort.h"
#include "model/Thread.h"
#include "platform/core/UserDefaults.h"
#include "session/SendMessageStateEvent.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <memory>

namespace chatstest {

// Cuts a text into one piece per word; a text of one word is plain. Segments are left empty:
// the model only counts and keeps them.
class WordSplicer : public TextSplicerPort {
public:
    MessageSegments splice(const QString& text, std::int32_t service) override
    {
        services.append(service);
        return MessageSegments(text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    }
    bool isPlainTextOnly(const MessageSegments& segments) override { return segments.size() == 1; }
    QList<std::int32_t> services;
};

// The interface kit's alerts, recorded.
class RecordingAlerts : public ErrorAlertPort {
public:
    void showError(const QString& message) override { shown.append({QString(), message}); }
    void showError(const QString& title, const QString& message) override { shown.append({title, message}); }
    QList<std::pair<QString, QString>> shown;
};

// The application delegate as the model asks it: the chat whose id is on screen, and the
// buddy-list notices asked for.
class VisibleChat : public AppDelegatePort {
public:
    bool isVisibleChat(const InstantMessage& message) override { return message.chatID() == visibleChatID; }
    void postBuddyListChangeNotification() override { ++buddyListChanges; }
    std::int32_t visibleChatID = -1;
    int buddyListChanges = 0;
};

// A person whose preferred contact is the first that linked to it.
class ChatPerson : public modeltest::FakePerson {
public:
    using FakePerson::FakePerson;
    std::shared_ptr<BuddyAccount> buddyAccountForChat() override
    {
        return linked.isEmpty() ? nullptr : linked.first();
    }
};

// Every case has its own store file in a temporary folder behind the model's ports, an empty
// registry and documents folder, and a session signed on at the simulator with the own account
// me@example.org: the chats send through the session's real queue and file calls. The session's
// delegate only records: a sent message's state is the session's to set and store.
class ChatsTest : public modeltest::ModelTest {
protected:
    void SetUp() override
    {
        stest::freshLog();
        ModelTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        SQL::setPersistence(std::make_unique<Persistence>(dir.filePath(QStringLiteral("PelluneIM.sql"))));
        StoreDomainPort::install();
        MessageChat::installFinder(nullptr);
        TextSplicerPort::install(nullptr);
        BubbleStylePort::install(nullptr);
        alerts = std::make_shared<RecordingAlerts>();
        ErrorAlertPort::install(alerts);
        delegate = std::make_shared<VisibleChat>();
        AppDelegatePort::install(delegate);

        SimScenario scenario;
        SimAccount own;
        own.service = QStringLiteral("jabber");
        own.user = QStringLiteral("me@example.org");
        own.password = QStringLiteral("secret");
        scenario.accounts = {own};
        sim.loadScenario(scenario);
        ASSERT_TRUE(sim.start());
        appPort = std::make_shared<stest::TestApplicationPort>();
        SessionApplicationPort::install(appPort);
        UserDefaults::standardUserDefaults().setObject(sim.bootstrapUrl(), QStringLiteral("bootstrapUrl"));
        Preferences::invalidate();
        server = std::make_unique<Server>(&session);
        server->setFailoverUrl(stest::FaultyHttpServer::refusedUrl());

        me = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@example.org"));
        me->setPassword(QStringLiteral("secret"));
        user().addUserAccount(me);
        signOn(me);
    }
    void TearDown() override
    {
        settle();
        server.reset();
        SessionApplicationPort::install(nullptr);
        ErrorAlertPort::install(nullptr);
        AppDelegatePort::install(nullptr);
        TextSplicerPort::install(nullptr);
        BubbleStylePort::install(nullptr);
        ModelTest::TearDown();
        ChatStorePort::install(nullptr);
        DomainPort::setStore(nullptr);
        SQL::setPersistence(nullptr);
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("bootstrapUrl"));
        Preferences::invalidate();
        Log::shutdown();
    }

    // Signs the account on and waits for its first batch, as the account screens do; the
    // account then shows as online.
    void signOn(const std::shared_ptr<UserAccount>& account)
    {
        const int connected = session.count(ServerCallback::accountConnected);
        const int batches = session.count(ServerCallback::callbackReceived);
        ASSERT_TRUE(server->loginAccounts({account}));
        ASSERT_TRUE(session.waitFor(ServerCallback::accountConnected, connected + 1));
        ASSERT_TRUE(session.waitFor(ServerCallback::callbackReceived, batches + 1));
        if (!account->online())
            account->updateStatus(ModeAvailable, QString());
    }

    // The service drops the account, as it does with an error; the session then refuses its calls.
    void dropAccount(const std::shared_ptr<UserAccount>& account)
    {
        SimEvent drop;
        drop.kind = SimEvent::Kind::Disconnect;
        drop.text = QStringLiteral("dropped");
        sim.runEvent(account->key(), drop);
        ASSERT_TRUE(ptest::waitUntil([&] { return !server->isLoggedInForAccount(account); }));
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

    static void settle() { ptest::runDueCalls(); }

    static void setPreference(const QString& key, const QVariant& value)
    {
        if (value.isValid())
            UserDefaults::standardUserDefaults().setObject(value, key);
        else
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
        Preferences::invalidate();
    }

    // The store file as another program sees it.
    storetest::RawDb raw() const { return storetest::RawDb(dir.filePath(QStringLiteral("PelluneIM.sql"))); }

    QTemporaryDir dir;
    RelaySim sim;
    std::shared_ptr<stest::TestApplicationPort> appPort;
    stest::RecordingServerDelegate session;
    std::unique_ptr<Server> server;
    std::shared_ptr<RecordingAlerts> alerts;
    std::shared_ptr<VisibleChat> delegate;
    std::shared_ptr<UserAccount> me;
};

} // namespace chatstest
