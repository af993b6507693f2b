#pragma once

#include "platform/ui/View.h"

#include <memory>

class ChatCell;
class ChatListBubble;
class Label;
class RemoteImageView;

// The content of a chat row: the contact's icon and name and, while the chat has an unread
// message to show, that message in a small balloon under a smaller name. A new message slides
// its balloon in from the left.
class ChatCellView : public View {
public:
    static constexpr qreal kIconX = 4;
    static constexpr qreal kIconY = 3;
    static constexpr qreal kNameX = 56;
    static constexpr qreal kBubbleX = 50;
    static constexpr qreal kBubbleHeight = 30;

    // The cell is not held; it holds this view.
    explicit ChatCellView(ChatCell* cell);
    ~ChatCellView() override;

    Label* nameLabel() const { return nameLabel_.get(); }
    RemoteImageView* iconImageView() const { return iconImageView_.get(); }
    ChatListBubble* bubble() const { return bubble_.get(); }
    // The balloon is in the row.
    bool isShowingBubble() const;

    // Shows the cell's chat's newest unread message, or takes the balloon away.
    void unreadChanged();

    void setFrame(const QRectF& frame) override;
    void layoutSubviews() override;

private:
    ChatCell* cell_;
    std::shared_ptr<Label> nameLabel_;
    std::shared_ptr<ChatListBubble> bubble_;
    std::shared_ptr<RemoteImageView> iconImageView_;
};
