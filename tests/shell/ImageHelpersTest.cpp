/*
 * Builds one small two-coloured picture in memory, runs it through the image helpers and checks
 * the results by size, alpha channel, sampled colours and counts of inked pixels. Helpers that
 * paint do so into an off-screen context at scale 1, so a point in a rectangle is one pixel in the
 * result. The red and blue halves show which part of the source ended up where. The last test also
 * depends on the current graphics context: it begins a render context, draws through it and takes
 * the image out, in that order.
 */
#include "shell/ImageHelpers.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QImage>

#include "../platform_graphics/PixelSupport.h"

namespace {

// 100 x 50: left half red, right half blue, opaque.
Image wideImage(bool alpha = false)
{
    // The flag changes only the format. The pixels are opaque either way, so the alpha checks
    // below test what the format declares, not what the pixels hold.
    QImage pixels(100, 50, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            pixels.setPixelColor(x, y, x < 50 ? QColor(Qt::red) : QColor(Qt::blue));
    return Image(pixels);
}

// Runs the drawing against a fresh context and returns the picture. The context starts out clear,
// so the inked counts include only what the callback painted.
Image drawn(const QSizeF& size, const std::function<void(Graphics&)>& draw)
{
    ImageContext context(size, false, 1);
    draw(context.graphics());
    return context.image();
}

} // namespace

TEST(ImageHelpers, ScalingKeepsTheAspectRatio)
{
    const Image image = wideImage();
    const Image small = ImageHelpers::imageScaledKeepingAspectRatioForSize(image, QSizeF(40, 40));
    // The smaller of the two ratios wins: 40 / 100 = 0.4 against 40 / 50 = 0.8, which gives 40 x
    // 20.
    EXPECT_EQ(small.size(), QSizeF(40, 20));
    EXPECT_FALSE(small.hasAlphaChannel()) << "opaque in, opaque out";
    EXPECT_TRUE(pixels::near(pixels::at(small, 5, 10), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(small, 35, 10), Qt::blue));
    // Small images are enlarged too: the ratios are 4 and 8, so the factor is 4.
    EXPECT_EQ(ImageHelpers::imageScaledKeepingAspectRatioForSize(image, QSizeF(400, 400)).size(),
              QSizeF(400, 200));
    EXPECT_TRUE(ImageHelpers::imageScaledKeepingAspectRatioForSize(wideImage(true), QSizeF(40, 40))
                    .hasAlphaChannel());

    // Exactly the size asked for: centred across, resting on the bottom edge.
    const Image boxed = ImageHelpers::imageSizedWhileKeepingAspectRatio(image, QSizeF(40, 40));
    EXPECT_EQ(boxed.size(), QSizeF(40, 40));
    // The scaled picture is 40 x 20, so the upper 20 rows of the box stay clear.
    EXPECT_EQ(pixels::inked(boxed, QRect(0, 0, 40, 20)), 0);
    EXPECT_EQ(pixels::inked(boxed, QRect(0, 20, 40, 20)), 40 * 20);
    const Image tall = ImageHelpers::imageSizedWhileKeepingAspectRatio(image, QSizeF(61, 20));
    // s = 0.4: 40 wide, x = (61 - 40) / 2 = 10 in whole numbers.
    EXPECT_EQ(pixels::inked(tall, QRect(0, 0, 10, 20)), 0);
    EXPECT_EQ(pixels::inked(tall, QRect(10, 0, 40, 20)), 40 * 20);
    // The odd column left by 61 - 40 = 21 falls on the right: 10 clear columns before the picture,
    // 11 after it.
    EXPECT_EQ(pixels::inked(tall, QRect(50, 0, 11, 20)), 0);

    EXPECT_TRUE(ImageHelpers::imageScaledKeepingAspectRatioForSize(Image(), QSizeF(10, 10)).isNull());
}

TEST(ImageHelpers, RectanglesInBoundsAreTruncatedToWholePoints)
{
    const Image image = wideImage();
    // The factor 0.45 gives 45 x 22.5, cut to 22 high, and the centred top edge is cut down to 11.
    EXPECT_EQ(ImageHelpers::rectInBoundsKeepAspectRatio(image, QRectF(0, 0, 45, 45)), QRectF(0, 11, 45, 22));
    // The rectangle's own origin is added: a 20 x 10 picture leaves 35 points of height, and 10 +
    // 17.5 is cut to 27.
    EXPECT_EQ(ImageHelpers::rectInBoundsKeepAspectRatio(image, QRectF(10, 10, 20, 45)),
              QRectF(10, 27, 20, 10));
    // The height limits here: the factor is 50 / 50 = 1, and (300 - 100) / 2 puts the picture at x
    // 100.
    EXPECT_EQ(ImageHelpers::rectInBoundsKeepAspectRatio(image, QRectF(0, 0, 300, 50)),
              QRectF(100, 0, 100, 50));
    const Image empty(QImage(0, 0, QImage::Format_ARGB32));
    // An image without a size has no ratio to keep, so the answer is an empty rectangle.
    EXPECT_EQ(ImageHelpers::rectInBoundsKeepAspectRatio(empty, QRectF(0, 0, 45, 45)), QRectF());
    EXPECT_EQ(ImageHelpers::rectInBoundsKeepAspectRatio(image, QRectF(0, 0, 0, 0)), QRectF(0, 0, 0, 0));
}

TEST(ImageHelpers, DrawingFittedFilledAndCentred)
{
    const Image image = wideImage();
    // Fitted: 45 x 22 at y 11.
    Image out = drawn(QSizeF(45, 45), [&](Graphics& g) {
        ImageHelpers::drawInRectKeepAspectRatio(image, g, QRectF(0, 0, 45, 45), 1);
    });
    EXPECT_EQ(pixels::inked(out, QRect(0, 0, 45, 11)), 0);
    // 45 * 22 inked pixels means the band is covered completely, with no gap at its edges.
    EXPECT_EQ(pixels::inked(out, QRect(0, 11, 45, 22)), 45 * 22);

    // Filled: 40 x 40 shows the middle 40 of an 80-wide drawing, clipped to the rectangle.
    out = drawn(QSizeF(60, 60), [&](Graphics& g) {
        ImageHelpers::drawInRectFillKeepAspectRatio(image, g, QRectF(10, 10, 40, 40), 0.5f);
    });
    // The larger ratio wins when filling: 40 / 50 = 0.8 makes the drawing 80 x 40. Counting over
    // the whole canvas proves that the 20 extra columns on each side were clipped.
    EXPECT_EQ(pixels::inked(out, QRect(0, 0, 60, 60)), 40 * 40);
    // An alpha of 0.5 over a clear canvas leaves about 128 of 255, with a little room for
    // rounding.
    EXPECT_TRUE(pixels::near(pixels::at(out, 15, 30), QColor(255, 0, 0, 128), 2));
    EXPECT_TRUE(pixels::near(pixels::at(out, 45, 30), QColor(0, 0, 255, 128), 2));
    // With one side zero the other still gives a scale above zero, 0.4 for 40 x 0, yet nothing may
    // be painted.
    for (const QRectF& flat : {QRectF(10, 10, 40, 0), QRectF(10, 10, 0, 40)}) {
        out = drawn(QSizeF(60, 60),
                    [&](Graphics& g) { ImageHelpers::drawInRectFillKeepAspectRatio(image, g, flat, 1); });
        EXPECT_EQ(pixels::inked(out, QRect(0, 0, 60, 60)), 0);
    }

    // At its own size, its corner at the truncated centre offset.
    out = drawn(QSizeF(200, 100), [&](Graphics& g) {
        ImageHelpers::drawAtCenterInRectKeepSize(image, g, QRectF(0, 0, 151, 101), 1);
    });
    // Both offsets are cut from 25.5 to 25. Equal counts for the whole canvas and for the expected
    // rectangle show that no pixel lies outside it.
    EXPECT_EQ(pixels::inked(out, QRect(0, 0, 200, 100)), 100 * 50);
    EXPECT_EQ(pixels::inked(out, QRect(25, 25, 100, 50)), 100 * 50);

    // Scaled about a point, without rounding; into the current context without one given.
    ImageContext context(QSizeF(100, 100), false, 1);
    // The next helper is given no Graphics, so the context has to be the current one while it
    // draws. The pop must follow, or later code would go on drawing here.
    Graphics::pushContext(&context.graphics());
    ImageHelpers::drawAtCenterPointKeepAspectRatio(image, QPointF(50, 50), QSizeF(20, 20), 1);
    Graphics::popContext();
    EXPECT_EQ(pixels::inked(context.image(), QRect(0, 0, 100, 100)), 20 * 10);
    // The factor 0.2 gives 20 x 10, and half of that subtracted from the centre (50, 50) gives the
    // corner (40, 45).
    EXPECT_EQ(pixels::inked(context.image(), QRect(40, 45, 20, 10)), 20 * 10);
}

TEST(ImageHelpers, CuttingMirroringFlatteningAndSampling)
{
    const Image image = wideImage(true);
    EXPECT_TRUE(ImageHelpers::hasAlphaChannel(image));
    EXPECT_FALSE(ImageHelpers::hasAlphaChannel(wideImage(false)));

    const Image part = ImageHelpers::subImage(image, QRectF(40, 10, 20, 10));
    EXPECT_EQ(part.size(), QSizeF(20, 10));
    // The cut starts at x 40 and the colours meet at x 50, so the border lies at column 10 of the
    // part.
    EXPECT_TRUE(pixels::near(pixels::at(part, 5, 5), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(part, 15, 5), Qt::blue));
    // Reaching past the image: still the rectangle's size, the outside left empty.
    const Image past = ImageHelpers::subImage(image, QRectF(90, 40, 20, 20));
    EXPECT_EQ(past.size(), QSizeF(20, 20));
    // Only columns 90 to 99 and rows 40 to 49 overlap the image.
    EXPECT_EQ(pixels::inked(past, QRect(0, 0, 20, 20)), 10 * 10);
    EXPECT_FALSE(ImageHelpers::subImage(wideImage(false), QRectF(0, 0, 10, 10)).hasAlphaChannel());

    const Image mirrored = ImageHelpers::imageFlippedHorizontally(image);
    EXPECT_EQ(mirrored.size(), image.size());
    EXPECT_TRUE(pixels::near(pixels::at(mirrored, 5, 5), Qt::blue));

    // One red pixel on a transparent ground shows both effects of flattening: ink is kept and
    // holes take the background colour.
    QImage holey(10, 10, QImage::Format_ARGB32);
    holey.fill(Qt::transparent);
    holey.setPixelColor(2, 2, Qt::red);
    const Image flat = ImageHelpers::imageOpaqueWithBackgroundColor(Image(holey), Color::greenColor());
    EXPECT_FALSE(flat.hasAlphaChannel());
    EXPECT_TRUE(pixels::near(pixels::at(flat, 2, 2), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(flat, 7, 7), Qt::green));

    const Color sample = ImageHelpers::colorAtPoint(image, QPointF(75, 20));
    EXPECT_NEAR(sample.blue(), 1.0, 1e-9);
    EXPECT_NEAR(sample.red(), 0.0, 1e-9);
    const Color half =
        ImageHelpers::colorAtPoint(Image(pixels::filled(4, 4, QColor(255, 0, 0, 128))), QPointF(1, 1));
    // The red component comes back multiplied by alpha, about 0.5 and not 1. The tolerance is one
    // and a half steps of an 8-bit channel.
    EXPECT_NEAR(half.red(), 128 / 255.0, 1.5 / 255) << "premultiplied";
    EXPECT_NEAR(half.alpha(), 128 / 255.0, 1.5 / 255);
    // A point outside the image gives a clear colour.
    EXPECT_EQ(ImageHelpers::colorAtPoint(image, QPointF(500, 5)).alpha(), 0);

    const Image blank = ImageHelpers::imageBlank(QSizeF(8, 6));
    EXPECT_EQ(blank.size(), QSizeF(8, 6));
    EXPECT_EQ(pixels::inked(blank, QRect(0, 0, 8, 6)), 0);
}

TEST(ImageHelpers, RenderContextsAndViewSnapshots)
{
    // Drawing in the rectangle's own coordinates lands in the image.
    ImageHelpers::beginRenderContext(QRectF(100, 200, 20, 10), false);
    Graphics* g = Graphics::current();
    ASSERT_NE(g, nullptr);
    g->setFillColor(Color::redColor());
    // The square starts at the rectangle's own corner, so it lands at (0, 0) of the image, where 5
    // x 5 gives the 25 pixels counted below.
    g->fillRect(QRectF(100, 200, 5, 5));
    const Image rendered = ImageHelpers::imageFromRenderContext();
    EXPECT_EQ(rendered.size(), QSizeF(20, 10));
    EXPECT_EQ(pixels::inked(rendered, QRect(0, 0, 20, 10)), 25);
    // Taking the image also ends the context, so a second call finds none and returns a null
    // image.
    EXPECT_TRUE(ImageHelpers::imageFromRenderContext().isNull()) << "no context left";

    // A context begun by the platform call can be taken out by the same helper.
    BeginImageContextWithSize(QSizeF(3, 3), true);
    const Image opaque = ImageHelpers::imageFromRenderContext();
    EXPECT_FALSE(opaque.hasAlphaChannel());

    auto view = std::make_shared<View>(QRectF(0, 0, 40, 20));
    view->setBackgroundColor(Color::blueColor());
    auto spot = std::make_shared<View>(QRectF(30, 10, 10, 10));
    spot->setBackgroundColor(Color::redColor());
    view->addSubview(spot);
    const Image snapshot = ImageHelpers::imageFromUIView(*view);
    EXPECT_EQ(snapshot.size(), QSizeF(40, 20));
    EXPECT_FALSE(snapshot.hasAlphaChannel()) << "the view is opaque";
    EXPECT_TRUE(pixels::near(pixels::at(snapshot, 5, 5), Qt::blue));
    EXPECT_TRUE(pixels::near(pixels::at(snapshot, 35, 15), Qt::red));
    // The rectangle is in the view's coordinates, so (5, 5) of this image is (35, 15) of the view,
    // inside the red spot.
    const Image corner = ImageHelpers::imageFromUIView(*view, QRectF(30, 10, 10, 10));
    EXPECT_EQ(corner.size(), QSizeF(10, 10));
    EXPECT_TRUE(pixels::near(pixels::at(corner, 5, 5), Qt::red));
    view->setOpaque(false);
    view->setBackgroundColor(Color());
    const Image clear = ImageHelpers::imageFromUIView(*view);
    EXPECT_TRUE(clear.hasAlphaChannel());
    // The sampled point lies outside the red subview, which is still there and still painted.
    EXPECT_EQ(pixels::at(clear, 5, 5).alpha(), 0);
}
