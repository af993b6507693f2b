#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <QPointF>

#include <functional>

class View;

// Paints what a view's layer adds over a whole subtree: the shadow below it (outside the widget),
// group alpha, the rounded mask of masksToBounds, the transform about the center and a fade
// transition. Installed on a view's widget only while one of them is in use.
class LayerEffect : public QGraphicsEffect {
public:
    explicit LayerEffect(View& view);

    // The area or the look changed.
    void refresh();
    // The shadow is made again when next drawn; a change of content only matters without a path.
    void invalidateShadow(bool contentOnly);
    // Paints the view through its widget as renderInContext wants it: without the transform.
    void renderUntransformed(QPainter* painter);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    struct Source {
        std::function<void(QPainter*)> drawDirect; // empty: only the image works
        std::function<QImage(QPoint*)> image;
    };

    void paint(QPainter* painter, bool transformed, const Source& source);
    QRectF silhouetteRect() const;
    QRectF shadowRect() const;
    void ensureShadow(qreal dpr);
    QPointF localCenter() const;

    View& view_;
    QImage shadow_;
    QPointF shadowTopLeft_;
    qreal shadowScale_ = 0;
    bool shadowValid_ = false;
};
