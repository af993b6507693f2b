/*
 * Measures and paints one message as a small balloon. drawRect asks layoutForSize for two
 * rectangles, draws the cached balloon picture into the first and the text into the second. Both
 * methods take their wording from textForMessage, so the measured string is the drawn one. The
 * pictures are shared by all bubbles, while each bubble watches only its own outgoing message for
 * state changes. A null message draws nothing.
 */
#include "chat/ChatListBubble.h"

#include "chat/IncomingBubbleStyle.h"
#include "chat/OutgoingBubbleStyle.h"
#include "model/FileTransfer.h"
#include "model/InstantMessage.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "shell/ImageHelpers.h"
#include "shell/UICache.h"

namespace {

constexpr QSizeF kBalloonPictureSize(40, 25);
constexpr int kLeftCap = 19;
constexpr int kTopCap = 12;

Font textFont()
{
    return UICache::systemFontOfSize(int(ChatListBubble::kFontSize));
}

} // namespace

ChatListBubble::ChatListBubble(const QRectF& frame, std::shared_ptr<InstantMessage> message)
    : View(frame), message_(std::move(message))
{
    setContentMode(ContentMode::Left);
    setClipsToBounds(true);
    observeMessage();
}

ChatListBubble::~ChatListBubble() = default;

void ChatListBubble::setMessage(std::shared_ptr<InstantMessage> message)
{
    // Compared before the move, since afterwards message_ is the new one. The same message again
    // keeps its observer but still redraws, because its text or state may differ by now.
    const bool other = message != message_;
    message_ = std::move(message);
    if (other)
        observeMessage();
    setNeedsDisplay();
}

void ChatListBubble::observeMessage()
{
    // Dropped first, so the former message can no longer redraw this view, and a null or incoming
    // message leaves no observer.
    messageWatch_.reset();
    if (message_ == nullptr || !message_->isOutgoing())
        return;
    // A send that fails later turns the text red.
    MsgOutgoingStateChangeNotification.observe(messageWatch_, message_, [this] { setNeedsDisplay(); });
}

QString ChatListBubble::textForMessage(const InstantMessage& message)
{
    if (dynamic_cast<const FileTransfer*>(&message) != nullptr)
        return message.isOutgoing() ? QStringLiteral("Outgoing file") : QStringLiteral("Incoming file");
    return message.text();
}

Image ChatListBubble::balloonImage(bool outgoing)
{
    const std::shared_ptr<BubbleStyle> style =
        outgoing ? std::static_pointer_cast<BubbleStyle>(OutgoingBubbleStyle::outgoingStyle())
                 : std::static_pointer_cast<BubbleStyle>(IncomingBubbleStyle::incomingStyle());
    if (style == nullptr || style->rawImage().isNull())
        return Image();
    // Made again only when the balloon colour setting changed.
    struct Made {
        QString colorName;
        Image image;
    };
    // One slot per direction, shared by every bubble; the stored colour name tells whether a slot
    // is out of date.
    static Made made[2];
    Made& mine = made[outgoing ? 1 : 0];
    if (mine.image.isNull() || mine.colorName != style->colorName()) {
        mine.colorName = style->colorName();
        // The caps are applied after scaling, so they count in the small picture, not the raw one.
        mine.image = ImageHelpers::imageSizedWhileKeepingAspectRatio(style->rawImage(), kBalloonPictureSize)
                         .stretchable(kLeftCap, kTopCap);
    }
    return mine.image;
}

ChatListBubble::Layout ChatListBubble::layoutForSize(const QSizeF& size) const
{
    Layout layout;
    if (message_ == nullptr)
        return layout;
    const QSizeF text =
        StringDrawing::sizeWithFont(textForMessage(*message_), textFont(),
                                    QSizeF(std::max<qreal>(0, size.width() - 2 * kTextInsetX),
                                           std::max<qreal>(0, size.height() - 2 * kTextInsetY)),
                                    LineBreakMode::TailTruncation);
    // In a size of 200 by 30 the text may take 172 by 22. If it measures 100 by 17, the balloon is
    // 128 by 25; outgoing, it starts at 72 and its text at 86.
    const QSizeF balloon(text.width() + 2 * kTextInsetX, text.height() + 2 * kTextInsetY);
    const qreal x = message_->isOutgoing() ? size.width() - balloon.width() : 0;
    layout.balloon = QRectF(QPointF(x, 0), balloon);
    layout.text = QRectF(x + kTextInsetX, kTextInsetY, text.width(), text.height());
    return layout;
}

void ChatListBubble::setFrame(const QRectF& frame)
{
    // Read before View::setFrame, after which both sizes would be equal.
    const bool resized = frame.size() != this->frame().size();
    View::setFrame(frame);
    if (resized)
        setNeedsDisplay();
}

void ChatListBubble::drawRect(Graphics& g, const QRectF&)
{
    // The view is clear: the row shows around the balloon.
    if (message_ == nullptr)
        return;
    const Layout layout = layoutForSize(bounds().size());
    const bool outgoing = message_->isOutgoing();
    const Image balloon = balloonImage(outgoing);
    if (!balloon.isNull()) {
        if (outgoing) {
            balloon.drawInRect(g, layout.balloon);
        } else {
            g.saveGState();
            // Mirrors the picture within the balloon: with a width of 128, x becomes 128 - x. No
            // offset is needed because an incoming balloon starts at 0, and the restore keeps the
            // text unmirrored.
            g.translate(layout.balloon.width(), 0);
            g.scale(-1, 1);
            balloon.drawInRect(g, QRectF(QPointF(0, 0), layout.balloon.size()));
            g.restoreGState();
        }
    }
    g.setFillColor(message_->isSendFailure() ? Color::redColor() : Color::blackColor());
    StringDrawing::drawInRect(g, textForMessage(*message_), layout.text, textFont(),
                              LineBreakMode::TailTruncation);
}
