#include "chat/Bubble.h"

#include "chat/BubbleDelegate.h"
#include "chat/BubbleStyle.h"
#include "chat/BubbleTableView.h"
#include "chat/MessageViewItem.h"
#include "chat/TranscriptHost.h"
#include "foundation/Log.h"
#include "model/InstantMessage.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Touch.h"
#include "settings/ChatWallpaperChoice.h"

namespace {

const QString kCopyMenuKey = QStringLiteral("copyMenu");
const QString kPlainTextType = QStringLiteral("public.utf8-plain-text");

std::shared_ptr<Bubble>& editingBubble()
{
    static std::shared_ptr<Bubble> bubble;
    return bubble;
}

Image selectedBalloon()
{
    static const Image image = Image::named(QStringLiteral("balloon_selected.png"))
                                   .stretchable(BubbleStyle::kLeftCapWidth, BubbleStyle::kTopCapHeight);
    return image;
}

} // namespace

Bubble::Bubble()
{
    setUp();
}

Bubble::Bubble(const QRectF& frame, std::shared_ptr<BubbleStyle> style)
    : View(frame), style_(std::move(style))
{
    setUp();
}

void Bubble::setUp()
{
    InstanceCount::created("Bubble");
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
}

Bubble::~Bubble()
{
    InstanceCount::destroyed("Bubble");
}

std::shared_ptr<Bubble> Bubble::currentEditingBubble()
{
    return editingBubble();
}

BubbleDelegate* Bubble::content() const
{
    return item_ ? item_->bubbleDelegate() : nullptr;
}

QString Bubble::accessibilityLabel() const
{
    return item_ && item_->message() ? item_->message()->text() : QString();
}

QString Bubble::accessibilityValue() const
{
    const InstantMessage* message = item_ ? item_->message().get() : nullptr;
    if (message == nullptr || !message->isOutgoing())
        return QString();
    switch (message->outgoingMessageState()) {
    case InstantMessage::OutgoingConfirmed:
        return QStringLiteral("confirmed");
    case InstantMessage::OutgoingFailed:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("sending");
    }
}

void Bubble::setMessageViewItem(const std::shared_ptr<MessageViewItem>& item)
{
    item_ = item;
    while (!subviews().empty())
        subviews().back()->removeFromSuperview();
    if (BubbleDelegate* c = content())
        c->setUpForBubble(*this);
    selected_ = false;
    setNeedsDisplay();
}

void Bubble::setStyle(const std::shared_ptr<BubbleStyle>& style)
{
    style_ = style;
    setNeedsDisplay();
}

void Bubble::setSelected(bool selected, bool animated)
{
    if (animated)
        layer().addFadeTransition(kDefaultAnimationDuration, AnimationCurve::Linear);
    selected_ = selected;
    setNeedsDisplay();
}

Color Bubble::textColor() const
{
    const bool failed = item_ && item_->message() && item_->message()->isSendFailure();
    return failed ? Color::redColor() : Color::blackColor();
}

void Bubble::copy()
{
    if (item_ && item_->message())
        Pasteboard::generalPasteboard().setValue(item_->message()->text(), kPlainTextType);
}

void Bubble::performEditAction(EditAction action)
{
    if (action == EditAction::Copy)
        copy();
}

void Bubble::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    const Touch* touch = touches.anyTouch();
    if (!MenuController::sharedMenuController().isMenuVisible() && touches.count() == 1 && touch != nullptr) {
        if (BubbleDelegate* c = content();
            c != nullptr && c->handleTouchBegan(touch->locationInView(this), event))
            setNeedsDisplay();
    }
    RunLoop::performLater(lifetime_, kCopyMenuKey, kCopyMenuDelay, [this] { launchCopyMenu(); });
    View::touchesBegan(touches, event);
}

void Bubble::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    RunLoop::cancel(lifetime_, kCopyMenuKey);
    const Touch* touch = touches.anyTouch();
    BubbleDelegate* c = content();
    if (MenuController::sharedMenuController().isMenuVisible()) {
        if (touches.count() == 1 && touch != nullptr && c != nullptr &&
            c->handleTouchCancelled(touch->locationInView(this), event))
            setNeedsDisplay();
        return;
    }
    if (touches.count() == 1 && touch != nullptr && c != nullptr &&
        c->handleTouchEnded(touch->locationInView(this), event)) {
        setNeedsDisplay();
        return;
    }
    View::touchesEnded(touches, event);
}

void Bubble::touchesCancelled(const TouchSet& touches, TouchEvent* event)
{

    const Touch* touch = touches.anyTouch();
    if (touches.count() == 1 && touch != nullptr) {
        if (BubbleDelegate* c = content();
            c != nullptr && c->handleTouchCancelled(touch->locationInView(this), event))
            setNeedsDisplay();
    }
    RunLoop::cancel(lifetime_, kCopyMenuKey);
}

bool Bubble::longPressed(const QPointF&)
{
    RunLoop::cancel(lifetime_, kCopyMenuKey);
    launchCopyMenu();
    return true;
}

void Bubble::launchCopyMenu()
{
    BubbleTableView* table = item_ ? item_->owner() : nullptr;
    TranscriptHost* host = table != nullptr ? table->host() : nullptr;
    if (host == nullptr || window() == nullptr)
        return;
    if (host->delegateFirstResponder(*this)) {
        // The keyboard moves to the stand-in field first; the menu follows once it settled.
        RunLoop::performLater(lifetime_, QStringLiteral("menu"), kKeyboardSettleDelay, [this] {
            BubbleTableView* t = item_ ? item_->owner() : nullptr;
            TranscriptHost* h = t != nullptr ? t->host() : nullptr;
            doLaunchMenu(h != nullptr ? h->floatingInput() : nullptr);
        });
    } else {
        doLaunchMenu(nullptr);
    }
}

void Bubble::doLaunchMenu(View* input)
{
    MenuController& menu = MenuController::sharedMenuController();
    menu.setTargetRect(bounds(), this);
    editingBubble() = std::static_pointer_cast<Bubble>(shared_from_this());
    menuObservers_.reset();
    MenuControllerWillHideMenuNotification.observe(menuObservers_, &menu, [this] { onMenuWillHide(); });
    MenuControllerDidHideMenuNotification.observe(menuObservers_, &menu, [this] { onMenuDidHide(); });
    MenuControllerWillShowMenuNotification.observe(menuObservers_, &menu, [this] { onMenuWillShow(); });
    menu.setMenuVisible(true, true);
    if (input != nullptr) {
        fadedInput_ = input->weak_from_this();
        View::animate(kDefaultAnimationDuration, [input] { input->setAlpha(0); });
    }
}

void Bubble::onMenuWillShow()
{
    setSelected(true, true);
}

void Bubble::onMenuWillHide()
{
    setSelected(false, true);
    if (editingBubble().get() == this)
        editingBubble().reset();
}

void Bubble::onMenuDidHide()
{
    menuObservers_.reset();
    // The copy target is gone from the screen, so the copy shortcut no longer means it.
    if (isFirstResponder())
        resignFirstResponder();
    BubbleTableView* table = item_ ? item_->owner() : nullptr;
    TranscriptHost* host = table != nullptr ? table->host() : nullptr;
    const std::shared_ptr<View> input = fadedInput_.lock();
    fadedInput_.reset();
    if (host != nullptr && host->endDelegateFirstResponder() && input)
        View::animate(kDefaultAnimationDuration, [input] { input->setAlpha(1); });
}

void Bubble::drawRect(Graphics& g, const QRectF&)
{
    const QRectF r = bounds();
    Image image;
    if (selected_)
        image = selectedBalloon();
    else if (style_ && optimizeOpaque_ && ChatWallpaperChoice::shared().isSolid())
        image = style_->opaqueCapImage();
    else if (style_)
        image = style_->capImage();
    if (!image.isNull()) {
        if (style_ && style_->isLeftAligned()) {
            g.saveGState();
            g.translate(r.width(), 0);
            g.scale(-1, 1);
            image.drawInRect(g, QRectF(0, 0, r.width(), r.height()));
            g.restoreGState();
        } else {
            image.drawInRect(g, r);
        }
    }
    g.setFillColor(textColor());
    const QRectF textRect(18, 6, r.width() - 36, r.height());
    if (BubbleDelegate* c = content()) {
        c->drawRectForBubble(g, textRect, *this);
    } else if (item_ && item_->message()) {
        StringDrawing::drawInRect(g, item_->message()->textForDisplay(), textRect,
                                  BubbleStyle::bubbleTextFont(), LineBreakMode::WordWrap);
    }
}
