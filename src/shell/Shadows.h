#pragma once

#include "platform/graphics/Color.h"

#include <QRectF>
#include <QSizeF>

class Graphics;
class View;

// Cheap layer shadows: an explicit shadow path in the view's visible shape spares rendering the
// view to find its outline. Also a two-line bevel at a view's top edge.
class Shadows {
public:
    static constexpr int kBevelTopTag = 27834;
    static constexpr int kBevelSecondTag = 27835;

    static void setViewShadowWithOffset(View& view, const QSizeF& offset, float opacity, float radius);
    // Answers whether a path was set; without a shape the path is removed and an error logged.
    static bool checkShadowPath(View& view);
    // The rectangle, rounded when the radius is not 0.
    static void setShadowPathForRect(View& view, const QRectF& rect, float radius);
    // Inside the application's window.
    static bool isOnHierarchy(const View& view);
    // The view's layer at its frame origin, unless it is hidden.
    static void drawInSuperviewContext(View& view, Graphics& g);
    // A line in the colour along the top edge and a near-white one below it; a null or clear
    // colour hides both.
    static void applyBevelBorderAtTopWithTopColor(View& view, const Color& topColor);

private:
    static QRectF shadowShape(View& view, float& radius);
};
