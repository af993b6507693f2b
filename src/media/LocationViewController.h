#pragma once

#include "platform/location/Location.h"
#include "platform/location/MapView.h"
#include "platform/location/Placemark.h"
#include "platform/location/ReverseGeocoder.h"
#include "platform/ui/ActionSheet.h"
#include "shell/UIViewPelluneController.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class BarButtonItem;
class ChatStream;
class Label;

// A map of one location with its address: the form that sends the user's own location to a
// chat as a map link, or the viewer of a received one with "Open in Maps" and "Forward URL". A
// received location off the globe (or not a number) is shown as text, never as a map.
class LocationViewController : public UIViewPelluneController,
                               public MapViewDelegate {
public:
    static constexpr double kSpan = 0.01;

    using UrlOpener = std::function<bool(const QUrl&)>;
    using UrlForwarder = std::function<void(const QString& url, BarButtonItem* sender)>;

    // The sending form, starting at the location when one is known.
    static std::shared_ptr<LocationViewController>
    initWithSendUserLocationForChat(std::shared_ptr<ChatStream> chat, const std::optional<Location>& startAt);
    // The viewer.
    static std::shared_ptr<LocationViewController> initWithLocation(const Location& location);
    ~LocationViewController() override;

    // How "Open in Maps" opens the link: the application object's URL opening (the system
    // browser); the desktop's handler until the application installs it.
    static void setUrlOpener(UrlOpener opener);
    // What "Forward URL" hands the link to (the link forwarder of the message content).
    static void setUrlForwarder(UrlForwarder forwarder);

    void close();
    void sendLocation();
    void refresh();
    void actions(BarButtonItem* sender);
    // Shows the location again and looks its address up anew.
    void locationUpdated();

    const std::optional<Location>& location() const { return location_; }
    bool isSending() const { return chat_ != nullptr; }
    MapView* mapView() const { return mapView_.get(); }
    Label* addressLabel() const { return addressLabel_.get(); }
    Label* textLabel() const { return textLabel_.get(); }
    const std::optional<Placemark>& placemark() const { return placemark_; }
    bool isGeocoding() const { return reverseGeocoder_ != nullptr; }
    ActionSheet* actionSheet() const { return sheet_.get(); }

    void loadView() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void forwardLink();
    LocationViewController(std::shared_ptr<ChatStream> chat, const std::optional<Location>& location);
    void cancelGeocoder();
    void showPlacemark();

    std::shared_ptr<MapView> mapView_;
    std::optional<Location> location_;
    std::shared_ptr<ChatStream> chat_;
    std::unique_ptr<ReverseGeocoder> reverseGeocoder_;
    std::optional<Placemark> placemark_;
    std::shared_ptr<Label> addressLabel_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<ActionSheet> sheet_;
};
