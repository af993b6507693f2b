#pragma once

#include "platform/ui/Control.h"

#include <QList>

#include <memory>

class ChatButton;
class ChatMenuView;
class ChatStream;

// The touch surface of the chat drawer's strip: one button per other open chat, 80 points apart,
// three to a 240-point page. The button under the finger lights up (the drawer names its chat);
// lifting the finger on one closes the drawer and switches to that chat.
class ChatSwitchPanel : public Control {
public:
    static constexpr qreal kButtonPitch = 80;
    static constexpr qreal kPageWidth = 240;
    static constexpr qreal kHeight = 72;
    static constexpr double kSwitchSeconds = 0.25;

    // The parent is not held.
    explicit ChatSwitchPanel(ChatMenuView* parent);
    ~ChatSwitchPanel() override;

    // A button for each chat's window in order, the drawer's own left out.
    void setChats(const QList<std::shared_ptr<ChatStream>>& chats);
    const std::vector<std::shared_ptr<ChatButton>>& buttons() const { return buttons_; }
    ChatButton* currentlyHighlighted() const { return currentlyHighlighted_.get(); }

    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesMoved(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void touchesCancelled(const TouchSet& touches, TouchEvent* event) override;

private:
    // The button under the touch, when there is one.
    std::shared_ptr<ChatButton> buttonUnder(const TouchSet& touches, TouchEvent* event);
    void highlight(const std::shared_ptr<ChatButton>& button);

    ChatMenuView* parent_;
    std::vector<std::shared_ptr<ChatButton>> buttons_;
    std::shared_ptr<ChatButton> currentlyHighlighted_;
};
