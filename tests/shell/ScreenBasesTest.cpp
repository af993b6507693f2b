/*
 * Exercises the screen helpers in a test window: popover sizes fitted to their content, theme
 * colours, orientation, the spinner overlay, shadows and bevel lines, and the split between single
 * and double taps. Layout and many actions happen on later run-loop turns, so tests call settle()
 * or wait for a condition before they read a result. The log level and the colour scheme are
 * shared by the whole program, so a test that changes one affects those after it. Checks that
 * depend on timing measure the time that passed and are skipped when the machine was too slow.
 */
#include "../platform_ui/ControllerTestSupport.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/graphics/Path.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSet.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/DoubleTapManager.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/RoundedBackgroundView.h"
#include "shell/Shadows.h"
#include "shell/UITableViewPelluneController.h"
#include "shell/UIViewControllerPelluneCategory.h"
#include "shell/UIViewPelluneController.h"

#include <QElapsedTimer>
#include <QImage>

namespace {

using Category = UIViewControllerPelluneCategory;
using PopoverCategory = PopoverControllerPelluneCategory;

// A table whose content and insets the test sets: rows of 100 points.
class SizedTable : public UITableViewPelluneController {
public:
    explicit SizedTable(int rows) : rows_(rows) {}
    int numberOfRowsInSection(TableView*, int) override { return rows_; }
    double heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 100; }

private:
    int rows_;
};

using ScreenBasesTest = ctest::WindowTest;

TEST_F(ScreenBasesTest, PreferredHeightsComeFromTheContentOfScrollingScreens)
{
    ViewController plain;
    // A screen that does not scroll has no content to measure and gets the fixed height of 420.
    // The empty table below gets the same instead of shrinking to nothing.
    EXPECT_EQ(PopoverCategory::preferredHeight(plain), 420);
    SizedTable empty(0);
    EXPECT_EQ(PopoverCategory::preferredHeight(empty), 420) << "no content";

    auto table = std::make_shared<SizedTable>(3);
    table->tableView()->reloadData();
    table->tableView()->setContentInset(EdgeInsets{10, 0, 5, 0});
    // Three rows of 100 plus the insets of 10 above and 5 below make 315.
    EXPECT_EQ(PopoverCategory::preferredHeight(*table), 315);
    // What was measured goes to the log, at debug level only.
    const int level = Log::level();
    const QString line = QStringLiteral("contentInsets: {10, 0, 5, 0}");
    for (const int at : {int(Log::Info), int(Log::Debug)}) {
        Log::setLevel(at);
        // Counted after a mark of its own: the log of a whole test program rolls over.
        const QString mark = QStringLiteral("preferred height at level %1").arg(at);
        // Written as an error so that the mark itself gets through at both levels tried here.
        Log::error(mark);
        PopoverCategory::preferredHeight(*table);
        const QString content = Log::logContent();
        // Only the text after the last mark is searched, so the same line from an earlier
        // measurement is not counted. At Info the line must be missing, at Debug it must come
        // exactly once.
        EXPECT_EQ(content.mid(content.lastIndexOf(mark)).count(line), at == Log::Debug ? 1 : 0)
            << Log::stringLevel(at).toStdString();
    }
    Log::setLevel(level);

    auto nav = std::make_shared<NavigationController>(table);
    auto popover = PopoverCategory::initWithNavigationControllerAndResizeContentView(nav);
    PopoverCategory::presentPopoverFromRectAndUpdateContentSize(*popover, QRectF(500, 40, 10, 10),
                                                                window.get(), PopoverArrowDirectionUp);
    settle();
    // The popover height below is a sum that includes this bar, so a different bar height should
    // stop the test here.
    ASSERT_EQ(nav->navigationBar()->frame().height(), 44);
    EXPECT_EQ(table->contentSizeForViewInPopover(), QSizeF(320, 315)) << "fitted when presented";
    PopoverCategory::refreshContentSizeAnimated(*popover, false);
    // The screen's own 315 points plus the 44 of the navigation bar make 359.
    EXPECT_EQ(popover->popoverContentSize(), QSizeF(320, 359));
    Screenshot::save(*window, QStringLiteral("popover-fitted-to-its-table"));
}

TEST_F(ScreenBasesTest, ANavigationPopoverResizesOnPushAndPopAndItsScreensFindIt)
{
    auto first = std::make_shared<SizedTable>(2);
    auto nav = std::make_shared<PelluneNavigationController>(first);
    auto popover = PopoverCategory::initWithNavigationControllerAndResizeContentView(nav);
    // The navigation controller already sits in the popover, but until that is presented its
    // screens must not find it.
    EXPECT_EQ(PopoveredNav::currentPopover(*first), nullptr) << "not while hidden";

    Lifetime owner;
    // One entry for each announcement, holding whether the popover was visible at that moment.
    std::vector<bool> visibleWhenAnnounced;
    PellunePopoverLaunchingNotification.observe(owner, {}, [&](const Notification& n) {
        EXPECT_EQ(n.objectPointer<PopoverController>(), popover.get());
        visibleWhenAnnounced.push_back(popover->isPopoverVisible());
    });
    auto item = std::make_shared<BarButtonItem>(QStringLiteral("Accounts"), BarButtonItemStyle::Bordered);
    auto root = std::make_shared<ViewController>();
    auto rootNav = std::make_shared<NavigationController>(root);
    root->navigationItem()->setLeftBarButtonItem(item);
    // The bar button must sit in a navigation bar on screen before a popover can be anchored to
    // it.
    window->setRootViewController(rootNav);
    settle();
    PopoverCategory::presentPopoverFromBarButtonItemAndUpdateContentSize(*popover, item.get());
    settle();
    // Comparing the whole list proves two things: there was exactly one announcement, and it came
    // before the popover was visible.
    EXPECT_EQ(visibleWhenAnnounced, std::vector<bool>{false});
    EXPECT_EQ(PopoveredNav::currentPopover(*first), popover.get());
    EXPECT_TRUE(Category::isInPopover(*first));
    // Two rows of 100 plus the bar.
    EXPECT_EQ(popover->popoverContentSize().height(), 200 + 44);

    auto second = std::make_shared<ViewController>();
    nav->pushViewController(second, false);
    settle();
    // The pushed screen has no scrolling content, so it takes the default of 420, and the popover
    // grows from 244 to 464 with the bar.
    EXPECT_EQ(second->contentSizeForViewInPopover(), QSizeF(320, 420));
    EXPECT_EQ(popover->popoverContentSize(), QSizeF(320, 420 + 44));
    EXPECT_EQ(PopoveredNav::currentPopover(*second), popover.get());
    nav->popViewController(false);
    settle();
    // After the pop the size is that of the first table again, not the largest reached so far.
    EXPECT_EQ(popover->popoverContentSize(), QSizeF(320, 200 + 44));

    // Screens outside such a popover, or once it is gone, have none.
    EXPECT_EQ(PopoveredNav::currentPopover(*root), nullptr);
    // Held in a variable through the check, so that the missing answer is not merely that of a
    // popover already destroyed.
    auto plainPopover = std::make_shared<PopoverController>(std::make_shared<NavigationController>(second));
    EXPECT_EQ(PopoveredNav::currentPopover(*second), nullptr);
    // The result tells whether there was a popover to close, so a second call on the same screen
    // returns false.
    EXPECT_TRUE(Category::closePopover(*first));
    settle();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(Category::closePopover(*first)) << "nothing left to close";
    EXPECT_FALSE(PopoverCategory::closePopoverForContentViewController(*root));

    // A navigation controller that outlives its popover has no delegate left behind.
    popover.reset();
    EXPECT_EQ(nav->delegate(), nullptr);
}

TEST_F(ScreenBasesTest, ThemedNavigationFollowsTheColourTheme)
{
    // The order counts: the value is stored, the preferences are invalidated, and only then are
    // the colours refreshed, so that the refresh works from the new scheme. Each change of scheme
    // in this test repeats these steps.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("default"), QStringLiteral("colorScheme"));
    Preferences::invalidate();
    BackgroundsAndColors::refresh();
    auto nav = std::make_shared<PelluneNavigationController>(std::make_shared<ViewController>());
    EXPECT_EQ(nav->navigationBar()->barStyle(), BarStyle::Default);
    EXPECT_EQ(nav->view()->backgroundColor().toQColor(),
              BackgroundsAndColors::instance()->flatBackgroundColorForTile().toQColor());

    UserDefaults::standardUserDefaults().setString(QStringLiteral("pink"), QStringLiteral("colorScheme"));
    Preferences::invalidate();
    BackgroundsAndColors::refresh();
    const QColor pink = BackgroundsAndColors::pinkInstance()->flatBackgroundColorForTile().toQColor();
    // Waited for, as the existing view may be recoloured only after refresh() has returned.
    EXPECT_TRUE(ptest::waitUntil([&] { return nav->view()->backgroundColor().toQColor() == pink; }))
        << "recoloured when the theme changes";
    // The stored scheme would outlast this test, so the default is put back for those that follow.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("default"), QStringLiteral("colorScheme"));
    Preferences::invalidate();
    BackgroundsAndColors::refresh();
}

TEST_F(ScreenBasesTest, OrientationAndAFreshViewAfterAThemeChange)
{
    auto screen = std::make_shared<UIViewPelluneController>();
    window->setRootViewController(screen);
    settle();
    // The window starts wider than high. Resizing it to 768 by 1024 below turns the same screen
    // portrait, so the answer follows the shape of the view.
    EXPECT_FALSE(Category::isPortrait(*screen));
    for (InterfaceOrientation o : {InterfaceOrientation::Portrait, InterfaceOrientation::PortraitUpsideDown,
                                   InterfaceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight})
        EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(o));
    window->setFrame(QRectF(0, 0, 768, 1024));
    settle();
    EXPECT_TRUE(Category::isPortrait(*screen));

    auto other = std::make_shared<ViewController>();
    // Holding the old view keeps its address in use, so the comparison at the end cannot be fooled
    // by a new view placed at the same address.
    const std::shared_ptr<View> before = other->view();
    Category::invalidateViewOnColorThemeChange(*other);
    EXPECT_FALSE(other->isViewLoaded());
    // Asking for the view loads a new one, as the invalidation left the controller without any.
    EXPECT_NE(other->view(), before);
}

TEST_F(ScreenBasesTest, TheSpinnerOverlayShowsTurnsThenTicksAndHides)
{
    auto screen = std::make_shared<UIViewPelluneController>();
    window->setRootViewController(screen);
    settle();
    RoundedBackgroundView* box = Category::spinnerContainer(*screen);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Category::spinnerContainer(*screen), box) << "made once, found by its tag";
    EXPECT_TRUE(box->isHidden());
    // Centred in the width of 1024, so the left edge is at 457.
    EXPECT_EQ(box->frame(), QRectF((1024 - 110) / 2.0, 80, 110, 110));
    EXPECT_EQ(box->radius(), 14);
    auto* indicator = dynamic_cast<ActivityIndicator*>(box->viewWithTag(Category::kSpinnerIndicatorTag));
    auto* check = dynamic_cast<ImageView*>(box->viewWithTag(Category::kSpinnerCheckmarkTag));
    auto* label = dynamic_cast<Label*>(box->viewWithTag(Category::kSpinnerLabelTag));
    // Each cast gives null both for a missing tag and for a view of another type, so this one
    // check covers both.
    ASSERT_TRUE(indicator && check && label);
    EXPECT_FALSE(check->image().isNull()) << "the checkmark is drawn";
    EXPECT_EQ(label->frame(), QRectF(0, 80, 110, 20));

    auto cover = std::make_shared<View>(QRectF(0, 0, 1024, 768));
    // Added after the box and covering the whole screen, so the box would stay hidden beneath it
    // unless starting the spinner brings it forward.
    screen->view()->addSubview(cover);
    Category::startViewControllerGlobalSpinner(*screen, QStringLiteral("Saving"));
    EXPECT_FALSE(box->isHidden());
    EXPECT_TRUE(Category::isViewControllerGlobalSpinnerAnimating(*screen));
    EXPECT_EQ(check->alpha(), 0);
    // The last subview is drawn on top of the others.
    EXPECT_EQ(screen->view()->subviews().back().get(), box) << "in front of the screen's other views";
    Category::updateViewControllerGlobalSpinnerLabelWithText(*screen, QStringLiteral("Almost"));
    EXPECT_EQ(label->text(), QStringLiteral("Almost"));
    settle();
    Screenshot::save(*window, QStringLiteral("spinner-overlay"));

    Category::stopViewControllerGlobalSpinner(*screen, QStringLiteral("Saved"));
    EXPECT_FALSE(Category::isViewControllerGlobalSpinnerAnimating(*screen));
    EXPECT_EQ(check->alpha(), 1);
    EXPECT_EQ(label->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(box->isHidden()) << "the tick is seen first";
    ASSERT_TRUE(ptest::waitUntil([&] { return box->isHidden(); }));

    // Started again while the tick waits: the pending hide no longer applies.
    Category::startViewControllerGlobalSpinner(*screen, QStringLiteral("Again"));
    Category::stopViewControllerGlobalSpinner(*screen, QStringLiteral("Done"));
    Category::startViewControllerGlobalSpinner(*screen, QStringLiteral("Once more"));
    // Without the cancelling, the hide left over from "Done" would take down the spinner that
    // "Once more" has just started.
    EXPECT_FALSE(RunLoop::isPending(screen->lifetime(), QStringLiteral("hideContainer")));
    // Without a closing text there is no tick to be seen, so the box hides within the call instead
    // of later.
    Category::stopViewControllerGlobalSpinner(*screen);
    EXPECT_TRUE(box->isHidden()) << "at once";

    // A stopped, hidden overlay asks for no later hide.
    Category::stopViewControllerGlobalSpinner(*screen, QStringLiteral("Quiet"));
    EXPECT_FALSE(RunLoop::isPending(screen->lifetime(), QStringLiteral("hideContainer")));
}

TEST(ShadowsTest, ShadowPathsFollowTheVisibleShape)
{
    // This format has no alpha channel, which makes the image opaque; the second one has alpha and
    // is fully transparent.
    QImage opaquePixels(8, 8, QImage::Format_RGB32);
    opaquePixels.fill(Qt::blue);
    QImage clearPixels(8, 8, QImage::Format_ARGB32_Premultiplied);
    clearPixels.fill(Qt::transparent);
    const Image opaque(opaquePixels);
    const Image clear(clearPixels);

    // One view to try. `set` tells whether a shadow path is expected, `rounded` whether that path
    // leaves out the corners.
    struct Case {
        const char* what;
        // The view is built only when its turn comes. The lambdas refer to `frame` and the two
        // images, which therefore must outlive the list.
        std::function<std::shared_ptr<View>()> make;
        bool set;
        bool rounded;
    };
    const QRectF frame(0, 0, 40, 30);
    const std::vector<Case> cases{
        {"a rounded view, not opaque",
         [&] {
             auto v = std::make_shared<View>(frame);
             v->setOpaque(false);
             // A corner radius is enough to give the view a known shape although it is not opaque.
             v->layer().setCornerRadius(8);
             return v;
         },
         true, true},
        {"an opaque view",
         [&] {
             auto v = std::make_shared<View>(frame);
             v->setOpaque(true);
             return v;
         },
         true, false},
        {"a transparent view",
         [&] {
             auto v = std::make_shared<View>(frame);
             v->setOpaque(false);
             return v;
         },
         false, false},
        {"an image view of an opaque image",
         [&] {
             auto v = std::make_shared<ImageView>(opaque);
             v->setFrame(frame);
             // The view itself is marked not opaque, so the result depends on the image alone; the
             // next case differs only in its image.
             v->setOpaque(false);
             return v;
         },
         true, false},
        {"an image view of an image with alpha",
         [&] {
             auto v = std::make_shared<ImageView>(clear);
             v->setFrame(frame);
             v->setOpaque(false);
             return v;
         },
         false, false},
        {"a button with an opaque image",
         [&] {
             auto b = Button::buttonWithType(ButtonType::Custom);
             b->setFrame(frame);
             b->setOpaque(false);
             b->setImage(opaque);
             return b;
         },
         true, false},
        {"a button without an image",
         [&] {
             auto b = Button::buttonWithType(ButtonType::Custom);
             b->setFrame(frame);
             b->setOpaque(false);
             return b;
         },
         false, false},
    };
    Log::setLevel(Log::Error);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<View> view = c.make();
        // Every view starts from an empty path set by hand, so what is read later comes from the
        // calls under test.
        view->layer().setShadowPath(Path());
        // Counted before and after the call, since the log may already hold such lines from
        // earlier cases.
        const int logged = int(Log::logContent().count(QStringLiteral("unable to set shadow path")));
        Shadows::setViewShadowWithOffset(*view, QSizeF(0, 2), 0.5f, 3);
        EXPECT_EQ(view->layer().shadowOpacity(), 0.5);
        EXPECT_EQ(view->layer().shadowOffset(), QSizeF(0, 2));
        // Asking again must give the same answer as the path left on the layer. The opacity set by
        // the call above is needed for this, as the checks after the loop show.
        EXPECT_EQ(Shadows::checkShadowPath(*view), c.set);
        EXPECT_EQ(view->layer().shadowPath().has_value(), c.set);
        const int after = int(Log::logContent().count(QStringLiteral("unable to set shadow path")));
        EXPECT_EQ(after > logged, !c.set) << "a view without a shape costs a log line";
        if (!c.set)
            continue;
        const Path& path = *view->layer().shadowPath();
        // The middle of the 40 by 30 frame lies inside every shape tried here.
        EXPECT_TRUE(path.contains(QPointF(20, 15)));
        if (auto* button = dynamic_cast<Button*>(view.get())) {
            // The path follows the rectangle of the image, not the button's frame, so the corner
            // check below does not apply to it.
            EXPECT_EQ(path.boundingBox(),
                      button->imageRectForContentRect(button->contentRectForBounds(frame)))
                << "a button's shadow is its image's";
            continue;
        }
        // The point is about 10.6 from the arc's centre at (8, 8), which is beyond the radius of
        // 8; a square shape would contain it.
        EXPECT_EQ(path.contains(QPointF(0.5, 0.5)), !c.rounded) << "a corner of radius 8 is cut";
    }

    // Without opacity or without size nothing is decided.
    View none(frame);
    // Opaque, so there is a shape to be had: the missing opacity is the only reason for the false
    // result. For the view below it is the width of 0.
    none.setOpaque(true);
    EXPECT_FALSE(Shadows::checkShadowPath(none));
    View empty(QRectF(0, 0, 0, 30));
    empty.setOpaque(true);
    empty.layer().setShadowOpacity(1);
    EXPECT_FALSE(Shadows::checkShadowPath(empty));
}

TEST(ShadowsTest, TheBevelLinesComeAndGoWithTheirColour)
{
    View view(QRectF(0, 0, 200, 50));
    Shadows::applyBevelBorderAtTopWithTopColor(view, Color::redColor());
    View* top = view.viewWithTag(Shadows::kBevelTopTag);
    View* second = view.viewWithTag(Shadows::kBevelSecondTag);
    ASSERT_TRUE(top && second);
    EXPECT_EQ(top->frame(), QRectF(0, 0, 200, 1));
    // Two lines of one point each, the second directly below the first.
    EXPECT_EQ(second->frame(), QRectF(0, 1, 200, 1));
    EXPECT_EQ(top->backgroundColor(), Color::redColor());
    view.setFrame(QRectF(0, 0, 300, 50));
    EXPECT_EQ(top->frame().width(), 300) << "they keep the view's width";
    // A clear colour hides the lines but leaves them in the view, so the two pointers stay valid
    // for the checks that follow.
    Shadows::applyBevelBorderAtTopWithTopColor(view, Color::clearColor());
    EXPECT_TRUE(top->isHidden() && second->isHidden());
    Shadows::applyBevelBorderAtTopWithTopColor(view, Color::blueColor());
    // The third call finds the existing lines by their tags; adding new ones each time would have
    // piled up six.
    EXPECT_EQ(view.subviews().size(), 2u) << "made once";
    EXPECT_FALSE(top->isHidden());
}

// A view that hands its touches to a tap manager, as a message bubble does.
class TapView : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override
    {
        taps.touchesBegan(touches, event);
    }
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override
    {
        taps.touchesEnded(touches, event);
    }
    // Owned by the view, so a pending tap goes when the view does; the last test relies on this.
    DoubleTapManager taps;
};

class DoubleTapTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        ctest::WindowTest::SetUp();
        view = std::make_shared<TapView>(QRectF(100, 100, 200, 100));
        window->addSubview(view);
        // The view needs its place in the window before the first click is sent to a position
        // inside it.
        window->layoutIfNeeded();
    }
    void bothActions()
    {
        // The target is passed as a weak pointer, so the view is not kept alive by its own tap
        // manager.
        view->taps.setSingleTapTarget(view->weak_from_this(), [this] {
            ++singles;
            // Lets a test tell how long ago the action ran, which decides whether a later touch
            // falls into the lockout.
            sinceSingle.start();
        });
        view->taps.setDoubleTapTarget(view->weak_from_this(), [this] { ++doubles; });
    }
    // The middle of the view, which spans (100, 100) to (300, 200).
    void tap() { click(QPointF(200, 150)); }
    // One full tap, then the double-click event as the second press and a release that ends the
    // second touch.
    void doubleTap()
    {
        tap();
        QTest::mouseDClick(window->widget(), Qt::LeftButton, {}, QPoint(200, 150));
        QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, QPoint(200, 150));
    }

    std::shared_ptr<TapView> view;
    int singles = 0;
    int doubles = 0;
    QElapsedTimer sinceSingle; // since the last single action ran
};

TEST_F(DoubleTapTest, ASingleTapWaitsOnlyWhenADoubleTapCouldFollow)
{
    // With no double-tap target set there is nothing to wait for, but the action still runs
    // outside the touch handler.
    view->taps.setSingleTapTarget(view->weak_from_this(), [this] { ++singles; });
    tap();
    EXPECT_EQ(singles, 0) << "not within the touch";
    EXPECT_TRUE(ptest::waitUntil([&] { return singles == 1; })) << "a later run-loop turn";

    view->taps.setDoubleTapTarget(view->weak_from_this(), [this] { ++doubles; });
    QElapsedTimer sinceTap;
    // Started before the tap, so the measured time is never shorter than the wait of the tap
    // itself.
    sinceTap.start();
    tap();
    settle();
    // On a slow machine the delay may already be over and the action rightly done, so the check
    // holds only within that time. The count of 1 is from the first tap.
    if (ptest::within(sinceTap, DoubleTapManager::kSingleTapDelay)) {
        EXPECT_EQ(singles, 1) << "held back for a possible second tap";
        EXPECT_TRUE(view->taps.isSingleTapPending());
    }
    ASSERT_TRUE(ptest::waitUntil([&] { return singles == 2; }));
    EXPECT_EQ(doubles, 0);
}

TEST_F(DoubleTapTest, ADoubleTapCancelsTheSingleAndRunsOnce)
{
    bothActions();
    doubleTap();
    EXPECT_FALSE(view->taps.isSingleTapPending()) << "the second touch took the single tap back";
    EXPECT_TRUE(ptest::waitUntil([&] { return doubles == 1; }));
    // Gives a single tap that was not cancelled, or a second double action, time to show up.
    ptest::spin(std::chrono::milliseconds(350));
    EXPECT_EQ(singles, 0);
    EXPECT_EQ(doubles, 1);
}

TEST_F(DoubleTapTest, ASecondTapRightAfterASingleActionIsItsTail)
{
    bothActions();
    tap();
    // The single action must have run before the next touch comes, or this would be an ordinary
    // double tap.
    ASSERT_TRUE(ptest::waitUntil([&] { return singles == 1; }));
    QTest::mouseDClick(window->widget(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, QPoint(200, 150));
    // The lockout starts just before the action runs: a little is kept back for that gap.
    const bool inTime = ptest::within(sinceSingle, DoubleTapManager::kDoubleTapLockout - 0.1);
    settle();
    // The late touch must not count as a new single tap either.
    EXPECT_EQ(singles, 1);
    if (inTime) {
        EXPECT_EQ(doubles, 0) << "within 0.75 s of the single action";
    }
}

TEST_F(DoubleTapTest, ASingleTapAtOnceActsWithoutWaitingAndADoubleTapComesOnTop)
{
    bothActions();
    view->taps.setSingleTapAtOnce(true);
    tap();
    EXPECT_EQ(singles, 0) << "not within the touch";
    // Only the run-loop turn is waited for; with both targets set, the usual mode would hold the
    // tap back here.
    settle();
    EXPECT_EQ(singles, 1) << "on the next pass, not after the double-tap time";
    // The double tap's first touch is a single tap of its own; the second adds the double action,
    // however soon after the single action it comes.
    doubleTap();
    settle();
    // One from the lone tap and one from the first touch of the double tap.
    EXPECT_EQ(singles, 2);
    EXPECT_TRUE(ptest::waitUntil([&] { return doubles == 1; }));
    ptest::spin(std::chrono::milliseconds(350));
    EXPECT_EQ(singles, 2);
    EXPECT_EQ(doubles, 1);
}

TEST_F(DoubleTapTest, PendingTapsGoWithTheirTargetOrTheirManager)
{
    // Any shared object can be the target, as it only has to be alive when the tap is decided.
    auto target = std::make_shared<int>(0);
    view->taps.setSingleTapTarget(target, [this] { ++singles; });
    view->taps.setDoubleTapTarget(target, [this] { ++doubles; });
    tap();
    // The touch is over but its action has not run yet, so the pending tap finds its target gone.
    target.reset();
    ptest::spin(std::chrono::milliseconds(350));
    EXPECT_EQ(singles, 0) << "the target went before the tap was decided";

    bothActions();
    tap();
    ASSERT_TRUE(view->taps.isSingleTapPending());
    // The window's hold on the view is released first, then the test's own below, so that the view
    // and the manager inside it are destroyed with the tap still pending.
    view->removeFromSuperview();
    view.reset();
    ptest::spin(std::chrono::milliseconds(350));
    EXPECT_EQ(singles, 0) << "the manager took its pending tap along";
}

} // namespace
