/*
 * Holds a view's corner, border, shadow and masking values and reports real changes to the view.
 * The numeric setters first replace non-finite input and bring the value into range, and a setter
 * stops when nothing differs, so setting the same look repeatedly asks for no new drawing. What
 * does differ goes through changed(), whose flag tells the view whether the shadow is affected.
 */
#include "platform/ui/Layer.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewAnimator.h"

#include <algorithm>
#include <cmath>

namespace {

// A NaN would pass through std::clamp and never compare equal to the stored value, so it is
// replaced first.
qreal sane(qreal v, qreal fallback)
{
    return std::isfinite(v) ? v : fallback;
}

} // namespace

void Layer::setCornerRadius(qreal radius)
{
    radius = std::max(0.0, sane(radius, 0));
    if (radius == cornerRadius_)
        return;
    cornerRadius_ = radius;
    changed(true);
}

void Layer::setBorderWidth(qreal width)
{
    width = std::max(0.0, sane(width, 0));
    if (width == borderWidth_)
        return;
    borderWidth_ = width;
    changed(false);
}

void Layer::setBorderColor(const Color& color)
{
    if (color == borderColor_)
        return;
    borderColor_ = color;
    changed(false);
}

void Layer::setShadowColor(const Color& color)
{
    if (color == shadowColor_)
        return;
    shadowColor_ = color;
    changed(true);
}

void Layer::setShadowOffset(const QSizeF& offset)
{
    const QSizeF o(sane(offset.width(), 0), sane(offset.height(), 0));
    if (o == shadowOffset_)
        return;
    shadowOffset_ = o;
    changed(true);
}

void Layer::setShadowRadius(qreal radius)
{
    // Finite values are limited, so 250 becomes 100, but infinity becomes 0 because sane() runs
    // before the clamp.
    radius = std::clamp(sane(radius, 0), 0.0, 100.0);
    if (radius == shadowRadius_)
        return;
    shadowRadius_ = radius;
    changed(true);
}

void Layer::setShadowOpacity(qreal opacity)
{
    opacity = std::clamp(sane(opacity, 0), 0.0, 1.0);
    if (opacity == shadowOpacity_)
        return;
    shadowOpacity_ = opacity;
    changed(true);
}

void Layer::setShadowPath(const std::optional<Path>& path)
{
    // Set again with each configuration of a reused cell: the same shape keeps its shadow.
    if (path.has_value() == shadowPath_.has_value() && (!path || path->qpath() == shadowPath_->qpath()))
        return;
    shadowPath_ = path;
    changed(true);
}

bool Layer::castsShadow() const
{
    return shadowOpacity_ > 0 && !shadowColor_.isNull() && shadowColor_.alpha() > 0 && !masksToBounds_;
}

void Layer::setMasksToBounds(bool masks)
{
    if (masks == masksToBounds_)
        return;
    masksToBounds_ = masks;
    // Masking turns the shadow off in castsShadow(), so this counts as a shadow change.
    changed(true);
}

void Layer::addFadeTransition(double duration, AnimationCurve curve, const QString& key)
{
    ViewAnimator::instance().startTransition(&view_, duration, curve, key);
}

void Layer::changed(bool shadowShape)
{
    view_.layerChanged(shadowShape);
}
