/*
 * Drives the location screen in both its uses, sending one's own position to a chat and showing a
 * received one, against a simulator that answers the tile, geocoder and message requests. The
 * fixture points the map settings at that simulator, catches opened and forwarded links in two
 * lists, and resets the shared location service around each test. A test that needs a particular
 * position source sets it first, then presents the screen, and only then clicks or reads. A
 * hand-written log replaces a real receiver where a position has to arrive by itself.
 */
#include "MediaTestSupport.h"

#include "media/LocationPelluneUtils.h"
#include "media/LocationViewController.h"
#include "platform/core/UserDefaults.h"
#include "platform/location/LocationService.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screenshot.h"
#include "shell/PelluneNavigationController.h"

#include "AlertAnswering.h"

#include <QNmeaPositionInfoSource>

#include <cmath>
#include <limits>

using mediatest::MediaScreenTest;

namespace {

// One NMEA sentence with its checksum.
QByteArray sentence(const QByteArray& body)
{
    // The checksum is the XOR of the characters between the dollar sign and the asterisk, neither
    // of them included. It is written as two upper-case hex digits, so a sum of 10 must come out
    // as 0A, which is why the number is padded on the left.
    char sum = 0;
    for (char c : body)
        sum ^= c;
    return "$" + body + "*" + QByteArray::number(quint8(sum), 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// A receiver's log, written by hand: two fixes in Berlin a second apart.
QByteArray berlinLog()
{
    // Positions are written as degrees followed by minutes: 5230.0000 N is 52 + 30/60 = 52.5, and
    // 01324.0000 E is 13 + 24/60 = 13.4. Both fixes are at the same place, so whichever of them is
    // read, the expected coordinates are the same.
    return sentence("GPGGA,120000.00,5230.0000,N,01324.0000,E,1,08,0.9,34.0,M,0.0,M,,") +
           sentence("GPRMC,120000.00,A,5230.0000,N,01324.0000,E,0.0,0.0,191226,,,A") +
           sentence("GPGGA,120001.00,5230.0000,N,01324.0000,E,1,08,0.9,34.0,M,0.0,M,,") +
           sentence("GPRMC,120001.00,A,5230.0000,N,01324.0000,E,0.0,0.0,191226,,,A");
}

Location at(double latitude, double longitude)
{
    Location l;
    l.latitude = latitude;
    l.longitude = longitude;
    return l;
}

} // namespace

TEST(LocationMapLinkTest, CoordinatesWithSixDecimalsAroundAnEscapedComma)
{
    // The host is left open: only the scheme and the tail are checked. Short values are padded to
    // six decimals, so -74.006 becomes -74.006000, and the minus sign stands unescaped.
    const struct {
        double lat, lon;
        const char* tail;
    } cases[] = {
        {52.5, 13.4, "/maps?q=52.500000%2C13.400000"},
        {-33.8688, 151.2093, "/maps?q=-33.868800%2C151.209300"},
        {40.7128, -74.006, "/maps?q=40.712800%2C-74.006000"},
        {0, 0, "/maps?q=0.000000%2C0.000000"},
    };
    for (const auto& c : cases) {
        const QString link = LocationPelluneUtils::mapsUrl(at(c.lat, c.lon));
        EXPECT_TRUE(link.startsWith(QStringLiteral("http://"))) << link.toStdString();
        EXPECT_TRUE(link.endsWith(QLatin1String(c.tail))) << link.toStdString();
    }
}

class LocationViewControllerTest : public MediaScreenTest {
protected:
    void SetUp() override
    {
        MediaScreenTest::SetUp();
        UserDefaults::standardUserDefaults().setString(
            sim.bootstrapUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png"), QStringLiteral("mapTileUrl"));
        UserDefaults::standardUserDefaults().setString(SimGeocoder::urlTemplate(sim.bootstrapUrl()),
                                                       QStringLiteral("geocoderUrl"));
        sim.geocoder().setAddress(QStringLiteral("Unter den Linden 1, 10117 Berlin"));
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        // Both hooks are static and write to this fixture's lists, so they have to be taken out
        // again in TearDown.
        LocationViewController::setUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        LocationViewController::setUrlForwarder(
            [this](const QString& url, BarButtonItem*) { forwarded << url; });
        LocationService::instance().reset();
    }
    void TearDown() override
    {
        LocationViewController::setUrlOpener({});
        LocationViewController::setUrlForwarder({});
        LocationService::instance().reset();
        LocationService::setSourceFactory({});
        // A nav still held means the form is still up. A test whose form has already closed resets
        // nav itself, so that nothing is dismissed twice.
        if (nav)
            root->dismissModalViewController(false);
        controller.reset();
        nav.reset();
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("mapTileUrl"));
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("geocoderUrl"));
        MediaScreenTest::TearDown();
    }
    // As a page sheet, the way the chat window and the message content open it.
    void present(std::shared_ptr<LocationViewController> screen)
    {
        // An earlier screen is replaced, so a test may present several in turn if it dismisses
        // each first. The toolbar is shown only when sending.
        controller = std::move(screen);
        nav = std::make_shared<PelluneNavigationController>(controller);
        nav->setToolbarHidden(!controller->isSending());
        nav->setModalPresentationStyle(ModalPresentationStyle::PageSheet);
        root->presentModalViewController(nav, false);
        window->layoutIfNeeded();
    }
    // The map has its tiles and the address is shown.
    void waitForMapAndAddress()
    {
        // A failed ASSERT here ends only this helper; the calling test goes on. One loaded tile is
        // not enough, since others may still be loading, and the address comes by a request of its
        // own.
        ASSERT_TRUE(ptest::waitUntil([&] {
            return controller->mapView()->loadedTileCount() > 0 && !controller->mapView()->isLoading() &&
                   controller->placemark().has_value();
        }));
        ptest::runDueCalls();
    }
    void useNmeaLog()
    {
        // Has to run before the location service asks for a source. The file is a child of the
        // source, so it stays open for as long as the source replays the log from it.
        ptest::writeFile(ptest::testHome() + QStringLiteral("/berlin.nmea"), berlinLog());
        LocationService::setSourceFactory([](QObject* parent) {
            auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
            auto* file = new QFile(ptest::testHome() + QStringLiteral("/berlin.nmea"), source);
            file->open(QIODevice::ReadOnly);
            source->setDevice(file);
            return source;
        });
    }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<LocationViewController> controller;
    std::shared_ptr<PelluneNavigationController> nav;
    QStringList opened;
    QStringList forwarded;
};

TEST_F(LocationViewControllerTest, OwnPositionFromAnNmeaLogIsSentAsAMapLink)
{
    useNmeaLog();
    EXPECT_FALSE(LocationService::instance().currentLocationIfAvailable()) << "nothing before updates start";
    EXPECT_FALSE(LocationService::instance().isLocationAccessed());
    // The result is dropped; this call asks for the position for the first time, and the wait
    // below repeats it until a fix from the log arrives.
    LocationService::instance().currentLocation();
    ASSERT_TRUE(ptest::waitUntil([] { return LocationService::instance().currentLocation().has_value(); }));
    const Location here = *LocationService::instance().currentLocation();
    EXPECT_NEAR(here.latitude, 52.5, 1e-6);
    EXPECT_NEAR(here.longitude, 13.4, 1e-6);

    present(LocationViewController::initWithSendUserLocationForChat(bob, here));
    EXPECT_EQ(controller->title(), QStringLiteral("My Location"));
    waitForMapAndAddress();
    EXPECT_EQ(controller->addressLabel()->text(), QStringLiteral("Unter den Linden 1, 10117 Berlin"));
    EXPECT_FALSE(controller->addressLabel()->isHidden());
    ASSERT_EQ(controller->mapView()->shownAnnotations().size(), 1u);
    EXPECT_GT(sim.tileRequests(), 0);
    Screenshot::save(*window, QStringLiteral("media-location-send"));

    clickView(controller->navigationItem()->rightBarButtonItem()->view());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("sendmessage")) == 1; }));
    EXPECT_EQ(sim.lastCall(QStringLiteral("sendmessage"))->param(QStringLiteral("body")),
              LocationPelluneUtils::mapsUrl(here));
    EXPECT_EQ(root->modalViewController(), nullptr) << "the form closes";
    nav.reset();
}

TEST_F(LocationViewControllerTest, RefreshWithoutPositionKeepsTheLocationAndLooksItUpAgain)
{
    // No position source gives anything: the service stays without a location.
    LocationService::setSourceFactory([](QObject*) { return nullptr; });
    present(LocationViewController::initWithSendUserLocationForChat(bob, at(48.1351, 11.582)));
    waitForMapAndAddress();
    // Counted after the first lookup is over, so the lookup that refresh starts shows as exactly
    // one more.
    const int lookups = sim.geocoder().requestCount();
    controller->refresh();
    EXPECT_NEAR(controller->location()->latitude, 48.1351, 1e-9);
    EXPECT_TRUE(controller->isGeocoding());
    ASSERT_TRUE(ptest::waitUntil([&] { return !controller->isGeocoding(); }));
    EXPECT_EQ(sim.geocoder().requestCount(), lookups + 1);

    // A failing geocoder leaves the pin without an address.
    sim.geocoder().setStatus(500);
    // The lookup before this one had filled the placemark, so this also shows that a failed one
    // clears the old address instead of leaving it. The pin stays, as it needs only the
    // coordinates.
    controller->refresh();
    ASSERT_TRUE(ptest::waitUntil([&] { return !controller->isGeocoding(); }));
    ptest::runDueCalls();
    EXPECT_FALSE(controller->placemark());
    EXPECT_TRUE(controller->addressLabel()->isHidden());
    EXPECT_EQ(controller->mapView()->shownAnnotations().size(), 1u);
}

TEST_F(LocationViewControllerTest, NoLocationToSendSaysSo)
{
    LocationService::setSourceFactory([](QObject*) { return nullptr; });
    present(LocationViewController::initWithSendUserLocationForChat(bob, std::nullopt));
    controller->sendLocation();
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("unable to get location"));
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    EXPECT_NE(root->modalViewController(), nullptr) << "the form stays open";
    // Due calls are run before counting, so that a send merely put off would show up too.
    ptest::runDueCalls();
    EXPECT_EQ(sim.callCount(QStringLiteral("sendmessage")), 0);
}

TEST_F(LocationViewControllerTest, AReceivedLocationOpensInMapsOrIsForwarded)
{
    present(LocationViewController::initWithLocation(at(52.5, 13.4)));
    EXPECT_EQ(controller->title(), QStringLiteral("Location"));
    waitForMapAndAddress();
    Screenshot::save(*window, QStringLiteral("media-location-received"));

    BarButtonItem* action = controller->navigationItem()->rightBarButtonItem().get();
    clickView(action->view());
    ASSERT_NE(ptest::showingActionSheet(), nullptr);
    Screenshot::save(*window, QStringLiteral("media-location-actions"));
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Open in Maps")));
    // The link is opened while the sheet is being answered, whereas forwarding waits until the
    // sheet has gone, so the second round checks for an empty list first and then waits.
    EXPECT_EQ(opened, QStringList{LocationPelluneUtils::mapsUrl(at(52.5, 13.4))});

    clickView(action->view());
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Forward URL")));
    EXPECT_TRUE(forwarded.isEmpty()) << "after the sheet has gone";
    ASSERT_TRUE(ptest::waitUntil([&] { return !forwarded.isEmpty(); }));
    EXPECT_EQ(forwarded, QStringList{LocationPelluneUtils::mapsUrl(at(52.5, 13.4))});
}

TEST_F(LocationViewControllerTest, ALocationOffTheGlobeIsShownAsText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double lat, lon;
    } cases[] = {{nan, 13.4}, {52.5, std::numeric_limits<double>::infinity()}, {91, 0}, {0, -180.5}};
    // Two cases hold a value that is not finite; the other two lie just outside the ranges of -90
    // to 90 and -180 to 180. Not-a-number compares false with any bound, so asking only whether a
    // value lies beyond the limits would miss it.
    for (const auto& c : cases) {
        present(LocationViewController::initWithLocation(at(c.lat, c.lon)));
        EXPECT_EQ(controller->mapView(), nullptr) << c.lat << "," << c.lon;
        ASSERT_NE(controller->textLabel(), nullptr);
        EXPECT_TRUE(
            controller->textLabel()->text().startsWith(QStringLiteral("This location cannot be shown")));
        EXPECT_FALSE(controller->isGeocoding());
        if (c.lat == 91)
            Screenshot::save(*window, QStringLiteral("media-location-unusable"));
        root->dismissModalViewController(false);
    }
    nav.reset();
    EXPECT_EQ(sim.geocoder().requestCount(), 0);
}
