#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <optional>

class Bubble;
class ImageView;
class InstantMessage;
class Label;
class MessageViewItem;

// The transcript row of one message: its balloon on its style's side, the sender's icon beside
// it, the sender's name under a room balloon, and for the user's own messages a status picture
// (waiting, sent, confirmed for two seconds, failed) by the balloon. A new incoming balloon
// slides in from the left the first time it is laid out.
class BubbleTableViewCell : public TableViewCell {
public:
    static constexpr double kSlideInDuration = 0.15;
    static constexpr double kConfirmFadeDuration = 0.6;

    explicit BubbleTableViewCell(const QString& reuseIdentifier);
    ~BubbleTableViewCell() override;

    Bubble* bubble() const { return bubble_.get(); }
    MessageViewItem* item() const;
    ImageView* iconView() const { return imgView_.get(); }
    Label* displayLabel() const { return displayLabel_.get(); }
    ImageView* statusView() const { return outgoingMsgStatusView_.get(); }

    void setMessageViewItem(const std::shared_ptr<MessageViewItem>& item);
    void willDisplay();
    void updateOutgoingStatusImage();
    void renderStatusImageForItem(MessageViewItem& item, InstantMessage& message);
    void animateIncomingBubble(const QRectF& rect);
    void animateConfirm();

    void layoutSubviews() override;

private:
    void doLayout();

    std::shared_ptr<Bubble> bubble_;
    std::shared_ptr<ImageView> imgView_;
    std::shared_ptr<Label> displayLabel_;
    std::shared_ptr<ImageView> outgoingMsgStatusView_;
    // Where a balloon about to slide in lands, from the cell's latest layout.
    std::optional<QRectF> slideTarget_;
    Lifetime lifetime_;
};
