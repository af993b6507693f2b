/*
 * Draws the title of one chat window with an icon on either side, and can tell which window that
 * is. setChatController swaps the window and asks for a redraw; drawRect then locks the weak
 * reference and reads the chat afresh, drawing nothing once the window or its chat is gone. The
 * title is placed first, since both icons are positioned from its drawn width.
 */
#include "chat/ChatLabel.h"

#include "chat/DrawerChatWindow.h"
#include "foundation/Log.h"
#include "model/ChatStream.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "shell/ServiceIcons.h"
#include "shell/UICache.h"

#include <cmath>

ChatLabel::ChatLabel()
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    setUserInteractionEnabled(false);
    InstanceCount::created("ChatLabel");
}

ChatLabel::~ChatLabel()
{
    InstanceCount::destroyed("ChatLabel");
}

void ChatLabel::setChatController(const std::shared_ptr<DrawerChatWindow>& window)
{
    chatController_ = window;
    // Kept only to compare addresses in isShowing, never dereferenced; the expired() check there
    // stops a new window at a freed address from passing for the old one.
    shown_ = window.get();
    setNeedsDisplay();
}

bool ChatLabel::isShowing(const DrawerChatWindow* window) const
{
    return window != nullptr && shown_ == window && !chatController_.expired();
}

void ChatLabel::drawRect(Graphics& g, const QRectF&)
{
    const std::shared_ptr<DrawerChatWindow> window = chatController_.lock();
    const std::shared_ptr<ChatStream> chat = window ? window->chatStream() : nullptr;
    if (!chat)
        return;
    const QRectF b = bounds();
    const Image mode = chat->modeImage();
    const Image service = ServiceIcons::image16x(chat->service());
    const Font font = UICache::boldSystemFontOfSize(int(kFontSize));
    const qreal x0 = std::floor(mode.size().width() + 8);
    // For a width of 200 and icons 16 wide, x0 is 24 and room is 200 - 24 - 24 = 152.
    const qreal room = std::floor(b.right() - x0 - (service.size().width() + 8));
    const qreal top = std::floor((b.height() - kFontSize) / 2 - 3);
    const QString title = chat->title();

    g.saveGState();
    g.setFillColor(Color::whiteColor());
    qreal titleWidth = StringDrawing::sizeWithFont(title, font, 1000, LineBreakMode::TailTruncation).width();
    if (titleWidth <= room) {
        StringDrawing::drawInRect(g, title, QRectF(x0, top, room, kFontSize), font,
                                  LineBreakMode::TailTruncation, TextAlignment::Center);
    } else {
        // A title wider than room shrinks down to 12 points before it is cut; the width actually
        // drawn replaces the measured one for the icons below.
        qreal used = font.pointSize();
        titleWidth =
            StringDrawing::drawAtPoint(g, title, QPointF(x0, top), room, font, kMinimumFontSize, &used,
                                       LineBreakMode::TailTruncation, BaselineAdjustment::AlignBaselines)
                .width();
    }
    g.restoreGState();

    // A title 100 wide in a room of 152 starts at 24 + 26 = 50.
    const qreal titleLeft = x0 + std::floor((room - titleWidth) / 2);
    const qreal middle = b.height() / 2;
    if (!mode.isNull())
        mode.drawAtPoint(
            g, QPointF(titleLeft - 8 - mode.size().width(), std::floor(middle - mode.size().height() / 2)));
    if (!service.isNull())
        service.drawAtPoint(
            g,
            QPointF(std::floor(titleLeft + titleWidth + 8), std::floor(middle - service.size().height() / 2)),
            BlendMode::Normal, 0.7);
}
