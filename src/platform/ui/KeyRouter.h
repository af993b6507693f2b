#pragma once

#include "platform/ui/Responder.h"

class TableView;
class View;
class ViewController;
class Window;

// The desktop keyboard over a window's views. Keys go to the screen in front: an alert above a
// popover above a sheet above the window's own screens. In that screen they start at the first
// responder when it lies inside, else where the screen's host says (its content), and go up the
// responder chain. Keys nothing used in the window's own screens go to its shortcut handler.
// Tab and Shift+Tab walk the stops of the screen in front (fields, buttons, switches, lists), in
// their order on screen; an arrow while nothing there has the focus goes to its first list. Keys
// left over press the button of the screen in front that has them as its shortcut.
class KeyRouter {
public:
    // The host of the presentation in front (an alert's, a popover's or a sheet's), none when
    // the window's own screens are in front.
    static View* front(const Window& window);
    // Answers whether the key was used.
    static bool route(Window& window, const KeyPress& key);
    // The next (or previous) stop after the first responder, wrapping; answers whether focus moved.
    static bool moveFocus(Window& window, bool forward);
    // Presses the button of the screen in front whose shortcut the key is; answers whether there
    // was one.
    static bool pressShortcut(Window& window, const KeyPress& key);
    // The first list that Tab reaches in the screen in front, if any.
    static TableView* firstList(Window& window);
    // Where keys start in a controller's screen: the top screen of a navigation controller.
    static Responder* entryOf(ViewController* controller);
    // Whether the view is the host or inside it.
    static bool isInside(const View* view, const View* host);
};
