/*
 * Renders the panel over a green window and reads single pixels, first without a fill, then with a
 * translucent rounded one, then with the fill taken away again.
 */
#include "shell/RoundedBackgroundView.h"
#include "platform/ui/Window.h"
#include "shell/UICache.h"

#include <gtest/gtest.h>

#include "../platform_graphics/PixelSupport.h"

TEST(RoundedBackgroundView, PaintsItsFillAsARoundedRectangleAndNothingWithoutOne)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 100, 100));
    window->setBackgroundColor(Color::greenColor());
    auto panel = std::make_shared<RoundedBackgroundView>(QRectF(10, 10, 80, 80));
    window->addSubview(panel);
    EXPECT_FALSE(panel->isOpaque());
    EXPECT_FALSE(panel->canBecomeFirstResponder());
    EXPECT_EQ(panel->backgroundColor().alpha(), 0);

    // No fill: the clear background lets the window show through.
    Image screen = window->renderImage(1);
    EXPECT_TRUE(pixels::near(pixels::at(screen, 50, 50), Qt::green));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 11, 11), Qt::green));

    panel->setFillColor(UICache::colorWithWhite(0, 0.8f));
    panel->setRadius(14);
    EXPECT_EQ(panel->radius(), 14);
    screen = window->renderImage(1);
    // Black at 0.8 opacity leaves a fifth of the green: 255 * 0.2 = 51.
    EXPECT_TRUE(pixels::near(pixels::at(screen, 50, 50), QColor(0, 51, 0), 2));
    // One point inside the panel's corner at (10, 10), but outside an arc of radius 14 centred on
    // (24, 24). The next check, at (50, 11), is just as near the edge but on its straight part, so
    // it is filled.
    EXPECT_TRUE(pixels::near(pixels::at(screen, 11, 11), Qt::green)) << "a rounded corner";
    EXPECT_TRUE(pixels::near(pixels::at(screen, 50, 11), QColor(0, 51, 0), 2));

    panel->setFillColor(Color());
    EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 50, 50), Qt::green));
}
