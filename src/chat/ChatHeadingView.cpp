/*
 * Draws a chat's heading in one pass and repaints it when the peer changes. The constructor
 * subscribes to the chat, the handlers only mark the view for redraw, and drawRect reads icon,
 * title, service and status afresh from the chat, so no copy of them can go stale. The
 * subscriptions hang on observers_. With a null chat nothing is observed or drawn.
 */
#include "chat/ChatHeadingView.h"

#include "model/Account.h"
#include "model/ChatStream.h"
#include "model/MetaChat.h"
#include "model/Resource.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "shell/GUI.h"
#include "shell/ServiceIcons.h"
#include "shell/UICache.h"

#include <algorithm>
#include <cmath>

ChatHeadingView::ChatHeadingView(std::shared_ptr<ChatStream> chat) : Control(QRectF()), chat_(std::move(chat))
{
    setAutoresizingMask(FlexibleRightMargin | FlexibleHeight);
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    setContentMode(ContentMode::Redraw);
    if (!chat_)
        return;
    chat_->addBuddyStatusChangeObserver(observers_,
                                        [this](const Notification& n) { onBuddyStatusChange(n); });
    chat_->addBuddyIconChangeObserver(observers_, [this](const Notification& n) { onBuddyStatusChange(n); });
    CurrentChatPeerChangeNotification.observe(observers_, chat_, [this] { onChatPeerChange(); });
}

ChatHeadingView::~ChatHeadingView() = default;

// Notifications about other buddies are ignored. The peer is asked for on arrival instead of being
// remembered, so after a merged chat moves on, the new peer is the one compared.
void ChatHeadingView::onBuddyStatusChange(const Notification& notification)
{
    const std::shared_ptr<Account> peer = chat_ ? chat_->peerAccount() : nullptr;
    if (peer && notification.object().identity() == NotificationObject(peer).identity())
        setNeedsDisplay();
}

void ChatHeadingView::onChatPeerChange()
{
    setNeedsDisplay();
}

QSizeF ChatHeadingView::sizeThatFits(const QSizeF& size) const
{
    // Never lower than its two lines with the gap drawRect leaves around them, or the status
    // line's descenders fall below the view's edge.
    const qreal lines = UICache::boldSystemFontOfSize(16).lineHeight() + UICache::systemFontOfSize(13).lineHeight();
    return QSizeF(size.width() - 250, std::max(size.height(), lines + 4));
}

void ChatHeadingView::drawRect(Graphics& g, const QRectF& rect)
{
    if (!chat_)
        return;
    const qreal right = std::trunc(rect.right());
    const int bottom = int(rect.bottom());
    const Image mode = chat_->modeImage();
    const Image service = ServiceIcons::image16x(chat_->service());
    const Font titleFont = UICache::boldSystemFontOfSize(16);
    const Font statusFont = UICache::systemFontOfSize(13);

    const qreal x = std::trunc(mode.size().width() + 10);
    const int t = int(titleFont.pointSize());
    const int s = int(statusFont.pointSize());
    // All integers, so the division drops the half. With a height of 44 and fonts of 16 and 13,
    // titleTop is (44 - 16 - 13 - 4) / 2 = 5 and statusTop is 5 + 16 + 2 = 23.
    const int titleTop = (bottom - t - s - 4) / 2;
    // Room is kept for the service icon and its gap, so a title that fills the width still leaves
    // the icon inside the right edge.
    const qreal width = right - x - std::trunc(service.size().width() + 10);
    const int statusTop = titleTop + t + 2;

    const std::shared_ptr<Account> peer = chat_->peerAccount();
    const QString status = peer ? Resource::formatedDisplayStatusForAccount(*peer, false) : QString();
    g.saveGState();
    g.setFillColor(Color::fromWhite(0.2));
    CGContextSetSinglePointShadowWithColor_BackwardsCompatible(g, 1, Color::whiteColor());
    qreal actual = 0;
    const QSizeF title =
        StringDrawing::drawAtPoint(g, chat_->title(), QPointF(x, titleTop), width, titleFont, 14, &actual,
                                   LineBreakMode::TailTruncation, BaselineAdjustment::AlignCenters);
    const QSizeF statusSize = StringDrawing::drawAtPoint(g, status, QPointF(x, statusTop), width, statusFont,
                                                         LineBreakMode::TailTruncation);
    g.restoreGState();

    // Both icons are drawn after the state is restored, so the text's shadow does not fall on
    // them.
    mode.drawAtPoint(
        g, QPointF(x - 10 - mode.size().width(), std::trunc((bottom - mode.size().height()) * 0.5)));
    service.drawAtPoint(g, QPointF(x + title.width() + 10, titleTop + 2), BlendMode::Normal, 0.85);

    // The triangle after the longer of the two lines.
    const qreal m = std::trunc(std::max(title.width() + 26, statusSize.width()));
    const qreal top = (bottom - 5) / 2;
    g.saveGState();
    g.setFillColor(Color::fromWhite(0.25));
    g.setShadow(QSizeF(0, 1), 0, Color::fromWhite(0.9));
    g.beginPath();
    // With a presence icon 16 wide, x is 26. If the status is the longer line and 150 wide, it
    // ends at 176 and the triangle spans 188 to 198.
    g.moveTo(m + 38, top);
    g.addLineTo(m + 48, top);
    g.addLineTo(m + 43, top + 5);
    g.closePath();
    g.fillPath();
    g.restoreGState();
}
