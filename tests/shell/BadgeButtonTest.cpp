#include "shell/BadgeButton.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QTest>

#include "../platform_graphics/PixelSupport.h"
#include "TestSupport.h"

namespace {

// Counts what the window really paints of it.
class CountingBadge : public BadgeButton {
public:
    void drawRect(Graphics& g, const QRectF& rect) override
    {
        ++draws;
        BadgeButton::drawRect(g, rect);
    }
    int draws = 0;
};

bool hasBadgeRed(const Image& image, const QRectF& area)
{
    for (int y = int(area.top()); y < int(area.bottom()); ++y)
        for (int x = int(area.left()); x < int(area.right()); ++x)
            if (pixels::near(pixels::at(image, x, y), QColor(217, 0, 10), 12))
                return true;
    return false;
}

} // namespace

TEST(BadgeButton, DrawsItsCountOnlyWhenThereIsOneAndRedrawsOnlyOnAChange)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 320, 100));
    window->setBackgroundColor(Color::whiteColor());
    auto bar = std::make_shared<NavigationBar>(QRectF(0, 0, 320, NavigationBar::kHeight));
    window->addSubview(bar);
    auto badge = std::make_shared<CountingBadge>();
    EXPECT_EQ(badge->count(), 0);
    EXPECT_EQ(badge->sizeThatFits(QSizeF(500, 500)), QSizeF(36, 22));
    badge->positionOnNavbar(*bar);
    EXPECT_EQ(badge->frame(), QRectF(320 / 2 - 18, NavigationBar::kHeight - 10, 36, 22));
    window->addSubview(badge);
    window->makeKeyAndVisible();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    ASSERT_TRUE(ptest::waitUntil([&] { return badge->draws > 0; }));
    EXPECT_FALSE(hasBadgeRed(window->renderImage(1), badge->frame())) << "0 shows nothing";

    badge->updateBadgeCount(3);
    ASSERT_TRUE(ptest::waitUntil([&] { return badge->draws > 1; }));
    EXPECT_TRUE(hasBadgeRed(window->renderImage(1), badge->frame()));
    Screenshot::save(*window, QStringLiteral("badge-button-3"));
    ptest::spin(std::chrono::milliseconds(20));
    const int draws = badge->draws;
    badge->updateBadgeCount(3);
    ptest::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(badge->draws, draws) << "the same count: no redraw";

    badge->updateBadgeCount(0);
    ASSERT_TRUE(ptest::waitUntil([&] { return badge->draws > draws; }));
    EXPECT_FALSE(hasBadgeRed(window->renderImage(1), badge->frame()));
}
