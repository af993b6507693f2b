#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include "../platform_graphics/PixelSupport.h"
#include "TestSupport.h"

#include <functional>
#include <memory>

namespace {

using ViewPtr = std::shared_ptr<View>;

ViewPtr coloured(const QRectF& frame, const Color& color)
{
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(color);
    return v;
}

// Draws what the function says.
class DrawingView : public View {
public:
    DrawingView(const QRectF& frame, std::function<void(Graphics&, const QRectF&)> draw)
        : View(frame), draw_(std::move(draw))
    {
        setBackgroundColor(Color());
        setOpaque(false);
    }
    void drawRect(Graphics& g, const QRectF& rect) override
    {
        ++draws;
        lastRect = rect;
        current = Graphics::current() == &g;
        draw_(g, rect);
    }
    int draws = 0;
    QRectF lastRect;
    bool current = false;

private:
    std::function<void(Graphics&, const QRectF&)> draw_;
};

// A window of the size with a white screen, shown or not.
std::shared_ptr<Window> whiteWindow(int w, int h, bool shown)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, w, h));
    window->setBackgroundColor(Color::whiteColor());
    if (shown) {
        window->makeKeyAndVisible();
        ptest::spin(std::chrono::milliseconds(10));
    }
    return window;
}

} // namespace

TEST(ViewDrawing, AlphaCoversTheWholeSubtreeAtOnce)
{
    for (bool shown : {false, true}) {
        auto window = whiteWindow(100, 100, shown);
        auto group = std::make_shared<View>(QRectF(0, 0, 100, 100));
        group->setOpaque(false);
        group->addSubview(coloured(QRectF(10, 10, 40, 40), Color::blackColor()));
        // Overlapping the first: drawn at half strength as a group it is no darker there.
        group->addSubview(coloured(QRectF(30, 30, 40, 40), Color::blackColor()));
        window->addSubview(group);
        group->setAlpha(0.5);

        const Image screen = window->renderImage(1);
        EXPECT_TRUE(pixels::near(pixels::at(screen, 20, 20), QColor(128, 128, 128), 2)) << shown;
        EXPECT_TRUE(pixels::near(pixels::at(screen, 40, 40), QColor(128, 128, 128), 2))
            << "overlap, " << shown;
        EXPECT_TRUE(pixels::near(pixels::at(screen, 80, 80), Qt::white)) << shown;

        // Rendering the group on its own keeps its alpha: black at half over nothing.
        const Image alone = group->renderImage(1);
        EXPECT_TRUE(pixels::near(pixels::at(alone, 40, 40), QColor(0, 0, 0, 128), 2));
        EXPECT_EQ(pixels::at(alone, 80, 80).alpha(), 0);

        group->setAlpha(1);
        EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 40, 40), Qt::black));
        Screenshot::save(*window, shown ? "alpha-group-shown" : "alpha-group");
    }
}

TEST(ViewDrawing, AShadowFallsOutsideTheFrameAndOverEarlierSiblings)
{
    for (bool shown : {false, true}) {
        auto window = whiteWindow(100, 100, shown);
        auto below = coloured(QRectF(0, 60, 100, 40), Color::greenColor());
        auto card = coloured(QRectF(30, 20, 40, 40), Color::redColor());
        window->addSubview(below);
        window->addSubview(card);
        card->layer().setShadowColor(Color::blackColor());
        card->layer().setShadowOpacity(1);
        card->layer().setShadowOffset(QSizeF(0, 10));
        card->layer().setShadowRadius(0);

        Image screen = window->renderImage(1);
        // Below the card's frame: the shadow, over the green sibling added before it.
        EXPECT_TRUE(pixels::near(pixels::at(screen, 50, 65), Qt::black)) << shown;
        EXPECT_TRUE(pixels::near(pixels::at(screen, 50, 75), Qt::green)) << shown;
        EXPECT_TRUE(pixels::near(pixels::at(screen, 50, 40), Qt::red)) << shown;
        EXPECT_TRUE(pixels::near(pixels::at(screen, 50, 15), Qt::white)) << shown;

        // Blurred, it fades away from the edge; with a path it takes the path's shape.
        card->layer().setShadowRadius(6);
        screen = window->renderImage(1);
        const auto green = [&](int y) { return pixels::at(screen, 50, y).green(); };
        EXPECT_LT(green(62), 64) << shown;
        EXPECT_LT(green(62), green(72)) << shown;
        EXPECT_LT(green(72), green(85)) << shown;
        EXPECT_EQ(green(85), 255) << shown;
        Path path;
        path.addRect(QRectF(0, 0, 10, 40));
        card->layer().setShadowPath(path);
        card->layer().setShadowRadius(0);
        screen = window->renderImage(1);
        EXPECT_TRUE(pixels::near(pixels::at(screen, 35, 65), Qt::black)) << shown;
        EXPECT_TRUE(pixels::near(pixels::at(screen, 60, 65), Qt::green)) << shown;
        Screenshot::save(*window, shown ? "shadow-shown" : "shadow");

        // A sibling in front covers the shadow; masking to bounds takes it away.
        auto front = coloured(QRectF(0, 62, 100, 10), Color::blueColor());
        window->addSubview(front);
        EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 35, 65), Qt::blue));
        front->removeFromSuperview();
        card->setClipsToBounds(true);
        EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 35, 65), Qt::green)) << shown;
    }
}

TEST(ViewDrawing, CornerRadiusRoundsTheBackgroundAndClipsSubviewsOnlyWithMasksToBounds)
{
    auto window = whiteWindow(100, 100, false);
    auto card = coloured(QRectF(10, 10, 60, 60), Color::redColor());
    card->layer().setCornerRadius(20);
    auto inner = coloured(QRectF(0, 0, 60, 30), Color::blueColor());
    window->addSubview(card);
    card->addSubview(inner);

    // The background is rounded; the subview is not cut.
    Image screen = window->renderImage(1);
    EXPECT_TRUE(pixels::near(pixels::at(screen, 12, 12), Qt::blue));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 12, 68), Qt::white));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 40, 60), Qt::red));

    card->layer().setMasksToBounds(true);
    screen = window->renderImage(1);
    EXPECT_TRUE(pixels::near(pixels::at(screen, 12, 12), Qt::white));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 40, 15), Qt::blue));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 12, 30), Qt::blue));
    // The cut is antialiased: on the arc the colours mix.
    int mixed = 0;
    for (int y = 10; y < 30; ++y) {
        for (int x = 10; x < 30; ++x) {
            const QColor c = pixels::at(screen, x, y);
            if (c.blue() > 200 && c.red() > 10 && c.red() < 245)
                ++mixed;
        }
    }
    EXPECT_GE(mixed, 10);
    Screenshot::save(*window, "corner-mask");

    // A border lies over the view's own drawing, inside its bounds.
    card->layer().setMasksToBounds(false);
    card->layer().setCornerRadius(0);
    inner->removeFromSuperview();
    card->layer().setBorderWidth(4);
    card->layer().setBorderColor(Color::greenColor());
    screen = window->renderImage(1);
    EXPECT_TRUE(pixels::near(pixels::at(screen, 11, 40), Qt::green));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 16, 40), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 9, 40), Qt::white));
}

TEST(ViewDrawing, AMirroredDrawingAndATransformTurnThePicture)
{
    // Left half red, right half blue.
    QImage picture(20, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixelColor(x, y, x < 10 ? Qt::red : Qt::blue);
    const Image image(picture);

    auto window = whiteWindow(100, 40, false);
    auto plain = std::make_shared<DrawingView>(
        QRectF(0, 0, 40, 20), [&](Graphics& g, const QRectF& rect) { image.drawInRect(g, rect); });
    auto mirrored =
        std::make_shared<DrawingView>(QRectF(50, 0, 40, 20), [&](Graphics& g, const QRectF& rect) {
            g.translate(rect.width(), 0);
            g.scale(-1, 1);
            image.drawInRect(g, rect);
        });
    window->addSubview(plain);
    window->addSubview(mirrored);
    Image screen = window->renderImage(1);
    EXPECT_TRUE(pixels::near(pixels::at(screen, 5, 10), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 35, 10), Qt::blue));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 55, 10), Qt::blue));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 85, 10), Qt::red));
    EXPECT_TRUE(plain->current) << "the view's context is the current one while it draws";

    // Half a turn about the center swaps the halves on screen; renderInContext leaves it out.
    plain->setTransform(QTransform().rotate(180));
    screen = window->renderImage(1);
    EXPECT_TRUE(pixels::near(pixels::at(screen, 5, 10), Qt::blue));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 35, 10), Qt::red));
    const Image alone = plain->renderImage(1);
    EXPECT_TRUE(pixels::near(pixels::at(alone, 5, 10), Qt::red));
    Screenshot::save(*window, "mirrored");
}

TEST(ViewDrawing, ScrolledHiddenAndRedrawnContent)
{
    auto window = whiteWindow(100, 100, true);
    auto scroller = coloured(QRectF(0, 0, 100, 100), Color::whiteColor());
    auto content = coloured(QRectF(0, 50, 100, 20), Color::redColor());
    window->addSubview(scroller);
    scroller->addSubview(content);
    EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 50, 55), Qt::red));
    // A bounds origin scrolls what the view holds, and renderInContext draws in bounds coordinates.
    scroller->setBounds(QRectF(0, 40, 100, 100));
    Image screen = window->renderImage(1);
    EXPECT_TRUE(pixels::near(pixels::at(screen, 50, 15), Qt::red));
    EXPECT_TRUE(pixels::near(pixels::at(screen, 50, 55), Qt::white));
    ImageContext context(QSizeF(100, 100), false, 1);
    context.graphics().translate(0, -40);
    scroller->renderInContext(context.graphics());
    EXPECT_TRUE(pixels::near(pixels::at(context.image(), 50, 15), Qt::red));

    content->setHidden(true);
    EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 50, 15), Qt::white));
    EXPECT_EQ(pixels::inked(content->renderImage(1), QRect(0, 0, 100, 20)), 0);

    // setNeedsDisplay brings drawRect back on the next paint of the shown window.
    auto drawn = std::make_shared<DrawingView>(QRectF(0, 0, 10, 10), [](Graphics&, const QRectF&) {});
    window->addSubview(drawn);
    ASSERT_TRUE(ptest::waitUntil([&] { return drawn->draws > 0; }));
    const int before = drawn->draws;
    drawn->setNeedsDisplay();
    EXPECT_TRUE(ptest::waitUntil([&] { return drawn->draws > before; }));
    EXPECT_EQ(drawn->lastRect, QRectF(0, 0, 10, 10));
    // Asking for a part hands drawRect that part.
    const int again = drawn->draws;
    drawn->setNeedsDisplayInRect(QRectF(2, 2, 3, 3));
    ASSERT_TRUE(ptest::waitUntil([&] { return drawn->draws > again; }));
    EXPECT_EQ(drawn->lastRect, QRectF(2, 2, 3, 3));
}

TEST(ViewDrawing, ContentModesPlaceContentInTheBounds)
{
    const QRectF bounds(0, 0, 100, 50);
    const QSizeF content(20, 20);
    struct Case {
        ContentMode mode;
        QRectF expected;
    };
    const Case cases[] = {
        {ContentMode::ScaleToFill, QRectF(0, 0, 100, 50)},
        {ContentMode::Redraw, QRectF(0, 0, 100, 50)},
        {ContentMode::ScaleAspectFit, QRectF(25, 0, 50, 50)},
        {ContentMode::ScaleAspectFill, QRectF(0, -25, 100, 100)},
        {ContentMode::Center, QRectF(40, 15, 20, 20)},
        {ContentMode::Top, QRectF(40, 0, 20, 20)},
        {ContentMode::Bottom, QRectF(40, 30, 20, 20)},
        {ContentMode::Left, QRectF(0, 15, 20, 20)},
        {ContentMode::Right, QRectF(80, 15, 20, 20)},
        {ContentMode::TopLeft, QRectF(0, 0, 20, 20)},
        {ContentMode::TopRight, QRectF(80, 0, 20, 20)},
        {ContentMode::BottomLeft, QRectF(0, 30, 20, 20)},
        {ContentMode::BottomRight, QRectF(80, 30, 20, 20)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(View::rectForContentMode(c.mode, content, bounds), c.expected) << int(c.mode);
}

TEST(ViewDrawing, ScreenshotsAreKeptAsPngArtifacts)
{
    auto window = whiteWindow(64, 48, false);
    window->addSubview(coloured(QRectF(8, 8, 16, 16), Color::blueColor()));
    const QString path = Screenshot::save(*window, "artifact/../check");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("artifact_.._check.png"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(Screenshot::artifactsFolder()).absoluteFilePath());
    const QImage saved(path);
    EXPECT_EQ(saved.size(), QSize(64, 48));
    EXPECT_EQ(saved.pixelColor(10, 10), QColor(Qt::blue));
}

TEST(ViewDrawing, AViewTallerThanTheWindowDrawsWithItsContextClippedToWhatShows)
{
    auto window = whiteWindow(100, 100, true);
    QRectF clip;
    auto tall = std::make_shared<DrawingView>(QRectF(0, -300, 100, 2000),
                                              [&](Graphics& g, const QRectF&) { clip = g.clipBoundingBox(); });
    window->addSubview(tall);
    ASSERT_TRUE(ptest::waitUntil([&] { return tall->draws > 0; }));
    // In the view's coordinates the window shows 300 to 400: what it may leave out lies beyond.
    EXPECT_LE(clip.top(), 300);
    EXPECT_GE(clip.bottom(), 400);
    EXPECT_LT(clip.height(), 200) << "the context holds the whole view";
    // What is drawn still reaches the screen.
    auto red = std::make_shared<DrawingView>(QRectF(0, -300, 100, 2000), [](Graphics& g, const QRectF&) {
        g.setFillColor(Color::redColor());
        g.fillRect(QRectF(0, 0, 100, 2000));
    });
    window->addSubview(red);
    ASSERT_TRUE(ptest::waitUntil([&] { return red->draws > 0; }));
    EXPECT_TRUE(pixels::near(pixels::at(window->renderImage(1), 50, 50), Qt::red));
}

TEST(ViewDrawing, AWindowPaintsAtMostOnceAFrameAndShowsTheLastChangeWithinOne)
{
    auto window = whiteWindow(100, 100, true);
    auto drawn = std::make_shared<DrawingView>(QRectF(0, 0, 10, 10), [](Graphics&, const QRectF&) {});
    window->addSubview(drawn);
    ASSERT_TRUE(ptest::waitUntil([&] { return drawn->draws > 0; }));
    auto* shown = dynamic_cast<WindowWidget*>(window->widget());
    ASSERT_NE(shown, nullptr);
    const int interval = shown->frameInterval();
    EXPECT_GE(interval, 4);
    EXPECT_LE(interval, 34);
    // A change at every turn of the run loop, as a flood makes them.
    const int before = drawn->draws;
    QElapsedTimer clock;
    clock.start();
    int turns = 0;
    int drawsBeforeLastTurn = 0;
    while (clock.elapsed() < 20 * interval) {
        drawn->setNeedsDisplay();
        drawsBeforeLastTurn = drawn->draws;
        QCoreApplication::processEvents();
        ++turns;
    }
    const int painted = drawn->draws - before;
    EXPECT_GT(turns, 2 * painted) << "the turns outnumber the frames";
    EXPECT_LE(painted, int(clock.elapsed() / interval) + 1);
    EXPECT_GE(painted, 1);
    // The change held for the next frame is not left behind, nor one made later. A slow last
    // turn may have come at a frame's time and painted its change itself.
    if (drawn->draws == drawsBeforeLastTurn) {
        ASSERT_TRUE(ptest::waitUntil([&] { return drawn->draws > before + painted; }));
    }
    ptest::spin(std::chrono::milliseconds(3 * interval));
    const int last = drawn->draws;
    drawn->setNeedsDisplayInRect(QRectF(1, 1, 2, 2));
    ASSERT_TRUE(ptest::waitUntil([&] { return drawn->draws > last; }));
    EXPECT_EQ(drawn->lastRect, QRectF(1, 1, 2, 2));
}

// A view that fills all its pixels with its background hides what lies under it: a change to
// it does not draw the views behind again. Anything that lets them show through does.
TEST(ViewDrawing, AViewUnderAnOpaqueOneIsNotDrawnAgainWithIt)
{
    const struct {
        const char* what;
        std::function<void(View&)> set;
        bool under;
    } cases[] = {
        {"opaque", [](View&) {}, false},
        {"clear", [](View& v) { v.setBackgroundColor(Color::clearColor()); }, true},
        {"translucent colour", [](View& v) { v.setBackgroundColor(Color(0, 0, 1, 0.5)); }, true},
        {"no colour", [](View& v) { v.setBackgroundColor(Color()); }, true},
        {"rounded", [](View& v) { v.layer().setCornerRadius(6); }, true},
        {"faded", [](View& v) { v.setAlpha(0.5); }, true},
        {"between pixels", [](View& v) { v.setFrame(QRectF(10.5, 10, 40, 40)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = whiteWindow(100, 100, true);
        auto under = std::make_shared<DrawingView>(QRectF(0, 0, 100, 100), [](Graphics& g, const QRectF&) {
            g.setFillColor(Color::redColor());
            g.fillRect(QRectF(0, 0, 100, 100));
        });
        auto over = std::make_shared<DrawingView>(QRectF(10, 10, 40, 40), [](Graphics&, const QRectF&) {});
        over->setBackgroundColor(Color::blueColor());
        window->addSubview(under);
        window->addSubview(over);
        ASSERT_TRUE(ptest::waitUntil([&] { return under->draws > 0 && over->draws > 0; }));
        // Set once shown, so a view that was opaque and no longer is counts too.
        c.set(*over);
        ptest::spin(std::chrono::milliseconds(40));
        const int before = under->draws;
        const int overBefore = over->draws;
        over->setNeedsDisplay();
        ASSERT_TRUE(ptest::waitUntil([&] { return over->draws > overBefore; }));
        EXPECT_EQ(under->draws > before, c.under);
        if (!c.under) {
            // What was left out still shows as it should: the view over, the one under around it.
            const Image shown = window->renderImage(1);
            EXPECT_TRUE(pixels::near(pixels::at(shown, 30, 30), Qt::blue));
            EXPECT_TRUE(pixels::near(pixels::at(shown, 5, 5), Qt::red));
        }
    }
}

// A shown subtree moved under a view drawn through an effect no longer tells Qt its pixels are
// covered: under the effect, what lies behind must still be drawn.
TEST(ViewDrawing, AnOpaqueViewMovedUnderAFadedOneNoLongerCoversItsPixels)
{
    auto window = whiteWindow(100, 100, true);
    auto holder = std::make_shared<View>(QRectF(0, 0, 100, 100));
    auto opaque = std::make_shared<View>(QRectF(0, 0, 40, 40));
    opaque->setBackgroundColor(Color::blueColor());
    auto faded = std::make_shared<View>(QRectF(0, 0, 100, 100));
    faded->setAlpha(0.5);
    window->addSubview(holder);
    window->addSubview(faded);
    holder->addSubview(opaque);
    ASSERT_TRUE(ptest::waitUntil([&] { return opaque->widget() != nullptr && opaque->widget()->isVisible(); }));
    ASSERT_TRUE(opaque->widget()->testAttribute(Qt::WA_OpaquePaintEvent));
    faded->addSubview(holder);
    EXPECT_FALSE(opaque->widget()->testAttribute(Qt::WA_OpaquePaintEvent));
    holder->removeFromSuperview();
    window->addSubview(holder);
    EXPECT_TRUE(opaque->widget()->testAttribute(Qt::WA_OpaquePaintEvent)) << "out from under it, it covers again";
}
