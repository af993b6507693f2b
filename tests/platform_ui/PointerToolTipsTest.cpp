#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include "ControllerTestSupport.h"

namespace {

class PointerToolTipsTest : public ctest::WindowTest {
protected:
    // Rests the real pointer at a point of the window, as a user does, and answers the tooltip
    // Qt shows there within a second and a half (it wakes after 0.7 s) (empty for none).
    QString restAt(const QPointF& inWindow)
    {
        QToolTip::hideText();
        QElapsedTimer waited;
        waited.start();
        while (QToolTip::isVisible() && waited.elapsed() < 3000)
            QTest::qWait(20);
        QWindow* handle = window->widget()->windowHandle();
        // Two moves: Qt wakes tooltips on a move to a new place.
        QTest::mouseMove(handle, (inWindow + QPointF(3, 3)).toPoint());
        QTest::mouseMove(handle, inWindow.toPoint());
        waited.restart();
        while (!QToolTip::isVisible() && waited.elapsed() < 1500)
            QTest::qWait(20);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

} // namespace

TEST_F(PointerToolTipsTest, ThePointerRestingOnAnIconShowsItsTooltip)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->widget()));
    // An icon button whose picture covers most of it, as the header buttons are made.
    auto icon = Button::buttonWithType(ButtonType::Custom);
    icon->setFrame(QRectF(600, 10, 44, 44));
    icon->setToolTip(QStringLiteral("Settings"));
    auto picture = std::make_shared<ImageView>(QRectF(6, 6, 32, 32));
    icon->addSubview(picture);
    window->addSubview(icon);
    auto plain = std::make_shared<View>(QRectF(100, 300, 200, 100));
    window->addSubview(plain);
    settle();

    EXPECT_EQ(restAt(QPointF(622, 32)), QStringLiteral("Settings")) << "over the picture inside the button";
    EXPECT_EQ(restAt(QPointF(603, 13)), QStringLiteral("Settings")) << "at the button's edge";
    EXPECT_EQ(restAt(QPointF(200, 350)), QString()) << "a view without a tooltip says nothing";

    icon->setToolTip(QStringLiteral("Preferences"));
    EXPECT_EQ(restAt(QPointF(622, 32)), QStringLiteral("Preferences"))
        << "a changed tooltip is the one shown";
}
