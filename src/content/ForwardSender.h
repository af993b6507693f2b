#pragma once

#include <QRectF>

#include <optional>

class BarButtonItem;
class View;

// What a forwarding sheet or the file info popover points at: a bar button item, a rectangle of
// a view (a link's touch box), a whole view, or nothing (the middle of the window). Pointers
// are not held: the sheet is shown at once.
struct ForwardSender {
    BarButtonItem* item = nullptr;
    View* view = nullptr;
    std::optional<QRectF> rect; // in the view's bounds; the whole view without one
};
