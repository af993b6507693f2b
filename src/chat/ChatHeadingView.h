#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/Control.h"

#include <memory>

class ChatStream;
class Notification;

// The chat toolbar's heading: the peer's presence icon, the chat's title with the service icon
// after it, the peer's status line below, and a small triangle that says a tap opens details.
// It redraws when the peer's presence or icon changes or a merged chat moves to another peer.
class ChatHeadingView : public Control {
public:
    explicit ChatHeadingView(std::shared_ptr<ChatStream> chat);
    ~ChatHeadingView() override;

    const std::shared_ptr<ChatStream>& chat() const { return chat_; }
    void onBuddyStatusChange(const Notification& notification);
    void onChatPeerChange();

    // The toolbar's width less 250 points, its height.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    std::shared_ptr<ChatStream> chat_;
    Lifetime observers_;
};
