/*
 * Sets layer shadows and gives them a path when the view's outline can be told from its corners,
 * its opacity or its picture. The outline found by shadowShape goes through setShadowPathForRect
 * to the layer; without one the path is cleared. A path is fixed at the bounds of that moment, so
 * checkShadowPath has to run again after the size or picture changes. The remaining helpers draw a
 * view into its superview's context and keep a bevel made of two tagged subviews.
 */
#include "shell/Shadows.h"

#include "shell/ShownPicture.h"

#include "foundation/Log.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <memory>

// Every system this runs on has layer shadows and shadow paths, so the old-system branches
// reduce to nothing.

void Shadows::setViewShadowWithOffset(View& view, const QSizeF& offset, float opacity, float radius)
{
    view.layer().setShadowOffset(offset);
    view.layer().setShadowOpacity(opacity);
    view.layer().setShadowRadius(radius);
    // Comes after the opacity is set, because checkShadowPath gives up at once while the layer's
    // opacity is 0.
    checkShadowPath(view);
}

// The first test that fits decides, and an empty rectangle means that no outline is known. The
// radius is other than 0 only for rounded corners.
QRectF Shadows::shadowShape(View& view, float& radius)
{
    radius = 0;
    const QRectF bounds = view.bounds();
    if (view.layer().cornerRadius() > 0) {
        radius = float(view.layer().cornerRadius());
        return bounds;
    }
    if (view.isOpaque())
        return bounds;
    // A picture without transparency covers the view.
    const auto pictureShape = [&bounds](const Image& image) {
        return !image.isNull() && !image.hasAlphaChannel() ? bounds : QRectF();
    };
    if (auto* imageView = dynamic_cast<ImageView*>(&view))
        return pictureShape(imageView->image());
    if (auto* picture = dynamic_cast<ShownPicture*>(&view))
        return pictureShape(picture->shownPicture());
    if (auto* button = dynamic_cast<Button*>(&view)) {
        const Image image = button->imageForState(ControlStateNormal);
        if (image.isNull() || image.hasAlphaChannel())
            return {};
        // The image may fill just a part of the button, so the shape is the image's rectangle and
        // not the bounds.
        return button->imageRectForContentRect(button->contentRectForBounds(bounds));
    }
    return {};
}

bool Shadows::checkShadowPath(View& view)
{
    // Nothing would be cast, so a path set earlier stays as it is.
    if (view.layer().shadowOpacity() == 0 || view.bounds().width() == 0 || view.bounds().height() == 0)
        return false;
    float radius = 0;
    const QRectF shape = shadowShape(view, radius);
    if (shape.width() > 0 && shape.height() > 0) {
        setShadowPathForRect(view, shape, radius);
        return true;
    }
    // Drops the path of an earlier shape, which would otherwise go on casting the old outline.
    view.layer().setShadowPath(std::nullopt);
    Log::error(QStringLiteral("unable to set shadow path, using expensive no path route"));
    return false;
}

void Shadows::setShadowPathForRect(View& view, const QRectF& rect, float radius)
{
    if (radius != 0) {
        view.layer().setShadowPath(Path::roundedRect(rect, radius));
        return;
    }
    Path path;
    path.addRect(rect);
    view.layer().setShadowPath(path);
}

bool Shadows::isOnHierarchy(const View& view)
{
    // Without the null test a view in no window would match when there is no key window either.
    return view.window() != nullptr && view.window() == Window::keyWindow();
}

void Shadows::drawInSuperviewContext(View& view, Graphics& g)
{
    if (view.isHidden())
        return;
    g.saveGState();
    // Expects the context in the superview's coordinates and moves the origin to where the view
    // sits.
    g.translate(view.frame().x(), view.frame().y());
    view.renderInContext(g);
    g.restoreGState();
}

void Shadows::applyBevelBorderAtTopWithTopColor(View& view, const Color& topColor)
{
    const bool hide = topColor.isNull() || topColor.alpha() == 0;
    View* top = view.viewWithTag(kBevelTopTag);
    View* second = view.viewWithTag(kBevelSecondTag);
    // Lines made earlier are hidden, not removed, and found again by tag when a colour returns;
    // none are made just to be hidden.
    if (hide) {
        if (top != nullptr)
            top->setHidden(true);
        if (second != nullptr)
            second->setHidden(true);
        return;
    }
    const auto line = [&view](int tag, qreal y) {
        auto made = std::make_shared<View>(QRectF(0, y, view.bounds().width(), 1));
        made->setTag(tag);
        made->setOpaque(true);
        // The lines follow the view's width, so reusing them needs no new frame.
        made->setAutoresizingMask(FlexibleWidth);
        view.addSubview(made);
        return made.get();
    };
    if (top == nullptr)
        top = line(kBevelTopTag, 0);
    if (second == nullptr)
        second = line(kBevelSecondTag, 1);
    top->setBackgroundColor(topColor);
    second->setBackgroundColor(Color::fromWhite(0.95));
    top->setHidden(false);
    second->setHidden(false);
}
