/*
 * Sends real mouse and key events to a window and looks at what its views received. A small view
 * class notes long presses and touches and answers the copy action by writing to the shared
 * pasteboard. One test aims right-clicks at views in and out of a scroll view, the other presses
 * Ctrl+C with and without a first responder.
 */
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include "ControllerTestSupport.h"

namespace {

// A view that takes long presses and copies a text, as a message balloon does.
class Pressable : public View {
public:
    using View::View;
    bool longPressed(const QPointF& at) override
    {
        presses.push_back(at);
        return true;
    }
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformEditAction(EditAction action) const override { return action == EditAction::Copy; }
    void performEditAction(EditAction action) override
    {
        if (action == EditAction::Copy)
            Pasteboard::generalPasteboard().setString(QStringLiteral("copied by key"));
    }
    void touchesBegan(const TouchSet&, TouchEvent*) override { ++touches; }
    std::vector<QPointF> presses;
    int touches = 0;
};

class LongPressShortcutTest : public ctest::WindowTest {};

} // namespace

TEST_F(LongPressShortcutTest, ARightClickIsTheLongPressOfTheViewUnderItEvenInAScrollView)
{
    auto plain = std::make_shared<Pressable>(QRectF(20, 20, 100, 60));
    window->addSubview(plain);
    auto scroller = std::make_shared<ScrollView>(QRectF(200, 20, 300, 300));
    scroller->setContentSize(QSizeF(300, 900));
    window->addSubview(scroller);
    auto inside = std::make_shared<Pressable>(QRectF(10, 10, 100, 60));
    scroller->addSubview(inside);
    auto bare = std::make_shared<View>(QRectF(20, 400, 100, 60));
    window->addSubview(bare);

    // (50, 40) lies in plain. (250, 60) lies in inside, whose corner in the window is at (200 +
    // 10, 20 + 10) = (210, 30).
    QTest::mouseClick(window->widget(), Qt::RightButton, {}, QPoint(50, 40));
    QTest::mouseClick(window->widget(), Qt::RightButton, {}, QPoint(250, 60));
    // A view that takes none passes it along; nothing breaks.
    QTest::mouseClick(window->widget(), Qt::RightButton, {}, QPoint(50, 420));
    ASSERT_EQ(plain->presses.size(), 1u);
    // The point arrives in window coordinates: in the view's own it would be (30, 20), as plain
    // starts at (20, 20).
    EXPECT_EQ(plain->presses.front(), QPointF(50, 40));
    EXPECT_EQ(inside->presses.size(), 1u);
    EXPECT_EQ(plain->touches + inside->touches, 0) << "a right-click is no tap";
}

TEST_F(LongPressShortcutTest, TheCopyShortcutGoesToTheFirstResponderThatCanCopy)
{
    auto pressable = std::make_shared<Pressable>(QRectF(20, 20, 100, 60));
    window->addSubview(pressable);
    Pasteboard::generalPasteboard().setString(QStringLiteral("before"));
    // With no first responder the key must leave the pasteboard alone; the known text set just
    // before makes a stray copy visible.
    QTest::keyClick(window->widget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), QStringLiteral("before")) << "no first responder";

    ASSERT_TRUE(pressable->becomeFirstResponder());
    QTest::keyClick(window->widget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), QStringLiteral("copied by key"));
    pressable->resignFirstResponder();
}
