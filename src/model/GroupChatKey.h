#pragma once

#include "model/KeptPassword.h"
#include "platform/core/Archivable.h"

#include <QString>

#include <cstddef>
#include <memory>

class GroupChat;
class KeyedUnarchiver;
class UserAccount;

// Names a bookmarked room: its own account and the room, and the room's password when it has
// one, so that joining it again on its own can get in. Archived with the bookmarks, the password
// in the keyring (or enciphered); it takes no part in equality and never appears in a description.
class GroupChatKey : public Archivable {
public:
    GroupChatKey(std::shared_ptr<UserAccount> account, QString room, QString password = QString());
    explicit GroupChatKey(const GroupChat& groupChat);
    static GroupChatKey keyForGroupChat(const GroupChat& groupChat) { return GroupChatKey(groupChat); }

    static constexpr const char* kClassName = "GroupChatKey";
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // The account is looked up by its key; one that is gone leaves the key without.
    static std::shared_ptr<GroupChatKey> initWithCoder(KeyedUnarchiver& coder);

    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    const QString& room() const { return room_; }
    const QString& password() const { return password_.text(); }
    void setPassword(const QString& password) { password_.setText(password); }
    const KeptPassword& keptPassword() const { return password_; }

    // Equal accounts and equal rooms.
    bool isEqual(const GroupChatKey& other) const;
    bool operator==(const GroupChatKey& other) const { return isEqual(other); }
    std::size_t hash() const;
    // "<account key>|<room>".
    QString description() const;

private:
    std::shared_ptr<UserAccount> userAccount_;
    QString room_;
    KeptPassword password_;
};
