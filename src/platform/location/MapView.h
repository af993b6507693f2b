#pragma once

#include "platform/core/Lifetime.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

#include <QHash>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class HttpRequest;
class MapView;

// A point with a title that a map marks with a pin.
struct MapAnnotation {
    double latitude = 0;
    double longitude = 0;
    QString title;
};

// What a map tells its owner: its tiles begin and finish loading, and its pins are placed.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    virtual void mapViewWillStartLoadingMap(MapView* mapView) {}
    virtual void mapViewDidFinishLoadingMap(MapView* mapView) {}
    virtual void mapViewDidAddAnnotationViews(MapView* mapView) {}
};

// A still map of a region: the standard map type drawn from HTTP tiles (the usual z/x/y tiles of
// 256 pixels in the Web Mercator projection), with a pin for each annotation. The tile address is
// the user-defaults key "mapTileUrl" with "{z}", "{x}" and "{y}" in it; set to an empty text the
// map stays blank. Tiles load on the next run-loop turn after the region or the size changed; one that
// fails or is no picture leaves its square blank and is logged. Scrolling and zooming are
// settings only: the view takes no gestures of its own.
class MapView : public View {
public:
    static constexpr qint64 kMaxTileBytes = 512 * 1024;
    static constexpr double kTileTimeoutSeconds = 20;

    MapView();
    explicit MapView(const QRectF& frame);
    ~MapView() override;

    // The tile address in use, from the setting (or its default).
    static QString tileUrlTemplate();

    MapViewDelegate* delegate() const { return delegate_; }
    void setDelegate(MapViewDelegate* delegate) { delegate_ = delegate; }
    // Centre and span in degrees.
    void setRegion(double latitude, double longitude, double latitudeSpan, double longitudeSpan,
                   bool animated);
    double centerLatitude() const { return latitude_; }
    double centerLongitude() const { return longitude_; }
    // The tile zoom level the region is drawn at.
    int zoomLevel() const;
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool isZoomEnabled() const { return zoomEnabled_; }
    void setZoomEnabled(bool enabled) { zoomEnabled_ = enabled; }

    // The pin shows on the next run-loop turn, when the delegate hears of it.
    void addAnnotation(const MapAnnotation& annotation);
    const std::vector<MapAnnotation>& annotations() const { return annotations_; }
    // Pins shown now.
    const std::vector<MapAnnotation>& shownAnnotations() const { return shownAnnotations_; }
    void clearAnnotations();

    bool isLoading() const { return pending_ > 0; }
    int loadedTileCount() const { return int(tiles_.size()); }

    void setFrame(const QRectF& frame) override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    struct TileKey {
        int z, x, y;
        friend bool operator==(const TileKey&, const TileKey&) = default;
        friend size_t qHash(const TileKey& k, size_t seed = 0) { return qHashMulti(seed, k.z, k.x, k.y); }
    };

    void setUp();
    void scheduleTiles();
    void loadTiles();
    void tileArrived(const TileKey& key, const Image& image);
    void drawGrid(Graphics& g, const QPointF& offset);
    // The centre in world pixels at the zoom level.
    QPointF worldCenter(int zoom) const;
    QPointF pointFor(double latitude, double longitude) const;

    MapViewDelegate* delegate_ = nullptr;
    double latitude_ = 0;
    double longitude_ = 0;
    double latitudeSpan_ = 1;
    double longitudeSpan_ = 1;
    bool scrollEnabled_ = true;
    bool zoomEnabled_ = true;
    std::vector<MapAnnotation> annotations_;
    std::vector<MapAnnotation> shownAnnotations_;
    QHash<TileKey, Image> tiles_;
    std::vector<std::unique_ptr<HttpRequest>> requests_;
    int pending_ = 0;
    int annotationGeneration_ = 0;
    Lifetime lifetime_;
};
