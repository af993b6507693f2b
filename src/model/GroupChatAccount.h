#pragma once

#include "model/Account.h"

#include <QString>

#include <memory>

class GroupChat;
class UserAccount;

// A room where the interface expects a peer: tiles, icons and presence of a group chat. It
// belongs to its room and points back at it without owning it.
class GroupChatAccount : public Account, public std::enable_shared_from_this<GroupChatAccount> {
public:
    explicit GroupChatAccount(const std::shared_ptr<GroupChat>& groupChat);
    ~GroupChatAccount() override;

    std::shared_ptr<GroupChat> groupChat() const { return groupChat_.lock(); }
    QString room() const;
    QString nickname() const { return room(); }
    std::shared_ptr<UserAccount> userAccount() const;
    std::shared_ptr<Account> metaBuddy() { return shared_from_this(); }
    bool isNonBuddy() const { return false; }

    std::shared_ptr<Icon> iconObject() override { return nullptr; }
    void clearIconCache() override {}
    std::shared_ptr<AddressBookPerson> ABPerson() const override { return nullptr; }
    std::shared_ptr<BuddyAccount> buddyAccountForChat() override { return nullptr; }
    bool isAddressBookObject() const override { return false; }
    bool isBlocked() const override { return false; }
    bool isMobile() const override { return false; }
    bool isIdle() const override { return false; }
    QString statusMessage() const override;
    // Available while online, else offline.
    std::int32_t mode() const override;
    bool pelluneUser() const override { return false; }
    // The own account is online and the user is in the room.
    bool online() const override;
    Image iconForDisplay(float width, float height) override;
    Image iconForDisplay() override;
    QString display() const override;
    QString usernameForDisplay() const override { return display(); }
    QString username() const override { return key(); }
    std::int32_t service() const override;
    // The room key.
    QString key() const override;

private:
    std::weak_ptr<GroupChat> groupChat_;
};
