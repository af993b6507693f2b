#pragma once

#include "platform/graphics/Color.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <optional>

// What a view shows on screen while it animates, where that differs from its model.
struct ViewPresentation {
    std::optional<QPointF> origin;
    std::optional<QRectF> bounds;
    std::optional<qreal> alpha;
    std::optional<QTransform> transform;
    std::optional<Color> background;
    // A fade transition: the view as it was, drawn over its new look at this opacity.
    QImage transitionImage;
    qreal transitionOpacity = 0;

    bool isEmpty() const
    {
        return !origin && !bounds && !alpha && !transform && !background && transitionImage.isNull();
    }
};
