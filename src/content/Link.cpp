/*
 * Gives a button the look of a link: the title colour follows the enabled state, the press picture
 * follows touch tracking. The picture and the colours are shared, for drawn texts too.
 */
#include "content/Link.h"

#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Label.h"

Link::Link() : Button(ButtonType::Custom)
{
    setTitleColor(linkColor(), ControlStateNormal);
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    titleLabel()->setHighlightedTextColor(Color::whiteColor());
    setContentEdgeInsets(EdgeInsets{2, 4, 2, 4});
}

Image Link::highlightedBackground()
{
    static const Image picture = [] {
        Graphics::beginImageContext(QSizeF(12, 12));
        if (Graphics* g = Graphics::current()) {
            g->setFillColor(Color(0, 0, 0, 0.3));
            g->drawPath(Path::roundedRect(QRectF(0, 0, 12, 12), 5), PathDrawingMode::Fill);
        }
        // The caps equal the corner radius, so the rounded corners keep their shape when the
        // picture is stretched.
        const Image made = Graphics::imageFromCurrentImageContext().stretchable(5, 5);
        Graphics::endImageContext();
        return made;
    }();
    return picture;
}

Color Link::linkColor()
{
    static const Color color(0.196, 0.31, 0.522, 1.0);
    return color;
}

Color Link::highlightedLinkColor()
{
    static const Color color = Color::fromWhite(0.8, 1.0);
    return color;
}

void Link::setEnabled(bool enabled)
{
    Button::setEnabled(enabled);
    // The disabled colour is applied only here, so a new one shows from the next call on; a null
    // one gives black.
    setTitleColor(enabled                       ? linkColor()
                  : disabledTextColor_.isNull() ? Color::blackColor()
                                                : disabledTextColor_,
                  ControlStateNormal);
}

void Link::setHighlighted(bool highlighted)
{
    Button::setHighlighted(highlighted);
    // Without tracking, a null image takes the picture away.
    setBackgroundImage(isTracking() ? highlightedBackground() : Image(), ControlStateHighlighted);
}
