/*
 * Lays out a row of chat buttons and turns a touch into a choice among them. Touch down and move
 * light the button under the finger; lifting on a button first slides the drawer away and switches
 * chats when that animation completes, while lifting elsewhere or a cancelled touch only clears
 * the light. All lighting goes through highlight(), which keeps at most one button as the current
 * one.
 */
#include "chat/ChatSwitchPanel.h"

#include "chat/ChatButton.h"
#include "chat/ChatMenuView.h"
#include "chat/ChatWindows.h"
#include "chat/DrawerChatWindow.h"
#include "foundation/Log.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"

ChatSwitchPanel::ChatSwitchPanel(ChatMenuView* parent) : parent_(parent)
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
}

ChatSwitchPanel::~ChatSwitchPanel() = default;

void ChatSwitchPanel::setChats(const QList<std::shared_ptr<ChatStream>>& chats)
{
    // The light goes out while the old buttons are still in place, so the current button is never
    // one that has left the strip.
    highlight(nullptr);
    for (const auto& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
    const std::shared_ptr<ChatWindows> windows = parent_ != nullptr ? parent_->chatWindows() : nullptr;
    int added = 0;
    for (const std::shared_ptr<ChatStream>& chat : chats) {
        const std::shared_ptr<DrawerChatWindow> window =
            windows != nullptr ? windows->chatControllerForChat(chat) : nullptr;
        // A chat without a window, or the drawer's own, is skipped before added is raised, so it
        // leaves no gap in the row.
        if (!window || (parent_ != nullptr && parent_->isActiveChat(window.get())))
            continue;
        auto button = std::make_shared<ChatButton>(parent_, window);
        const QSizeF size = button->frame().size();
        // Centres the button in its 80-point slot: a button 60 wide in the second slot starts at
        // (80 - 60) / 2 + 80 = 90.
        button->setFrame(QRectF(QPointF((kButtonPitch - size.width()) / 2 + added * kButtonPitch, 0), size));
        buttons_.push_back(button);
        addSubview(button);
        ++added;
    }
    // Above three buttons the width is rounded up to whole pages, so the last page can scroll
    // fully into view: four give (4 + 2) / 3 = 2 pages, 480 points. Two give just 160.
    const qreal width = added > 3 ? (added + 2) / 3 * kPageWidth : added * kButtonPitch;
    setFrame(QRectF(0, 0, width, kHeight));
}

std::shared_ptr<ChatButton> ChatSwitchPanel::buttonUnder(const TouchSet& touches, TouchEvent* event)
{
    const Touch* touch = touches.anyTouch();
    if (touch == nullptr)
        return nullptr;
    View* hit = hitTest(touch->locationInView(this), event);
    // Hit testing can also return the panel itself or nothing; only an exact match with one of the
    // buttons counts.
    for (const auto& button : buttons_)
        if (button.get() == hit)
            return button;
    return nullptr;
}

void ChatSwitchPanel::highlight(const std::shared_ptr<ChatButton>& button)
{
    if (currentlyHighlighted_ == button)
        return;
    // The move empties the field before the old button goes dark, and that happens before the new
    // one lights, so two buttons are not lit together.
    if (const std::shared_ptr<ChatButton> previous = std::move(currentlyHighlighted_))
        previous->setHighlighted(false);
    currentlyHighlighted_ = button;
    if (button)
        button->setHighlighted(true);
}

void ChatSwitchPanel::touchesBegan(const TouchSet& touches, TouchEvent* event)
{
    highlight(buttonUnder(touches, event));
}

void ChatSwitchPanel::touchesMoved(const TouchSet& touches, TouchEvent* event)
{
    highlight(buttonUnder(touches, event));
}

void ChatSwitchPanel::touchesEnded(const TouchSet& touches, TouchEvent* event)
{
    const std::shared_ptr<ChatButton> button = buttonUnder(touches, event);
    if (!button) {
        highlight(nullptr);
        return;
    }
    ChatMenuView* drawer = parent_;
    // The completion holds the panel weakly, since it may be gone by the end of the slide, but the
    // button strongly, so a refilled strip does not lose the choice.
    const std::weak_ptr<View> self = weak_from_this();
    View::animate(
        kSwitchSeconds, 0, AnimationCurve::EaseInOut,
        [drawer] {
            if (drawer != nullptr)
                drawer->setShown(false);
        },
        [self, button](bool) {
            const std::shared_ptr<View> panel = self.lock();
            if (!panel)
                return;
            // The locked pointer keeps the panel alive through the switch, so clearing the light
            // afterwards still has an object to work on.
            button->switchToChat();
            static_cast<ChatSwitchPanel*>(panel.get())->highlight(nullptr);
        });
}

void ChatSwitchPanel::touchesCancelled(const TouchSet&, TouchEvent*)
{
    highlight(nullptr);
}
