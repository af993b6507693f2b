#pragma once

#include <memory>

class ChatStream;
class InstantMessage;
class TouchEvent;
class TouchSet;
class View;

// What the transcript asks of the chat window that shows it; the chat window implements it. The
// default bodies are what a window without a text input would do.
class TranscriptHost {
public:
    virtual ~TranscriptHost() = default;

    virtual std::shared_ptr<ChatStream> chatStream() = 0;
    // The window has appeared and not yet disappeared.
    virtual bool isActive() { return true; }
    // The window is the chat on screen: its window shown, active and not minimised.
    virtual bool isVisibleChat() { return isActive(); }
    // Taps on the transcript that no balloon, link or failed message took.
    virtual void transcriptTouchesBegan(const TouchSet& touches, TouchEvent* event) {}
    virtual void transcriptTouchesEnded(const TouchSet& touches, TouchEvent* event) {}
    // The user asked to send a failed message again: its text goes out as a new message.
    virtual void resend(const std::shared_ptr<InstantMessage>& message);

    // A balloon's copy menu. The balloon must become first responder; the answer says whether
    // the keyboard moved to a stand-in field meanwhile (the menu then waits for it to settle).
    virtual bool delegateFirstResponder(View& bubble);
    // The menu went: the keyboard goes back to the input; answers whether it did.
    virtual bool endDelegateFirstResponder() { return false; }
    // The floating input while its text field shows (it fades out under the menu), else null.
    virtual View* floatingInput() { return nullptr; }
};
