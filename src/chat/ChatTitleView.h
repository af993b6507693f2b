#pragma once

#include "platform/core/Lifetime.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

#include <memory>

class ChatStream;
class DrawerChatWindow;

// The title of a chat window in a small-screen navigation bar: the chat's name centred (bold 20
// in portrait, 16 in landscape, shrinking to 14 when long) between the peer's presence picture
// and the service's icon, and the drawer's handle along the bottom while the drawer is closed.
// It fills the bar, redraws when the peer's presence, icon or current contact changes, and holds
// its window weakly; the window makes a touch on it open or close the drawer.
class ChatTitleView : public Control {
public:
    explicit ChatTitleView(const std::shared_ptr<DrawerChatWindow>& window);
    ~ChatTitleView() override;

    const std::shared_ptr<ChatStream>& chat() const { return chat_; }
    std::shared_ptr<DrawerChatWindow> chatController() const { return chatController_.lock(); }
    // The title's font in the window's orientation.
    Font titleFont() const;

    // Takes the new superview's bounds as its frame.
    void willMoveToSuperview(View* newSuperview) override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    bool isPortrait() const;

    std::shared_ptr<ChatStream> chat_;
    std::weak_ptr<DrawerChatWindow> chatController_;
    Lifetime lifetime_;
};
