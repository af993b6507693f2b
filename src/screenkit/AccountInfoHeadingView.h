#pragma once

#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class Account;
class ActivityIndicator;
class Button;
class ImageView;
class Label;
class Notification;
class ViewController;

// Observed from a heading whose height changed, so that its screen resizes it; nothing posts it.
inline constexpr Notice<> AccountHeaderHeightChangeNotification("PelluneAccountHeaderHeightChange");

// The heading above the account editor and the details screens: the account's icon with a
// reflection, its name, its status icon and line, and its service's icon. It follows the
// account's icon and presence notices itself. The owner decides what a tap on the icon does
// and runs the spinner over it while an icon upload is under way.
class AccountInfoHeadingView : public Control {
public:
    static constexpr qreal kHeight = 114;

    // Without an account the service decides the service icon.
    AccountInfoHeadingView(const std::shared_ptr<Account>& account, std::int32_t service,
                           const ViewController* controller);
    ~AccountInfoHeadingView() override;

    const std::shared_ptr<Account>& account() const { return account_; }
    void setAccount(const std::shared_ptr<Account>& account);
    std::int32_t service() const { return service_; }

    void reloadData();
    void reloadIconViews();
    void updateServiceImageView();
    const Image& imageForServiceImageView() const { return imageForServiceImageView_; }
    void setImageForServiceImageView(const Image& image);

    // Null takes the icon's action away.
    void setIconTarget(std::function<void()> action);
    void setDetailTarget(std::function<void()> action);
    // Until the next reload.
    void setDisplayNameText(const QString& text);
    void setHideServiceIcon(bool hide);

    Button* buddyIconView() const { return buddyIconView_.get(); }
    ActivityIndicator* spinner() const { return spinner_.get(); }
    ImageView* reflection() const { return reflection_.get(); }
    Label* displayNameLabel() const { return displayNameLabel_.get(); }
    Label* statusLabel() const { return statusLabel_.get(); }
    ImageView* statusImage() const { return statusImage_.get(); }
    ImageView* serviceImage() const { return serviceImage_.get(); }
    bool isShowingNoIcon() const { return noIcon_; }

    void layoutSubviews() override;

private:
    void observe();
    void onAcctChange(const Notification& notification);

    std::int32_t service_;
    std::shared_ptr<Account> account_;
    std::shared_ptr<Button> buddyIconView_;
    std::shared_ptr<ActivityIndicator> spinner_;
    std::shared_ptr<ImageView> reflection_;
    std::shared_ptr<Label> displayNameLabel_;
    std::shared_ptr<Label> statusLabel_;
    std::shared_ptr<ImageView> statusImage_;
    std::shared_ptr<ImageView> serviceImage_;
    Image imageForServiceImageView_;
    int iconActionId_ = 0;
    bool noIcon_ = true;
    // The observations of the shown account, dropped when it changes.
    Lifetime observing_;
};
