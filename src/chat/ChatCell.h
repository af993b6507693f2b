#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/TableViewCell.h"

#include <memory>

class BadgeView;
class ChatCellView;
class ChatHeading;
class Notification;

// A row of the chat list: a chat, a person's chats, a room or a room invitation. It keeps
// itself up to date: the contact's presence dims or lights the icon and name, a new message
// slides in its balloon, and the unread count shows in a badge at the right edge while there is
// one. The list does not reload for any of these.
class ChatCell : public TableViewCell {
public:
    static constexpr qreal kOfflineAlpha = 0.5;

    ChatCell(TableViewCellStyle style, const QString& reuseIdentifier);
    ~ChatCell() override;

    const std::shared_ptr<ChatHeading>& chat() const { return chat_; }
    // Follows the heading and its peer from now on; the same heading again only refreshes.
    void setChat(const std::shared_ptr<ChatHeading>& chat);
    ChatCellView* mainView() const { return mainView_.get(); }
    // The badge, while the chat has unread messages.
    BadgeView* badge() const;

    bool needAnimating() const { return needAnimating_; }
    void setNeedAnimating(bool animating) { needAnimating_ = animating; }

    void onBuddyStateChange(const Notification* notification);
    void onUnreadChange();
    void onMessagePosted();

private:
    std::shared_ptr<ChatHeading> chat_;
    std::shared_ptr<ChatCellView> mainView_;
    bool needAnimating_ = false;
    // The row shows the newest message on the next turn: a burst posts many in one.
    bool postedShowPending_ = false;
    Lifetime watch_; // the current heading's and peer's notices
};
