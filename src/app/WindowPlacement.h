#pragma once

class QWidget;

// The main window's size, place and maximised state across starts, kept in the user defaults.
// A first start fits the window to the screen it opens on; it never shrinks below the size at
// which every control is reachable.
class WindowPlacement {
public:
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 600;
    static constexpr int kFirstWidth = 1024;
    static constexpr int kFirstHeight = 768;

    // Before the window is shown.
    static void restore(QWidget& window);
    // On quitting.
    static void save(const QWidget& window);
};
