#pragma once

#include "platform/ui/View.h"

#include <memory>

class ImageView;
class PelluneLabel;
class UserAccount;

// One own account in the account list: its icon, its name and the icon of its service.
class MainAccountTile : public View {
public:
    explicit MainAccountTile(const QRectF& frame = QRectF());
    ~MainAccountTile() override;

    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    void setAccount(const std::shared_ptr<UserAccount>& account);

    ImageView* svcImageView() const { return svcImageView_.get(); }
    ImageView* iconImageView() const { return iconImageView_.get(); }
    PelluneLabel* accountLabel() const { return accountLabel_.get(); }

    void layoutSubviews() override;

private:
    std::shared_ptr<ImageView> svcImageView_;
    std::shared_ptr<ImageView> iconImageView_;
    std::shared_ptr<PelluneLabel> accountLabel_;
    std::shared_ptr<UserAccount> userAccount_;
};
