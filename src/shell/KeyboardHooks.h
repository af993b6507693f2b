#pragma once

// How the containers pass keyboard notices on to the screen that shows. The screen bases give
// the default answers (PopoveredNav); a screen overrides them to lay itself out around the
// keyboard.
class KeyboardHooks {
public:
    virtual ~KeyboardHooks() = default;
    virtual void onKeyboardWillShow() {}
    virtual void onKeyboardDidShow() {}
    virtual void onKeyboardWillHide() {}
    virtual void onKeyboardDidHide() {}
};
