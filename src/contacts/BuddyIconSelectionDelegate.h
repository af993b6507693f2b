#pragma once

#include <QByteArray>

#include <memory>

class UserAccount;

// The screen that asks for an own icon: whose icon it is, and where the picked picture goes.
class BuddyIconSelectionDelegate {
public:
    virtual ~BuddyIconSelectionDelegate() = default;
    virtual const std::shared_ptr<UserAccount>& userAccount() const = 0;
    // Empty data removes the icon.
    virtual void setIconImageData(const QByteArray& data) = 0;
};
