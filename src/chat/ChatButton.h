#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

#include <memory>

class ChatMenuView;
class DrawerChatWindow;

// One chat in the chat drawer's strip: its contact's icon (or the no-icon picture) with the unread
// count, on a dark rounded plate while the finger is on it. It holds its window weakly: a window
// that went with its chat leaves a button that switches to nothing.
class ChatButton : public View {
public:
    static constexpr qreal kSize = 72;

    // The parent is not held.
    ChatButton(ChatMenuView* parent, const std::shared_ptr<DrawerChatWindow>& window);
    ~ChatButton() override;

    std::shared_ptr<DrawerChatWindow> chatController() const { return chatController_.lock(); }
    // Made once: the chat's icon, else "no_icon_dark.png".
    const Image& icon();
    bool isNoIcon() const { return isNoIcon_; }
    bool isHighlighted() const { return highlighted_; }
    // The drawer's label names the highlighted button's chat.
    void setHighlighted(bool highlighted);
    // Asks the drawer to switch to this button's chat, unless it is the drawer's own.
    void switchToChat();

    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    ChatMenuView* parent_;
    std::weak_ptr<DrawerChatWindow> chatController_;
    Image icon_;
    bool iconMade_ = false;
    bool isNoIcon_ = false;
    bool highlighted_ = false;
};
