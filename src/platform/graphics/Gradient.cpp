/*
 * Pairs colours with locations, clamps and sorts them once at construction, and hands them to Qt
 * as gradient stops.
 */
#include "platform/graphics/Gradient.h"

#include <algorithm>

Gradient::Gradient(const QList<Color>& colors) : Gradient(colors, {}) {}

Gradient::Gradient(const QList<Color>& colors, const QList<qreal>& locations)
{
    // A length mismatch discards the given locations: three colours then sit at 0, 0.5 and 1.
    const bool even = locations.size() != colors.size();
    for (qsizetype i = 0; i < colors.size(); ++i) {
        qreal at = 0;
        if (!even)
            at = locations[i];
        else if (colors.size() > 1)
            at = qreal(i) / qreal(colors.size() - 1);
        stops_.append(Stop{std::clamp(at, 0.0, 1.0), colors[i]});
    }
    // Stable, so colours sharing a location keep their given order.
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

QGradientStops Gradient::qstops() const
{
    QGradientStops out;
    for (const Stop& s : stops_)
        out.append({s.location, s.color.isNull() ? QColor(Qt::transparent) : s.color.toQColor()});
    return out;
}
