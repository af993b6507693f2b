/*
 * Fills, lays out and paints a thread's row. setThread copies the thread's texts into three
 * labels, then asks for layout and redraw; layoutSubviews places the labels and drawRect adds the
 * unread marks. The texts are a snapshot, so a newer last message needs another setThread, while
 * the unread count is read from the thread at each layout and drawing.
 */
#include "chat/ThreadCellView.h"

#include "foundation/DateUtil.h"
#include "model/Account.h"
#include "model/InstantMessage.h"
#include "model/Thread.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "shell/BadgePainter.h"
#include "shell/UICache.h"

namespace {

std::shared_ptr<Label> makeLabel(const Font& font, TextAlignment alignment, const Color& color,
                                 const Color& highlighted)
{
    auto label = std::make_shared<Label>(QRectF());
    label->setOpaque(true);
    label->setFont(font);
    label->setTextAlignment(alignment);
    label->setTextColor(color);
    label->setHighlightedTextColor(highlighted);
    return label;
}

} // namespace

ThreadCellView::ThreadCellView(const QRectF& frame) : View(frame)
{
    setOpaque(true);
    subjectLabel_ = makeLabel(Font::boldSystemFont(18), TextAlignment::Left, Color::blackColor(), Color::whiteColor());
    subjectLabel_->setMinimumFontSize(16);
    lastMsgLabel_ = makeLabel(Font::systemFont(15), TextAlignment::Left, Color::darkGrayColor(),
                              Color::fromWhite(0.9));
    timestampLabel_ = makeLabel(Font::boldSystemFont(14), TextAlignment::Right,
                                UICache::colorWithRed(0.1f, 0.15f, 0.85f, 1), Color::whiteColor());
    addSubview(subjectLabel_);
    addSubview(lastMsgLabel_);
    addSubview(timestampLabel_);
}

ThreadCellView::~ThreadCellView() = default;

// A missing thread counts as read, which lets drawRect use thread_ without a test of its own once
// this has returned true.
bool ThreadCellView::hasUnread() const
{
    return thread_ && thread_->unreadMessageCount() > 0;
}

void ThreadCellView::setThread(const std::shared_ptr<Thread>& thread)
{
    thread_ = thread;
    subjectLabel_->setText(thread_ ? thread_->subject() : QString());
    const std::shared_ptr<InstantMessage> last = thread_ ? thread_->lastMessage() : nullptr;
    if (last) {
        QString sender = QStringLiteral("Me");
        if (!last->isOutgoing()) {
            const std::shared_ptr<Account> from = last->fromIMAccount();
            // An incoming message without an account gets an empty sender, so the text "hi" is
            // shown as ": hi".
            sender = from ? from->display() : QString();
        }
        // The two-argument arg() fills both places in one pass, so a "%2" inside the sender's name
        // is not replaced by the message.
        lastMsgLabel_->setText(QStringLiteral("%1: %2").arg(sender, last->textForDisplay()));
        timestampLabel_->setText(stringFormattedAsShortTimeOrDateBasedOnNow(last->localTime()));
    } else {
        lastMsgLabel_->setText(QStringLiteral("..."));
        timestampLabel_->setText(QString());
    }
    // Layout is needed as well as drawing, because the unread state decides the width of the last
    // message label.
    setNeedsLayout();
    setNeedsDisplay();
}

void ThreadCellView::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    // The row's selection colour shows through while highlighted.
    applyBackground(highlighted ? Color::clearColor() : baseColor_);
    subjectLabel_->setHighlighted(highlighted);
    lastMsgLabel_->setHighlighted(highlighted);
    timestampLabel_->setHighlighted(highlighted);
    setNeedsDisplay();
}

void ThreadCellView::setBackgroundColor(const Color& color)
{
    baseColor_ = color;
    // While highlighted, the colour is just remembered; setHighlighted(false) applies it later.
    if (!highlighted_)
        applyBackground(color);
}

void ThreadCellView::applyBackground(const Color& color)
{
    // The base class is named on purpose: this class's own override would store the clear
    // highlight colour as baseColor_, or call back here without end when not highlighted.
    View::setBackgroundColor(color);
    subjectLabel_->setBackgroundColor(color);
    lastMsgLabel_->setBackgroundColor(color);
    timestampLabel_->setBackgroundColor(color);
}

void ThreadCellView::setFrame(const QRectF& frame)
{
    View::setFrame(frame);
    setNeedsLayout();
}

void ThreadCellView::layoutSubviews()
{
    const qreal w = bounds().width();
    subjectLabel_->setFrame(QRectF(22, 6, w - 100, 20));
    timestampLabel_->setFrame(QRectF(w - 78, 6, 72, 20));
    // Unread rows give up 38 points on the right for the badge. With w = 320 the label ends at 276
    // instead of 314, short of the badge's point at x = 300.
    lastMsgLabel_->setFrame(QRectF(22, 26, hasUnread() ? w - 66 : w - 28, 20));
}

void ThreadCellView::drawRect(Graphics& g, const QRectF& rect)
{
    View::drawRect(g, rect);
    if (!hasUnread())
        return;
    const Color text = highlighted_ ? Color::blueColor() : Color::whiteColor();
    BadgePainter::paintBadgeCount(g, thread_->unreadMessageCount(), text,
                                  UICache::colorWithRed(0.455f, 0.542f, 0.637f, 1),
                                  QPointF(bounds().width() - 20, 36), false, false, false);
    Image::named(QStringLiteral("blue_cb.png")).drawAtPoint(g, QPointF(4, 18));
}
