#include "chat/UnreadView.h"

#include "chat/Bubble.h"
#include "chat/BubbleStyle.h"
#include "chat/MessageViewItem.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/ChatHeading.h"
#include "model/ChatStream.h"
#include "model/InstantMessage.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "shell/UICache.h"

#include <algorithm>

namespace {

constexpr qreal kBubbleGap = 14;
constexpr qreal kLineX = 10;

} // namespace

UnreadView::UnreadView(std::shared_ptr<ChatHeading> chat, std::weak_ptr<Navigator> navigator)
    : View(QRectF(0, 0, kWidth, kEmptyHeight)), chat_(std::move(chat)), navigator_(std::move(navigator))
{
    InstanceCount::created("UnreadView");
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    setClipsToBounds(true);
    if (chat_ != nullptr) {
        ChatMessagePostedNotification.observe(lifetime_, chat_, [this] { refresh(true); });
        ChatUnreadChangeNotification.observe(lifetime_, chat_, [this] { refresh(false); });
    }
    refresh(false);
}

UnreadView::~UnreadView()
{
    InstanceCount::destroyed("UnreadView");
}

void UnreadView::refresh(bool animateNewest)
{
    for (const std::shared_ptr<Bubble>& bubble : bubbles_)
        bubble->removeFromSuperview();
    bubbles_.clear();
    if (moreLabel_ != nullptr)
        moreLabel_->removeFromSuperview();
    moreLabel_.reset();
    height_ = kEmptyHeight;
    unreadCount_ = chat_ != nullptr ? chat_->unreadMessageCount() : 0;

    if (unreadCount_ > 0) {
        const bool invite = chat_->isInvite();
        // An invitation shows all it has; a chat only its newest messages, read narrowly.
        const int cap = invite ? unreadCount_ : std::max(0, Preferences::maxUnreadMessageCountInChatList());
        const InstantMessageList shown = chat_->newestUnreadMessages(std::min(cap, unreadCount_));
        for (qsizetype i = 0; i < shown.size(); ++i)
            addBubble(shown.at(i), animateNewest && i == shown.size() - 1);
        if (invite) {
            addLine(QStringLiteral("Room: %1").arg(chat_->roomDisplay()));
        } else if (unreadCount_ > shown.size()) {
            addLine(QStringLiteral("%1 more...").arg(unreadCount_ - shown.size()));
        }
    }
    setFrame(QRectF(frame().topLeft(), QSizeF(frame().width(), height_)));
    if (onChange_)
        onChange_();
}

void UnreadView::addBubble(const std::shared_ptr<InstantMessage>& message, bool animated)
{
    if (message == nullptr)
        return;
    const std::shared_ptr<MessageViewItem> item = MessageViewItem::initWithMessage(message, navigator_);
    const std::shared_ptr<BubbleStyle> style = item->style();
    if (style == nullptr)
        return;
    const QSizeF text = item->textSizeForWidth(kBubbleWidth - kTextInset);
    const QSizeF size(
        std::min(kBubbleWidth, style->bubbleWidthForTextSize(text)),
        style->bubbleHeightForTextSize(QSizeF(text.width(), std::min(text.height(), kMaxTextHeight))));
    const qreal width = bounds().width();
    const qreal x = style->isLeftAligned() ? 1 : width - size.width();
    auto bubble = std::make_shared<Bubble>(QRectF(QPointF(x, height_), size), style);
    bubble->setMessageViewItem(item);
    addSubview(bubble);
    if (animated) {
        const QRectF target = bubble->frame();
        bubble->setFrame(target.translated(style->isLeftAligned() ? -width : width, 0));
        const std::weak_ptr<View> weak = bubble;
        View::animate(kDefaultAnimationDuration, [weak, target] {
            if (const auto shown = weak.lock())
                shown->setFrame(target);
        });
    }
    bubbles_.push_back(bubble);
    height_ += text.height() + kBubbleGap;
}

void UnreadView::addLine(const QString& text)
{
    const Font font = UICache::italicSystemFontOfSize(BubbleStyle::bubbleTextFontSize() - 1);
    moreLabel_ =
        std::make_shared<Label>(QRectF(kLineX, height_, bounds().width() - kLineX, font.lineHeight() + 4));
    moreLabel_->setFont(font);
    moreLabel_->setTextColor(Color::darkGrayColor());
    moreLabel_->setBackgroundColor(Color::clearColor());
    moreLabel_->setOpaque(false);
    moreLabel_->setText(text);
    addSubview(moreLabel_);
    height_ += moreLabel_->frame().height();
}
