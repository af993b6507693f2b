/*
 * Paints a track with a rounded fill whose width follows the progress, at a fixed height. The
 * setters store a value and ask for a redraw; drawRect works everything out again from the style,
 * progress and bounds. The fixed height is applied both when a frame is set and when a fitting
 * size is asked for.
 */
#include "platform/ui/ProgressView.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kHeight = 9;

} // namespace

ProgressView::ProgressView(ProgressViewStyle style) : View(QRectF(0, 0, 150, kHeight)), style_(style)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void ProgressView::setProgressViewStyle(ProgressViewStyle style)
{
    style_ = style;
    setNeedsDisplay();
}

void ProgressView::setProgress(float progress)
{
    // NaN would pass through the clamp and differ from every value, so it is dropped here and the
    // old progress stays.
    if (!std::isfinite(progress))
        return;
    // Clamping before comparing means that 1.5 on a full bar causes no redraw.
    progress = std::clamp(progress, 0.0f, 1.0f);
    if (progress == progress_)
        return;
    progress_ = progress;
    setNeedsDisplay();
}

void ProgressView::setFrame(const QRectF& frame)
{
    View::setFrame(QRectF(frame.x(), frame.y(), frame.width(), kHeight));
}

QSizeF ProgressView::sizeThatFits(const QSizeF& size) const
{
    return QSizeF(size.width(), kHeight);
}

void ProgressView::drawRect(Graphics& g, const QRectF&)
{
    // The half-point inset leaves room for the outer half of the outline, which is centred on the
    // path.
    const QRectF b = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    const Path track = Path::roundedRect(b, b.height() / 2);
    const bool bar = style_ == ProgressViewStyle::Bar;
    g.saveGState();
    g.setFillColor(bar ? Color::fromWhite(0.35) : Color::whiteColor());
    g.drawPath(track, PathDrawingMode::Fill);
    if (progress_ > 0) {
        // Never narrower than it is high, so the round ends keep their shape. At 150 by 9 the
        // track is 149 by 8: progress 0.01 gives 8 instead of 1.49, and 0.5 gives 74.5.
        const QRectF done(b.x(), b.y(), std::max(b.height(), b.width() * progress_), b.height());
        const Path fill = Path::roundedRect(done, b.height() / 2);
        g.saveGState();
        g.addPath(fill);
        g.clip();
        g.drawLinearGradient(bar ? Gradient({Color::fromWhite(0.95), Color::fromWhite(0.75)})
                                 : Gradient({Color(0.45, 0.68, 0.98), Color(0.1, 0.4, 0.85)}),
                             done.topLeft(), done.bottomLeft());
        g.restoreGState();
    }
    g.setStrokeColor(bar ? Color::fromWhite(0.2) : Color::fromWhite(0.55));
    // Stroked after the fill's clip is gone, so the outline is whole and lies over the fill's
    // edge.
    g.drawPath(track, PathDrawingMode::Stroke);
    g.restoreGState();
}
