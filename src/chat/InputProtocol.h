#pragma once

#include <QString>

class InputDelegate;
class TextInputTraits;

// What the chat view asks of its text input, whichever view it is (AlphaInput, Input).
class InputProtocol {
public:
    virtual ~InputProtocol() = default;
    // Lays the current state out again (after the owner's size changed).
    virtual void reShowIfNecessary() = 0;
    virtual bool isFieldShown() const = 0;
    virtual bool showField() = 0;
    // Answers whether the full field shrank.
    virtual bool hideField() = 0;
    // The traits of the editor that takes the keys, for a stand-in that borrows the keyboard.
    virtual TextInputTraits* textInputTraits() = 0;
    virtual bool hideKeyboard() = 0;
    // The editor takes the keyboard focus on the next turn of the run loop.
    virtual bool showKeyboard() = 0;
    virtual void finishAnimateSending(bool sent) = 0;
    virtual void beginAnimateSending() = 0;
    virtual void clearAutoCorrectLayer() = 0;
    virtual void insertTextAtCursor(const QString& text) = 0;
    virtual void clearText() = 0;
    virtual void setInitialText(const QString& text) = 0;
    virtual QString text() const = 0;
    virtual InputDelegate* inputDelegate() const = 0;
    // Not held.
    virtual void setInputDelegate(InputDelegate* delegate) = 0;
};
