#pragma once

#include "model/BubbleStylePort.h"
#include "model/DomainPort.h"
#include "model/MessageChat.h"
#include "model/TextSplicerPort.h"

#include "ModelTestSupport.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace modeltest {

// A record store in memory: id sequences per kind, and every write in order with the status the
// record had then. Like the real store it writes nothing for a record that is new or read.
class MemoryStore : public DomainStore {
public:
    std::shared_ptr<Domain> create(const QString&) override { return nullptr; }
    DomainList select(const QString&, const QString&, const QVariantList&, const QString&, int) override
    {
        return {};
    }
    std::shared_ptr<Domain> selectByID(const QString&, int) override { return nullptr; }
    bool store(const std::shared_ptr<Domain>& record) override
    {
        if (record->status() != Domain::StatusNew && record->status() != Domain::StatusRead) {
            stored.append(record);
            storedStatus.append(record->status());
        }
        record->read();
        return true;
    }
    bool remove(const std::shared_ptr<Domain>&) override { return false; }
    int nextID(const QString& domain) override { return ++sequences[domain]; }

    QHash<QString, int> sequences;
    DomainList stored;
    QList<std::int32_t> storedStatus;
};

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

// Chats by id, as the registry would file them.
class FakeChat : public MessageChat {
public:
    FakeChat(std::shared_ptr<UserAccount> account, QString buddy, QString room = QString())
        : account_(std::move(account)), buddy_(std::move(buddy)), room_(std::move(room))
    {
    }
    bool isGroupChat() const override { return !room_.isNull(); }
    std::shared_ptr<UserAccount> userAccount() const override { return account_; }
    QString buddyUsername() const override { return buddy_; }
    QString room() const override { return room_; }

private:
    std::shared_ptr<UserAccount> account_;
    QString buddy_;
    QString room_;
};

// Every case has its own memory store and chat table, and no other port installed.
class RecordTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        store = std::make_shared<MemoryStore>();
        DomainPort::setStore(store);
        chats = std::make_shared<QHash<std::int32_t, std::shared_ptr<MessageChat>>>();
        MessageChat::installFinder([table = chats](std::int32_t id) { return table->value(id); });
        TextSplicerPort::install(nullptr);
        BubbleStylePort::install(nullptr);
    }
    void TearDown() override
    {
        DomainPort::setStore(nullptr);
        MessageChat::installFinder(nullptr);
        TextSplicerPort::install(nullptr);
        BubbleStylePort::install(nullptr);
        ModelTest::TearDown();
    }

    std::shared_ptr<FakeChat> fileChat(std::int32_t id, const std::shared_ptr<UserAccount>& account,
                                       const QString& buddy, const QString& room = QString())
    {
        auto chat = std::make_shared<FakeChat>(account, buddy, room);
        chats->insert(id, chat);
        return chat;
    }

    std::shared_ptr<MemoryStore> store;
    std::shared_ptr<QHash<std::int32_t, std::shared_ptr<MessageChat>>> chats;
};

} // namespace modeltest
