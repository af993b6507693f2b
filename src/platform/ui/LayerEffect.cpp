/*
 * Paints a view's widget subtree together with its shadow, group alpha, rounded mask, transform
 * and fade image. Qt calls draw() for normal painting, and renderUntransformed() serves rendering
 * without the transform; each supplies a Source and ends in paint(), which lays down the shadow,
 * then the content, then the transition image. The shadow image is cached until invalidateShadow()
 * or a change of device scale, and ensureShadow() rebuilds it on demand. boundingRectFor() has to
 * cover what paint() puts outside the widget, or Qt would cut it off.
 */
#include "platform/ui/LayerEffect.h"

#include "platform/core/PlatformLog.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewPresentation.h"
#include "platform/ui/ViewWidget.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// Shadows of larger views are left out rather than allocated.
constexpr qint64 kMaxShadowPixels = qint64(4096) * 4096;

qreal deviceScale(const QPainter* painter)
{
    const QPaintDevice* device = painter->device();
    const qreal dpr = device != nullptr ? device->devicePixelRatio() : 1.0;
    return dpr > 0 ? dpr : 1.0;
}

// Grows the rectangle to whole device pixels: at a ratio of 2, a left edge of 10.3 becomes 10 and
// a right edge of 20.3 becomes 20.5.
QRectF snappedOut(const QRectF& r, qreal dpr)
{
    return QRectF(QPointF(std::floor(r.left() * dpr) / dpr, std::floor(r.top() * dpr) / dpr),
                  QPointF(std::ceil(r.right() * dpr) / dpr, std::ceil(r.bottom() * dpr) / dpr));
}

} // namespace

LayerEffect::LayerEffect(View& view) : view_(view) {}

void LayerEffect::refresh()
{
    updateBoundingRect();
    update();
}

void LayerEffect::invalidateShadow(bool contentOnly)
{
    // With a path the silhouette comes from the path alone, so new content changes neither the
    // shadow nor its area.
    if (contentOnly && view_.layer_.shadowPath())
        return;
    shadowValid_ = false;
    refresh();
}

QPointF LayerEffect::localCenter() const
{
    const QRectF b = view_.presentationBounds();
    return b.center() + view_.widgetOffset();
}

QRectF LayerEffect::silhouetteRect() const
{
    const Layer& layer = view_.layer_;
    if (layer.shadowPath())
        return layer.shadowPath()->boundingBox().translated(view_.widgetOffset());
    return view_.presentationBounds().translated(view_.widgetOffset());
}

// With a silhouette of 100 by 40 at the origin, a spread of 6 and an offset of (0, -3), this runs
// from (-6, -9) to (106, 43).
QRectF LayerEffect::shadowRect() const
{
    const Layer& layer = view_.layer_;
    const qreal spread = Graphics::shadowSpread(layer.shadowRadius());
    return silhouetteRect()
        .adjusted(-spread, -spread, spread, spread)
        .translated(layer.shadowOffset().width(), layer.shadowOffset().height());
}

QRectF LayerEffect::boundingRectFor(const QRectF& rect) const
{
    // Qt asks in the widget's own coordinates and in its parent's: the rectangle's corner is
    // the widget's.
    const QPointF origin = rect.topLeft();
    QRectF r = rect;
    if (view_.layer_.castsShadow())
        r = r.united(shadowRect().translated(origin).adjusted(-1, -1, 1, 1));
    // The transform comes after the shadow is joined in, because paint() transforms the shadow
    // too; the extra point on each side leaves room for antialiased edges.
    const QTransform t = view_.presentationTransform();
    if (!t.isIdentity())
        r = view_.centeredTransform(t, localCenter() + origin).mapRect(r).adjusted(-1, -1, 1, 1);
    return r;
}

void LayerEffect::ensureShadow(qreal dpr)
{
    if (shadowValid_ && shadowScale_ == dpr)
        return;
    // Marked valid before the work, so a shadow that is empty, too large or cannot be allocated is
    // not tried again at each drawing; shadow_ stays null and paint() skips it.
    shadowValid_ = true;
    shadowScale_ = dpr;
    shadow_ = QImage();
    const Layer& layer = view_.layer_;
    const qreal spread = Graphics::shadowSpread(layer.shadowRadius());
    const QRectF layerRect = snappedOut(silhouetteRect().adjusted(-spread, -spread, spread, spread), dpr);
    const qint64 w = qint64(std::lround(layerRect.width() * dpr));
    const qint64 h = qint64(std::lround(layerRect.height() * dpr));
    if (w <= 0 || h <= 0)
        return;
    // The product is taken in 64 bits. 5000 by 3000 pixels is 15,000,000 and stays under the limit
    // of 16,777,216; 5000 by 3400 is 17,000,000 and gets no shadow.
    if (w * h > kMaxShadowPixels) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("view too large for its shadow"));
        return;
    }
    QImage silhouette(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    if (silhouette.isNull())
        return;
    silhouette.fill(Qt::transparent);
    silhouette.setDevicePixelRatio(dpr);
    {
        QPainter p(&silhouette);
        p.translate(-layerRect.topLeft());
        if (layer.shadowPath()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(layer.shadowPath()->qpath().translated(view_.widgetOffset()), Qt::black);
        } else {
            p.translate(view_.widgetOffset());
            const QRectF b = view_.presentationBounds();
            view_.paintOwnContent(p, b, b);
        }
    }
    QColor color = layer.shadowColor().toQColor();
    // The colour's own alpha counts as well: alpha 0.5 with opacity 0.4 gives 0.2.
    color.setAlphaF(float(color.alphaF() * layer.shadowOpacity()));
    shadow_ = Graphics::shadowImage(silhouette, layer.shadowRadius(), color);
    shadowTopLeft_ =
        layerRect.topLeft() + QPointF(layer.shadowOffset().width(), layer.shadowOffset().height());
}

void LayerEffect::paint(QPainter* p, bool transformed, const Source& source)
{
    const Layer& layer = view_.layer_;
    const qreal alpha = view_.presentationAlpha();
    p->save();
    if (transformed) {
        const QTransform t = view_.presentationTransform();
        if (!t.isIdentity())
            p->setWorldTransform(view_.centeredTransform(t, localCenter()), true);
    }
    const qreal baseOpacity = p->opacity();
    // Multiplied into the painter's opacity, so a fade already set on the painter is kept: 0.5
    // outside and 0.8 here draw at 0.4. It applies to the shadow and the content alike.
    p->setOpacity(baseOpacity * alpha);
    if (layer.castsShadow()) {
        ensureShadow(deviceScale(p));
        if (!shadow_.isNull())
            p->drawImage(shadowTopLeft_, shadow_);
    }
    const bool mask = layer.masksToBounds() && layer.cornerRadius() > 0;
    // Below full alpha the subtree is first flattened to one image, so that it fades as a whole
    // and overlapping subviews do not show through each other.
    if (!mask && alpha >= 1 && source.drawDirect) {
        source.drawDirect(p);
    } else {
        QPoint offset;
        QImage image = source.image(&offset);
        if (mask && !image.isNull()) {
            // Antialiased corners: QPainter clips without antialiasing.
            const qreal dpr = image.devicePixelRatio();
            QImage coverage(image.size(), QImage::Format_ARGB32_Premultiplied);
            coverage.fill(Qt::transparent);
            {
                QPainter mp(&coverage);
                mp.setRenderHint(QPainter::Antialiasing);
                mp.scale(dpr, dpr);
                mp.translate(-QPointF(offset));
                const QRectF b = view_.presentationBounds().translated(view_.widgetOffset());
                mp.fillPath(Path::roundedRect(b, layer.cornerRadius()).qpath(), Qt::black);
            }
            if (image.format() != QImage::Format_ARGB32_Premultiplied)
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter ip(&image);
            ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            ip.drawImage(QPoint(0, 0), coverage);
        }
        p->drawImage(QPointF(offset), image);
    }
    const ViewPresentation* presentation = view_.presentation_.get();
    if (presentation != nullptr && !presentation->transitionImage.isNull()) {
        // The earlier look lies over the new content and fades with its own opacity, on top of the
        // view's alpha.
        p->setOpacity(baseOpacity * alpha * presentation->transitionOpacity);
        p->drawImage(QPointF(0, 0), presentation->transitionImage);
    }
    p->restore();
}

void LayerEffect::draw(QPainter* painter)
{
    // Not drawSource: it misplaces the widget when the painter is shared (rendering a superview
    // into an image) and draws nothing for widgets not on screen. The pixmap is kept until the
    // widget changes.
    Source source;
    // sourcePixmap may only be called while Qt is in draw(); paint() uses these functions before
    // it returns and does not keep them.
    source.image = [this](QPoint* offset) {
        return sourcePixmap(Qt::LogicalCoordinates, offset, QGraphicsEffect::NoPad).toImage();
    };
    // Drawn as it is kept when nothing changes its pixels (a shadow alone): a copy into an
    // image for every frame the widget shows in would be thrown away at once.
    source.drawDirect = [this](QPainter* p) {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        p->drawPixmap(offset, pixmap);
    };
    paint(painter, true, source);
}

void LayerEffect::renderUntransformed(QPainter* painter)
{
    QWidget* w = view_.widget_;
    if (w == nullptr)
        return;
    // Rendering a widget through its own effect is not reliable in Qt: render it plainly and
    // paint the layer's parts here.
    setEnabled(false);
    Source source;
    source.drawDirect = [w](QPainter* p) { w->render(p, QPoint(), QRegion(), QWidget::DrawChildren); };
    source.image = [this, painter](QPoint* offset) {
        *offset = QPoint(0, 0);
        return view_.renderWidgetImage(deviceScale(painter));
    };
    paint(painter, false, source);
    // No early return may come between the two setEnabled calls, or the effect would stay off and
    // its shadow, alpha and mask would vanish from the screen.
    setEnabled(true);
}
