#pragma once

#include "platform/graphics/Color.h"

// What stands for the tablet's own textured background colours.
class SystemColors {
public:
    // Behind the view of a screen that turns over: a dark slate.
    static Color viewFlipsideBackgroundColor();
    // Behind scroll views and between panes: a mid grey with a faint blue.
    static Color scrollViewTexturedBackgroundColor();
    // The ring around what the keyboard works on: a clear blue.
    static Color keyboardFocusColor();
};
