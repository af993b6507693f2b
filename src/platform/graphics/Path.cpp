/*
 * Builds drawing outlines on a QPainterPath, turning arcs given in radians with y downwards into
 * Qt's boxes and degrees. Calls append to one shared element list, and lines, curves and tangent
 * arcs continue from where the last call ended, so a path has to begin with a move, a shape or a
 * centred arc. Rounded rectangles are made from the same public calls.
 */
#include "platform/graphics/Path.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

void Path::moveTo(qreal x, qreal y)
{
    path_.moveTo(x, y);
}

void Path::addLineTo(qreal x, qreal y)
{
    // QPainterPath would start an empty path at (0, 0) by itself, so this check keeps out a line
    // from the origin.
    if (hasCurrentPoint())
        path_.lineTo(x, y);
}

void Path::addArcToPoint(qreal x1, qreal y1, qreal x2, qreal y2, qreal radius)
{
    if (!hasCurrentPoint())
        return;
    const QPointF p0 = currentPoint();
    const QPointF p1(x1, y1);
    const QPointF p2(x2, y2);
    const QPointF a = p0 - p1;
    const QPointF b = p2 - p1;
    const qreal la = std::hypot(a.x(), a.y());
    const qreal lb = std::hypot(b.x(), b.y());
    if (radius <= 0 || la == 0 || lb == 0) {
        path_.lineTo(p1);
        return;
    }
    const QPointF ua = a / la;
    const QPointF ub = b / lb;
    const qreal cosTheta = std::clamp(ua.x() * ub.x() + ua.y() * ub.y(), -1.0, 1.0);
    const qreal theta = std::acos(cosTheta); // the angle at p1 between the two lines
    // Near 0 the tangent distance grows without limit, and near pi ua + ub is almost zero and
    // cannot be normalised; both cases end as a plain line.
    if (theta < 1e-9 || M_PI - theta < 1e-9) {
        path_.lineTo(p1);
        return;
    }
    // With p0 (0, 50), p1 (0, 0), p2 (50, 0) and radius 10, theta is 90 degrees: the tangent
    // points lie 10 from p1, at (0, 10) and (10, 0), and the centre is (10, 10).
    const qreal tangentDistance = radius / std::tan(theta / 2);
    const QPointF t1 = p1 + ua * tangentDistance;
    const QPointF t2 = p1 + ub * tangentDistance;
    QPointF bisector = ua + ub;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF center = p1 + bisector * (radius / std::sin(theta / 2));

    // Qt measures arc angles in degrees counter-clockwise on the screen (y up), ours run with y.
    const qreal start = -qRadiansToDegrees(std::atan2(t1.y() - center.y(), t1.x() - center.x()));
    const qreal end = -qRadiansToDegrees(std::atan2(t2.y() - center.y(), t2.x() - center.x()));
    // Takes the short way round: a start of -180 and an end of 90 give 270, which becomes -90, a
    // clockwise quarter turn in Qt's terms.
    qreal sweep = end - start;
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path_.lineTo(t1);
    path_.arcTo(QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius), start, sweep);
}

void Path::addArc(qreal centerX, qreal centerY, qreal radius, qreal startAngle, qreal endAngle,
                  bool clockwise)
{
    if (radius < 0)
        return;
    qreal sweep = endAngle - startAngle;
    if (clockwise) {
        while (sweep < 0)
            sweep += 2 * M_PI;
    } else {
        while (sweep > 0)
            sweep -= 2 * M_PI;
    }
    // Has to follow the loops, which can reduce a whole turn to 0: counter-clockwise from 0 to 2
    // pi would otherwise draw no arc.
    if (std::abs(endAngle - startAngle) >= 2 * M_PI)
        sweep = clockwise ? 2 * M_PI : -2 * M_PI;
    const QPointF start(centerX + radius * std::cos(startAngle), centerY + radius * std::sin(startAngle));
    if (hasCurrentPoint())
        path_.lineTo(start);
    else
        path_.moveTo(start);
    const QRectF box(centerX - radius, centerY - radius, 2 * radius, 2 * radius);
    path_.arcTo(box, -qRadiansToDegrees(startAngle), -qRadiansToDegrees(sweep));
}

void Path::addCurveToPoint(qreal c1x, qreal c1y, qreal c2x, qreal c2y, qreal x, qreal y)
{
    if (hasCurrentPoint())
        path_.cubicTo(c1x, c1y, c2x, c2y, x, y);
}

void Path::addQuadCurveToPoint(qreal cx, qreal cy, qreal x, qreal y)
{
    if (hasCurrentPoint())
        path_.quadTo(cx, cy, x, y);
}

void Path::closePath()
{
    if (hasCurrentPoint())
        path_.closeSubpath();
}

void Path::addRect(const QRectF& rect)
{
    path_.addRect(rect.normalized());
}

void Path::addEllipseInRect(const QRectF& rect)
{
    path_.addEllipse(rect.normalized());
}

void Path::addPath(const Path& other)
{
    path_.addPath(other.path_);
}

bool Path::contains(const QPointF& point, bool evenOdd) const
{
    // The fill rule is set on a copy, so the stored path keeps its own. The centre of two nested
    // rectangles is inside by winding and outside by odd-even.
    QPainterPath copy = path_;
    copy.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return copy.contains(point);
}

Path Path::roundedRect(const QRectF& rect, qreal radius)
{
    return roundedRect(rect, radius, radius, radius, radius);
}

Path Path::roundedRect(const QRectF& rect, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft)
{
    const QRectF r = rect.normalized();
    // A 100 by 20 rectangle limits each radius to 10, so no tangent point passes the middle of a
    // side, where the neighbouring corner's half begins.
    const qreal limit = std::min(r.width(), r.height()) / 2;
    auto cut = [limit](qreal v) { return std::clamp(v, 0.0, limit); };
    Path path;
    path.moveTo(r.left(), r.center().y());
    path.addArcToPoint(r.left(), r.top(), r.center().x(), r.top(), cut(topLeft));
    path.addArcToPoint(r.right(), r.top(), r.right(), r.center().y(), cut(topRight));
    path.addArcToPoint(r.right(), r.bottom(), r.center().x(), r.bottom(), cut(bottomRight));
    path.addArcToPoint(r.left(), r.bottom(), r.left(), r.center().y(), cut(bottomLeft));
    path.closePath();
    return path;
}
