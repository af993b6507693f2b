/*
 * Keeps one chat list row in step with its heading by listening for presence, unread and
 * posted-message notices. setChat ties these to watch_ and then runs the same handlers that the
 * notices run, so a fresh row and an updated one take one path. The balloon is left to
 * ChatCellView, which reads chat() and needAnimating() back from this cell.
 */
#include "chat/ChatCell.h"

#include "chat/BadgeView.h"
#include "chat/ChatCellView.h"
#include "model/Account.h"
#include "model/BuddyAccount.h"
#include "model/ChatHeading.h"
#include "model/ChatStream.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Label.h"
#include "screenkit/RemoteImageView.h"

#include <utility>

ChatCell::ChatCell(TableViewCellStyle style, const QString& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier)
{
    setSelectionStyle(TableViewCellSelectionStyle::Gray);
    mainView_ = std::make_shared<ChatCellView>(this);
    mainView_->setFrame(contentView()->bounds());
    mainView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    contentView()->addSubview(mainView_);
}

ChatCell::~ChatCell()
{
    // Ends the notices before the members that their handlers use are destroyed.
    watch_.reset();
}

BadgeView* ChatCell::badge() const
{
    return dynamic_cast<BadgeView*>(accessoryView());
}

void ChatCell::setChat(const std::shared_ptr<ChatHeading>& chat)
{
    if (chat != chat_) {
        chat_ = chat;
        // This also drops a show queued on watch_, so postedShowPending_ has to go back to false
        // with it; otherwise the next post would wait for a call that no longer comes.
        watch_.reset();
        needAnimating_ = false;
        postedShowPending_ = false;
        if (chat_ != nullptr) {
            BuddyStateChangeNotification.observe(watch_, chat_->peerAccount(),
                                                 [this](const Notification& n) { onBuddyStateChange(&n); });
            ChatUnreadChangeNotification.observe(watch_, chat_, [this] { onUnreadChange(); });
            ChatMessagePostedNotification.observe(watch_, chat_, [this] { onMessagePosted(); });
        }
    }
    mainView_->iconImageView()->setBuddyAccount(chat_ != nullptr ? chat_->peerAccount() : nullptr);
    onBuddyStateChange(nullptr);
    onUnreadChange();
}

void ChatCell::onBuddyStateChange(const Notification*)
{
    // The notification is not read, which lets setChat pass null. A missing peer is dimmed like an
    // offline one.
    const std::shared_ptr<Account> peer = chat_ != nullptr ? chat_->peerAccount() : nullptr;
    // A chat whose contact is gone with its account still shows its title.
    mainView_->nameLabel()->setText(peer != nullptr ? peer->display()
                                                    : (chat_ != nullptr ? chat_->title() : QString()));
    const qreal alpha = peer != nullptr && peer->online() ? 1.0 : kOfflineAlpha;
    mainView_->nameLabel()->setAlpha(alpha);
    mainView_->iconImageView()->setAlpha(alpha);
}

void ChatCell::onUnreadChange()
{
    // Comes before the early returns below, because the balloon must also change when the count is
    // zero or the same.
    mainView_->unreadChanged();
    const std::int32_t unread = chat_ != nullptr ? chat_->unreadMessageCount() : 0;
    if (unread == 0) {
        setAccessoryView(nullptr);
        return;
    }
    std::shared_ptr<BadgeView> shown = std::dynamic_pointer_cast<BadgeView>(
        accessoryView() != nullptr ? accessoryView()->shared_from_this() : nullptr);
    // The same count is the same pill: a reload during a flood measures nothing again.
    if (shown != nullptr && shown->badgeCount() == unread)
        return;
    if (shown == nullptr) {
        shown = std::make_shared<BadgeView>(QRectF());
        shown->setBackgroundColor(Color::clearColor());
        shown->setPaintBlueNumberWhenHighlighted(false);
    }
    shown->setBadgeCount(unread);
    // A longer count is a wider pill.
    shown->sizeToFit();
    setAccessoryView(shown);
}

void ChatCell::onMessagePosted()
{
    // The next layout of the main view uses up this flag, so a burst gives one slide for the
    // newest message.
    needAnimating_ = true;
    if (std::exchange(postedShowPending_, true))
        return;
    RunLoop::performLater(watch_, 0, [this] {
        // Cleared before the update, so that a post arriving during it queues another.
        postedShowPending_ = false;
        mainView_->unreadChanged();
    });
}
