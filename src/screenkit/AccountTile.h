#pragma once

#include "platform/core/Lifetime.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TableViewTypes.h"
#include "platform/ui/View.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class Account;
class AccountTileActionDelegate;
class DoubleTapManager;
class Graphics;

// One row of a contact list: a contact, an address-book person, a room invitation or a room
// peer. It draws the icon, the status icon, the name followed by small service icons, a blocked
// mark and a byline, and turns a tap into the main action and a double tap into the accessory
// action for its owner; a press held for a second (or a right-click) offers both in the edit
// menu. Text from the network is drawn as plain text.
//
// The layout belongs to the skin's tile class (ZolAccountTile3, ZolAccountTile4); owners make
// tiles through tileWithFrame and never name a class.
class AccountTile : public View {
public:
    using Ptr = std::shared_ptr<AccountTile>;

    // Where the concrete classes put things, in bounds coordinates.
    struct Layout {
        QRectF icon;          // 48 by 48
        QPointF status;       // the status icon's top left
        QPointF blocked;      // the blocked mark's top left
        qreal textX = 0;      // where the name and byline start
        qreal rightLimit = 0; // where they must end
    };

    static constexpr double kLongPressSeconds = 1.0;
    static constexpr qreal kFontNameMinSize = 14;

    // A tile of the current skin's class.
    static Ptr tileWithFrame(const QRectF& frame);

    ~AccountTile() override;

    const std::shared_ptr<Account>& account() const { return account_; }
    // Follows the account's presence (redraws) and icon (repaints the icon only).
    void setAccount(const std::shared_ptr<Account>& account);
    // Not held.
    void setActionDelegate(std::weak_ptr<AccountTileActionDelegate> delegate);
    std::shared_ptr<AccountTileActionDelegate> actionDelegate() const { return actionDelegate_.lock(); }

    bool isShowChatIndicator() const { return showChatIndicator_; }
    void setShowChatIndicator(bool show) { showChatIndicator_ = show; }
    bool isShowChatTimestampByline() const { return showChatTimestampByline_; }
    void setShowChatTimestampByline(bool show);
    bool isShowUnreadBadge() const { return showBadge_; }
    void setShowUnreadBadge(bool show) { showBadge_ = show; }
    bool isUsedInRoundedTableCell() const { return usedInRoundedTableCell_; }
    // A tile in a rounded, grouped cell is transparent.
    void setUsedInRoundedTableCell(bool used);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isOdd() const { return odd_; }
    void setOdd(bool odd);
    bool isAlwaysShowUsername() const { return alwaysShowUsername_; }
    void setAlwaysShowUsername(bool show);
    bool isAlwaysShowService() const { return alwaysShowService_; }
    void setAlwaysShowService(bool show);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing);

    // What the hosting cell copies: no accessory in any skin.
    virtual TableViewCellAccessoryType accessoryType() const { return TableViewCellAccessoryType::None; }
    virtual bool useBuddyIconForAccessoryView() const { return false; }
    View::Ptr accessoryView() const { return useBuddyIconForAccessoryView() ? buddyIconView_ : nullptr; }

    // The row height the tile wants.
    virtual double tileRowHeight() const = 0;
    virtual Layout layout() const = 0;

    Image statusImage() const;
    // The small service icons after the name: a person's online contacts', else the account's
    // own when meta contacts are off, it is online, or it is a contact and alwaysShowService is
    // set.
    std::vector<Image> serviceIcons() const;
    // The 20-point places the name leaves free: the service icons and the maker's mark.
    int serviceIconSlots() const;
    // The second line: the invitation text, the last-message time, the user name or the status.
    QString displayByline() const;
    // The name the row shows.
    QString accessibilityLabel() const override;
    QString accessibilityValue() const override { return displayByline(); }
    static const Font& fontName();
    static const Font& fontStatus();

    void checkBackgroundColor();
    // Repaints the icon rectangle only.
    void updateBuddyIconView();

    void onMainClick();
    void onAccessoryClick();
    // The press-and-hold menu with Chat and Info, unless the owner hides it.
    void showActionMenu();

    bool canBecomeFirstResponder() const override { return true; }
    void setFrame(const QRectF& frame) override;
    void layoutSubviews() override;
    void didMoveToWindow() override;
    void drawRect(Graphics& g, const QRectF& rect) override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesMoved(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override;

protected:
    explicit AccountTile(const QRectF& frame);

private:
    using OwnerAction = void (AccountTileActionDelegate::*)(const std::shared_ptr<Account>&, AccountTile*);

    void observeAccount();
    void tellOwner(OwnerAction action, const char* failure);
    void paintBuddyIcon(Graphics& g, const QRectF& iconRect);
    void drawNameAndServicesAtPoint(Graphics& g, const QPointF& point, qreal rightLimit);
    bool ignoresTouches() const;
    DoubleTapManager& doubleTap();

    std::shared_ptr<Account> account_;
    bool showChatIndicator_ = false;
    bool showChatTimestampByline_ = false;
    bool showBadge_ = false;
    bool usedInRoundedTableCell_ = false;
    // A tappable icon view; no skin makes one.
    View::Ptr buddyIconView_;
    std::weak_ptr<AccountTileActionDelegate> actionDelegate_;
    std::unique_ptr<DoubleTapManager> doubleTapMgr_;
    bool editing_ = false;
    bool highlighted_ = false;
    bool odd_ = false;
    bool alwaysShowUsername_ = false;
    bool alwaysShowService_ = false;
    // The touch in progress turned into the menu: its end is no tap.
    bool longPressed_ = false;
    QPointF pressPoint_;
    int backgroundHeight_ = -1;
    Lifetime lifetime_;     // theme observation, the pending long press
    Lifetime accountWatch_; // the current account's notices
};
