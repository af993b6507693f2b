/*
 * Checks how a tree of views, each backed by a QWidget, keeps its geometry, order, window
 * membership and layout state consistent. Each test builds a small tree from shared pointers,
 * changes one view and reads the effect on that view, its relatives or the backing widgets. Frames
 * are given in the superview's bounds coordinates, so expected values add up frame origins and
 * subtract bounds origins on the way up. Order matters most in the hook and layout tests: they
 * clear their logs or counters after setup, so that only the step under test is recorded.
 */
#include "platform/ui/PassThroughView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewWidget.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using ViewPtr = std::shared_ptr<View>;

// The tree takes views by shared pointer, so a test that keeps its own pointer can still inspect a
// view after it has left its superview.
ViewPtr make(const QRectF& frame)
{
    return std::make_shared<View>(frame);
}

// The subviews by their tags, so failures read as a list.
std::vector<int> tags(const View& view)
{
    // Index 0 is the rearmost subview and the last entry is the frontmost, so a list reads from
    // back to front.
    std::vector<int> out;
    for (const ViewPtr& sub : view.subviews())
        out.push_back(sub->tag());
    return out;
}

// The tolerance absorbs floating-point error from divisions such as 100 * 20 / 120, yet is far too
// small to hide rounding to whole pixels. The checks are not fatal, so one failure reports all
// four parts, and `what` tells which table row it came from.
void expectRect(const QRectF& actual, const QRectF& expected, const char* what = "")
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

// Uses the same tolerance as expectRect, which the rotated conversions need because their matrix
// arithmetic need not be exact.
void expectPoint(const QPointF& actual, const QPointF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

// Records the order of the hierarchy hooks.
class HookView : public View {
public:
    // The log is borrowed, not owned. It has to outlive the view, since hooks can still run while
    // a tree is being torn down.
    explicit HookView(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    // The "will" hooks log the target they are passed, while the "did" hooks ask the view for its
    // current state. A "(nil)" after a "did" entry therefore shows that the link was already
    // cleared when the hook ran.
    void willMoveToSuperview(View* s) override { note("willMoveToSuperview", s != nullptr); }
    void didMoveToSuperview() override { note("didMoveToSuperview", superview() != nullptr); }
    void willMoveToWindow(Window* w) override { note("willMoveToWindow", w != nullptr); }
    void didMoveToWindow() override { note("didMoveToWindow", window() != nullptr); }
    // These two run on the superview, so the logged name is the parent's and not that of the
    // subview being added or removed.
    void didAddSubview(View*) override { log_->push_back(name_ + ".didAddSubview"); }
    void willRemoveSubview(View*) override { log_->push_back(name_ + ".willRemoveSubview"); }

private:
    void note(const char* hook, bool some) { log_->push_back(name_ + "." + hook + (some ? "" : "(nil)")); }
    std::vector<std::string>* log_;
    std::string name_;
};

// Counts its layout passes and lets a test supply the layout work through onLayout, which can
// resize subviews as a real container would.
class CountingView : public View {
public:
    using View::View;
    void layoutSubviews() override
    {
        ++layouts;
        // Calling an empty std::function throws, so a view without a callback only counts.
        if (onLayout)
            onLayout(*this);
    }
    // Ignores the offered size. The fractional width lets the sizeToFit check show that the result
    // is not rounded.
    QSizeF sizeThatFits(const QSizeF&) const override { return QSizeF(33.5, 12); }
    int layouts = 0;
    std::function<void(CountingView&)> onLayout;
};

} // namespace

TEST(ViewGeometry, FrameBoundsAndCenterStayFractionalAndConsistent)
{
    // The center is (10.25 + 50.375, 20.5 + 25) = (60.625, 45.5), and the bounds start at (0, 0)
    // with the frame's size.
    auto v = make(QRectF(10.25, 20.5, 100.75, 50));
    expectRect(v->frame(), QRectF(10.25, 20.5, 100.75, 50));
    expectRect(v->bounds(), QRectF(0, 0, 100.75, 50));
    expectPoint(v->center(), QPointF(10.25 + 100.75 / 2, 45.5));

    // A new bounds size keeps the center; a new center keeps the size.
    v->setBounds(QRectF(0, 0, 40, 10));
    expectPoint(v->center(), QPointF(10.25 + 100.75 / 2, 45.5));
    // Half of the new size is taken from the unchanged center: 60.625 - 20 = 40.625 and 45.5 - 5 =
    // 40.5.
    expectRect(v->frame(), QRectF(10.25 + 100.75 / 2 - 20, 40.5, 40, 10));
    v->setCenter(QPointF(100, 100));
    expectRect(v->frame(), QRectF(80, 95, 40, 10));

    // A bounds origin is a scroll offset: the frame does not move.
    v->setBounds(QRectF(0, 30, 40, 10));
    expectRect(v->frame(), QRectF(80, 95, 40, 10));
    expectRect(v->bounds(), QRectF(0, 30, 40, 10));

    // A transform turns the frame into the bounding box around the center.
    v->setTransform(QTransform().rotate(90));
    // A quarter turn swaps the sides of the 40 x 10 box around (100, 100), so the frame starts at
    // (100 - 5, 100 - 20). The bounds are untouched, which is why resetting the transform brings
    // back the earlier frame exactly.
    expectRect(v->frame(), QRectF(95, 80, 10, 40));
    expectRect(v->bounds(), QRectF(0, 30, 40, 10));
    v->setTransform(QTransform());
    expectRect(v->frame(), QRectF(80, 95, 40, 10));

    // Nothing that is not a number reaches the model.
    v->setFrame(QRectF(qQNaN(), 0, 1, 1));
    // The whole rectangle is refused, not just its bad coordinate: y, width and height were valid
    // numbers and still do not change.
    expectRect(v->frame(), QRectF(80, 95, 40, 10));
}

TEST(ViewGeometry, SubviewOrderFollowsInsertionAndItsWidgetsStackTheSameWay)
{
    auto parent = make(QRectF(0, 0, 100, 100));
    auto a = make(QRectF());
    auto b = make(QRectF());
    auto c = make(QRectF());
    auto d = make(QRectF());
    a->setTag(1);
    b->setTag(2);
    c->setTag(3);
    d->setTag(4);
    // The host widget is fetched before any subview is added and its children are read only after
    // all the moves, so the stacking check covers the combined result of every reordering.
    QWidget* host = parent->widget();
    parent->addSubview(a);
    parent->addSubview(c);
    // Index 1 falls between a and c, giving 1, 2, 3. Placing d below a then puts 4 in front of
    // that list.
    parent->insertSubviewAt(b, 1);
    parent->insertSubviewBelow(d, a.get());
    EXPECT_EQ(tags(*parent), (std::vector<int>{4, 1, 2, 3}));
    parent->bringSubviewToFront(d.get());
    EXPECT_EQ(tags(*parent), (std::vector<int>{1, 2, 3, 4}));
    parent->sendSubviewToBack(c.get());
    EXPECT_EQ(tags(*parent), (std::vector<int>{3, 1, 2, 4}));
    // c is already a subview, so inserting it moves it instead of listing it twice: 3, 1, 2, 4
    // loses its 3 and gets it back right after 2.
    parent->insertSubviewAbove(c, b.get());
    EXPECT_EQ(tags(*parent), (std::vector<int>{1, 2, 3, 4}));
    parent->insertSubviewBelow(d, a.get());
    EXPECT_EQ(tags(*parent), (std::vector<int>{4, 1, 2, 3}));
    // Adding an own subview again brings it to the front.
    parent->addSubview(a);
    EXPECT_EQ(tags(*parent), (std::vector<int>{4, 2, 3, 1}));

    // The backing widgets stack as the subviews do.
    std::vector<QWidget*> order;
    // Qt keeps child widgets in stacking order within children(), moving a raised widget to the
    // end and a lowered one to the start. The cast skips children that are not widgets.
    for (QObject* child : host->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            order.push_back(w);
    EXPECT_EQ(order, (std::vector<QWidget*>{d->widget(), b->widget(), c->widget(), a->widget()}));

    // A view cannot go inside itself.
    a->addSubview(parent);
    // The parent already contains a, so accepting the call would close a loop of shared pointers
    // that never frees itself and that no walk up or down the tree could finish.
    EXPECT_EQ(parent->superview(), nullptr);
    a->addSubview(a);
    EXPECT_TRUE(a->subviews().empty());

    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(tags(*parent), (std::vector<int>{4, 3, 1}));
    // Moving to another superview takes the view from the first.
    auto other = make(QRectF());
    other->addSubview(c);
    // One addSubview call has to update three things together: the superview pointer, the old
    // parent's list and the parent of the backing widget.
    EXPECT_EQ(c->superview(), other.get());
    EXPECT_EQ(tags(*parent), (std::vector<int>{4, 1}));
    EXPECT_EQ(c->widget()->parentWidget(), other->widget());
}

TEST(ViewGeometry, ViewWithTagSearchesItselfThenDepthFirst)
{
    auto root = make(QRectF());
    auto first = make(QRectF());
    auto deep = make(QRectF());
    auto second = make(QRectF());
    root->addSubview(first);
    first->addSubview(deep);
    root->addSubview(second);
    deep->setTag(7);
    second->setTag(7);
    root->setTag(3);
    // Two views carry tag 7. The deep one wins although it lies a level lower, because the whole
    // branch under `first` is searched before `second`; a search level by level would return
    // `second`.
    EXPECT_EQ(root->viewWithTag(7), deep.get());
    EXPECT_EQ(root->viewWithTag(3), root.get());
    EXPECT_EQ(root->viewWithTag(99), nullptr);
    EXPECT_EQ(second->viewWithTag(7), second.get());
}

TEST(ViewGeometry, HooksRunInTheTabletsOrderAndWindowsReachTheWholeSubtree)
{
    std::vector<std::string> log;
    auto window = std::make_shared<Window>();
    auto holder = std::make_shared<HookView>(&log, "holder");
    auto child = std::make_shared<HookView>(&log, "child");
    auto leaf = std::make_shared<HookView>(&log, "leaf");
    child->addSubview(leaf);
    // Drops the entries from attaching the leaf, so the next list holds only what adding the child
    // causes.
    log.clear();
    holder->addSubview(child);
    // There is no window on either side of this move, so no window hooks run, and the leaf hears
    // nothing because its own superview stays the same.
    EXPECT_EQ(log, (std::vector<std::string>{"child.willMoveToSuperview", "child.didMoveToSuperview",
                                             "holder.didAddSubview"}));
    log.clear();
    window->addSubview(holder);
    // The window hooks are nested inside the superview hooks. Every view of the subtree gets its
    // "will" call, parents first, before any view gets its "did" call.
    EXPECT_EQ(log, (std::vector<std::string>{"holder.willMoveToSuperview", "holder.willMoveToWindow",
                                             "child.willMoveToWindow", "leaf.willMoveToWindow",
                                             "holder.didMoveToWindow", "child.didMoveToWindow",
                                             "leaf.didMoveToWindow", "holder.didMoveToSuperview"}));
    EXPECT_EQ(leaf->window(), window.get());
    // A window counts as its own window, so views below it can find it by walking up.
    EXPECT_EQ(window->window(), window.get());
    log.clear();
    child->removeFromSuperview();
    // The superview is told first, while the child is still in its list. The rest follows the same
    // nesting as adding, with nil targets.
    EXPECT_EQ(log, (std::vector<std::string>{"holder.willRemoveSubview", "child.willMoveToSuperview(nil)",
                                             "child.willMoveToWindow(nil)", "leaf.willMoveToWindow(nil)",
                                             "child.didMoveToWindow(nil)", "leaf.didMoveToWindow(nil)",
                                             "child.didMoveToSuperview(nil)"}));
    EXPECT_EQ(leaf->window(), nullptr);
}

TEST(ViewGeometry, WindowKeepsItsOverlayLevelInFront)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 400, 300));
    // The window creates this level itself, which is why the subview count below is 3 after only
    // two views were added.
    View* overlay = window->overlayLevel();
    ASSERT_NE(overlay, nullptr);
    auto a = make(QRectF(0, 0, 10, 10));
    auto b = make(QRectF(0, 0, 10, 10));
    window->addSubview(a);
    window->addSubview(b);
    // Bringing a to the front lifts it over b but not over the overlay level, and sending the
    // overlay level to the back has no effect, so the order ends as b, a, overlay.
    window->bringSubviewToFront(a.get());
    window->sendSubviewToBack(overlay);
    ASSERT_EQ(window->subviews().size(), 3u);
    EXPECT_EQ(window->subviews()[0], b);
    EXPECT_EQ(window->subviews()[1], a);
    EXPECT_EQ(window->subviews()[2].get(), overlay);
    EXPECT_EQ(window->screenBounds(), QRectF(0, 0, 400, 300));

    window->makeKeyAndVisible();
    // Overlays take touches only where they have views; elsewhere the content gets them.
    auto popover = make(QRectF(100, 100, 50, 50));
    overlay->addSubview(popover);
    // a and b cover the same square, so the hit also confirms that a is in front. The overlay
    // level spans the window but does not claim a point where none of its subviews lies.
    EXPECT_EQ(window->hitTest(QPointF(5, 5), nullptr), a.get());
    EXPECT_EQ(window->hitTest(QPointF(120, 120), nullptr), popover.get());
    EXPECT_EQ(window->hitTest(QPointF(300, 200), nullptr), window.get());

    // The overlay level follows the window's size.
    window->setFrame(QRectF(0, 0, 800, 600));
    // The new size is there as soon as setFrame returns, without a turn of the run loop.
    EXPECT_EQ(overlay->frame(), QRectF(0, 0, 800, 600));
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(Window::keyWindow(), window.get());
    EXPECT_TRUE(window->widget()->isVisible());
}

namespace {

// One row of the autoresizing table; the name is passed to expectRect so that a failure identifies
// its mask.
struct MaskCase {
    const char* name;
    AutoresizingMask mask;
    QRectF expected; // child at (20, 30, 100, 40) in a 200 x 100 parent that grows to 300 x 200
};

} // namespace

// The parent grows by 100 on each axis, and the flexible parts split that in proportion to their
// old sizes. For "left width" the parts are 20 and 100: the margin gains 16.67 and the width
// 83.33, giving x 36.67 and width 183.33, with the right margin still 80. With no flexible part,
// the extra space ends up at the right or bottom, so "none" and "right" give the same frame.
TEST(ViewGeometry, AutoresizingSharesTheChangeAmongTheFlexibleParts)
{
    // Along x the margins are 20 and 80, the width 100; along y 30 and 30, the height 40.
    const MaskCase cases[] = {
        {"none", AutoresizingNone, QRectF(20, 30, 100, 40)},
        {"left", FlexibleLeftMargin, QRectF(120, 30, 100, 40)},
        {"right", FlexibleRightMargin, QRectF(20, 30, 100, 40)},
        {"width", FlexibleWidth, QRectF(20, 30, 200, 40)},
        {"left right", FlexibleLeftMargin | FlexibleRightMargin, QRectF(40, 30, 100, 40)},
        {"left width", FlexibleLeftMargin | FlexibleWidth,
         QRectF(20 + 100 * 20.0 / 120, 30, 100 + 100 * 100.0 / 120, 40)},
        {"width right", FlexibleWidth | FlexibleRightMargin, QRectF(20, 30, 100 + 100 * 100.0 / 180, 40)},
        {"all x", FlexibleLeftMargin | FlexibleWidth | FlexibleRightMargin, QRectF(30, 30, 150, 40)},
        {"top", FlexibleTopMargin, QRectF(20, 130, 100, 40)},
        {"bottom", FlexibleBottomMargin, QRectF(20, 30, 100, 40)},
        {"height", FlexibleHeight, QRectF(20, 30, 100, 140)},
        {"top bottom", FlexibleTopMargin | FlexibleBottomMargin, QRectF(20, 80, 100, 40)},
        {"all y", FlexibleTopMargin | FlexibleHeight | FlexibleBottomMargin, QRectF(20, 60, 100, 80)},
        {"width height", FlexibleWidth | FlexibleHeight, QRectF(20, 30, 200, 140)},
        {"all margins", FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin,
         QRectF(40, 80, 100, 40)},
    };
    // Each row gets a new parent and child, as a resize alters the sizes that the next split would
    // be based on.
    for (const MaskCase& c : cases) {
        auto parent = make(QRectF(0, 0, 200, 100));
        auto child = make(QRectF(20, 30, 100, 40));
        child->setAutoresizingMask(c.mask);
        // The child joins while the parent still has its old size, so the later setFrame is the
        // only size change it sees.
        parent->addSubview(child);
        parent->setFrame(QRectF(0, 0, 300, 200));
        expectRect(child->frame(), c.expected, c.name);
    }

    // Shrinking goes the same way, and parts that are all zero share the change equally.
    auto parent = make(QRectF(0, 0, 200, 100));
    auto child = make(QRectF(0, 0, 200, 100));
    child->setAutoresizingMask(FlexibleWidth | FlexibleRightMargin);
    parent->addSubview(child);
    // The size changes through the bounds this time, which has to resize subviews just as a new
    // frame does. The parts are width 200 and margin 0, so the width takes the whole loss of 100.
    parent->setBounds(QRectF(0, 0, 100, 100));
    expectRect(child->frame(), QRectF(0, 0, 100, 100), "shrunk");
    auto flat = make(QRectF(0, 0, 0, 10));
    flat->setAutoresizingMask(FlexibleWidth | FlexibleRightMargin);
    auto empty = make(QRectF(0, 0, 0, 10));
    empty->addSubview(flat);
    // Width and right margin are both 0, so a proportional split would divide by zero. The 50 is
    // halved instead, and the width becomes 25.
    empty->setFrame(QRectF(0, 0, 50, 10));
    expectRect(flat->frame(), QRectF(0, 0, 25, 10), "zero parts");

    // Only a change of size counts; a parent that does not autoresize leaves its subviews.
    auto fixed = make(QRectF(0, 0, 200, 100));
    auto kept = make(QRectF(20, 30, 100, 40));
    kept->setAutoresizingMask(FlexibleWidth);
    fixed->addSubview(kept);
    // The first call changes only the position and the second only the scroll origin. Neither
    // alters the size, so the flexible width must not react.
    fixed->setFrame(QRectF(50, 50, 200, 100));
    fixed->setBounds(QRectF(10, 10, 200, 100));
    expectRect(kept->frame(), QRectF(20, 30, 100, 40), "moved only");
    fixed->setAutoresizesSubviews(false);
    // With autoresizing on, the flexible width would have grown from 100 to 300 here.
    fixed->setFrame(QRectF(0, 0, 400, 100));
    expectRect(kept->frame(), QRectF(20, 30, 100, 40), "no autoresizing");
}

TEST(ViewGeometry, ConversionsCrossThreeLevelsWithScrollOffsetsAndTransforms)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 500, 500));
    window->makeKeyAndVisible();
    auto a = make(QRectF(10, 20, 300, 300));
    auto b = make(QRectF(30, 40, 200, 200));
    auto c = make(QRectF(5, 5, 50, 50));
    window->addSubview(a);
    a->addSubview(b);
    b->addSubview(c);
    auto side = make(QRectF(100, 0, 100, 100));
    window->addSubview(side);

    // The origins add up on the way out: 1 + 5 + 30 + 10 = 46 and 2 + 5 + 40 + 20 = 67. A null
    // target stands for the window's coordinates.
    expectPoint(c->convertPointToView(QPointF(1, 2), nullptr), QPointF(46, 67));
    expectPoint(c->convertPointToView(QPointF(1, 2), a.get()), QPointF(36, 47));
    expectPoint(a->convertPointToView(QPointF(36, 47), c.get()), QPointF(1, 2));
    expectPoint(c->convertPointFromView(QPointF(46, 67), nullptr), QPointF(1, 2));
    // side is not an ancestor of c, so the point goes up to the window and down again: 46 - 100 =
    // -54, with y unchanged.
    expectPoint(c->convertPointToView(QPointF(1, 2), side.get()), QPointF(-54, 67));
    expectPoint(side->convertPointFromView(QPointF(1, 2), c.get()), QPointF(-54, 67));

    // b scrolled by (0, 100): its content moves up.
    b->setBounds(QRectF(0, 100, 200, 200));
    // The scroll origin is subtracted when leaving b: 67 - 100 = -33. In a's coordinates, c's
    // corner lies at (5 + 30, 5 + 40 - 100) = (35, -55).
    expectPoint(c->convertPointToView(QPointF(1, 2), nullptr), QPointF(46, -33));
    expectRect(c->convertRectToView(QRectF(0, 0, 10, 10), a.get()), QRectF(35, -55, 10, 10));

    // a turned a quarter about its center (160, 170).
    a->setTransform(QTransform().rotate(90));
    const QPointF inWindow = c->convertPointToView(QPointF(1, 2), nullptr);
    expectPoint(c->convertPointFromView(inWindow, nullptr), QPointF(1, 2));
    // (150, 150) is the middle of a's bounds and stays on the center. A point 10 below it lands 10
    // to the left, because Qt's positive rotation takes the y axis to negative x.
    expectPoint(a->convertPointToView(QPointF(150, 150), nullptr), QPointF(160, 170));
    expectPoint(a->convertPointToView(QPointF(150, 160), nullptr), QPointF(150, 170));
    // (290, 5) lies outside b, which covers 30 to 230 and 40 to 240 in a. The turn takes it to
    // (305, 310) in the window, so hit testing has to undo the transform to find a.
    EXPECT_EQ(window->hitTest(a->convertPointToView(QPointF(290, 5), nullptr), nullptr), a.get());
}

TEST(ViewGeometry, HitTestingSkipsHiddenTransparentAndNonInteractiveViews)
{
    auto root = make(QRectF(0, 0, 100, 100));
    auto back = make(QRectF(0, 0, 100, 100));
    auto front = make(QRectF(0, 0, 50, 50));
    auto inner = make(QRectF(10, 10, 10, 10));
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(inner);
    // Points are in root's coordinates and no window is involved. The search goes from front to
    // back and returns the deepest view that contains the point.
    EXPECT_EQ(root->hitTest(QPointF(15, 15), nullptr), inner.get());
    EXPECT_EQ(root->hitTest(QPointF(30, 30), nullptr), front.get());
    EXPECT_EQ(root->hitTest(QPointF(70, 70), nullptr), back.get());
    EXPECT_EQ(root->hitTest(QPointF(100, 50), nullptr), nullptr) << "the far edge is outside";

    // A subview outside its superview's bounds is not reached through it.
    auto outside = make(QRectF(60, 60, 20, 20));
    // The point (65, 65) would be inside this view, but front ends at 50 and is passed over before
    // its subviews are looked at.
    front->addSubview(outside);
    EXPECT_EQ(root->hitTest(QPointF(65, 65), nullptr), back.get());

    struct Case {
        const char* name;
        std::function<void(View&)> change;
    };
    const Case cases[] = {
        {"hidden", [](View& v) { v.setHidden(true); }},
        {"alpha below 0.01", [](View& v) { v.setAlpha(0.009); }},
        {"no interaction", [](View& v) { v.setUserInteractionEnabled(false); }},
    };
    for (const Case& c : cases) {
        // Ruling out front rules out inner with it, so the hit falls through to back, the sibling
        // behind.
        c.change(*front);
        EXPECT_EQ(root->hitTest(QPointF(15, 15), nullptr), back.get()) << c.name;
        // All three settings are restored whichever row ran, so no change leaks into the next row.
        front->setHidden(false);
        front->setAlpha(1);
        front->setUserInteractionEnabled(true);
    }
    front->setAlpha(0.01);
    EXPECT_EQ(root->hitTest(QPointF(15, 15), nullptr), inner.get()) << "alpha 0.01 still takes touches";
}

TEST(ViewGeometry, LayoutIsDeferredToTheRunLoopAndCoalesced)
{
    auto root = std::make_shared<CountingView>(QRectF(0, 0, 100, 100));
    auto child = std::make_shared<CountingView>(QRectF(0, 0, 50, 50));
    root->addSubview(child);
    // Adding the child may already have queued layout work. Running it now and then zeroing the
    // counters keeps it out of the counts below.
    ptest::runDueCalls();
    root->layouts = 0;
    child->layouts = 0;

    root->setNeedsLayout();
    root->setNeedsLayout();
    child->setNeedsLayout();
    EXPECT_EQ(root->layouts, 0);
    EXPECT_TRUE(root->needsLayout());
    ASSERT_TRUE(ptest::waitUntil([&] { return root->layouts > 0 && child->layouts > 0; }));
    // Gives a surplus second pass the chance to run, so the counts of 1 prove that the requests
    // were merged and not just that one pass came first.
    ptest::runDueCalls();
    EXPECT_EQ(root->layouts, 1);
    EXPECT_EQ(child->layouts, 1);

    // layoutIfNeeded runs at once, superviews first, and only what waits.
    std::vector<std::string> order;
    root->onLayout = [&](CountingView&) { order.push_back("root"); };
    child->onLayout = [&](CountingView&) { order.push_back("child"); };
    child->setNeedsLayout();
    root->setNeedsLayout();
    // The call is made on the child, yet the waiting superview is laid out first, since its layout
    // may still change the child's size. The second call finds nothing waiting and adds no entry.
    child->layoutIfNeeded();
    EXPECT_EQ(order, (std::vector<std::string>{"root", "child"}));
    child->layoutIfNeeded();
    EXPECT_EQ(order.size(), 2u);

    // A size change marks the view and its superview; a move does not.
    order.clear();
    // Only the origin differs from the old frame, so neither view is marked. The next frame widens
    // the child from 50 to 60 and marks both.
    child->setFrame(QRectF(10, 10, 50, 50));
    root->layoutIfNeeded();
    EXPECT_TRUE(order.empty());
    child->setFrame(QRectF(10, 10, 60, 50));
    root->layoutIfNeeded();
    EXPECT_EQ(order, (std::vector<std::string>{"root", "child"}));

    // Sizes set by a superview's own layout do not ask for that layout again.
    root->onLayout = [&](CountingView& v) {
        order.push_back("root");
        // Root becomes 300 wide, so the child goes from 60 x 50 to 150 x 20. That size change
        // would normally mark root again; were it to do so during root's own pass, layout would
        // keep asking for itself.
        v.subviews()[0]->setFrame(QRectF(0, 0, v.bounds().width() / 2, 20));
    };
    order.clear();
    root->setFrame(QRectF(0, 0, 300, 100));
    root->layoutIfNeeded();
    EXPECT_EQ(order, (std::vector<std::string>{"root", "child"}));
    EXPECT_FALSE(root->needsLayout());
    ptest::runDueCalls();
    // Draining the run loop adds no entry, so no further pass was left queued.
    EXPECT_EQ(order.size(), 2u);

    child->sizeToFit();
    expectRect(child->frame(), QRectF(0, 0, 33.5, 12));
}

TEST(ViewGeometry, WidgetsSitAtTheFrameRoundedToWholePixels)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 200, 200));
    auto a = make(QRectF(10.5, 10.25, 50.5, 20));
    auto b = make(QRectF(0.25, 0.25, 10, 10));
    window->addSubview(a);
    a->addSubview(b);
    // Edges round on their own, so views that touch in the model touch on screen.
    EXPECT_EQ(a->widget()->geometry(), QRect(11, 10, 50, 20));
    // b's edges sit at 10.75 and 10.5 in the window: pixels 11 and 11, that is (0, 1) in a's widget.
    EXPECT_EQ(b->widget()->geometry(), QRect(0, 1, 10, 10));
    expectRect(a->frame(), QRectF(10.5, 10.25, 50.5, 20));

    a->setBounds(QRectF(5, 5, 50.5, 20));
    // Rounding is done in window coordinates before a's corner is subtracted: b's edges at 5.75
    // and 5.5 both become 6, and 6 - 11 = -5, 6 - 10 = -4.
    EXPECT_EQ(b->widget()->geometry().topLeft(), QPoint(-5, -4));
    a->setHidden(true);
    // isHidden reads the widget's own flag, so it works although the window is never shown;
    // isVisible would also depend on the ancestors.
    EXPECT_TRUE(a->widget()->isHidden());
    a->setHidden(false);
    a->setAlpha(0);
    EXPECT_TRUE(a->widget()->isHidden()) << "nothing to paint at alpha 0";
    a->setAlpha(0.5);
    EXPECT_FALSE(a->widget()->isHidden());
}

TEST(ViewGeometry, ASubviewHeldElsewhereOutlivesItsSuperviewWithItsWidget)
{
    std::vector<std::string> log;
    auto kept = std::make_shared<HookView>(&log, "kept");
    auto grandchild = make(QRectF(1, 1, 2, 2));
    kept->addSubview(grandchild);
    {
        auto window = std::make_shared<Window>(QRectF(0, 0, 100, 100));
        auto holder = make(QRectF(0, 0, 50, 50));
        window->addSubview(holder);
        holder->addSubview(kept);
        // Nothing else holds this small view, so it goes with the holder, in contrast to kept.
        holder->addSubview(make(QRectF(0, 0, 5, 5)));
        ASSERT_EQ(kept->window(), window.get());
        // Clears the setup entries just before the scope ends, leaving only the hooks that the
        // destruction of window and holder triggers.
        log.clear();
    }
    EXPECT_EQ(kept->superview(), nullptr);
    EXPECT_EQ(kept->window(), nullptr);
    EXPECT_EQ(grandchild->window(), nullptr);
    // The window leaves first, then the superview that goes with it.
    EXPECT_EQ(log,
              (std::vector<std::string>{"kept.willMoveToWindow(nil)", "kept.didMoveToWindow(nil)",
                                        "kept.willMoveToSuperview(nil)", "kept.didMoveToSuperview(nil)"}));
    ASSERT_NE(kept->widget(), nullptr);
    // A QWidget deletes its children when it is destroyed, so kept's widget has to be detached
    // before the holder's widget goes. Its own child widget stays attached throughout.
    EXPECT_EQ(kept->widget()->parentWidget(), nullptr);
    EXPECT_EQ(grandchild->widget()->parentWidget(), kept->widget());
    // It can go into another tree as it is.
    auto next = make(QRectF(0, 0, 10, 10));
    next->addSubview(kept);
    EXPECT_EQ(kept->widget()->parentWidget(), next->widget());
}
