#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

// A drawing path in user space (y grows downwards). Segments that need a current point are
// ignored while the path has none, as on the tablet.
class Path {
public:
    Path() = default;

    void moveTo(qreal x, qreal y);
    void addLineTo(qreal x, qreal y);
    // A line from the current point towards (x1, y1), then an arc of the radius tangent to
    // the lines current->(x1, y1) and (x1, y1)->(x2, y2); a straight line to (x1, y1) when
    // the radius is 0 or the points are in a line.
    void addArcToPoint(qreal x1, qreal y1, qreal x2, qreal y2, qreal radius);
    // An arc around a centre; angles in radians measured from the x axis towards y, so
    // increasing angles turn clockwise on the screen; `clockwise` says which way to go.
    void addArc(qreal centerX, qreal centerY, qreal radius, qreal startAngle, qreal endAngle, bool clockwise);
    void addCurveToPoint(qreal c1x, qreal c1y, qreal c2x, qreal c2y, qreal x, qreal y);
    void addQuadCurveToPoint(qreal cx, qreal cy, qreal x, qreal y);
    void closePath();
    void addRect(const QRectF& rect);
    void addEllipseInRect(const QRectF& rect);
    void addPath(const Path& other);

    bool isEmpty() const { return path_.elementCount() == 0; }
    bool hasCurrentPoint() const { return !isEmpty(); }
    QPointF currentPoint() const { return path_.currentPosition(); }
    QRectF boundingBox() const { return path_.boundingRect(); }
    bool contains(const QPointF& point, bool evenOdd = false) const;

    const QPainterPath& qpath() const { return path_; }

    // A closed rectangle with rounded corners, built from the middle of the left edge with
    // tangent arcs through each corner; radii above half the shorter side are cut to it.
    static Path roundedRect(const QRectF& rect, qreal radius);
    static Path roundedRect(const QRectF& rect, qreal topLeft, qreal topRight, qreal bottomRight,
                            qreal bottomLeft);

private:
    QPainterPath path_;
};
