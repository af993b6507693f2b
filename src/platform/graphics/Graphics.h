#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsTypes.h"
#include "platform/graphics/Path.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

class Gradient;
class Image;
class QPaintDevice;
class QPainter;
class QPen;

// A drawing context over a QPainter, with the tablet's drawing model: user space has its
// origin top left and y growing downwards, one unit is one point (device pixels follow the
// device's pixel ratio). Fill and stroke colours, line settings, alpha, blend mode, shadow,
// transform and clip form the graphics state, saved and restored as a stack. Shadows fall
// outside what casts them, offset and blurred in base space (points, not affected by the
// transform). The current path is not part of the state; painting it clears it.
class Graphics {
public:
    // Paints on the device with a painter of its own.
    explicit Graphics(QPaintDevice* device);
    // Paints with an active painter (a widget's paint event); the painter's state is put back
    // when the context goes.
    explicit Graphics(QPainter* painter);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    bool isActive() const { return painter_ != nullptr; }
    QPainter& painter() { return *painter_; }
    // The device in points, and its pixels per point.
    QSizeF deviceSize() const;
    qreal deviceScale() const;

    void saveGState();
    void restoreGState();
    int gstateDepth() const { return int(states_.size()) - 1; }

    void translate(qreal tx, qreal ty);
    void scale(qreal sx, qreal sy);
    // Radians; positive angles turn clockwise on the screen.
    void rotate(qreal radians);
    void concat(const QTransform& transform);
    QTransform ctm() const;

    void setFillColor(const Color& color);
    const Color& fillColor() const { return state().fill; }
    void setStrokeColor(const Color& color);
    const Color& strokeColor() const { return state().stroke; }
    void setLineWidth(qreal width);
    qreal lineWidth() const { return state().lineWidth; }
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(qreal limit);
    void setAlpha(qreal alpha);
    qreal alpha() const { return state().alpha; }
    void setBlendMode(BlendMode mode);
    BlendMode blendMode() const { return state().blend; }
    void setShouldAntialias(bool antialias);
    // The default shadow colour is black at alpha 1/3. A null or clear colour turns it off.
    void setShadow(const QSizeF& offset, qreal blur);
    void setShadow(const QSizeF& offset, qreal blur, const Color& color);
    void clearShadow();
    bool hasShadow() const;

    // The current path.
    void beginPath();
    void moveTo(qreal x, qreal y);
    void addLineTo(qreal x, qreal y);
    void addArcToPoint(qreal x1, qreal y1, qreal x2, qreal y2, qreal radius);
    void addArc(qreal centerX, qreal centerY, qreal radius, qreal startAngle, qreal endAngle, bool clockwise);
    void addCurveToPoint(qreal c1x, qreal c1y, qreal c2x, qreal c2y, qreal x, qreal y);
    void addQuadCurveToPoint(qreal cx, qreal cy, qreal x, qreal y);
    void closePath();
    void addRect(const QRectF& rect);
    void addEllipseInRect(const QRectF& rect);
    void addPath(const Path& path);
    const Path& path() const { return path_; }
    bool isPathEmpty() const { return path_.isEmpty(); }

    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(PathDrawingMode mode);
    // Paints a path object; the current path is left alone.
    void drawPath(const Path& path, PathDrawingMode mode);

    void fillRect(const QRectF& rect);
    void strokeRect(const QRectF& rect);
    void strokeRectWithWidth(const QRectF& rect, qreal width);
    // Makes the rectangle transparent (black in an opaque context), whatever the state.
    void clearRect(const QRectF& rect);
    void fillEllipseInRect(const QRectF& rect);
    void strokeEllipseInRect(const QRectF& rect);
    // Strokes a line between each pair of points.
    void strokeLineSegments(const QList<QPointF>& points);

    // Clipping only narrows, until the state is restored. clip() and eoClip() take the
    // current path and clear it.
    void clip();
    void eoClip();
    void clipToRect(const QRectF& rect);
    void clipToRects(const QList<QRectF>& rects);
    void clipToPath(const Path& path, bool evenOdd = false);
    // Later drawing shows only where the mask, stretched over the rectangle, is opaque: its
    // alpha when it has one, else its grey level (white shows, black hides).
    void clipToMask(const QRectF& rect, const Image& mask);
    QRectF clipBoundingBox() const;

    // Fills the clip area with the gradient running from start to end; beyond either end only
    // when asked to extend there.
    void drawLinearGradient(const Gradient& gradient, const QPointF& start, const QPointF& end,
                            bool extendBeforeStart = false, bool extendAfterEnd = false);

    // Draws the image (stretched by its caps when stretchable) with the context's alpha and
    // blend mode; Image::drawInRect sets both for the call.
    void drawImage(const Image& image, const QRectF& rect);

    // Where the last text drawing ended: after its last glyph, on the baseline of its line.
    QPointF textPosition() const { return textPosition_; }
    void setTextPosition(const QPointF& position) { textPosition_ = position; }

    // Custom painting through the state's shadow and masks, with alpha and blend mode applied:
    // `paint` draws with the painter as it finds it, using `brush` where it would use the fill
    // colour (a shadow pass hands it the shadow's colour). `bounds` (user space) must hold
    // everything it paints.
    using PaintFunction = std::function<void(QPainter& painter, const QBrush& brush)>;
    void paintContent(const QRectF& bounds, const PaintFunction& paint);

    // The current context stack that drawing without an explicit context uses.
    static Graphics* current();
    static void pushContext(Graphics* graphics);
    static void popContext();

    // Offscreen image contexts: begin pushes a new context (of the size in points, at the
    // scale, or at the screen's scale when scale is 0) and makes it current; end pops it.
    static void beginImageContext(const QSizeF& size, bool opaque = false, qreal scale = 0);
    static Image imageFromCurrentImageContext();
    static void endImageContext();

    // The primary screen's pixels per point; 1 without a screen.
    static qreal screenScale();

    // A shadow as contexts cast it, for callers that composite their own layers: the alpha of
    // `silhouette` blurred by `blur` points (at the image's pixel ratio) and painted in the
    // colour. The silhouette needs shadowSpread(blur) of transparent margin on every side.
    static QImage shadowImage(const QImage& silhouette, qreal blur, const QColor& color);
    static qreal shadowSpread(qreal blur);

private:
    struct Shadow {
        QSizeF offset;
        qreal blur = 0;
        Color color;
    };
    struct Mask {
        QTransform transform;
        QRectF rect;
        QImage alpha;
    };
    struct State {
        Color fill;
        Color stroke;
        qreal lineWidth = 1.0;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        qreal miterLimit = 10.0;
        qreal alpha = 1.0;
        BlendMode blend = BlendMode::Normal;
        Shadow shadow;
        QList<Mask> masks;
    };
    using RenderFunction = std::function<void(QPainter& painter, const QBrush* shadowBrush)>;

    const State& state() const { return states_.back(); }
    State& state() { return states_.back(); }
    void setUp();
    QPen strokePen(const QBrush& brush) const;
    void render(const QRectF& userBounds, bool recolourable, const RenderFunction& paint);
    void renderThroughLayer(const QRectF& userBounds, const RenderFunction& paint);
    QRectF visibleBaseRect() const;

    std::unique_ptr<QPainter> ownPainter_;
    QPainter* painter_ = nullptr;
    std::vector<State> states_;
    Path path_;
    QPointF textPosition_;
};
