#pragma once

#include "model/ChatStream.h"

#include <QString>
#include <QStringList>

#include <memory>

class ViewController;

// What the application and its containers need of the window of one chat stream: the chat
// screens' chat window implements it, and until it exists a bare stand-in does
// (PlaceholderChatController). The delegate keeps one per chat it was asked about. The
// implementing screen is the shared object; this interface holds no share of its own.
class ChatControllerInterface {
public:
    virtual ~ChatControllerInterface();

    // The stream the window shows; fixed for the window's life.
    virtual std::shared_ptr<ChatStream> chatStream() const = 0;
    // The window as a screen, for the chats pane.
    virtual ViewController& viewController() = 0;
    // The last-chat archive's entry: key, room, and the input text when there is one.
    virtual QStringList currentChatKeyAsArray() const = 0;
    // The next time the window shows, the input opens with this text and the keyboard up.
    virtual void setForceKBUpOnNextShowWithText(const QString& text) = 0;
    // Redraws the message bubbles (after a settings change).
    virtual void reloadMessages() {}
    // Asks the application to show the other window in this one's place; the transition only
    // matters where windows are stacked.
    virtual void switchToChat(const std::shared_ptr<ChatControllerInterface>& other, int transition);

    ComparisonResult compareByUnreadThenCreateTimeEarliestFirst(const ChatControllerInterface& other) const;
    ComparisonResult
    compareByUnreadThenLastDisplayTimeLatestFirst(const ChatControllerInterface& other) const;
    ComparisonResult compareDisplayTimeLatestFirst(const ChatControllerInterface& other) const;
};
