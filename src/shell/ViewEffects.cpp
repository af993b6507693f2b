/*
 * Makes small visual extras from views and colours, without shared state. The reflection renders a
 * view, flips its bottom rows and scales their alpha by a one-pixel-wide gradient from
 * AEViewCreateGradientImage. The shadow and the hex text are independent of that path.
 */
#include "shell/ViewEffects.h"

#include "platform/ui/View.h"
#include "shell/GradientBgView.h"

#include <algorithm>
#include <cmath>

QImage AEViewCreateGradientImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        // Falls evenly from the top row: five rows give 255, 191, 128, 64 and 0. A single row is
        // set to 255 because the formula would divide by zero.
        const int level = height == 1 ? 255 : int(std::lround(255.0 * (height - 1 - y) / (height - 1)));
        std::fill_n(image.scanLine(y), width, uchar(level));
    }
    return image;
}

Image ViewEffects::reflectedImageForView(View& view, unsigned height)
{
    const int width = int(std::trunc(view.bounds().width()));
    const int h = int(height);
    if (width <= 0 || h <= 0)
        return {};
    const QImage rendered = view.renderImage(1).qimage();
    if (rendered.isNull())
        return {};
    // For a view 100 rows high and a reflection of 30, copying starts at row 70.
    const int from = std::max(0, rendered.height() - h);
    QImage reflection =
        rendered.copy(0, from, width, h).convertToFormat(QImage::Format_ARGB32).mirrored(false, true);
    const QImage mask = AEViewCreateGradientImage(1, h);
    if (reflection.isNull() || mask.isNull())
        return {};
    // Flipping put the view's bottom row first, where the mask is 255. Only alpha is scaled, which
    // needs the non-premultiplied format: alpha 200 at level 128 becomes 100, with the colour
    // unchanged.
    for (int y = 0; y < reflection.height(); ++y) {
        const int level = mask.constScanLine(y)[0];
        auto* row = reinterpret_cast<QRgb*>(reflection.scanLine(y));
        for (int x = 0; x < reflection.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) * level / 255);
    }
    return Image(reflection.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

std::shared_ptr<GradientBgView> ViewEffects::shadowLayerWithWidth(qreal width, const Color& backgroundColor,
                                                                  const Color& darkColor)
{
    // Fading to the background colour at zero alpha, rather than to a plain clear colour, keeps
    // the blend in the background's hue.
    auto layer = std::make_shared<GradientBgView>(
        QRectF(0, 0, width, 16), Gradient(QList<Color>{darkColor, backgroundColor.withAlpha(0)}));
    layer->setOpaque(false);
    layer->setBackgroundColor(Color::clearColor());
    return layer;
}

QString ViewEffects::colorToString(const Color& color)
{
    const auto part = [](qreal c) {
        // The fraction is cut, not rounded: 0.5 gives 127 and so 7F. Padding keeps two digits, so
        // 0.02 gives 05. Parts must lie in 0 to 1 to fit, and alpha is left out.
        return QStringLiteral("%1").arg(int(c * 255), 2, 16, QLatin1Char('0')).toUpper();
    };
    return part(color.red()) + part(color.green()) + part(color.blue());
}
