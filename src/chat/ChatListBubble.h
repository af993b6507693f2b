#pragma once

#include "platform/core/Lifetime.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

#include <memory>

class InstantMessage;

// The small balloon of a chat row: one line of the message (or "Incoming file" / "Outgoing
// file"), cut with an ellipsis, in a miniature of the message's balloon: on the left and
// mirrored for incoming messages, on the right for outgoing ones, red text once sending failed.
// The text is drawn as plain text.
class ChatListBubble : public View {
public:
    static constexpr qreal kFontSize = 14;
    // Room the balloon keeps around its text.
    static constexpr qreal kTextInsetX = 14;
    static constexpr qreal kTextInsetY = 4;

    ChatListBubble(const QRectF& frame, std::shared_ptr<InstantMessage> message);
    ~ChatListBubble() override;

    const std::shared_ptr<InstantMessage>& message() const { return message_; }
    // Redraws, and follows the new message's sending state.
    void setMessage(std::shared_ptr<InstantMessage> message);

    // What the balloon says for the message.
    static QString textForMessage(const InstantMessage& message);
    // The miniature balloon picture, stretchable, for one direction.
    static Image balloonImage(bool outgoing);
    // Where the balloon and its text go in bounds of that size.
    struct Layout {
        QRectF balloon;
        QRectF text;
    };
    Layout layoutForSize(const QSizeF& size) const;

    // A new size redraws: an outgoing balloon keeps to the right edge.
    void setFrame(const QRectF& frame) override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    void observeMessage();

    std::shared_ptr<InstantMessage> message_;
    Lifetime messageWatch_;
};
