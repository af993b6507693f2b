/*
 * Shows a location on a map, either the user's own to send to a chat or a given one to open or
 * forward. Everything works from location_: locationUpdated() puts it on the map and starts an
 * address lookup, whose answer reaches the pin and the label through showPlacemark(). Refreshing
 * reads a new position and runs the same path again, while sending, opening and forwarding turn
 * location_ into a link. At most one lookup is current, and its callbacks compare pointers so that
 * a late answer cannot overwrite a newer place.
 */
#include "media/LocationViewController.h"

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "media/LocationPelluneUtils.h"
#include "model/ChatStream.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "platform/location/LocationService.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "shell/ActionSheetLauncher.h"
#include "shell/Alerts.h"
#include "shell/EditScreenCloser.h"
#include "shell/UICache.h"

#include <QDesktopServices>

namespace {

// The function that opens links, shared by all controllers and made on first use; by default it
// hands them to the desktop.
LocationViewController::UrlOpener& opener()
{
    static LocationViewController::UrlOpener open = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(open);
    return open;
}

// Starts out empty, so callers must test it before calling, as forwardLink() does.
LocationViewController::UrlForwarder& forwarder()
{
    static LocationViewController::UrlForwarder forward;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(forward);
    return forward;
}

} // namespace

LocationViewController::LocationViewController(std::shared_ptr<ChatStream> chat,
                                               const std::optional<Location>& location)
    : location_(location), chat_(std::move(chat))
{
}

std::shared_ptr<LocationViewController>
LocationViewController::initWithSendUserLocationForChat(std::shared_ptr<ChatStream> chat,
                                                        const std::optional<Location>& startAt)
{
    // The location may be empty here: the map then shows no pin until refresh() finds a position,
    // and sendLocation() asks for one itself.
    std::shared_ptr<LocationViewController> c(new LocationViewController(std::move(chat), startAt));
    LocationViewController* self = c.get();
    c->setTitle(localized("title.send.location", "My Location"));
    // The handlers capture a plain pointer because the controller owns these items; a shared
    // pointer inside them would form a cycle and keep the controller alive. They are tied to
    // lifetime() instead.
    c->navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [self](BarButtonItem*) { self->close(); }, c->lifetime()));
    c->navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        localized("button.send", "Send"), BarButtonItemStyle::Done,
        [self](BarButtonItem*) { self->sendLocation(); }, c->lifetime()));
    c->setToolbarItems(
        {BarButtonItem::flexibleSpace(),
         std::make_shared<BarButtonItem>(
             BarButtonSystemItem::Refresh, [self](BarButtonItem*) { self->refresh(); }, c->lifetime())});
    return c;
}

std::shared_ptr<LocationViewController> LocationViewController::initWithLocation(const Location& location)
{
    // No chat goes with a location that is only viewed; the link actions need just location_.
    std::shared_ptr<LocationViewController> c(new LocationViewController(nullptr, location));
    LocationViewController* self = c.get();
    c->setTitle(localized("title.location", "Location"));
    c->navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Done, [self](BarButtonItem*) { self->close(); }, c->lifetime()));
    c->navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Action, [self](BarButtonItem* sender) { self->actions(sender); },
        c->lifetime()));
    return c;
}

LocationViewController::~LocationViewController()
{
    // A sheet still showing does nothing once this has gone: its choices are bound to lifetime().
    cancelGeocoder();
    // The map view is shared and holds a raw delegate pointer, which must not outlast this
    // controller.
    if (mapView_)
        mapView_->setDelegate(nullptr);
}

void LocationViewController::setUrlOpener(UrlOpener urlOpener)
{
    // An empty function brings back the desktop opener, so opener() can be called without a check.
    opener() =
        urlOpener ? std::move(urlOpener) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void LocationViewController::setUrlForwarder(UrlForwarder urlForwarder)
{
    // An empty function is accepted and means that forwarding is not on offer.
    forwarder() = std::move(urlForwarder);
}

void LocationViewController::loadView()
{
    auto view = std::make_shared<View>(QRectF(0, 0, 540, 620));
    view->setBackgroundColor(Color::whiteColor());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setView(view);
    // An unusable coordinate ends loadView() with the text alone. mapView_ stays null, and that is
    // what makes locationUpdated() and showPlacemark() return early later on.
    if (location_ && !location_->isValidCoordinate()) {
        // Nothing on the globe to centre on: the coordinates as they came, in words.
        textLabel_ = std::make_shared<Label>(view->bounds().adjusted(20, 20, -20, -20));
        textLabel_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        textLabel_->setNumberOfLines(0);
        textLabel_->setTextAlignment(TextAlignment::Center);
        textLabel_->setFont(UICache::systemFontOfSize(17));
        textLabel_->setText(localized("label.location.unusable", "This location cannot be shown on a map.") +
                            QStringLiteral("\n") + LocationPelluneUtils::mapsUrl(*location_));
        view->addSubview(textLabel_);
        return;
    }
    mapView_ = std::make_shared<MapView>(view->bounds());
    mapView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    mapView_->setScrollEnabled(true);
    mapView_->setZoomEnabled(true);
    mapView_->setDelegate(this);
    view->addSubview(mapView_);
    // Leaves 10 points free on each side: a view 540 wide gives a label 520 wide. It stays hidden
    // until an address is found.
    addressLabel_ = std::make_shared<Label>(QRectF(10, 10, view->bounds().width() - 20, 44));
    addressLabel_->setAutoresizingMask(FlexibleWidth);
    addressLabel_->setBackgroundColor(Color(1, 1, 1, 0.92));
    addressLabel_->layer().setCornerRadius(8);
    addressLabel_->setNumberOfLines(2);
    addressLabel_->setTextAlignment(TextAlignment::Center);
    addressLabel_->setFont(UICache::systemFontOfSize(14));
    addressLabel_->setHidden(true);
    view->addSubview(addressLabel_);
    if (location_)
        mapView_->setRegion(location_->latitude, location_->longitude, kSpan, kSpan, true);
    // With no location this returns at once and the map stays where it is.
    locationUpdated();
}

void LocationViewController::viewDidUnload()
{
    // Only the views go; location_ stays, so a later loadView() can build the map from it again.
    if (mapView_)
        mapView_->setDelegate(nullptr);
    mapView_.reset();
    addressLabel_.reset();
    textLabel_.reset();
}

void LocationViewController::viewDidAppear(bool animated)
{
    UIViewPelluneController::viewDidAppear(animated);
}

void LocationViewController::viewWillDisappear(bool animated)
{
    UIViewPelluneController::viewWillDisappear(animated);
    Log::error(
        [&] { return QStringLiteral("locationViewDisappear, geocoder: %1").arg(reverseGeocoder_ ? 1 : 0); });
    // A lookup still running is dropped, so no address arrives for a screen that is going away.
    cancelGeocoder();
}

// Does nothing without a lookup, so callers need not check first.
void LocationViewController::cancelGeocoder()
{
    if (reverseGeocoder_)
        reverseGeocoder_->cancel();
    reverseGeocoder_.reset();
}

void LocationViewController::locationUpdated()
{
    // The map is missing before loading, after unloading and when only text is shown.
    if (!mapView_ || !location_ || !location_->isValidCoordinate())
        return;
    mapView_->setRegion(location_->latitude, location_->longitude, kSpan, kSpan, true);
    mapView_->clearAnnotations();
    // The old address belongs to the former place, so it is dropped and its label hidden before
    // the new lookup. Until that answers, the pin has an empty title.
    placemark_.reset();
    addressLabel_->setHidden(true);
    mapView_->addAnnotation(MapAnnotation{location_->latitude, location_->longitude, QString()});
    cancelGeocoder();
    reverseGeocoder_ = std::make_unique<ReverseGeocoder>(location_->latitude, location_->longitude);
    // Remembered so that the callbacks can tell whether the lookup that answers is still the one
    // in reverseGeocoder_.
    ReverseGeocoder* current = reverseGeocoder_.get();
    reverseGeocoder_->start(
        [this, current](ReverseGeocoder* geocoder, const Placemark& found) {
            Log::info([&] { return QStringLiteral("didFindPlacemark %1").arg(found.address); });
            // An answer of a lookup already replaced changes nothing.
            if (geocoder != current || geocoder != reverseGeocoder_.get())
                return;
            placemark_ = found;
            showPlacemark();
            reverseGeocoder_.reset();
        },
        [this, current](ReverseGeocoder* geocoder, const QString& error) {
            Log::error([&] { return QStringLiteral("reverse geocode lookup failed: %1").arg(error); });
            // The failed lookup is released on a later turn of the run loop, not inside its own
            // callback.
            if (geocoder == current && geocoder == reverseGeocoder_.get())
                RunLoop::performLater(lifetime(), 0, [this, current] {
                    // A refresh may have started another lookup in the meantime; that one must
                    // stay.
                    if (reverseGeocoder_.get() == current)
                        reverseGeocoder_.reset();
                });
        });
}

void LocationViewController::showPlacemark()
{
    if (!placemark_ || !mapView_)
        return;
    // The plain pin is replaced, so one pin remains. It stands at the placemark's coordinates,
    // which can differ a little from location_; links still use location_.
    mapView_->clearAnnotations();
    mapView_->addAnnotation(MapAnnotation{placemark_->latitude, placemark_->longitude, placemark_->address});
    addressLabel_->setText(placemark_->address);
    addressLabel_->setHidden(false);
}

void LocationViewController::refresh()
{
    // If the service has no position, the old one is kept, and locationUpdated() still looks up
    // its address again.
    if (const std::optional<Location> now = LocationService::instance().currentLocation())
        location_ = now;
    locationUpdated();
}

void LocationViewController::sendLocation()
{
    // The location on the map is the one sent; the service is asked only when there is none.
    if (!location_)
        location_ = LocationService::instance().currentLocation();
    if (!location_ || !location_->isValidCoordinate()) {
        // The screen stays open after the error, so the user can refresh and try again.
        Alerts::showError(localized("error.no.location", "unable to get location"));
        return;
    }
    if (chat_)
        chat_->generateMessage(LocationPelluneUtils::mapsUrl(*location_));
    close();
}

void LocationViewController::close()
{
    EditScreenCloser::closeEditViewControllerForModal(*this, true);
}

void LocationViewController::actions(BarButtonItem* sender)
{
    // Kept in a member because the launcher is only given a reference. There is no delegate, as
    // the buttons bring their own actions.
    sheet_ = std::make_shared<ActionSheet>(QString(), static_cast<ActionSheetDelegate*>(nullptr));
    // The link is made when the button is pressed, from the location held at that moment.
    sheet_->addButton(localized("button.maps", "Open in Maps"), lifetime(), [this] {
        if (location_)
            opener()(QUrl(LocationPelluneUtils::mapsUrl(*location_)));
    });
    sheet_->addButton(localized("label.forward.doc", "Forward URL"), lifetime(), [this] { forwardLink(); });
    // The index comes from adding the button, so it stays right if others are put before it.
    sheet_->setCancelButtonIndex(sheet_->addButtonWithTitle(localized("button.cancel", "Cancel")));
    ActionSheetLauncher::showActionSheet(*sheet_, sender);
}

void LocationViewController::forwardLink()
{
    if (!location_)
        return;
    // Fixed now, so a change of location during the delay does not alter what is forwarded.
    const QString link = LocationPelluneUtils::mapsUrl(*location_);
    BarButtonItem* sender = navigationItem()->rightBarButtonItem().get();
    // The forwarder's own choices come after the sheet has gone.
    const auto self = shared_from_this();
    // Capturing self keeps the controller alive through the 0.3 s, and with it the navigation item
    // that owns the button behind the raw sender pointer. The forwarder is looked up only when
    // this runs, so one set in the meantime is used.
    RunLoop::performLater(lifetime(), 0.3, [self, link, sender] {
        if (forwarder())
            forwarder()(link, sender);
        else
            Log::error(QStringLiteral("no link forwarding to offer"));
    });
}
