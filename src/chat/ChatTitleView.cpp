/*
 * Draws a chat's title as one centred group of presence picture, name and service icon, with the
 * drawer handle beneath. The chat is taken from the window once, at construction, and its
 * observers merely ask for a redraw; every drawing pass reads title, pictures and orientation
 * afresh. The name is placed first, because both pictures are positioned from where it starts and
 * how wide it came out.
 */
#include "chat/ChatTitleView.h"

#include "chat/DrawerChatWindow.h"
#include "foundation/Log.h"
#include "model/ChatStream.h"
#include "model/MetaChat.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Window.h"
#include "shell/GUI.h"
#include "shell/ServiceIcons.h"
#include "shell/UICache.h"

#include <cmath>

namespace {

constexpr qreal kMinimumTitleSize = 14;

} // namespace

ChatTitleView::ChatTitleView(const std::shared_ptr<DrawerChatWindow>& window)
    : Control(QRectF(0, 0, 400, 44)), chat_(window ? window->chatStream() : nullptr), chatController_(window)
{
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    // A change of size, as on rotation, redraws the title instead of stretching the old picture;
    // font and handle depend on the orientation.
    setContentMode(ContentMode::Redraw);
    if (chat_) {
        const auto redraw = [this](const Notification&) { setNeedsDisplay(); };
        // The callbacks capture this bare, so they are registered under lifetime_, a member of the
        // view.
        chat_->addBuddyStatusChangeObserver(lifetime_, redraw);
        chat_->addBuddyIconChangeObserver(lifetime_, redraw);
        CurrentChatPeerChangeNotification.observe(lifetime_, chat_, redraw);
    }
    InstanceCount::created("ChatTitleView");
}

ChatTitleView::~ChatTitleView()
{
    InstanceCount::destroyed("ChatTitleView");
}

void ChatTitleView::willMoveToSuperview(View* newSuperview)
{
    // The superview is null on removal; the frame then stays as it was.
    if (newSuperview != nullptr)
        setFrame(newSuperview->bounds());
}

bool ChatTitleView::isPortrait() const
{
    // Outside a window there is no orientation to ask for, and the title counts as portrait.
    const Window* shownIn = window();
    return shownIn == nullptr || interfaceOrientationIsPortrait(shownIn->interfaceOrientation());
}

Font ChatTitleView::titleFont() const
{
    return UICache::boldSystemFontOfSize(isPortrait() ? 20 : 16);
}

void ChatTitleView::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    const qreal right = std::floor(b.right());
    const qreal bottom = std::floor(b.bottom());
    if (chat_) {
        const Image mode = chat_->modeImage();
        const Image service = ServiceIcons::image16x(chat_->service());
        const Font font = titleFont();
        const qreal titleHeight = std::floor(font.pointSize());
        const qreal x = std::floor(mode.size().width() + 10);
        // Both sides reserve their picture plus 10 points. In a bar 200 wide with a 12-point
        // presence picture and a 16-point service icon, x is 22 and the name gets 200 - 22 - 26 =
        // 152.
        const qreal textWidth = right - x - std::floor(service.size().width() + 10);
        // Centres a line taken as 1.25 times the font size: with size 20 in a bar 44 high, (44 -
        // 25) * 0.5 = 9.5, floored to 9.
        const qreal top = std::floor((bottom - 1.25 * titleHeight) * 0.5);
        const QString title = chat_->title();

        g.saveGState();
        g.setFillColor(Color::fromWhite(0.2));
        CGContextSetSinglePointShadowWithColor_BackwardsCompatible(g, 1, Color::whiteColor());
        qreal titleX = x;
        // Measured against a generous 1000 points rather than textWidth, so the comparison below
        // sees the name's natural width and not one already cut to fit.
        qreal titleWidth =
            StringDrawing::sizeWithFont(title, font, 1000, LineBreakMode::TailTruncation).width();
        if (titleWidth <= textWidth) {
            // With 152 points available and a name 100 wide, the name starts at 22 + 26 = 48, and
            // the 12-point presence picture lands at 48 - 10 - 12 = 26.
            titleX = x + std::floor((textWidth - titleWidth) / 2);
            StringDrawing::drawAtPoint(g, title, QPointF(titleX, top), font);
        } else {
            qreal used = font.pointSize();
            // A name too long starts at x and may shrink to the minimum size before it is
            // truncated. The width actually drawn replaces the measured one, so the service icon
            // follows the visible text.
            titleWidth = StringDrawing::drawAtPoint(g, title, QPointF(x, top), textWidth, font,
                                                    kMinimumTitleSize, &used, LineBreakMode::TailTruncation,
                                                    BaselineAdjustment::AlignCenters)
                             .width();
        }
        // Ends the shadow and fill colour set for the name, so the pictures are drawn without
        // them.
        g.restoreGState();

        if (!mode.isNull())
            mode.drawAtPoint(g, QPointF(titleX - 10 - mode.size().width(),
                                        std::floor((bottom - mode.size().height()) * 0.5)));
        if (!service.isNull())
            service.drawAtPoint(g, QPointF(std::floor(titleX + titleWidth + 10), top + 2), BlendMode::Normal,
                                0.85);
    }
    const std::shared_ptr<DrawerChatWindow> window = chatController_.lock();
    // With the window gone the handle is still drawn; only a window whose toolbar is shown
    // suppresses it.
    if (window && window->isToolbarShown())
        return;
    const Image handle = Image::named(isPortrait() ? QStringLiteral("drawer_handle.png")
                                                   : QStringLiteral("drawer_handle_landscape.png"));
    handle.drawAtPoint(
        g, QPointF(std::floor((b.width() - handle.size().width()) / 2), bottom - handle.size().height()));
}
