/*
 * Arranges icon, name and unread balloon in a chat row. unreadChanged decides whether the balloon
 * is in the row by adding or removing it as a subview, and layoutSubviews reads that membership to
 * choose between the large centred name and the smaller one above a balloon. The cell supplies the
 * chat and the flag that asks for a slide.
 */
#include "chat/ChatCellView.h"

#include "chat/ChatCell.h"
#include "chat/ChatListBubble.h"
#include "model/ChatHeading.h"
#include "model/Icon.h"
#include "platform/ui/Label.h"
#include "screenkit/RemoteImageView.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/UICache.h"

namespace {

constexpr int kNameFontSize = 16;
constexpr int kNameFontSizeWithBubble = 14;
constexpr qreal kNameMinimumFontSize = 12;

} // namespace

ChatCellView::ChatCellView(ChatCell* cell) : View(QRectF()), cell_(cell)
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);

    nameLabel_ = std::make_shared<Label>();
    nameLabel_->setBackgroundColor(Color::clearColor());
    nameLabel_->setOpaque(false);
    nameLabel_->setAdjustsFontSizeToFitWidth(true);
    const BackgroundsAndColors::Ptr theme = BackgroundsAndColors::instance();
    nameLabel_->setTextColor(theme->tableTextColor);
    nameLabel_->setShadowColor(theme->tableShadowColor);
    nameLabel_->setShadowOffset(QSizeF(0, 1));

    // In its place from the start: a rounded picture of no size cannot be drawn.
    iconImageView_ =
        std::make_shared<RemoteImageView>(QRectF(QPointF(kIconX, kIconY), Icon::iconSizeMedium()));
    iconImageView_->setContentMode(ContentMode::ScaleAspectFit);

    addSubview(nameLabel_);
    addSubview(iconImageView_);

    // Made here but not added, since being a subview is what counts as showing.
    bubble_ = std::make_shared<ChatListBubble>(bounds(), nullptr);
    bubble_->setBackgroundColor(Color::clearColor());
    bubble_->setOpaque(false);
}

ChatCellView::~ChatCellView() = default;

bool ChatCellView::isShowingBubble() const
{
    return bubble_->superview() == this;
}

void ChatCellView::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
    setNeedsLayout();
}

// The cell calls this for a posted message as well as for a changed count, so a newer text
// replaces the old one in a balloon already shown.
void ChatCellView::unreadChanged()
{
    const std::shared_ptr<ChatHeading>& chat = cell_->chat();
    // A count without a message to show (none could be read) shows no balloon.
    std::shared_ptr<InstantMessage> message;
    if (chat != nullptr && chat->unreadMessageCount() > 0)
        message = chat->lastUnreadMessage();
    if (message != nullptr) {
        bubble_->setMessage(std::move(message));
        if (bubble_->superview() == nullptr)
            addSubview(bubble_);
    } else {
        bubble_->setMessage(nullptr);
        bubble_->setFrame(QRectF());
        bubble_->removeFromSuperview();
    }
    // Needed on both paths, as the name's font and frame depend on whether the balloon is there.
    setNeedsLayout();
}

void ChatCellView::layoutSubviews()
{
    const QRectF b = bounds();
    iconImageView_->setFrame(QRectF(QPointF(kIconX, kIconY), Icon::iconSizeMedium()));
    nameLabel_->setMinimumFontSize(kNameMinimumFontSize);
    if (!isShowingBubble()) {
        nameLabel_->setFrame(QRectF(kNameX, b.y(), b.width() - kNameX, b.height()));
        nameLabel_->setFont(UICache::boldSystemFontOfSize(kNameFontSize));
        return;
    }
    // In a 320 by 50 row the name gets 264 by 20 from y 2, and the balloon 270 by 30 from y 20.
    nameLabel_->setFrame(QRectF(kNameX, b.y() + 2, b.width() - kNameX, b.height() - kBubbleHeight));
    nameLabel_->setFont(UICache::boldSystemFontOfSize(kNameFontSizeWithBubble));
    const QRectF finalFrame(kBubbleX, b.bottom() - kBubbleHeight, b.width() - kBubbleX, kBubbleHeight);
    if (cell_->needAnimating()) {
        // Cleared as the slide starts, so a further layout sets the final frame instead of sliding
        // again.
        cell_->setNeedAnimating(false);
        // One full row width to the left, hence out of sight at any width.
        bubble_->setFrame(QRectF(-b.width(), finalFrame.y(), finalFrame.width(), finalFrame.height()));
        // Held weakly, so a waiting animation neither keeps the balloon alive nor touches it once
        // it is gone.
        const std::weak_ptr<View> weak = bubble_;
        View::animate(kDefaultAnimationDuration, [weak, finalFrame] {
            if (const auto shown = weak.lock())
                shown->setFrame(finalFrame);
        });
    } else {
        bubble_->setFrame(finalFrame);
    }
}
