/*
 * Lays out one transcript row from the message item that its bubble holds. Setting a different
 * item clears what the previous row left behind; the layout that follows measures the text, places
 * balloon, icon, name and status picture around it, and queues the slide-in if the item asks for
 * one. Layout and status updates both read the item back from the bubble, so the cell keeps no
 * second copy. A status change between layouts goes through updateOutgoingStatusImage, which
 * repaints the picture without moving anything.
 */
#include "chat/BubbleTableViewCell.h"

#include "chat/Bubble.h"
#include "chat/BubbleStyle.h"
#include "chat/MessageViewItem.h"
#include "foundation/Log.h"
#include "model/Account.h"
#include "model/BuddyAccount.h"
#include "model/FileTransfer.h"
#include "model/Icon.h"
#include "model/InstantMessage.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/ImageHelpers.h"
#include "shell/UICache.h"

namespace {

constexpr qreal kIconSide = 32;
constexpr qreal kIconMargin = 3;
// How far an icon pushes the balloon inwards. A left balloon moves from x 1 to 35, which is where
// the icon box ends (3 + 32).
constexpr qreal kIconGap = 34;
constexpr qreal kStatusSide = 24;

bool wantsStatusImage(const InstantMessage& message)
{
    // A file transfer is an InstantMessage too, so it takes a run-time type test to leave it
    // without a status picture.
    return message.isOutgoing() && dynamic_cast<const FileTransfer*>(&message) == nullptr;
}

} // namespace

BubbleTableViewCell::BubbleTableViewCell(const QString& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(TableViewCellSelectionStyle::None);
    bubble_ = std::make_shared<Bubble>();
    bubble_->setBackgroundColor(Color::clearColor());
    bubble_->setAutoresizingMask(FlexibleBottomMargin);
    bubble_->setOptimizeOpaque(true);
    imgView_ = std::make_shared<ImageView>();
    imgView_->setAutoresizingMask(FlexibleTopMargin);
    displayLabel_ = std::make_shared<Label>();
    displayLabel_->setFont(UICache::boldSystemFontOfSize(12));
    displayLabel_->setBackgroundColor(Color::clearColor());
    displayLabel_->setOpaque(false);
    displayLabel_->setAutoresizingMask(FlexibleTopMargin);
    outgoingMsgStatusView_ = std::make_shared<ImageView>();
    outgoingMsgStatusView_->setBackgroundColor(Color::clearColor());
    outgoingMsgStatusView_->setOpaque(false);
    contentView()->addSubview(bubble_);
    contentView()->addSubview(imgView_);
    contentView()->addSubview(displayLabel_);
    // Added last so that it lies over the balloon, whose edge it overlaps.
    contentView()->addSubview(outgoingMsgStatusView_);
}

BubbleTableViewCell::~BubbleTableViewCell() = default;

MessageViewItem* BubbleTableViewCell::item() const
{
    return bubble_->messageViewItem().get();
}

// The same item again keeps a slide that is still waiting and the status picture; a different one
// drops both. A null item leaves the style null, and doLayout then returns early.
void BubbleTableViewCell::setMessageViewItem(const std::shared_ptr<MessageViewItem>& item)
{
    if (item != bubble_->messageViewItem()) {
        // The queued call would otherwise send the new row's balloon to the old row's target. Call
        // and target go together, because doLayout takes a set slideTarget_ to mean that a call is
        // already queued.
        RunLoop::cancel(lifetime_, QStringLiteral("slideIn"));
        slideTarget_.reset();
        outgoingMsgStatusView_->setImage(Image());
        // renderStatusImageForItem reads this alpha: left above 0, it would make a long confirmed
        // message in the new row flash its picture and fade.
        outgoingMsgStatusView_->setAlpha(0);
    }
    bubble_->setMessageViewItem(item);
    bubble_->setStyle(item ? item->style() : nullptr);
    setNeedsLayout();
    // A reused cell is laid out for its new row at once: drawn before, its balloon would show the
    // new text in the previous row's size, cut.
    layoutIfNeeded();
}

void BubbleTableViewCell::willDisplay()
{
    setNeedsLayout();
}

void BubbleTableViewCell::layoutSubviews()
{
    // doLayout reads the content view's bounds, so the base class gets its turn with them first.
    TableViewCell::layoutSubviews();
    doLayout();
}

void BubbleTableViewCell::doLayout()
{
    const std::shared_ptr<MessageViewItem> row = bubble_->messageViewItem();
    const std::shared_ptr<BubbleStyle> style = row ? row->style() : nullptr;
    if (!row || !row->message() || !style)
        return;
    InstantMessage& message = *row->message();
    const QRectF content = contentView()->bounds();
    const QSizeF textSize = row->textSizeForTableWidth(content.width());
    const bool animate = row->needAnimation();
    const bool left = style->isLeftAligned();
    const bool nameBelow = style->isShowingBuddyDisplayBelowBubble();

    const QSizeF size = style->bubbleSizeForTextSize(textSize);
    // In a 320 wide row a 200 wide right balloon starts at 120, and the icon shift below takes it
    // to 86.
    QRectF rect(left ? 1 : content.right() - size.width(), 4, size.width(), size.height());

    if (style->isShowingBuddyIcon()) {
        imgView_->setAlpha(1);
        const qreal x = left ? kIconMargin : content.right() - kIconSide - kIconMargin;
        // With the row's bottom at 80 the icon box starts at 43, or at 31 when a name is shown
        // below.
        const qreal y = content.bottom() - (kIconSide + 5 + (nameBelow ? 12 : 0));
        const std::shared_ptr<Account> sender = message.fromIMAccount();
        Image icon = sender ? sender->iconForDisplay() : Image();
        if (icon.isNull())
            icon = Icon::noIconImageMedium();
        imgView_->setImage(icon);
        imgView_->setFrame(
            ImageHelpers::rectInBoundsKeepAspectRatio(icon, QRectF(x, y, kIconSide, kIconSide)));
        imgView_->setAutoresizingMask(left ? (FlexibleRightMargin | FlexibleTopMargin)
                                           : (FlexibleLeftMargin | FlexibleTopMargin));
        rect.translate(left ? kIconGap : -kIconGap, 0);
    } else {
        imgView_->setAlpha(0);
    }

    if (nameBelow) {
        displayLabel_->setAlpha(1);
        const std::shared_ptr<BuddyAccount> contact = message.buddyAccount();
        displayLabel_->setText(contact ? contact->display() : message.buddyUsername());
        displayLabel_->setFrame(QRectF(2, content.bottom() - 18, content.width() - 4, 18));
        displayLabel_->setTextColor(UICache::colorWithWhite(0.25f, 1));
        displayLabel_->setShadowColor(UICache::colorWithWhite(0.85f, 1));
        displayLabel_->setShadowOffset(QSizeF(0, 1));
        displayLabel_->setTextAlignment(left ? TextAlignment::Left : TextAlignment::Right);
    } else {
        displayLabel_->setAlpha(0);
    }

    // The first pass sees animate; later passes before the slide see just slideTarget_. They must
    // stay in this branch, or the balloon would appear at rest and then slide.
    if ((animate && left) || slideTarget_) {
        // A new cell lays out first at its default width and again at the row's: the balloon
        // slides to where the latest layout puts it.
        bubble_->setFrame(QRectF(-rect.width(), 0, rect.width(), rect.height()));
        bubble_->setAlpha(0);
        // Queued once; further passes merely replace the target that the call will read.
        if (!slideTarget_)
            RunLoop::performLater(lifetime_, QStringLiteral("slideIn"), 0, [this] {
                const QRectF target = slideTarget_.value_or(bubble_->frame());
                // Cleared before the slide starts, so that the next layout places the balloon
                // normally again.
                slideTarget_.reset();
                animateIncomingBubble(target);
            });
        slideTarget_ = rect;
    } else {
        bubble_->setFrame(rect);
        bubble_->setAlpha(1);
        bubble_->setAutoresizingMask(left && !animate ? FlexibleRightMargin : FlexibleLeftMargin);
    }
    // Reported to the item rather than kept in the cell, since the cell is reused for other rows.
    if (animate)
        row->doneAnimation();

    if (!wantsStatusImage(message)) {
        outgoingMsgStatusView_->setAlpha(0);
        return;
    }
    // The 24 wide picture covers 8 of the balloon and sticks out 16: 192 to 216 beside a left
    // balloon ending at 200, 104 to 128 beside a right one starting at 120.
    const qreal x = left ? rect.right() - 8 : rect.left() - 16;
    outgoingMsgStatusView_->setFrame(
        QRectF(x, rect.center().y() - kStatusSide / 2, kStatusSide, kStatusSide));
    renderStatusImageForItem(*row, message);
}

void BubbleTableViewCell::updateOutgoingStatusImage()
{
    const std::shared_ptr<MessageViewItem> row = bubble_->messageViewItem();
    if (!row || !row->message() || !wantsStatusImage(*row->message())) {
        outgoingMsgStatusView_->setImage(Image());
        outgoingMsgStatusView_->setAlpha(0);
        return;
    }
    Log::debug([&] {
        return QStringLiteral("updateOutgoingStatusImage: %1").arg(row->message()->outgoingMessageState());
    });
    renderStatusImageForItem(*row, *row->message());
}

void BubbleTableViewCell::renderStatusImageForItem(MessageViewItem& row, InstantMessage& message)
{
    ImageView& status = *outgoingMsgStatusView_;
    switch (message.outgoingMessageState()) {
    // A send error keeps the waiting picture; the failure picture is for OutgoingFailed.
    case InstantMessage::OutgoingNew:
    case InstantMessage::OutgoingSendError:
        status.setImage(Image::named(QStringLiteral("msg_waiting.png")));
        status.setAlpha(1);
        break;
    case InstantMessage::OutgoingSending:
        status.setImage(Image::named(QStringLiteral("msg_sent.png")));
        status.setAlpha(1);
        break;
    case InstantMessage::OutgoingConfirmed:
        // While the item's time check holds, the picture shows in full. After that a visible
        // picture fades and a hidden one is left alone, so an old message scrolled into view shows
        // nothing.
        if (row.showConfirmStatusIndicatorBasedOnCurrentTime()) {
            status.setImage(Image::named(QStringLiteral("msg_confirmed.png")));
            status.setAlpha(1);
        } else if (status.alpha() > 0) {
            status.setImage(Image::named(QStringLiteral("msg_confirmed.png")));
            View::animate(kConfirmFadeDuration, [this] { outgoingMsgStatusView_->setAlpha(0); });
        }
        break;
    case InstantMessage::OutgoingFailed:
        status.setImage(Image::named(QStringLiteral("msg_send_failed.png")));
        status.setAlpha(1);
        break;
    default:
        status.setImage(Image());
        status.setAlpha(0);
        break;
    }
}

// Starts from the frame left of the row, at alpha 0, that doLayout has set.
void BubbleTableViewCell::animateIncomingBubble(const QRectF& rect)
{
    View::animate(
        kSlideInDuration, 0, AnimationCurve::EaseOut,
        [this, rect] {
            bubble_->setFrame(rect);
            bubble_->setAlpha(1);
            bubble_->setAutoresizingMask(FlexibleRightMargin);
        },
        {}, lifetime_);
}

// Waits one second, then fades for kConfirmFadeDuration; the image itself stays set.
void BubbleTableViewCell::animateConfirm()
{
    View::animate(
        kConfirmFadeDuration, 1.0, AnimationCurve::EaseInOut, [this] { outgoingMsgStatusView_->setAlpha(0); },
        {}, lifetime_);
}
