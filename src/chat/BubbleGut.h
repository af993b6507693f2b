#pragma once

#include "chat/BubbleDelegate.h"
#include "content/LinkAwareText.h"
#include "content/MapLocation.h"
#include "platform/core/Lifetime.h"
#include "platform/location/MapView.h"

#include <cstdint>
#include <memory>
#include <optional>

class View;

// The content of a balloon whose text has links, addresses, numbers or emoticons: link-aware
// text in the balloon. A message that is one location link and nothing else shows a small map of
// the place instead, and a tap anywhere on it opens the link. The map is a live view until its
// tiles and pin are in, then a still picture of itself.
class BubbleGut : public LinkAwareText, public BubbleDelegate, public MapViewDelegate {
public:
    static constexpr qreal kMapContentSide = 104;

    BubbleGut(SegmentList segments, const Font& font);
    BubbleGut(const QString& text, std::int32_t service, const Font& font);
    ~BubbleGut() override;

    // The place of a lone location link; none otherwise.
    std::optional<MapLocation> location() const;
    // The map, or its still picture once taken; null until a balloon showed it.
    View* mapView() const { return mapView_.get(); }
    bool showsStillMap() const { return mapView_ && !liveMap_; }

    QSizeF size(int maxWidth) const override;
    qreal height(int maxWidth) const override;
    void setTouchEnabled(bool enabled) override { LinkAwareText::setTouchEnabled(enabled); }
    bool touchEnabled() const override { return isTouchEnabled(); }
    bool handleTouchEnded(const QPointF& point, TouchEvent* event) override;
    bool handleTouchBegan(const QPointF& point, TouchEvent* event) override;
    bool handleTouchCancelled(const QPointF& point, TouchEvent* event) override;
    void setUpForBubble(Bubble& bubble) override;
    void drawRectForBubble(Graphics& g, const QRectF& rect, Bubble& bubble) override;

    void mapViewWillStartLoadingMap(MapView* mapView) override;
    void mapViewDidFinishLoadingMap(MapView* mapView) override;
    void mapViewDidAddAnnotationViews(MapView* mapView) override;

private:
    void setUp();
    View& makeMapView();
    void replaceMapView(MapView* map);

    std::shared_ptr<View> mapView_;
    std::shared_ptr<MapView> liveMap_;
    std::optional<bool> mapLoaded_;
    bool annotationLoaded_ = false;
    Lifetime lifetime_;
};
