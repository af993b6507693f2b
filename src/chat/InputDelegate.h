#pragma once

#include <QRectF>

class ViewController;

// What a chat's text input asks and tells its owner (the chat view).
class InputDelegate {
public:
    virtual ~InputDelegate() = default;
    // The owner's area that stays visible with the keyboard up; the input lays itself out in it.
    virtual QRectF boundsWithKeyboardUp() = 0;
    virtual ViewController* viewController() = 0;
    // Yes: an emptied input shrinks to its small square.
    virtual bool hideFieldIfEmpty() = 0;
    virtual void didCancelEditing() = 0;
    // Return with text: the owner sends the input's text.
    virtual void didFinishEditing() = 0;
    virtual void didBeginEditing() = 0;
    // Return twice within 0.3 s on an empty input.
    virtual void didDoubleEnter() {}
    // The input has laid a state out (a new state, or the same one at a new size): the owner
    // keeps what the input would cover clear of it.
    virtual void didLayOutField() {}
    // The user changed the text (typed, pasted, deleted).
    virtual void didChangeText() {}
};
