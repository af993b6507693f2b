#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <vector>

class Bubble;
class ChatHeading;
class InstantMessage;
class Label;
class Navigator;

// The unread messages of one chat stacked as balloons, for the small-screen chat list: up to
// the "maxUnreadInMulti" setting, then "N more..."; an invitation shows its message and the
// room. A new message slides its balloon in from its side. The view follows its chat and tells
// its owner whenever its height changed.
class UnreadView : public View {
public:
    static constexpr qreal kWidth = 280;
    static constexpr qreal kEmptyHeight = 3;
    // The balloons' width on the large screen, and the room their text leaves.
    static constexpr qreal kBubbleWidth = 216;
    static constexpr qreal kTextInset = 40;
    static constexpr qreal kMaxTextHeight = 400;

    // The navigator (not held) is handed to the file balloons.
    UnreadView(std::shared_ptr<ChatHeading> chat, std::weak_ptr<Navigator> navigator);
    ~UnreadView() override;

    const std::shared_ptr<ChatHeading>& chat() const { return chat_; }
    qreal height() const { return height_; }
    int unreadCount() const { return unreadCount_; }
    // The "N more..." or room line; none while it is not needed.
    Label* moreLabel() const { return moreLabel_.get(); }
    const std::vector<std::shared_ptr<Bubble>>& bubbles() const { return bubbles_; }
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // Builds the balloons again from the chat; with the flag the newest slides in.
    void refresh(bool animateNewest);

private:
    void addBubble(const std::shared_ptr<InstantMessage>& message, bool animated);
    void addLine(const QString& text);

    std::shared_ptr<ChatHeading> chat_;
    const std::weak_ptr<Navigator> navigator_;
    qreal height_ = kEmptyHeight;
    int unreadCount_ = 0;
    std::shared_ptr<Label> moreLabel_;
    std::vector<std::shared_ptr<Bubble>> bubbles_;
    std::function<void()> onChange_;
    Lifetime lifetime_;
};
