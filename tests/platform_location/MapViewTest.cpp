/*
 * Shows small maps in a window while a local simulator serves the tiles, then checks what the map
 * loads, reports and paints. A test stores a tile address under the mapTileUrl setting, puts up a
 * map and waits on the event names its delegate collects. The address has to be stored before the
 * map is shown. The defaults are shared with later tests, so the fixture removes the setting again
 * after each one.
 */
#include "platform/location/MapView.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "RelaySim.h"
#include "TestSupport.h"

#include <memory>

namespace {

// Keeps one word per callback in order of arrival, so a test can ask both whether an event came
// and what came before it. The list grows until a test clears it.
class Watcher : public MapViewDelegate {
public:
    void mapViewWillStartLoadingMap(MapView*) override { events << QStringLiteral("start"); }
    void mapViewDidFinishLoadingMap(MapView*) override { events << QStringLiteral("finish"); }
    void mapViewDidAddAnnotationViews(MapView*) override { events << QStringLiteral("pin"); }
    QStringList events;
};

// A map of the size a balloon shows, over the simulator's tiles.
class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    void TearDown() override
    {
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("mapTileUrl"));
    }
    void useTiles(const QString& path)
    {
        UserDefaults::standardUserDefaults().setString(sim.bootstrapUrl() + path,
                                                       QStringLiteral("mapTileUrl"));
    }
    std::shared_ptr<MapView> showMap()
    {
        window = std::make_shared<Window>(QRectF(0, 0, 200, 200));
        auto map = std::make_shared<MapView>(QRectF(20, 20, 96, 96));
        // The delegate is set before the region, the pin and the window, so no event of the first
        // load can slip past the watcher.
        map->setDelegate(&watcher);
        map->setRegion(48.8584, 2.2945, 0.005, 0.005, false);
        map->addAnnotation(MapAnnotation{48.8584, 2.2945, QStringLiteral("location")});
        window->addSubview(map);
        window->makeKeyAndVisible();
        return map;
    }

    RelaySim sim;
    // Declared before the window and so destroyed after it, because the map is handed a plain
    // pointer to this object.
    Watcher watcher;
    std::shared_ptr<Window> window;
};

} // namespace

TEST_F(MapViewTest, TheRegionsTilesLoadFromTheSettingAndThePinShows)
{
    useTiles(QStringLiteral("/tiles/{z}/{x}/{y}.png"));
    auto map = showMap();
    // With the usual 256-pixel tiles, 0.005 degrees of longitude take about 117 pixels at zoom 15
    // and 58 at zoom 14. For a view 96 pixels wide, 15 is the nearer fit.
    EXPECT_EQ(map->zoomLevel(), 15);
    ASSERT_TRUE(ptest::waitUntil([&] { return watcher.events.contains(QStringLiteral("finish")); }));
    EXPECT_TRUE(watcher.events.contains(QStringLiteral("pin")));
    EXPECT_LT(watcher.events.indexOf(QStringLiteral("start")),
              watcher.events.indexOf(QStringLiteral("finish")));
    EXPECT_FALSE(map->isLoading());
    EXPECT_GE(map->loadedTileCount(), 1);
    // The simulator is new for this test and counts from zero, so equal numbers mean that no
    // request failed and no tile was asked for twice.
    EXPECT_EQ(map->loadedTileCount(), sim.tileRequests());
    const QImage picture = map->renderImage(1).qimage();
    // The pin's red head sits just above the middle.
    const QColor head = picture.pixelColor(48, 32);
    EXPECT_GT(head.red(), 180);
    EXPECT_LT(head.green(), 80);
}

TEST_F(MapViewTest, TilesThatFailLeaveBlankSquaresAndTheMapStillFinishes)
{
    struct Case {
        const char* name;
        QString path;
        // Serves as two expectations: whether the simulator is asked for tiles, and whether a
        // finish event follows. A load whose tiles all fail still finishes, while a map without an
        // address never reports one.
        bool requests;
    } const cases[] = {
        {"no such tiles", "/tiles/x{z}/{x}/{y}.png", true},
        {"no tile address", "", false},
    };
    for (const Case& c : cases) {
        watcher.events.clear();
        // The simulator lives through both cases, so its counter is compared with this starting
        // value and not with zero.
        const int asked = sim.tileRequests();
        if (c.path.isEmpty())
            UserDefaults::standardUserDefaults().setString(QStringLiteral(""), QStringLiteral("mapTileUrl"));
        else
            useTiles(c.path);
        auto map = showMap();
        // Waits for the pin and an idle map, not for the finish event, which the case without an
        // address must not produce.
        ASSERT_TRUE(ptest::waitUntil([&] {
            return watcher.events.contains(QStringLiteral("pin")) && !map->isLoading();
        })) << c.name;
        // Leaves time for a late request or event to turn up before the checks that none came.
        ptest::spin(std::chrono::milliseconds(50));
        EXPECT_EQ(map->loadedTileCount(), 0) << c.name;
        EXPECT_EQ(sim.tileRequests() > asked, c.requests) << c.name;
        EXPECT_EQ(watcher.events.contains(QStringLiteral("finish")), c.requests) << c.name;
    }
}

TEST_F(MapViewTest, WithoutTilesAPlainGridWithThePinAndTheCoordinates)
{
    UserDefaults::standardUserDefaults().setString(QStringLiteral(""), QStringLiteral("mapTileUrl"));
    window = std::make_shared<Window>(QRectF(0, 0, 320, 240));
    auto map = std::make_shared<MapView>(QRectF(10, 10, 300, 220));
    map->setDelegate(&watcher);
    map->setRegion(52.5, 13.4, 0.01, 0.01, false);
    map->addAnnotation(MapAnnotation{52.5, 13.4, QString()});
    window->addSubview(map);
    window->makeKeyAndVisible();
    ASSERT_TRUE(ptest::waitUntil([&] { return watcher.events.contains(QStringLiteral("pin")); }));
    const QImage shot = window->widget()->grab().toImage();
    Screenshot::save(*window, QStringLiteral("map-without-tiles"));
    // Grid lines cross the plain ground, and the text sits at the bottom left.
    int gridPixels = 0;
    int textPixels = 0;
    // The bounds are the map's frame in window coordinates: 10 to 310 across and 10 to 230 down.
    for (int y = 10; y < 230; ++y)
        for (int x = 10; x < 310; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Each channel may be off by up to 5, which lets red run from 199 to 209 and green
            // from 196 to 206.
            if (qAbs(c.red() - 204) < 6 && qAbs(c.green() - 201) < 6)
                ++gridPixels;
            if (y > 200 && x < 160 && c.red() < 120 && c.green() < 120 && c.blue() < 120)
                ++textPixels;
        }
    // One line across the map is 300 pixels long, so a single horizontal line is not enough to
    // pass.
    EXPECT_GT(gridPixels, 300);
    EXPECT_GT(textPixels, 20);
}
