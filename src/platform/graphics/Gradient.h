#pragma once

#include "platform/graphics/Color.h"

#include <QGradientStops>
#include <QList>

// Colour stops of a gradient; locations run 0..1. Colours given without locations are spread
// evenly from 0 to 1.
class Gradient {
public:
    struct Stop {
        qreal location;
        Color color;
    };

    Gradient() = default;
    explicit Gradient(const QList<Color>& colors);
    Gradient(const QList<Color>& colors, const QList<qreal>& locations);

    bool isEmpty() const { return stops_.isEmpty(); }
    const QList<Stop>& stops() const { return stops_; }
    QGradientStops qstops() const;

private:
    QList<Stop> stops_;
};
