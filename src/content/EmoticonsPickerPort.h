#pragma once

#include "model/InstalledPort.h"

#include <QString>

#include <optional>

class View;

// What the emoticon picker asks of the screens: where to show itself when nothing gave it a
// place, and the chat window on screen, whose input takes the picked codes. The chat screens
// install it; without one the picker shows nowhere and types into nothing.
class EmoticonsPickerPort : public InstalledPort<EmoticonsPickerPort> {
public:
    virtual ~EmoticonsPickerPort();

    // The view the panel is made in; null for none (the tablet has no small-screen tab bar).
    virtual View* pickerParent() = 0;
    // The service of the chat window on screen; none while no chat window is the visible screen.
    virtual std::optional<int> visibleChatService() = 0;
    // The visible chat window's input: text in at its caret, the keyboard up or down.
    virtual void insertTextAtCursor(const QString& text) = 0;
    virtual void showKeyboard() = 0;
    virtual void hideKeyboard() = 0;
};
