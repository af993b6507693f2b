/*
 * Turns a centre and a span in degrees into a zoom level, fetches the tiles that cover the view at
 * that level and paints them with pins on top. A change of region or size schedules loadTiles(),
 * which asks for the squares not yet in tiles_; their answers go through tileArrived(), which
 * stores the picture and requests a redraw. drawRect() uses only what has arrived so far. Loading
 * and drawing share zoomLevel() and worldCenter(), so both put a tile key at the same spot.
 */
#include "platform/location/MapView.h"

#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/net/HttpRequest.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kTileSize = 256;
constexpr int kMaxZoom = 19;
// At this latitude the Mercator world is as tall as it is wide; nearer the poles y grows without
// bound.
constexpr double kMaxMercatorLatitude = 85.05112878;
const QString kTileUrlKey = QStringLiteral("mapTileUrl");
const QString kDefaultTileUrl = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");

} // namespace

MapView::MapView()
{
    setUp();
}

MapView::MapView(const QRectF& frame) : View(frame)
{
    setUp();
}

MapView::~MapView() = default;

void MapView::setUp()
{
    setBackgroundColor(Color(0.93, 0.92, 0.89));
    setClipsToBounds(true);
}

QString MapView::tileUrlTemplate()
{
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(kTileUrlKey);
    // A stored empty text is valid and wins over the default; loadTiles() then fetches nothing.
    return stored.isValid() ? stored.toString() : kDefaultTileUrl;
}

void MapView::setRegion(double latitude, double longitude, double latitudeSpan, double longitudeSpan, bool)
{
    // std::clamp lets NaN through, so a centre that is no number is turned away and the old region
    // stays.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return;
    latitude_ = std::clamp(latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude);
    longitude_ = std::clamp(longitude, -180.0, 180.0);
    latitudeSpan_ = std::isfinite(latitudeSpan) && latitudeSpan > 0 ? latitudeSpan : 1;
    // zoomLevel() divides by this span, so zero, negative or endless values become 1 degree.
    longitudeSpan_ = std::isfinite(longitudeSpan) && longitudeSpan > 0 ? longitudeSpan : 1;
    scheduleTiles();
    setNeedsDisplay();
}

int MapView::zoomLevel() const
{
    const double width = std::max(1.0, bounds().width());
    // At zoom z the world is 256 * 2^z points wide, and the zoom is picked so the span about fills
    // the width: 320 points for 1 degree give log2(450), about 8.8, so level 9.
    const double zoom = std::log2(360.0 * width / (kTileSize * longitudeSpan_));
    return std::clamp(int(std::lround(zoom)), 1, kMaxZoom);
}

void MapView::addAnnotation(const MapAnnotation& annotation)
{
    annotations_.push_back(annotation);
    // The number is copied into the callback: a pin added at generation 0 finds 1 after
    // clearAnnotations() and is not shown.
    const int generation = annotationGeneration_;
    RunLoop::performLater(lifetime_, 0, [this, annotation, generation] {
        if (generation != annotationGeneration_)
            return;
        shownAnnotations_.push_back(annotation);
        setNeedsDisplay();
        if (delegate_ != nullptr)
            delegate_->mapViewDidAddAnnotationViews(this);
    });
}

void MapView::clearAnnotations()
{
    // Pins still on their way are dropped too.
    ++annotationGeneration_;
    annotations_.clear();
    shownAnnotations_.clear();
    setNeedsDisplay();
}

void MapView::setFrame(const QRectF& frame)
{
    const QSizeF old = bounds().size();
    View::setFrame(frame);
    if (bounds().size() != old)
        scheduleTiles();
}

void MapView::scheduleTiles()
{
    RunLoop::performLater(lifetime_, QStringLiteral("tiles"), 0, [this] { loadTiles(); });
}

QPointF MapView::worldCenter(int zoom) const
{
    const double world = double(kTileSize) * std::pow(2.0, zoom);
    const double lat = latitude_ * std::numbers::pi / 180.0;
    const double x = (longitude_ + 180.0) / 360.0 * world;
    // Mercator stretches y towards the poles; the equator gives log(1) = 0 and so the middle of
    // the world, and y grows southwards as tile rows do.
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * world;
    return QPointF(x, y);
}

QPointF MapView::pointFor(double latitude, double longitude) const
{
    const int zoom = zoomLevel();
    const double world = double(kTileSize) * std::pow(2.0, zoom);
    const double lat =
        std::clamp(latitude, -kMaxMercatorLatitude, kMaxMercatorLatitude) * std::numbers::pi / 180.0;
    const QPointF at((longitude + 180.0) / 360.0 * world,
                     (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * world);
    // Shifting by the centre's world position puts the region's centre mid-view; at zoom 1, with a
    // world of 512, a place 45 degrees further east lands 64 points to the right.
    return at - worldCenter(zoom) + bounds().center();
}

void MapView::loadTiles()
{
    const QString pattern = tileUrlTemplate().trimmed();
    const QSizeF size = bounds().size();
    if (pattern.isEmpty() || size.isEmpty())
        return;
    requests_.clear();
    pending_ = 0;
    const int zoom = zoomLevel();
    const int count = 1 << zoom;
    const QPointF center = worldCenter(zoom);
    const int x0 = int(std::floor((center.x() - size.width() / 2) / kTileSize));
    // The small deduction keeps an edge that falls exactly on a tile border from asking for the
    // next column: 512 / 256 would give 2, while the reduced value gives 1.
    const int x1 = int(std::floor((center.x() + size.width() / 2 - 1e-6) / kTileSize));
    // Rows stop at the world's top and bottom, whereas columns may run past its sides and are
    // wrapped when fetched.
    const int y0 = std::max(0, int(std::floor((center.y() - size.height() / 2) / kTileSize)));
    const int y1 = std::min(count - 1, int(std::floor((center.y() + size.height() / 2 - 1e-6) / kTileSize)));
    std::vector<TileKey> wanted;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (!tiles_.contains(TileKey{zoom, x, y}))
                wanted.push_back(TileKey{zoom, x, y});
    if (wanted.empty())
        return;
    if (delegate_ != nullptr)
        delegate_->mapViewWillStartLoadingMap(this);
    for (const TileKey& key : wanted) {
        // C++ keeps the sign in %, hence the added count: at zoom 1, column -1 becomes 1. The key
        // keeps -1, so the picture is drawn where the column was asked for.
        const int wrapped = ((key.x % count) + count) % count;
        QString address = pattern;
        address.replace(QLatin1String("{z}"), QString::number(key.z));
        address.replace(QLatin1String("{x}"), QString::number(wrapped));
        address.replace(QLatin1String("{y}"), QString::number(key.y));
        auto request = std::make_unique<HttpRequest>(QUrl(address));
        request->setMaxBodySize(kMaxTileBytes);
        request->setTimeout(kTileTimeoutSeconds);
        ++pending_;
        const bool started =
            request->start([this, key](const HttpResponse& response, const std::optional<UrlError>& error) {
                Image image;
                if (!error && response.statusCode() == 200)
                    // Made at the tile's size, whatever the picture claims to be.
                    image = Image::fromData(response.body(), QSizeF(kTileSize, kTileSize), 1.0);
                // A transport error, another status and an undecodable body all end as a null
                // image, which still goes to tileArrived() to be counted.
                if (image.isNull())
                    platformLog(
                        PlatformLogLevel::Error,
                        QStringLiteral("map tile %1/%2/%3 did not load").arg(key.z).arg(key.x).arg(key.y));
                tileArrived(key, image);
            });
        if (!started)
            --pending_;
        requests_.push_back(std::move(request));
    }
}

void MapView::tileArrived(const TileKey& key, const Image& image)
{
    if (!image.isNull())
        tiles_.insert(key, image);
    setNeedsDisplay();
    // Failed tiles count down as well, so the delegate hears of the end even when some did not
    // load.
    if (--pending_ > 0)
        return;
    pending_ = 0;
    // The requests end after their completion has run.
    RunLoop::performLater(lifetime_, 0, [this] { requests_.clear(); });
    if (delegate_ != nullptr)
        delegate_->mapViewDidFinishLoadingMap(this);
}

void MapView::drawGrid(Graphics& g, const QPointF& offset)
{
    // No tiles: a plain grid that moves with the map, and the centre's coordinates, so the place
    // can still be read.
    constexpr qreal kStep = 32;
    QList<QPointF> lines;
    const QRectF b = bounds();
    // fmod keeps the sign: an offset of -70 starts at -6, just outside the left edge, with lines
    // at 26 and 58 following.
    for (qreal x = std::fmod(offset.x(), kStep); x < b.right(); x += kStep)
        lines << QPointF(x, b.top()) << QPointF(x, b.bottom());
    for (qreal y = std::fmod(offset.y(), kStep); y < b.bottom(); y += kStep)
        lines << QPointF(b.left(), y) << QPointF(b.right(), y);
    g.saveGState();
    g.setStrokeColor(Color(0.80, 0.79, 0.76));
    g.setLineWidth(1);
    g.strokeLineSegments(lines);
    g.setFillColor(Color(0.3, 0.3, 0.3));
    const QString where =
        QStringLiteral("%1, %2").arg(QString::number(latitude_, 'f', 5), QString::number(longitude_, 'f', 5));
    // A small map shrinks the position to fit rather than cutting its digits.
    qreal used = 11;
    StringDrawing::drawAtPoint(g, where, QPointF(b.left() + 4, b.bottom() - 16),
                               std::max<qreal>(0, b.width() - 8), Font::systemFont(11), 7, &used,
                               LineBreakMode::TailTruncation, BaselineAdjustment::AlignBaselines);
    g.restoreGState();
}

void MapView::drawRect(Graphics& g, const QRectF&)
{
    const int zoom = zoomLevel();
    const QPointF offset = bounds().center() - worldCenter(zoom);
    int drawn = 0;
    for (auto it = tiles_.cbegin(); it != tiles_.cend(); ++it) {
        // Tiles of other zoom levels stay stored but do not fit this scale.
        if (it.key().z != zoom)
            continue;
        const QRectF square(it.key().x * kTileSize + offset.x(), it.key().y * kTileSize + offset.y(),
                            kTileSize, kTileSize);
        if (square.intersects(bounds())) {
            it.value().drawInRect(g, square);
            ++drawn;
        }
    }
    if (drawn == 0)
        drawGrid(g, offset);
    // A pin: a red head on a short stem whose tip is the place.
    for (const MapAnnotation& pin : shownAnnotations_) {
        const QPointF tip = pointFor(pin.latitude, pin.longitude);
        g.saveGState();
        g.setShadow(QSizeF(1, 1), 2, Color(0, 0, 0, 0.4));
        g.setStrokeColor(Color(0.35, 0.35, 0.35));
        g.setLineWidth(1.5);
        g.strokeLineSegments({tip, tip - QPointF(0, 12)});
        g.setFillColor(Color(0.86, 0.13, 0.12));
        // The head spans 21 to 11 points above the tip, so it covers the upper end of the 12-point
        // stem.
        g.fillEllipseInRect(QRectF(tip.x() - 5, tip.y() - 21, 10, 10));
        g.restoreGState();
    }
}
