#pragma once

#include "platform/ui/ViewController.h"
#include "shell/ChatControllerInterface.h"

#include <optional>

class Label;

// The window of one chat until the chat screens bring theirs: the chat's title on the theme's
// background. The text it was asked to open the input with stands for the input's text.
class PlaceholderChatController : public ViewController, public ChatControllerInterface {
public:
    explicit PlaceholderChatController(std::shared_ptr<ChatStream> stream);
    ~PlaceholderChatController() override;

    std::shared_ptr<ChatStream> chatStream() const override { return stream_; }
    ViewController& viewController() override { return *this; }
    QStringList currentChatKeyAsArray() const override;
    void setForceKBUpOnNextShowWithText(const QString& text) override;
    const std::optional<QString>& forcedInputText() const { return inputText_; }

    void loadView() override;

private:
    std::shared_ptr<ChatStream> stream_;
    std::optional<QString> inputText_;
};
