/*
 * Draws small scenes through Graphics and checks single pixels of the resulting images. Most
 * scenes go through drawn(), which gives a transparent 60 x 60 context at scale 1: scene
 * coordinates are then pixel coordinates, and alpha 0 means that nothing was painted there. Sample
 * points lie just inside or just outside an edge, so a wrong offset, clip or scale changes the
 * result, and colour checks allow a small tolerance. Other tests cover the stack of current
 * contexts, a borrowed QPainter, path geometry and the Color value type.
 */
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>

#include "PixelSupport.h"

namespace {

// The drawing must be finished before image() is called, since that returns a snapshot. The false
// asks for a context that is not opaque, so it starts out transparent.
Image drawnInto(const QSizeF& size, qreal scale, const std::function<void(Graphics&)>& draw)
{
    ImageContext context(size, false, scale);
    draw(context.graphics());
    return context.image();
}

Image drawn(const std::function<void(Graphics&)>& draw)
{
    return drawnInto(QSizeF(60, 60), 1, draw);
}

// Counts in device pixels, not points: at scale 2 the point row y = 3 is the pixel rows 6 and 7.
int alphaAt(const Image& image, int x, int y)
{
    return qAlpha(image.qimage().pixel(x, y));
}

} // namespace

TEST(Graphics, AlphaHalfPaintsAtHalfStrength)
{
    const Image out = drawn([](Graphics& g) {
        g.setFillColor(Color::whiteColor());
        g.fillRect(QRectF(0, 0, 60, 60));
        g.setAlpha(0.5);
        g.setFillColor(Color::blackColor());
        g.fillRect(QRectF(10, 10, 20, 20));
        // A colour's own alpha multiplies with the context's.
        g.setFillColor(Color::fromWhite(0, 0.5));
        g.fillRect(QRectF(40, 40, 10, 10));
    });
    // Black at 0.5 over white leaves 255 * 0.5 = 127.5. In the second square 0.5 * 0.5 gives an
    // alpha of 0.25, which leaves 255 * 0.75 = 191.25.
    EXPECT_TRUE(pixels::near(pixels::at(out, 20, 20), QColor(128, 128, 128), 2));
    EXPECT_TRUE(pixels::near(pixels::at(out, 45, 45), QColor(191, 191, 191), 2));
    EXPECT_TRUE(pixels::near(pixels::at(out, 5, 5), Qt::white));
}

TEST(Graphics, ShadowsReachOutsideTheShapesFrame)
{
    const QRectF frame(20, 20, 20, 20);
    // Sharp: the shape again, offset; blurred: a soft edge fading away from the offset shape.
    const Image sharp = drawn([&](Graphics& g) {
        g.setShadow(QSizeF(0, 6), 0, Color::redColor());
        g.setFillColor(Color::blueColor());
        g.fillRect(frame);
    });
    // The shape covers y 20 to 40 and its shadow, moved down by 6, y 26 to 46. So row 43 shows
    // only shadow, while rows 47 and 18 lie outside both.
    EXPECT_TRUE(pixels::near(pixels::at(sharp, 30, 30), Qt::blue));
    EXPECT_TRUE(pixels::near(pixels::at(sharp, 30, 43), Qt::red));
    EXPECT_EQ(alphaAt(sharp, 30, 47), 0);
    EXPECT_EQ(alphaAt(sharp, 30, 18), 0);

    const Image blurred = drawn([&](Graphics& g) {
        g.setShadow(QSizeF(0, 4), 6, Color::blackColor());
        g.setFillColor(Color::blueColor());
        g.fillRect(frame);
    });
    EXPECT_TRUE(pixels::near(pixels::at(blurred, 30, 30), Qt::blue));
    // The shadow's own edge is at y = 44, 4 below the shape's. Row 42 is just inside that edge and
    // row 48 beyond it, where only the blur reaches.
    const int justBelow = alphaAt(blurred, 30, 42);
    const int further = alphaAt(blurred, 30, 48);
    EXPECT_GT(justBelow, 60);
    EXPECT_GT(further, 0);
    EXPECT_LT(further, justBelow);
    EXPECT_GT(alphaAt(blurred, 43, 30), 0);
    EXPECT_EQ(alphaAt(blurred, 30, 2), 0);

    // An image casts the shadow of its opaque pixels, and a shadow follows the base space
    // even under a scaled transform.
    const Image dot(pixels::filled(10, 10, Qt::green));
    const Image imageShadow = drawn([&](Graphics& g) {
        g.scale(2, 2);
        g.setShadow(QSizeF(5, 0), 1, Color::blackColor());
        dot.drawInRect(g, QRectF(5, 5, 10, 10));
    });
    // Under the scale of 2 the image covers x 10 to 30. The offset of 5 is not scaled, so the
    // shadow covers x 15 to 35, plus the blur: 32 is dark and 38 clear. A scaled offset of 10
    // would reach x = 40 and paint 38.
    EXPECT_TRUE(pixels::near(pixels::at(imageShadow, 20, 20), Qt::green));
    EXPECT_GT(alphaAt(imageShadow, 32, 20), 200);
    EXPECT_EQ(alphaAt(imageShadow, 38, 20), 0);
    EXPECT_EQ(alphaAt(imageShadow, 20, 34), 0);
}

// Shadows drawn again from a kept blur must follow a changed shape or colour, never show the old one.
TEST(Graphics, RepeatedShadowsFollowTheirShapeAndColour)
{
    const auto shadowed = [](const QRectF& frame, const Color& colour) {
        return drawn([&](Graphics& g) {
            g.setShadow(QSizeF(0, 4), 6, colour);
            g.setFillColor(Color::blueColor());
            g.fillRect(frame);
        });
    };
    const QRectF frame(20, 20, 20, 20);
    const Image first = shadowed(frame, Color::blackColor());
    // Compared pixel for pixel, so a shadow drawn from a kept blur must equal the freshly made one
    // exactly.
    EXPECT_EQ(shadowed(frame, Color::blackColor()).qimage(), first.qimage());
    const Image red = shadowed(frame, Color::redColor());
    // Row 46 lies below the blue shape, which ends at y = 40, so any red there comes from the
    // shadow.
    EXPECT_GT(pixels::at(red, 30, 46).red(), 0);
    EXPECT_EQ(pixels::at(first, 30, 46).red(), 0);
    // A wider shape: its shadow reaches where the first one's did not.
    const Image wider = shadowed(QRectF(10, 20, 40, 20), Color::blackColor());
    // The first frame starts at x = 20, too far away for its blur to reach x = 8. The wider one
    // starts at x = 10, so its shadow covers x = 12.
    EXPECT_EQ(alphaAt(first, 8, 44), 0);
    EXPECT_GT(alphaAt(wider, 12, 44), 0);
    // Drawn once more after other shapes and colours, the first scene must not pick up anything
    // from them.
    EXPECT_EQ(shadowed(frame, Color::blackColor()).qimage(), first.qimage());
}

TEST(Graphics, LinearGradientRunsBetweenItsEndColours)
{
    const Gradient gradient({Color::redColor(), Color::blueColor()});
    const Image out =
        drawn([&](Graphics& g) { g.drawLinearGradient(gradient, QPointF(0, 10), QPointF(0, 50)); });
    EXPECT_TRUE(pixels::near(pixels::at(out, 30, 10), Qt::red, 8));
    EXPECT_TRUE(pixels::near(pixels::at(out, 30, 49), Qt::blue, 8));
    // y = 30 is halfway between 10 and 50, where each end colour gives about 127; the bound of 90
    // leaves room for rounding.
    const QColor middle = pixels::at(out, 30, 30);
    EXPECT_GT(middle.red(), 90);
    EXPECT_GT(middle.blue(), 90);
    // Outside the band nothing is painted unless asked to extend.
    EXPECT_EQ(alphaAt(out, 30, 5), 0);
    EXPECT_EQ(alphaAt(out, 30, 55), 0);

    // The two flags continue the end colours before the start point and past the end point.
    const Image extended = drawn(
        [&](Graphics& g) { g.drawLinearGradient(gradient, QPointF(0, 10), QPointF(0, 50), true, true); });
    EXPECT_TRUE(pixels::near(pixels::at(extended, 30, 2), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(extended, 30, 58), Qt::blue));

    // Stops given at locations; the gradient is limited by the clip.
    const Gradient stops({Color::blackColor(), Color::whiteColor(), Color::blackColor()}, {0.0, 0.25, 1.0});
    const Image clipped = drawn([&](Graphics& g) {
        g.clipToRect(QRectF(0, 0, 20, 60));
        g.drawLinearGradient(stops, QPointF(0, 0), QPointF(0, 60));
    });
    // The white stop at 0.25 of a run of 60 falls at y = 15. x = 30 is outside the clip, which
    // ends at 20.
    EXPECT_GT(pixels::at(clipped, 10, 15).red(), 240);
    EXPECT_EQ(alphaAt(clipped, 30, 15), 0);
}

TEST(Graphics, ClipLimitsDrawingUntilTheStateIsRestored)
{
    const Image out = drawn([](Graphics& g) {
        g.setFillColor(Color::redColor());
        // Clips can only narrow, so the state saved here is the one way back to the full area.
        g.saveGState();
        g.clipToRect(QRectF(10, 10, 10, 10));
        g.clipToRect(QRectF(15, 0, 60, 60)); // clips narrow: now 15..20
        g.fillRect(QRectF(0, 0, 60, 60));
        g.restoreGState();
        g.saveGState();
        g.addEllipseInRect(QRectF(30, 30, 20, 20));
        // clip() uses up the current path. Left in place, the ellipse would become part of the
        // next path built.
        g.clip();
        EXPECT_TRUE(g.isPathEmpty());
        g.setFillColor(Color::blueColor());
        g.fillRect(QRectF(0, 0, 60, 60));
        g.restoreGState();
        // Red again without being set: the blue belonged to the state just restored. The spot also
        // lies outside the ellipse, so painting here proves that the clip is gone too.
        g.fillRect(QRectF(0, 55, 5, 5));
    });
    EXPECT_TRUE(pixels::near(pixels::at(out, 17, 15), Qt::red));
    // x = 12 is inside the first clip but not the second; y = 25, checked next, is inside the
    // second but not the first.
    EXPECT_EQ(alphaAt(out, 12, 15), 0);
    EXPECT_EQ(alphaAt(out, 17, 25), 0);
    EXPECT_TRUE(pixels::near(pixels::at(out, 40, 40), Qt::blue));
    // Inside the ellipse's rectangle but not the ellipse: the pixel's centre is about 12 from the
    // middle at (40, 40), and the radius is 10.
    EXPECT_EQ(alphaAt(out, 31, 31), 0);
    EXPECT_TRUE(pixels::near(pixels::at(out, 2, 57), Qt::red));
}

TEST(Graphics, ClipToMaskShowsWhereTheMaskIsOpaque)
{
    // Alpha mask: left half opaque. Grey mask without alpha: top half white.
    const Image alphaMask(pixels::painted(
        4, 4, [](int x, int) { return x < 2 ? QColor(Qt::black) : QColor(Qt::transparent); }));
    // RGB32 has no alpha channel, so the mask has to go by brightness. Read by alpha, black and
    // white would both count as opaque and hide nothing.
    const Image greyMask(pixels::painted(4, 4, [](int, int y) {
                             return y < 2 ? QColor(Qt::white) : QColor(Qt::black);
                         }).convertToFormat(QImage::Format_RGB32));
    const Image out = drawn([&](Graphics& g) {
        g.saveGState();
        g.clipToMask(QRectF(0, 0, 40, 40), alphaMask);
        g.setFillColor(Color::redColor());
        g.fillRect(QRectF(0, 0, 60, 60));
        // Needed before the second mask: its rectangle starts at y = 40, where the first one ends,
        // and the two clips together would let nothing through.
        g.restoreGState();
        g.clipToMask(QRectF(0, 40, 20, 20), greyMask);
        g.setFillColor(Color::blueColor());
        g.fillRect(QRectF(0, 0, 60, 60));
    });
    // The 4 pixels are stretched over 40 points, 10 each, so the opaque half ends at x = 20. x =
    // 30 is masked out, and x = 50 lies outside the mask's rectangle, where nothing may show
    // either.
    EXPECT_TRUE(pixels::near(pixels::at(out, 10, 10), Qt::red));
    EXPECT_EQ(alphaAt(out, 30, 10), 0);
    EXPECT_EQ(alphaAt(out, 50, 10), 0);
    // Here a mask pixel is 5 points high, so the white rows cover y 40 to 50: 44 shows and 56 does
    // not.
    EXPECT_TRUE(pixels::near(pixels::at(out, 10, 44), Qt::blue));
    EXPECT_EQ(alphaAt(out, 10, 56), 0);
}

TEST(Graphics, ImageContextAtScaleTwoHasTwiceThePixels)
{
    // Makes the new context the current one until the matching endImageContext(); the pointer
    // fetched below must not be used after that.
    Graphics::beginImageContext(QSizeF(10, 8), false, 2);
    Graphics* g = Graphics::current();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->deviceSize(), QSizeF(10, 8));
    EXPECT_EQ(g->deviceScale(), 2.0);
    g->setFillColor(Color::redColor());
    g->fillRect(QRectF(0, 3, 10, 1)); // one point: two device rows
    const Image image = Graphics::imageFromCurrentImageContext();
    Graphics::endImageContext();
    EXPECT_EQ(Graphics::current(), nullptr);

    EXPECT_EQ(image.size(), QSizeF(10, 8));
    EXPECT_EQ(image.scale(), 2.0);
    EXPECT_EQ(image.pixelSize(), QSize(20, 16));
    EXPECT_EQ(alphaAt(image, 5, 5), 0);
    EXPECT_TRUE(pixels::near(pixels::at(image, 5, 6), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(image, 5, 7), Qt::red));
    EXPECT_EQ(alphaAt(image, 5, 8), 0);

    // Opaque contexts give images without alpha; an empty one gives no image.
    Graphics::beginImageContext(QSizeF(3, 3), true, 1);
    EXPECT_FALSE(Graphics::imageFromCurrentImageContext().hasAlphaChannel());
    // Opened while the 3 x 3 context is still open. Even at zero width there must be a current
    // context, as the next line draws into it without a check.
    Graphics::beginImageContext(QSizeF(0, 5), false, 1);
    Graphics::current()->fillRect(QRectF(0, 0, 5, 5));
    EXPECT_TRUE(Graphics::imageFromCurrentImageContext().isNull());
    Graphics::endImageContext();
    // Ending the empty context makes the 3 x 3 one current again.
    EXPECT_EQ(Graphics::imageFromCurrentImageContext().size(), QSizeF(3, 3));
    Graphics::endImageContext();
    EXPECT_TRUE(Graphics::imageFromCurrentImageContext().isNull());
    Graphics::endImageContext(); // unbalanced: ignored
}

TEST(Graphics, SnapshotsDoNotChangeWhenDrawingGoesOn)
{
    ImageContext context(QSizeF(4, 4), false, 1);
    context.graphics().setFillColor(Color::redColor());
    context.graphics().fillRect(QRectF(0, 0, 4, 4));
    const Image first = context.image();
    context.graphics().setFillColor(Color::blueColor());
    context.graphics().fillRect(QRectF(0, 0, 4, 4));
    // The context has since painted the same pixels blue, so an image still sharing its memory
    // would show blue here.
    EXPECT_TRUE(pixels::near(pixels::at(first, 1, 1), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(context.image(), 1, 1), Qt::blue));
}

TEST(Graphics, CurrentContextStack)
{
    ImageContext a(QSizeF(2, 2), false, 1);
    {
        ImageContext b(QSizeF(2, 2), false, 1);
        // Creating an ImageContext does not make it current; only these two calls put entries on
        // the stack.
        Graphics::pushContext(&a.graphics());
        Graphics::pushContext(&b.graphics());
        EXPECT_EQ(Graphics::current(), &b.graphics());
    }
    // A context that goes away leaves the stack.
    EXPECT_EQ(Graphics::current(), &a.graphics());
    // The entry of b went with b, so this one call empties the stack, and the pop after it has to
    // cope with an empty one.
    Graphics::popContext();
    EXPECT_EQ(Graphics::current(), nullptr);
    Graphics::popContext();
}

TEST(Graphics, ABorrowedPainterGetsItsStateBack)
{
    QImage target(20, 20, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    // The caller's own transform: Graphics has to draw on top of it and leave it as it was.
    painter.translate(3, 4);
    {
        Graphics g(&painter);
        g.saveGState();
        g.translate(5, 5);
        g.clipToRect(QRectF(0, 0, 2, 2));
        g.setAlpha(0.2);
        g.setFillColor(Color::redColor());
        g.fillRect(QRectF(0, 0, 10, 10));
        // Left with its state saved: the context unwinds it.
    }
    // Transform, clip and opacity are back although saveGState() had no matching restore before g
    // was destroyed.
    EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(3, 4));
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_EQ(painter.opacity(), 1.0);
    painter.end();
    // The translations add up to (8, 9), so the clip covers x 8 to 10 and y 9 to 11. Pixel (11,
    // 12) is inside the filled square and stays empty only because of the clip.
    EXPECT_GT(qAlpha(target.pixel(9, 10)), 0);
    EXPECT_EQ(qAlpha(target.pixel(11, 12)), 0);
}

TEST(Graphics, TangentArcsRoundTheCorners)
{
    Path arc;
    arc.moveTo(0, 0);
    arc.addArcToPoint(10, 0, 10, 10, 5);
    // With the corner at (10, 0) and a radius of 5, the arc touches the first leg at (5, 0) and
    // the second at (10, 5), where the path then stands.
    EXPECT_NEAR(arc.currentPoint().x(), 10, 1e-6);
    EXPECT_NEAR(arc.currentPoint().y(), 5, 1e-6);
    const QRectF box = arc.boundingBox();
    EXPECT_NEAR(box.right(), 10, 1e-6);
    EXPECT_NEAR(box.bottom(), 5, 1e-6);
    // Points in a line, or no radius, give a plain line to the corner.
    Path straight;
    straight.moveTo(0, 0);
    straight.addArcToPoint(5, 0, 10, 0, 3);
    EXPECT_EQ(straight.currentPoint(), QPointF(5, 0));
    Path none;
    // Without a current point there is no first leg to be tangent to, so nothing is added.
    none.addArcToPoint(5, 0, 10, 10, 3);
    EXPECT_TRUE(none.isEmpty());

    const Image out = drawn([](Graphics& g) {
        g.setFillColor(Color::redColor());
        g.drawPath(Path::roundedRect(QRectF(10, 10, 40, 30), 10), PathDrawingMode::Fill);
    });
    // The corner's arc has its centre at (20, 20) and a radius of 10. Pixel (11, 11) is about 12
    // away from it and stays empty, while (14, 14), checked below, is about 8 away and is filled.
    EXPECT_EQ(alphaAt(out, 11, 11), 0);
    EXPECT_EQ(alphaAt(out, 48, 38), 0);
    EXPECT_TRUE(pixels::near(pixels::at(out, 30, 25), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(out, 30, 11), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(out, 10, 25), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(out, 14, 14), Qt::red)); // inside the corner's arc

    // One-sided rounding and oversized radii stay inside the rectangle.
    const Path shield = Path::roundedRect(QRectF(0, 0, 20, 10), 0, 0, 50, 50);
    // The upper corners have radius 0 and stay square. The lower ones ask for 50, far more than a
    // 20 x 10 rectangle can hold, so the radius has to be reduced.
    EXPECT_TRUE(shield.contains(QPointF(0.5, 0.5)));
    EXPECT_FALSE(shield.contains(QPointF(0.5, 9.5)));
    // The box is shrunk by 0.01 on each side so that rounding in the curves does not fail the
    // check.
    EXPECT_TRUE(QRectF(0, 0, 20, 10).contains(shield.boundingBox().adjusted(0.01, 0.01, -0.01, -0.01)));
}

TEST(Graphics, StrokesFollowWidthAndTheStateStack)
{
    const Image out = drawn([](Graphics& g) {
        g.saveGState();
        g.setStrokeColor(Color::blueColor());
        g.setLineWidth(4);
        g.strokeRect(QRectF(10, 10, 40, 40)); // covers 8..12 around each edge
        g.restoreGState();
        // Width 1 and black are what a new context starts with, and the restore brings them back.
        EXPECT_EQ(g.lineWidth(), 1.0);
        EXPECT_EQ(g.strokeColor(), Color::blackColor());
        // A line of width 1 centred on 55.5 covers pixel row 55 exactly; centred on 55 it would be
        // spread over two rows.
        g.moveTo(0, 55.5);
        g.addLineTo(60, 55.5);
        g.strokePath();
        EXPECT_TRUE(g.isPathEmpty());
    });
    EXPECT_TRUE(pixels::near(pixels::at(out, 30, 9), Qt::blue));
    EXPECT_TRUE(pixels::near(pixels::at(out, 30, 11), Qt::blue));
    EXPECT_EQ(alphaAt(out, 30, 14), 0);
    EXPECT_EQ(alphaAt(out, 30, 30), 0);
    EXPECT_TRUE(pixels::near(pixels::at(out, 30, 55), Qt::black));
}

TEST(Graphics, BlendModesCombineWithTheBackdrop)
{
    const Image out = drawn([](Graphics& g) {
        g.setFillColor(Color(1, 0.5, 0));
        g.fillRect(QRectF(0, 0, 60, 60));
        g.setBlendMode(BlendMode::Multiply);
        g.setFillColor(Color(0.5, 1, 1));
        g.fillRect(QRectF(0, 0, 30, 60));
        g.setBlendMode(BlendMode::Normal);
        // Clearing makes the pixels transparent instead of painting them, so alpha drops to 0 on
        // an opaque backdrop.
        g.clearRect(QRectF(50, 50, 10, 10));
    });
    // Multiplied per component: 1 * 0.5, 0.5 * 1 and 0 * 1 give 128, 128 and 0. The right part was
    // not covered and keeps the backdrop's colour.
    EXPECT_TRUE(pixels::near(pixels::at(out, 10, 10), QColor(128, 128, 0), 2));
    EXPECT_TRUE(pixels::near(pixels::at(out, 40, 10), QColor(255, 128, 0), 2));
    EXPECT_EQ(alphaAt(out, 55, 55), 0);
}

TEST(Color, ComponentsEqualityAndQColor)
{
    const Color c(0.2, 0.4, 0.6, 0.8);
    EXPECT_DOUBLE_EQ(c.red(), 0.2);
    EXPECT_DOUBLE_EQ(c.alpha(), 0.8);
    EXPECT_EQ(c, Color(0.2, 0.4, 0.6, 0.8));
    // Both alphas become 204 in 8 bits, so equality has to compare the components at full
    // precision.
    EXPECT_NE(c, Color(0.2, 0.4, 0.6, 0.801));
    // Identity is narrower than equality: colours made separately differ as objects even with
    // equal components, while a copy counts as the same object.
    EXPECT_FALSE(c.isSameObject(Color(0.2, 0.4, 0.6, 0.8)));
    const Color copy = c;
    EXPECT_TRUE(copy.isSameObject(c));

    const Color grey = Color::fromWhite(0.25, 0.5);
    EXPECT_TRUE(grey.isGrayscale());
    EXPECT_DOUBLE_EQ(grey.green(), 0.25);
    EXPECT_EQ(Color::fromQColor(QColor(255, 0, 0)), Color::redColor());
    // 0.8 * 255 = 204.
    EXPECT_EQ(c.toQColor().alpha(), 204);
    EXPECT_EQ(c.withAlpha(1.0).alpha(), 1.0);
    EXPECT_TRUE(Color().isNull());
    // A null colour gives a brush that paints nothing, not a black one.
    EXPECT_EQ(Color().toBrush().style(), Qt::NoBrush);
    EXPECT_EQ(Color(2.0, -1.0, 0.5).red(), 1.0); // out-of-range components are clamped
}
