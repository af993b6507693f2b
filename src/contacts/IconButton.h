#pragma once

#include "platform/ui/Button.h"

#include <memory>

class Icon;
class UserAccount;

// The thumbnail of one recent icon, with the account whose history it comes from.
class IconButton : public Button {
public:
    IconButton();
    ~IconButton() override;

    const std::shared_ptr<Icon>& icon() const { return icon_; }
    void setIcon(const std::shared_ptr<Icon>& icon) { icon_ = icon; }
    const std::shared_ptr<UserAccount>& sourceAccount() const { return sourceAccount_; }
    void setSourceAccount(const std::shared_ptr<UserAccount>& account) { sourceAccount_ = account; }

private:
    std::shared_ptr<Icon> icon_;
    std::shared_ptr<UserAccount> sourceAccount_;
};
