/*
 * Stacks the message table and the floating input, and carries typed text to the chat's stream.
 * The input reports back through the delegate methods at the end: a finished edit sends, text and
 * editing changes go to the controller, and a laid-out field adjusts the table's bottom inset.
 * When the keyboard comes or goes, the table is resized and its offset shifted by the difference
 * in height, so the rows at the bottom edge stay there. inputEnabled_ records which of the two
 * layouts applies when the view appears. The controller is a bare pointer and may be null.
 */
#include "chat/ChatView.h"

#include "chat/AlphaInput.h"
#include "chat/BubbleTableView.h"
#include "chat/ChatController.h"
#include "chat/OutgoingText.h"

#include "foundation/Log.h"
#include "model/ChatStream.h"
#include "model/InstantMessage.h"
#include "platform/core/NotificationCenter.h"
#include "shell/KeyboardGeometry.h"

#include <algorithm>

namespace {

QString describe(const QRectF& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(QString::number(r.x()), QString::number(r.y()), QString::number(r.width()),
             QString::number(r.height()));
}

QString describe(const QPointF& p)
{
    return QStringLiteral("{%1, %2}").arg(QString::number(p.x()), QString::number(p.y()));
}

// Room below the newest row for the input's square, and above an open panel.
constexpr qreal kSquareInset = AlphaInput::kSquareSize + 4;
constexpr qreal kPanelGap = 4;

} // namespace

ChatView::ChatView(std::weak_ptr<Navigator> navigator) : View(QRectF())
{
    InstanceCount::created("ChatView");
    bubble_ = BubbleTableView::initBubbleTableView(std::move(navigator));
    // The input's square sits in the bottom right corner, where the newest balloon's picture
    // would be: the newest row ends above it.
    EdgeInsets inset = bubble_->contentInset();
    inset.bottom = kSquareInset;
    bubble_->setContentInset(inset);
    addSubview(bubble_);
    input_ = std::make_shared<AlphaInput>(QRectF());
    input_->setInputDelegate(this);
    addSubview(input_);
    bringSubviewToFront(input_.get());
    setBackgroundColor(bubble_->backgroundColor());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setAccessibilityIdentifier(QStringLiteral("chatView"));
}

ChatView::~ChatView()
{
    // Both children are shared objects that may outlive this view, so the pointers they were given
    // are cleared first.
    input_->setInputDelegate(nullptr);
    bubble_->setChatController(nullptr);
    InstanceCount::destroyed("ChatView");
}

std::shared_ptr<ChatView> ChatView::initChatView(std::weak_ptr<Navigator> navigator)
{
    return std::make_shared<ChatView>(std::move(navigator));
}

void ChatView::setChatController(ChatController* controller)
{
    chatController_ = controller;
    bubble_->setChatController(controller);
}

std::shared_ptr<ChatStream> ChatView::chat() const
{
    return chatController_ != nullptr ? chatController_->chatStream() : nullptr;
}

// ---- sending

bool ChatView::sendMessage(const QString& text)
{
    // The emptiness test comes after cleaning, so text that cleaning reduces to nothing is not
    // sent.
    const QString cleaned = OutgoingText::clean(text);
    const std::shared_ptr<ChatStream> stream = chat();
    if (cleaned.isEmpty() || !stream)
        return false;
    // A refusal has shown its alert already.
    return stream->generateMessage(cleaned);
}

void ChatView::send()
{
    // When nothing was sent, the input is left untouched, so the typed text is not lost. The
    // sending animation and the draft notice belong to success only.
    if (!sendMessage(input_->text()))
        return;
    input_->beginAnimateSending();
    input_->finishAnimateSending(true);
    if (chatController_ != nullptr)
        chatController_->draftDidChange(true);
}

// Sends the old text as a new message through the same cleaning; the input and its draft are not
// involved.
void ChatView::resend(const std::shared_ptr<InstantMessage>& message)
{
    if (message)
        sendMessage(message->text());
}

// ---- the input on and off

void ChatView::enableTextInput()
{
    Log::debug(QStringLiteral("shrink chat"));
    showAlphaInput();
    // The keyboard rises only for an active controller, but the input counts as enabled either
    // way, so layoutAtFirstAppearance() can call this again and raise it then.
    if (chatController_ != nullptr && chatController_->isActive())
        input_->showKeyboard();
    inputEnabled_ = true;
}

void ChatView::disableTextInput()
{
    Log::debug(QStringLiteral("blowup chat"));
    // An inactive or transitioning controller leaves everything alone, inputEnabled_ included, so
    // the input comes back with the window.
    if (chatController_ == nullptr || !chatController_->isActive() || chatController_->isTransitioning())
        return;
    if (input_->superview() != nullptr) {
        input_->hideKeyboard();
        hideAlphaInput();
    }
    inputEnabled_ = false;
}

void ChatView::preEnableTextInput()
{
    if (!inputEnabled_)
        enableTextInput();
}

void ChatView::showAlphaInput()
{
    // Hiding only sets the alpha to 0 and leaves the input in the view, so it is added again only
    // if something else took it out.
    if (input_->superview() == nullptr)
        addSubview(input_);
    input_->setAlpha(1);
    Log::debug(QStringLiteral("Added alpha input"));
}

void ChatView::hideAlphaInput()
{
    input_->setAlpha(0);
}

// ---- layout

void ChatView::checkLayoutBeforeAppear()
{
    // Without input the table takes the full bounds, before the reload below lays out its rows.
    if (!inputEnabled_) {
        bubble_->setFrame(bounds());
        hideAlphaInput();
    }
    bubble_->willAppear();
    bubble_->reloadData();
}

void ChatView::layoutAtFirstAppearance()
{
    // Without a superview nothing is laid out, not even the table's rows.
    if (superview() == nullptr)
        return;
    bubble_->reloadData();
    if (inputEnabled_)
        enableTextInput();
    else
        layoutForKeyboardDown(false);
}

// Animated, the table first slides up at its old height and is cut to the visible height only when
// the animation stops; cutting it at the start would lose the rows still sliding. A table 416 high
// at y 0 with 200 visible moves to y -216, then resizeBubble() gives it the visible frame and adds
// 216 to the offset, leaving the bottom rows in place.
void ChatView::layoutForKeyboardUp(bool animated)
{
    const QRectF visible = boundsWithKeyboardUp();
    if (animated) {
        View::beginAnimations();
        View::setAnimationDuration(kKeyboardAnimationSeconds);
        View::setAnimationDidStop([this](const QString&, bool) { resizeBubble(); }, Owner(lifetime_));
        // The rows keep their place in the table: the bottom ones slide up above the keyboard.
        QRectF frame = bubble_->frame();
        frame.moveTop(frame.y() - (frame.height() - visible.height()));
        bubble_->setFrame(frame);
        showAlphaInput();
        View::commitAnimations();
    } else {
        showAlphaInput();
        resizeBubble();
    }
    // The input floats in what stays visible above the keyboard.
    input_->reShowIfNecessary();
    ChatViewToEditNotification.post(this);
}

void ChatView::resizeBubble()
{
    // Offset and height are read before the frame changes, since both are needed to work out the
    // new offset.
    const QPointF oldOffset = bubble_->contentOffset();
    const qreal oldHeight = bubble_->frame().height();
    Log::info([&] {
        return QStringLiteral("old frame size: %1, offset: %2")
            .arg(describe(bubble_->frame()), describe(oldOffset));
    });
    const QRectF visible = boundsWithKeyboardUp();
    bubble_->setFrame(visible);
    Log::debug([&] { return QStringLiteral("BUBBLE FRAME IS: %1").arg(describe(visible)); });
    // Positive when the table shrinks: from 416 to 200 gives 216, so an offset of 100 becomes 316
    // and the content line at the bottom edge is 516 both before and after.
    const qreal delta = oldHeight - visible.height();
    const QPointF newOffset(oldOffset.x(), oldOffset.y() + delta);
    bubble_->setContentOffset(newOffset);
    Log::info([&] {
        return QStringLiteral("new frame: %1, delta, %2, newContentOffset: %3")
            .arg(describe(visible), QString::number(delta), describe(newOffset));
    });
    bubble_->reloadData();
}

void ChatView::layoutSubviews()
{
    View::layoutSubviews();
    // Layout passes without a change of size stop here, so the input is refitted only when there
    // is something to fit.
    if (bounds().size() == laidSize_)
        return;
    laidSize_ = bounds().size();
    // The docked input and its square follow the new size at once, wherever the window's edge
    // went.
    if (input_->superview() == this)
        input_->fitToOwner();
}

void ChatView::keepNewestAboveInput()
{
    // The square's room is the minimum; an open panel can only raise it. With the table's bottom
    // at 200 and the input's top at 120, the panel asks for 200 - 120 + 4 = 84.
    qreal wanted = kSquareInset;
    if (input_->superview() == this && input_->fieldState() == AlphaInput::FieldPanel)
        wanted = std::max(wanted, bubble_->frame().bottom() - input_->frame().top() + kPanelGap);
    EdgeInsets inset = bubble_->contentInset();
    // The field may be laid out often; an unchanged inset ends here, without reloading a row or
    // touching the reader's scroll position.
    if (inset.bottom == wanted)
        return;
    const qreal delta = wanted - inset.bottom;
    // Taken before the inset and the first row change, so delta is applied to the position the
    // reader had.
    const QPointF offset = bubble_->contentOffset();
    inset.bottom = wanted;
    bubble_->setContentInset(inset);
    EdgeInsets indicators = bubble_->scrollIndicatorInsets();
    indicators.bottom = wanted;
    bubble_->setScrollIndicatorInsets(indicators);
    // The first row's margin fills what the rows leave of the height between the insets.
    bubble_->reloadRowsAtIndexPaths({IndexPath{0, 0}}, TableViewRowAnimation::None);
    // The rows that were at the bottom stay at the bottom: above the panel that opened, or down
    // where it was.
    const qreal y = std::clamp(offset.y() + delta, bubble_->minimumContentOffset().y(),
                               bubble_->maximumContentOffset().y());
    // An inset grown by 30 moves an offset of 100 to 130, held within the table's limits so that
    // short chats are not scrolled past their ends.
    bubble_->setContentOffset(QPointF(offset.x(), y));
}

void ChatView::layoutForKeyboardDown(bool animated)
{
    const QRectF b = bounds();
    const QPointF offset = bubble_->contentOffset();
    const QRectF table = bubble_->frame();
    // Keeps the content line at the bottom edge: offset 316 with height 200 growing to 416 gives
    // 100, and both end at 516. Near the top the result would be negative, and 0 is used instead.
    const QPointF newOffset(offset.x(), std::max<qreal>(0, offset.y() + table.height() - b.height()));
    if (!animated) {
        bubble_->setFrame(b);
        bubble_->reloadData();
        bubble_->setContentOffset(newOffset);
    } else {
        // The bottom edge stays where it is while the top comes down.
        const qreal lift = b.height() - table.height();
        // The table takes its full height at once but starts higher: growing from 200 to 416 at y
        // 0, it begins at y -216, so its bottom is still at 200. The animation then only has to
        // move it down.
        bubble_->setFrame(QRectF(b.x(), table.y() - lift, b.width(), b.height()));
        bubble_->reloadData();
        bubble_->setContentOffset(newOffset);
        // The block holds the table itself rather than this view, so it does not depend on the
        // view staying alive.
        const std::shared_ptr<BubbleTableView> moving = bubble_;
        View::animate(kKeyboardAnimationSeconds, [moving, b] {
            QRectF frame = moving->frame();
            frame.moveTop(b.y());
            moving->setFrame(frame);
        });
    }
    // Only the visibility changes; inputEnabled_ keeps its value for the next appearance.
    hideAlphaInput();
    ChatViewToViewNotification.post(this);
}

// ---- what the input asks

QRectF ChatView::boundsWithKeyboardUp()
{
    return KeyboardGeometry::visibleViewBoundsForView(*this, chatController_, true);
}

ViewController* ChatView::viewController()
{
    return chatController_;
}

void ChatView::didBeginEditing()
{
    if (chatController_ != nullptr)
        chatController_->notifyInputStateChange();
}

void ChatView::didCancelEditing()
{
    if (chatController_ != nullptr)
        chatController_->notifyInputStateChange();
}

void ChatView::didFinishEditing()
{
    send();
}

void ChatView::didLayOutField()
{
    keepNewestAboveInput();
}

void ChatView::didChangeText()
{
    // Passes false while typing; send() passes true once a message has gone out.
    if (chatController_ != nullptr)
        chatController_->draftDidChange(false);
}
