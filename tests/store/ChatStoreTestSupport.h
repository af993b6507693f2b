#pragma once

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/AppDelegatePort.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/ChatStorePort.h"
#include "model/DomainPort.h"
#include "model/HoxaAccount.h"
#include "model/ModelKeys.h"
#include "model/OutgoingMessagePort.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/UserDefaults.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include "StoreTestSupport.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace storetest {

// The send queue's check of loaded messages: it records and, like the queue, fails what was left
// unsent.
class LoadedMessageChecks : public OutgoingMessagePort {
public:
    void validateSendMessage(const std::shared_ptr<InstantMessage>&) override {}
    void sendMessage(const std::shared_ptr<InstantMessage>& message) override { sent.append(message); }
    void checkMessageStateForLoadedMessage(const std::shared_ptr<InstantMessage>& message) override
    {
        checked.append(message->messageID());
        const auto state = message->outgoingMessageState();
        if (state != InstantMessage::OutgoingConfirmed && state != InstantMessage::OutgoingFailed)
            message->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    }
    InstantMessageList sent;
    QList<std::int32_t> checked;
};

// A real store file in a temporary folder behind the model's ports, an empty registry with one
// own account, and the session's send queue.
class ChatStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("PelluneIM.sql"));
        Log::setLevel(Log::Info);
        User::resetForTesting();
        StoreDomainPort::install();
        reopen();
        queue = std::make_shared<LoadedMessageChecks>();
        OutgoingMessagePort::install(queue);
        AppDelegatePort::install(nullptr);
        me = account(ServiceJabber, QStringLiteral("me@example.org"));
    }
    void TearDown() override
    {
        OutgoingMessagePort::install(nullptr);
        ChatStorePort::install(nullptr);
        DomainPort::setStore(nullptr);
        User::resetForTesting();
        SQL::setPersistence(nullptr);
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("metaChat"));
        Preferences::invalidate();
    }

    // Closes the store and opens the file again, as a new run would.
    void reopen() { SQL::setPersistence(std::make_unique<Persistence>(path)); }

    // A new run: the store opened again and an empty registry with the same account.
    void restart()
    {
        settle();
        User::resetForTesting();
        reopen();
        me = account(ServiceJabber, QStringLiteral("me@example.org"));
    }

    static std::shared_ptr<UserAccount> account(std::int32_t service, const QString& name)
    {
        auto a = std::make_shared<UserAccount>(service, name);
        a->updateStatus(ModeAvailable, QString());
        user().addUserAccount(a);
        return a;
    }

    std::shared_ptr<BuddyAccount> contact(const QString& name)
    {
        auto s = std::make_shared<BuddyAccount>(me, name);
        s->setSubscription(QStringLiteral("both"));
        return user().updateBuddyAccountForKey(ModelKeys::contact(me->key(), name), s);
    }

    std::shared_ptr<InstantMessage> incoming(const std::shared_ptr<Chat>& chat, const QString& text)
    {
        auto m = InstantMessage::initWithUserAccount(me, chat->buddyUsername(), QString(), false,
                                                     QDateTime::currentDateTimeUtc(), text);
        m->setChatID(chat->chatID());
        return m;
    }

    static void settle() { ptest::runDueCalls(); }

    QTemporaryDir dir;
    QString path;
    std::shared_ptr<LoadedMessageChecks> queue;
    std::shared_ptr<UserAccount> me;
};

} // namespace storetest
