/*
 * Shows a message as link-aware text or, when its single segment is a link with a location, as a
 * small map in the balloon. Setting up the balloon adds a live map view, and the map's callbacks
 * record when its tiles and its pin are in. Once both are, a later run loop turn replaces the live
 * map with a picture of it, which further balloons then reuse. Drawing lays down the boxes that
 * make text links, or the whole map, open on a tap.
 */
#include "chat/BubbleGut.h"

#include "chat/Bubble.h"
#include "content/Splice.h"
#include "content/URLBox.h"
#include "content/URLSegment.h"
#include "foundation/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "shell/ImageHelpers.h"

namespace {

constexpr double kMapSpanDegrees = 0.005;
const QRectF kMapFrame(21, 10, 96, 96);

} // namespace

BubbleGut::BubbleGut(SegmentList segments, const Font& font) : LinkAwareText(std::move(segments), font)
{
    setUp();
}

BubbleGut::BubbleGut(const QString& text, std::int32_t service, const Font& font)
    : LinkAwareText(Splice::splice(text, service), font)
{
    setUp();
}

void BubbleGut::setUp()
{
    InstanceCount::created("BubbleGut");
}

BubbleGut::~BubbleGut()
{
    // The balloon can still hold the map as a subview after this object is gone, so the map must
    // lose its raw pointer to it.
    if (liveMap_)
        liveMap_->setDelegate(nullptr);
    InstanceCount::destroyed("BubbleGut");
}

std::optional<MapLocation> BubbleGut::location() const
{
    // Exactly one segment qualifies: a location link with a word beside it makes two, and the
    // message stays text.
    if (segments().size() != 1)
        return std::nullopt;
    const auto* link = dynamic_cast<const URLSegment*>(segments().front().get());
    return link != nullptr ? link->location() : std::nullopt;
}

QSizeF BubbleGut::size(int maxWidth) const
{
    if (location())
        return QSizeF(kMapContentSide, kMapContentSide);
    return LinkAwareText::size(maxWidth);
}

qreal BubbleGut::height(int maxWidth) const
{
    if (location())
        return kMapContentSide;
    return LinkAwareText::height(maxWidth);
}

bool BubbleGut::handleTouchEnded(const QPointF& point, TouchEvent* event)
{
    return LinkAwareText::handleTouchEnded(point, event);
}

bool BubbleGut::handleTouchBegan(const QPointF& point, TouchEvent* event)
{
    return LinkAwareText::handleTouchBegan(point, event);
}

bool BubbleGut::handleTouchCancelled(const QPointF& point, TouchEvent* event)
{
    return LinkAwareText::handleTouchCancelled(point, event);
}

void BubbleGut::setUpForBubble(Bubble& bubble)
{
    if (location())
        bubble.addSubview(makeMapView().shared_from_this());
}

void BubbleGut::drawRectForBubble(Graphics& g, const QRectF& rect, Bubble& bubble)
{
    // Each drawing adds its boxes anew; without this, boxes from earlier drawings would pile up at
    // old places.
    clearURLBoxes();
    if (location()) {
        // The whole map is the link.
        addURLBox(std::make_shared<URLBox>(rect, segments().front(), &bubble));
        return;
    }
    drawRect(g, rect, &bubble);
}

View& BubbleGut::makeMapView()
{
    // A second balloon gets the same view back, live or still, so the map isn't loaded again.
    if (mapView_)
        return *mapView_;
    // Read without a check, so callers must have made sure that location() holds a value.
    const MapLocation place = *location();
    auto map = std::make_shared<MapView>(kMapFrame);
    map->setRegion(place.latitude, place.longitude, kMapSpanDegrees, kMapSpanDegrees, false);
    map->setScrollEnabled(false);
    map->setZoomEnabled(false);
    map->setOpaque(false);
    map->setDelegate(this);
    map->layer().setCornerRadius(8);
    map->layer().setBorderColor(Color(0, 0, 0, 0.5));
    map->layer().setBorderWidth(1.5);
    // Touches then pass the map by and reach the balloon, whose URL box covers the map.
    map->setUserInteractionEnabled(false);
    mapView_ = map;
    // Both pointers share the live map until the swap; afterwards liveMap_ is null, which is how
    // showsStillMap() tells.
    liveMap_ = map;
    mapLoaded_.reset();
    annotationLoaded_ = false;
    // The pin follows in a later turn, when the caller has already put the map into the balloon.
    RunLoop::performLater(lifetime_, 0, [this, place] {
        if (liveMap_)
            liveMap_->addAnnotation(
                MapAnnotation{place.latitude, place.longitude, QStringLiteral("location")});
    });
    return *mapView_;
}

void BubbleGut::mapViewWillStartLoadingMap(MapView*)
{
    Log::error(QStringLiteral("startloadingMap"));
    mapLoaded_ = false;
}

void BubbleGut::mapViewDidFinishLoadingMap(MapView* map)
{
    Log::error(QStringLiteral("finishloadingMap"));
    mapLoaded_ = true;
    if (annotationLoaded_)
        RunLoop::performLater(lifetime_, 0, [this, map] { replaceMapView(map); });
}

void BubbleGut::mapViewDidAddAnnotationViews(MapView* map)
{
    annotationLoaded_ = true;
    Log::error(QStringLiteral("didAddAnnotationView"));
    // No value means that no load was reported, so the pin alone is enough; false means tiles are
    // still coming, and mapViewDidFinishLoadingMap makes the swap.
    if (!mapLoaded_ || *mapLoaded_)
        RunLoop::performLater(lifetime_, 0, [this, map] { replaceMapView(map); });
}

void BubbleGut::replaceMapView(MapView* map)
{
    // Both callbacks can schedule a swap for the same map; the second finds liveMap_ empty and
    // stops. The argument is compared, not dereferenced.
    if (!liveMap_ || map != liveMap_.get())
        return;
    const Image picture = ImageHelpers::imageFromUIView(*liveMap_);
    auto still = std::make_shared<ImageView>(picture);
    still->setOpaque(false);
    still->setBackgroundColor(Color::clearColor());
    still->setFrame(liveMap_->frame());
    if (View* parent = liveMap_->superview())
        parent->addSubview(still);
    liveMap_->setDelegate(nullptr);
    liveMap_->removeFromSuperview();
    liveMap_.reset();
    mapView_ = still;
    Log::error(QStringLiteral("finished swapping imgView for MapView"));
}
