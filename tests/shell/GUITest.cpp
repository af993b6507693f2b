/*
 * Draws shapes, text and pictures into a small off-screen image and reads single pixels back. Each
 * test hands a lambda to a helper that runs it on a 60 by 60 context and returns the finished
 * image, so drawing coordinates serve directly as pixel positions. Most checks use thresholds or
 * tolerances instead of exact colours.
 */
#include "shell/GUI.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"

#include <gtest/gtest.h>

#include <QImage>

#include "../platform_graphics/PixelSupport.h"

namespace {

Image drawn(const std::function<void(Graphics&)>& draw)
{
    ImageContext context(QSizeF(60, 60), false, 1);
    draw(context.graphics());
    return context.image();
}

// An alpha above 200 out of 255 counts as painted, so a pixel the shape covers only in part counts
// as bare.
bool inked(const Image& image, int x, int y)
{
    return pixels::at(image, x, y).alpha() > 200;
}

} // namespace

TEST(GUI, RoundedShapesRoundTheCornersTheyName)
{
    const QRectF rect(10, 10, 40, 40);
    struct Case {
        const char* name;
        std::function<void(Graphics&)> draw;
        bool topRound;
        bool bottomRound;
    };
    const Color fore = Color::redColor();
    const Color back = Color::blackColor();
    const Case cases[] = {
        {"fill", [&](Graphics& g) { GUI::fill(g, rect, 10, fore); }, true, true},
        {"wafer", [&](Graphics& g) { GUI::wafer(g, rect, 10, fore, back); }, true, true},
        {"shield", [&](Graphics& g) { GUI::shield(g, rect, 10, fore, back); }, false, true},
        {"unshield", [&](Graphics& g) { GUI::unshield(g, rect, 10, fore, back); }, true, false},
    };
    for (const Case& c : cases) {
        const Image out = drawn(c.draw);
        EXPECT_TRUE(inked(out, 30, 30)) << c.name;
        // The rect runs from 10 to 50 and the radius is 10, so this corner's arc is centred on
        // (20, 20). The middle of pixel (11, 11) is about 12 away from it, which a round corner
        // leaves bare and a square one fills.
        EXPECT_EQ(inked(out, 11, 11), !c.topRound) << c.name;
        EXPECT_EQ(inked(out, 48, 11), !c.topRound) << c.name;
        EXPECT_EQ(inked(out, 11, 48), !c.bottomRound) << c.name;
        EXPECT_EQ(inked(out, 48, 48), !c.bottomRound) << c.name;
        EXPECT_FALSE(inked(out, 5, 30)) << c.name;
    }
    // The outlined shapes take the outline colour on their edge, the fill inside.
    const Image wafer = drawn([&](Graphics& g) { GUI::wafer(g, rect, 10, fore, back); });
    EXPECT_TRUE(pixels::near(pixels::at(wafer, 30, 30), Qt::red));
    EXPECT_LT(pixels::at(wafer, 30, 10).red(), 128);
    const Image filled = drawn([&](Graphics& g) { GUI::fill(g, rect, 10, fore); });
    EXPECT_TRUE(pixels::near(pixels::at(filled, 30, 10), Qt::red, 60)) << "no outline";
}

TEST(GUI, BubbleWritesItsTextInsideAndImagesDrawUpright)
{
    const Image bubble = drawn([](Graphics& g) {
        GUI::bubble(g, QRectF(0, 0, 60, 30), 8, Color::whiteColor(), Color::blackColor(),
                    QStringLiteral("Hi"));
    });
    int dark = 0;
    for (int y = 2; y < 28; ++y)
        for (int x = 6; x < 40; ++x)
            if (pixels::at(bubble, x, y).red() < 128 && pixels::at(bubble, x, y).alpha() > 200)
                ++dark;
    EXPECT_GT(dark, 10);
    EXPECT_LT(pixels::at(bubble, 0, 15).red(), 200) << "the outline";
    // An unpainted pixel also has a red of 0, so the alpha check is what proves that something was
    // drawn there.
    EXPECT_GT(pixels::at(bubble, 0, 15).alpha(), 64);
    EXPECT_TRUE(pixels::near(pixels::at(bubble, 3, 15), Qt::white));

    QImage picture(10, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            picture.setPixelColor(x, y, y < 5 ? Qt::red : Qt::blue);
    const Image upright =
        drawn([&](Graphics& g) { GUI::image(g, QRectF(20, 20, 10, 10), Image(picture), 60); });
    EXPECT_TRUE(pixels::near(pixels::at(upright, 25, 21), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(upright, 25, 28), Qt::blue));
}

TEST(GUI, TheTextShadowFallsOnePointDown)
{
    const Image out = drawn([](Graphics& g) {
        CGContextSetSinglePointShadowWithColor_BackwardsCompatible(g, 0, Color::blueColor());
        g.setFillColor(Color::redColor());
        g.fillRect(QRectF(10, 10, 20, 20));
    });
    // The square fills rows 10 to 29. Moved one down, its shadow fills 11 to 30, so row 30 alone
    // shows blue. The empty pixels at row 9 and column 30 rule out a shift upwards or sideways.
    EXPECT_TRUE(pixels::near(pixels::at(out, 20, 30), Qt::blue));
    EXPECT_TRUE(pixels::near(pixels::at(out, 20, 29), Qt::red));
    EXPECT_EQ(pixels::at(out, 20, 9).alpha(), 0);
    EXPECT_EQ(pixels::at(out, 30, 20).alpha(), 0);
}
