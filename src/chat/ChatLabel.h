#pragma once

#include "platform/ui/View.h"

#include <memory>

class DrawerChatWindow;

// The name of the chat under the finger in the chat drawer: its presence picture, its title in
// white bold and its service's small icon, centred on one line. It takes no touches and holds
// its window weakly.
class ChatLabel : public View {
public:
    static constexpr qreal kFontSize = 17;
    static constexpr qreal kMinimumFontSize = 12;

    ChatLabel();
    ~ChatLabel() override;

    std::shared_ptr<DrawerChatWindow> chatController() const { return chatController_.lock(); }
    void setChatController(const std::shared_ptr<DrawerChatWindow>& window);
    // Whether it shows that window.
    bool isShowing(const DrawerChatWindow* window) const;

    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    std::weak_ptr<DrawerChatWindow> chatController_;
    const DrawerChatWindow* shown_ = nullptr;
};
