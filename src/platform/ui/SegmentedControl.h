#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

#include <QString>

#include <vector>

// A row of segments, each showing a title or an image, one of them selected (or none, -1). A
// touch selects the segment under it when it ends there and sends ControlEventValueChanged; a
// momentary control shows the segment pressed only while the finger is on it.
class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    SegmentedControl();
    // Items are texts or images, one per segment.
    explicit SegmentedControl(const std::vector<QString>& titles);
    explicit SegmentedControl(const std::vector<Image>& images);

    SegmentedControlStyle segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(SegmentedControlStyle style);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary);
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& color);
    void setFont(const Font& font);

    int numberOfSegments() const { return int(segments_.size()); }
    void insertSegmentWithTitle(const QString& title, int index, bool animated = false);
    void insertSegmentWithImage(const Image& image, int index, bool animated = false);
    void removeSegmentAtIndex(int index, bool animated = false);
    void removeAllSegments();
    void setTitle(const QString& title, int segment);
    QString titleForSegmentAtIndex(int segment) const;
    void setImage(const Image& image, int segment);
    Image imageForSegmentAtIndex(int segment) const;
    // 0: shared evenly among the segments without their own width.
    void setWidth(qreal width, int segment);
    qreal widthForSegmentAtIndex(int segment) const;
    void setEnabled(bool enabled, int segment);
    bool isEnabledForSegmentAtIndex(int segment) const;
    using Control::setEnabled;

    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);

    // Segment rectangles in bounds coordinates.
    QRectF rectForSegment(int segment) const;
    int segmentAtPoint(const QPointF& point) const;

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(Graphics& g, const QRectF& rect) override;

    bool beginTrackingWithTouch(const Touch* touch, TouchEvent* event) override;
    bool continueTrackingWithTouch(const Touch* touch, TouchEvent* event) override;
    void endTrackingWithTouch(const Touch* touch, TouchEvent* event) override;
    void cancelTrackingWithEvent(TouchEvent* event) override;

    // Tab stops at an enabled control; Left and Right then choose the segment beside.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool takesTabFocus() const override { return isEnabled() && numberOfSegments() > 0; }
    bool drawsFocusRing() const override { return true; }
    bool keyPressed(const KeyPress& key) override;

private:
    struct Segment {
        QString title;
        Image image;
        qreal width = 0;
        bool enabled = true;
    };
    bool valid(int segment) const { return segment >= 0 && segment < numberOfSegments(); }

    std::vector<Segment> segments_;
    SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
    Color tint_ = Color(0.2, 0.4, 0.8);
    Font font_ = Font::boldSystemFont(13);
    int selected_ = kNoSegment;
    int pressed_ = kNoSegment;
    bool momentary_ = false;
};
