#pragma once

#include <memory>

class Account;
class AccountTile;

// The owner of tiles: a single tap (or the menu's Chat) is the main action, normally opening
// the chat; a double tap (or Info) the accessory action, normally the contact's details.
class AccountTileActionDelegate {
public:
    virtual ~AccountTileActionDelegate() = default;
    virtual void onMainAction(const std::shared_ptr<Account>& account, AccountTile* fromView) {}
    virtual void onAccessoryAction(const std::shared_ptr<Account>& account, AccountTile* fromView) {}
    // Whether the owner wants no press-and-hold menu.
    virtual bool hideAccessoryAction() { return false; }
    // Whether a single tap waits out the double-tap time, so that a double tap is the accessory
    // action alone; an owner whose double tap may come on top of the main action says no, and
    // its single tap acts at once.
    virtual bool waitsForDoubleTap() { return true; }
};
