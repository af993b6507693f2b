#pragma once

#include "shell/LabelNameValueCell.h"

#include <memory>

class BuddyAccount;
class ImageView;

// A row of a person's details: one of its contacts, named by its address-book service, with the
// contact's status icon before its user name while it is online.
class IMHandleCell : public LabelNameValueCell {
public:
    static constexpr qreal kIconGap = 6;

    explicit IMHandleCell(const std::shared_ptr<BuddyAccount>& contact);

    const std::shared_ptr<BuddyAccount>& buddyAccount() const { return buddyAccount_; }
    ImageView* modeView() const { return modeView_.get(); }

    void updateModeImage();
    void layoutSubviews() override;

private:
    std::shared_ptr<BuddyAccount> buddyAccount_;
    std::shared_ptr<ImageView> modeView_;
};
