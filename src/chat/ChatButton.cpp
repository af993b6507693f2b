/*
 * Draws one chat's icon with its unread badge and passes highlighting and switching on to the menu
 * that is its parent. The chat is looked up through the weak window pointer at each use, while the
 * icon is looked up once and kept.
 */
#include "chat/ChatButton.h"

#include "chat/ChatMenuView.h"
#include "chat/DrawerChatWindow.h"
#include "foundation/Log.h"
#include "model/ChatStream.h"
#include "platform/graphics/Graphics.h"
#include "shell/BadgePainter.h"
#include "shell/GUI.h"
#include "shell/ImageHelpers.h"
#include "shell/UICache.h"

ChatButton::ChatButton(ChatMenuView* parent, const std::shared_ptr<DrawerChatWindow>& window)
    : View(QRectF(0, 0, kSize, kSize)), parent_(parent), chatController_(window)
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    InstanceCount::created("ChatButton");
}

ChatButton::~ChatButton()
{
    InstanceCount::destroyed("ChatButton");
}

const Image& ChatButton::icon()
{
    if (!iconMade_) {
        // Set before the lookup, so a window that has already gone settles on the default picture
        // without being asked again.
        iconMade_ = true;
        const std::shared_ptr<DrawerChatWindow> window = chatController_.lock();
        const std::shared_ptr<ChatStream> chat = window ? window->chatStream() : nullptr;
        icon_ = chat ? chat->iconForDisplay() : Image();
        if (icon_.isNull()) {
            icon_ = Image::named(QStringLiteral("no_icon_dark.png"));
            isNoIcon_ = true;
        }
    }
    return icon_;
}

void ChatButton::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    setNeedsDisplay();
    if (parent_ == nullptr)
        return;
    // Unselecting passes a bare pointer, null if the window has gone; the temporary from lock()
    // keeps a live window until the call returns.
    if (highlighted)
        parent_->updateSelected(chatController_.lock());
    else
        parent_->updateUnselected(chatController_.lock().get());
}

void ChatButton::switchToChat()
{
    const std::shared_ptr<DrawerChatWindow> window = chatController_.lock();
    if (parent_ != nullptr && window && !parent_->isActiveChat(window.get()))
        parent_->switchToChat(window);
}

void ChatButton::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    if (highlighted_) {
        GUI::fill(g, b, 14, UICache::colorWithWhite(1, 0.8f));
        // Inset by 2 with the radius down from 14 to 12, so the light plate below shows as an even
        // rim.
        GUI::fill(g, b.adjusted(2, 2, -2, -2), 12, UICache::colorWithWhite(0, 0.8f));
    }
    // Must come before isNoIcon_ is read, since the first call to icon() sets that flag.
    const Image& picture = icon();
    // Saved so that the shadow falls on the icon and not on the badge.
    g.saveGState();
    if (isNoIcon_)
        g.setShadow(QSizeF(0, 1), 1, UICache::colorWithWhite(0, 0.3f));
    else
        g.setShadow(QSizeF(0, 2), 2, UICache::colorWithWhite(0, 0.5f));
    ImageHelpers::drawInRectKeepAspectRatio(picture, g, QRectF(12, 12, 48, 48), 1.0f);
    g.restoreGState();

    const std::shared_ptr<DrawerChatWindow> window = chatController_.lock();
    const std::shared_ptr<ChatStream> chat = window ? window->chatStream() : nullptr;
    if (chat && chat->unreadMessageCount() > 0)
        BadgePainter::paintBadgeCount(g, chat->unreadMessageCount(), Color::whiteColor(),
                                      UICache::colorWithRed(0.851f, 0, 0.039f, 1), QPointF(58, 14), true,
                                      false, true);
}
