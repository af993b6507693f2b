/*
 * Turns a message or a label into a transcript row that can tell its size at a given wrap width.
 * The factories fix the kind and, for a message that is no error, choose the content object that
 * lays the text out. Sizes then pass through caches keyed by width, one for full sizes and one for
 * heights alone, so that a long transcript can be laid out cheaply. State changes of an outgoing
 * message reach the balloon through the owning table, and are dropped while the row has no owner.
 */
#include "chat/MessageViewItem.h"

#include "chat/Bubble.h"
#include "chat/BubbleGut.h"
#include "chat/BubbleStyle.h"
#include "chat/BubbleStyleProvider.h"
#include "chat/BubbleTableView.h"
#include "chat/BubbleTableViewCell.h"
#include "chat/FileTransferBubbleGut.h"
#include "foundation/Log.h"
#include "model/ChatRoomEventItemDerived.h"
#include "model/DomainPort.h"
#include "model/FileTransfer.h"
#include "model/InstantMessage.h"
#include "model/Service.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SteadyClock.h"
#include "platform/graphics/StringDrawing.h"

#include <cmath>

namespace {

constexpr qreal kLabelWidthPortrait = 320;
constexpr qreal kLabelWidthLandscape = 480;
constexpr qreal kMaxTextHeight = 4000;

} // namespace

MessageViewItem::MessageViewItem(Kind kind) : kind_(kind)
{
    InstanceCount::created("MessageViewItem");
}

MessageViewItem::~MessageViewItem()
{
    InstanceCount::destroyed("MessageViewItem");
}

std::shared_ptr<MessageViewItem>
MessageViewItem::initWithMessage(const std::shared_ptr<InstantMessage>& message,
                                 std::weak_ptr<Navigator> navigator)
{
    if (!message)
        return nullptr;
    // The constructor is private, out of make_shared's reach, so the row is made with new.
    std::shared_ptr<MessageViewItem> item(
        new MessageViewItem(message->isError() ? Kind::Error : Kind::Message));
    item->message_ = message;
    // An error row keeps its message but gets no content and follows no state; errorMessage()
    // supplies its text.
    if (!message->isError())
        item->setUpMessage(std::move(navigator));
    return item;
}

void MessageViewItem::setUpMessage(std::weak_ptr<Navigator> navigator)
{
    const std::shared_ptr<InstantMessage>& m = message_;
    if (auto transfer = std::dynamic_pointer_cast<FileTransfer>(m)) {
        // The content gets a plain pointer back to the row that owns it; a shared one would keep
        // both alive in a circle.
        content_ = std::make_shared<FileTransferBubbleGut>(transfer, this, std::move(navigator));
    } else {
        if (m->parse()) {
            Log::debug(QStringLiteral("message parsed, storing"));
            // Never while the row is measured or drawn: the store runs on the next turn, and
            // even when the row is gone by then, so the cut is not made again next time.
            RunLoop::performLater(Owner(), 0, [m] { DomainPort::store(m); });
        }
        // Must come after parse(), which settles the state. Plain text leaves content_ null, and
        // the measuring methods then lay out the message's display text themselves.
        if (m->parseState() == InstantMessage::ParsePlainText) {
            Log::debug(QStringLiteral("plain text message, skip gut"));
        } else if (!m->cachedSegments().isEmpty()) {
            Log::debug(QStringLiteral("complex message, already parsed, cached"));
            content_ = std::make_shared<BubbleGut>(m->cachedSegments(), BubbleStyle::bubbleTextFont());
        } else {
            Log::debug(QStringLiteral("complex message, not parsed, reparse"));
            // A message without an account is parsed by the rules of ServiceZW.
            const std::int32_t service = m->userAccount() ? m->userAccount()->service() : ServiceZW;
            content_ = std::make_shared<BubbleGut>(m->text(), service, BubbleStyle::bubbleTextFont());
        }
        needAnimation_ = true;
    }
    if (m->isOutgoing()) {
        MsgOutgoingStateChangeNotification.observe(lifetime_, m, [this] { onMessageOutgoingStateChanged(); });
    }
}

std::shared_ptr<MessageViewItem> MessageViewItem::initWithDate(const QDateTime& date)
{
    std::shared_ptr<MessageViewItem> item(new MessageViewItem(Kind::Date));
    item->labelDate_ = date;
    return item;
}

std::shared_ptr<MessageViewItem> MessageViewItem::initWithTimestamp(const QDateTime& time)
{
    std::shared_ptr<MessageViewItem> item(new MessageViewItem(Kind::Time));
    item->labelTimestamp_ = time;
    return item;
}

std::shared_ptr<MessageViewItem>
MessageViewItem::initWithPeerChange(const std::shared_ptr<BuddyAccount>& contact, const QDateTime& time)
{
    std::shared_ptr<MessageViewItem> item(new MessageViewItem(Kind::PeerChange));
    item->contact_ = contact;
    item->modeChangeTimestamp_ = time;
    return item;
}

std::shared_ptr<MessageViewItem>
MessageViewItem::initWithModeChange(std::int32_t mode, const QDateTime& time,
                                    const std::shared_ptr<BuddyAccount>& contact)
{
    std::shared_ptr<MessageViewItem> item(new MessageViewItem(Kind::ModeChange));
    item->mode_ = mode;
    item->modeChangeTimestamp_ = time;
    item->contact_ = contact;
    return item;
}

std::shared_ptr<MessageViewItem>
MessageViewItem::initWithChatRoomEventItem(const std::shared_ptr<ChatRoomEventItemDerived>& event)
{
    std::shared_ptr<MessageViewItem> item(new MessageViewItem(Kind::ChatRoomEvent));
    item->roomEvent_ = event;
    item->contact_ = event ? event->buddyAccount() : nullptr;
    return item;
}

std::shared_ptr<BubbleStyle> MessageViewItem::style() const
{
    // An error row has a message too and would get a style here, so the sizing methods check the
    // kind before they ask.
    if (!message_)
        return nullptr;
    if (std::shared_ptr<BubbleStyle> installed = message_->style())
        return installed;
    return BubbleStyleProvider().styleFor(message_->styleKind());
}

QSizeF MessageViewItem::measure(qreal textWidth) const
{
    // Labels know two widths only: a text width of 300 gives 320, one of 400 gives 480. The height
    // does not depend on the width.
    const qreal labelWidth = textWidth > kLabelWidthPortrait ? kLabelWidthLandscape : kLabelWidthPortrait;
    switch (kind_) {
    case Kind::Date:
        return QSizeF(labelWidth, 22);
    case Kind::Error:
    case Kind::Time:
    case Kind::PeerChange:
    case Kind::ModeChange:
    case Kind::ChatRoomEvent:
        return QSizeF(labelWidth, 20);
    case Kind::Message:
        break;
    }
    // Layout works in whole points, rounded down so that the text is not wrapped wider than its
    // room: 250.7 wraps at 250.
    const int width = int(std::trunc(textWidth));
    if (content_)
        return content_->size(width);
    return StringDrawing::sizeWithFont(message_->textForDisplay(), BubbleStyle::bubbleTextFont(),
                                       QSizeF(width, kMaxTextHeight), LineBreakMode::WordWrap);
}

// Keeps the two widths used last, newest first. Asked for 300, 460 and 300 again, the third call
// only swaps the slots; a following 500 then pushes out 460 and keeps 300. The width is the whole
// key, so this relies on the row's text staying the same once measured.
QSizeF MessageViewItem::textSizeForWidth(qreal textWidth)
{
    if (measured_[0].width == textWidth)
        return measured_[0].size;
    if (measured_[1].width == textWidth) {
        std::swap(measured_[0], measured_[1]);
        return measured_[0].size;
    }
    measured_[1] = measured_[0];
    measured_[0] = Measured{textWidth, measure(textWidth)};
    return measured_[0].size;
}

QSizeF MessageViewItem::textSizeForTableWidth(qreal tableWidth)
{
    const std::shared_ptr<BubbleStyle> s = kind_ == Kind::Message ? style() : nullptr;
    return textSizeForWidth(s ? s->textWidthForTableWidth(tableWidth) : kLabelWidthPortrait);
}

QSizeF MessageViewItem::portraitTextSize()
{
    const std::shared_ptr<BubbleStyle> s = kind_ == Kind::Message ? style() : nullptr;
    return textSizeForWidth(s ? s->textWidthPortrait() : kLabelWidthPortrait);
}

QSizeF MessageViewItem::landscapeTextSize()
{
    const std::shared_ptr<BubbleStyle> s = kind_ == Kind::Message ? style() : nullptr;
    return textSizeForWidth(s ? s->textWidthLandscape() : kLabelWidthLandscape);
}

QSizeF MessageViewItem::textSize(InterfaceOrientation orientation)
{
    return interfaceOrientationIsLandscape(orientation) ? landscapeTextSize() : portraitTextSize();
}

qreal MessageViewItem::textHeightForWidth(qreal textWidth)
{
    // Read without swapping, so asking for a height does not change which width is dropped next.
    for (const Measured& m : measured_) {
        if (m.width == textWidth)
            return m.size.height();
    }
    if (kind_ != Kind::Message)
        return textSizeForWidth(textWidth).height();
    // The width a balloon's text needs takes a second layout, and most rows of a long
    // transcript are never on screen: it waits until the balloon shows.
    if (heightOnly_.width == textWidth)
        return heightOnly_.size.height();
    const int width = int(std::trunc(textWidth));
    if (content_) {
        // The width in this size is 0 because it was not worked out. That is why it has a slot of
        // its own: in measured_ it would be handed out as a full size.
        heightOnly_ = Measured{textWidth, QSizeF(0, content_->height(width))};
    } else {
        // A short plain line is one line high without a layout.
        const Font font = BubbleStyle::bubbleTextFont();
        // When one line is not certain, the full measurement is made and kept in measured_, where
        // the next call finds it.
        if (!StringDrawing::isSurelyOneLine(message_->textForDisplay(), font, StringDrawing::wrapWidth(width)))
            return textSizeForWidth(textWidth).height();
        heightOnly_ = Measured{textWidth, QSizeF(0, font.lineHeight())};
    }
    return heightOnly_.size.height();
}

qreal MessageViewItem::cellHeightNoPadding(qreal tableWidth)
{
    // The style is looked up once: every incoming message's row asks for its height.
    const std::shared_ptr<BubbleStyle> s = kind_ == Kind::Message ? style() : nullptr;
    return heightForTextSize(
        QSizeF(0, textHeightForWidth(s ? s->textWidthForTableWidth(tableWidth) : kLabelWidthPortrait)), s.get());
}

qreal MessageViewItem::cellHeightNoPadding(InterfaceOrientation orientation)
{
    const QSizeF size = textSize(orientation);
    // The temporary shared pointer from style() lives until the whole statement is done, so the
    // plain pointer stays valid during the call.
    return heightForTextSize(size, kind_ == Kind::Message ? style().get() : nullptr);
}

qreal MessageViewItem::heightForTextSize(const QSizeF& size, const BubbleStyle* s) const
{
    if (kind_ == Kind::Message)
        return s ? s->rowHeightForTextSize(size) : size.height();
    // A date row comes to 22 + 4 = 26 and a time row to 20 + 4 = 24, while a presence change stays
    // at 20.
    const bool padded = kind_ == Kind::Date || kind_ == Kind::Time || kind_ == Kind::ChatRoomEvent;
    return size.height() + (padded ? 4 : 0);
}

QString MessageViewItem::errorMessage() const
{
    if (!message_)
        return QString();
    return QStringLiteral("[Error %1] %2").arg(message_->errorCode()).arg(message_->text());
}

QDateTime MessageViewItem::timestampForDisplayPurposes() const
{
    // Covers message and error rows alike; the switch below sees only labels. Time rows take the
    // default branch and end at labelTimestamp_.
    if (message_)
        return message_->serverTime();
    switch (kind_) {
    case Kind::ChatRoomEvent:
        return roomEvent_ ? roomEvent_->serverTime() : QDateTime();
    case Kind::PeerChange:
    case Kind::ModeChange:
        return modeChangeTimestamp_;
    case Kind::Date:
        return labelDate_;
    default:
        break;
    }
    return labelTimestamp_;
}

bool MessageViewItem::showConfirmStatusIndicatorBasedOnCurrentTime() const
{
    // Confirmed at 100.0, the tick shows at 101.5 and is gone at 102.0, as the comparison is
    // strict.
    return SteadyClock::now() - confirmedTs_ < kConfirmShowSeconds;
}

void MessageViewItem::onMessageOutgoingStateChanged()
{
    const bool confirmed = message_->outgoingMessageState() == InstantMessage::OutgoingConfirmed;
    // Taken before the picture is chosen, or the tick would fade at once instead of showing.
    if (confirmed)
        confirmedTs_ = SteadyClock::now();
    doUpdateStatusImage();
    // Nothing else happens when the tick runs out, so a second update is queued for that moment.
    // It is bound to lifetime_ because the row may be gone by then.
    if (confirmed)
        RunLoop::performLater(lifetime_, QStringLiteral("confirmed"), kConfirmShowSeconds,
                              [this] { doUpdateStatusImage(); });
}

void MessageViewItem::doUpdateStatusImage()
{
    if (owner_ == nullptr)
        return;
    // The cell is looked up afresh for each update and not stored, since table cells are reused
    // for other rows.
    if (BubbleTableViewCell* cell = owner_->cellForMessageItem(this))
        cell->updateOutgoingStatusImage();
}

void MessageViewItem::invalidateView()
{
    if (owner_ == nullptr)
        return;
    if (BubbleTableViewCell* cell = owner_->cellForMessageItem(this))
        cell->bubble()->setNeedsDisplay();
}
