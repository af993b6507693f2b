#pragma once

#include "chat/InputDelegate.h"

#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"
#include "platform/ui/View.h"

#include <QLatin1String>
#include <QSizeF>
#include <QString>

#include <memory>

class AlphaInput;
class BubbleTableView;
class ChatController;
class ChatStream;
class InstantMessage;
class Navigator;

// Posted with the chat view when it makes room for the keyboard, and when it takes the whole
// area again.
inline constexpr Notice<> ChatViewToEditNotification("QVChatViewToEdit");
inline constexpr Notice<> ChatViewToViewNotification("QVChatViewToView");

// The view of one chat window: the chat's transcript filling it, with the text input over its
// bottom edge. The typed text comes here to be cleaned up and sent to the chat; the input is
// switched on and off here, and the transcript is resized for the keyboard, and kept clear of
// the input, with the newest messages in view.
class ChatView : public View, public InputDelegate {
public:
    static constexpr double kKeyboardAnimationSeconds = 0.3;

    // The navigator (not held) is handed to the transcript.
    explicit ChatView(std::weak_ptr<Navigator> navigator);
    ~ChatView() override;
    static std::shared_ptr<ChatView> initChatView(std::weak_ptr<Navigator> navigator);

    // The owning window (not held); the transcript follows its chat.
    void setChatController(ChatController* controller);
    ChatController* chatController() const { return chatController_; }
    std::shared_ptr<ChatStream> chat() const;
    BubbleTableView* bubble() const { return bubble_.get(); }
    AlphaInput* input() const { return input_.get(); }
    bool isTextInputEnabled() const { return inputEnabled_; }

    // Sends the text cleaned up; answers whether the chat took it. Nothing goes for a text that
    // is empty once cleaned.
    bool sendMessage(const QString& text);
    // The input's text: cleared once the chat took it.
    void send();
    // A failed message's text as a new message; the text being typed stays.
    void resend(const std::shared_ptr<InstantMessage>& message);

    void enableTextInput();
    void disableTextInput();
    void preEnableTextInput();
    void showAlphaInput();
    void hideAlphaInput();

    void layoutAtFirstAppearance();
    void checkLayoutBeforeAppear();
    void layoutForKeyboardUp(bool animated);
    void layoutForKeyboardDown(bool animated);
    void resizeBubble();
    // The transcript's bottom inset: what the input covers of it (its open panel, else its
    // square in the corner). The rows at the bottom stay there.
    void keepNewestAboveInput();
    void layoutSubviews() override;

    // InputDelegate
    QRectF boundsWithKeyboardUp() override;
    ViewController* viewController() override;
    bool hideFieldIfEmpty() override { return true; }
    void didCancelEditing() override;
    void didFinishEditing() override;
    void didBeginEditing() override;
    void didLayOutField() override;
    void didChangeText() override;

private:
    ChatController* chatController_ = nullptr;
    std::shared_ptr<BubbleTableView> bubble_;
    std::shared_ptr<AlphaInput> input_;
    bool inputEnabled_ = false;
    QSizeF laidSize_;
    Lifetime lifetime_;
};
