/*
 * Lays out a row of segments inside one frame and turns touches and arrow keys into a selected
 * index. Drawing and hit testing both take their geometry from rectForSegment, so what is painted
 * is also what responds. While a touch is tracked only pressed_ moves; the end of the touch writes
 * selected_ and sends ControlEventValueChanged, whereas setSelectedSegmentIndex changes the
 * selection without sending anything. Inserting and removing shift selected_ so that it stays with
 * its segment. The frame is fitted to the contents only in the two constructors that take items,
 * so later changes ask for a redraw but leave the size alone.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <cmath>

SegmentedControl::SegmentedControl()
{
    // The plate has rounded corners, so the view cannot claim to cover its whole bounds.
    setOpaque(false);
}

SegmentedControl::SegmentedControl(const std::vector<QString>& titles)
{
    setOpaque(false);
    for (const QString& t : titles)
        segments_.push_back({t, Image(), 0, true});
    // Comes after the loop because sizeThatFits measures segments_. A virtual call in a
    // constructor resolves to this class's own version, not to a subclass's override.
    setFrame(QRectF(QPointF(0, 0), sizeThatFits(QSizeF())));
}

SegmentedControl::SegmentedControl(const std::vector<Image>& images)
{
    setOpaque(false);
    for (const Image& i : images)
        segments_.push_back({QString(), i, 0, true});
    setFrame(QRectF(QPointF(0, 0), sizeThatFits(QSizeF())));
}

void SegmentedControl::setSegmentedControlStyle(SegmentedControlStyle style)
{
    style_ = style;
    setNeedsDisplay();
}

void SegmentedControl::setMomentary(bool momentary)
{
    momentary_ = momentary;
    // A momentary control holds no selection between touches, so one left from before the switch
    // is dropped.
    if (momentary)
        selected_ = kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(const Color& color)
{
    tint_ = color;
    setNeedsDisplay();
}

void SegmentedControl::setFont(const Font& font)
{
    font_ = font;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithTitle(const QString& title, int index, bool)
{
    // Out-of-range indices are accepted: a negative one inserts in front, one past the end
    // appends. With 3 segments, 7 becomes 3.
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, Segment{title, Image(), 0, true});
    // The segment at the index and those behind it move up by one, and the selection moves with
    // its segment: with 1 selected, inserting at 1 makes it 2. kNoSegment is -1, below any clamped
    // index, so an empty selection stays empty.
    if (selected_ >= index)
        ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithImage(const Image& image, int index, bool)
{
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, Segment{QString(), image, 0, true});
    if (selected_ >= index)
        ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex(int index, bool)
{
    if (!valid(index))
        return;
    segments_.erase(segments_.begin() + index);
    // Removing the selected segment leaves none selected. Removing one in front of it shifts the
    // index down, so 3 becomes 2 when segment 1 goes. No event is sent in either case.
    if (selected_ == index)
        selected_ = kNoSegment;
    else if (selected_ > index)
        --selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments()
{
    segments_.clear();
    selected_ = kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setTitle(const QString& title, int segment)
{
    if (!valid(segment))
        return;
    segments_[size_t(segment)].title = title;
    // Drawing and measuring prefer the image, so one left in place would hide the new title.
    segments_[size_t(segment)].image = Image();
    setNeedsDisplay();
}

QString SegmentedControl::titleForSegmentAtIndex(int segment) const
{
    return valid(segment) ? segments_[size_t(segment)].title : QString();
}

void SegmentedControl::setImage(const Image& image, int segment)
{
    if (!valid(segment))
        return;
    segments_[size_t(segment)].image = image;
    segments_[size_t(segment)].title.clear();
    setNeedsDisplay();
}

Image SegmentedControl::imageForSegmentAtIndex(int segment) const
{
    return valid(segment) ? segments_[size_t(segment)].image : Image();
}

void SegmentedControl::setWidth(qreal width, int segment)
{
    if (!valid(segment))
        return;
    // A negative width becomes 0, which rectForSegment takes as a flexible segment.
    segments_[size_t(segment)].width = std::max<qreal>(0, width);
    setNeedsDisplay();
}

qreal SegmentedControl::widthForSegmentAtIndex(int segment) const
{
    return valid(segment) ? segments_[size_t(segment)].width : 0;
}

void SegmentedControl::setEnabled(bool enabled, int segment)
{
    if (!valid(segment))
        return;
    segments_[size_t(segment)].enabled = enabled;
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int segment) const
{
    return valid(segment) && segments_[size_t(segment)].enabled;
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // An index outside the row, kNoSegment included, clears the selection.
    if (!valid(index))
        index = kNoSegment;
    if (index == selected_)
        return;
    selected_ = index;
    setNeedsDisplay();
}

// Segments with their own width take it first, and the rest of the bounds is split evenly among
// those of width 0. In bounds 300 wide with widths 100, 0 and 0 the share is (300 - 100) / 2 =
// 100, so segment 2 starts at 200.
QRectF SegmentedControl::rectForSegment(int segment) const
{
    if (!valid(segment))
        return QRectF();
    const QRectF b = bounds();
    qreal fixed = 0;
    int flexible = 0;
    for (const Segment& s : segments_) {
        if (s.width > 0)
            fixed += s.width;
        else
            ++flexible;
    }
    // The share is 0, not negative, when the fixed widths already exceed the bounds; the test on
    // flexible avoids a division by zero when each segment has its own width.
    const qreal share = flexible > 0 ? std::max<qreal>(0, b.width() - fixed) / flexible : 0;
    qreal x = b.x();
    for (int i = 0; i < segment; ++i)
        x += segments_[size_t(i)].width > 0 ? segments_[size_t(i)].width : share;
    const qreal w = segments_[size_t(segment)].width > 0 ? segments_[size_t(segment)].width : share;
    return QRectF(x, b.y(), w, b.height());
}

int SegmentedControl::segmentAtPoint(const QPointF& point) const
{
    for (int i = 0; i < numberOfSegments(); ++i) {
        const QRectF r = rectForSegment(i);
        // The left and top edges belong to a segment, the right and bottom ones do not. A point on
        // the border of two segments therefore hits only the right-hand one, and a segment of no
        // width is never hit.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
            return i;
    }
    return kNoSegment;
}

// Each segment is given the room of the widest one plus 20: three segments whose widest title is
// 50 ask for (50 + 20) * 3 = 210. Widths from setWidth play no part, and an empty control is
// measured as one segment.
QSizeF SegmentedControl::sizeThatFits(const QSizeF&) const
{
    qreal widest = 0;
    for (const Segment& s : segments_) {
        const qreal w = !s.image.isNull() ? s.image.size().width() : StringDrawing::sizeWithFont(s.title, font_).width();
        widest = std::max(widest, w);
    }
    const qreal h = style_ == SegmentedControlStyle::Bar ? 30 : 44;
    return QSizeF(std::ceil((widest + 20) * std::max(1, numberOfSegments())), h);
}

bool SegmentedControl::beginTrackingWithTouch(const Touch* touch, TouchEvent*)
{
    const int s = segmentAtPoint(touch->locationInView(this));
    // isEnabledForSegmentAtIndex is false for kNoSegment, so a touch beside the segments and one
    // on a disabled segment both end in the same refusal.
    pressed_ = isEnabledForSegmentAtIndex(s) ? s : kNoSegment;
    setNeedsDisplay();
    return pressed_ != kNoSegment;
}

bool SegmentedControl::continueTrackingWithTouch(const Touch* touch, TouchEvent*)
{
    const int s = segmentAtPoint(touch->locationInView(this));
    const int now = isEnabledForSegmentAtIndex(s) ? s : kNoSegment;
    if (now != pressed_) {
        pressed_ = now;
        setNeedsDisplay();
    }
    // Tracking goes on while the finger is off the enabled segments, so it can slide back onto
    // one.
    return true;
}

void SegmentedControl::endTrackingWithTouch(const Touch* touch, TouchEvent* event)
{
    // Looked up afresh: the segment where the touch ends counts, not the one where it began.
    const int s = segmentAtPoint(touch->locationInView(this));
    pressed_ = kNoSegment;
    setNeedsDisplay();
    if (!isEnabledForSegmentAtIndex(s))
        return;
    // The index is set only while the event is sent, so that targets can read which segment was
    // tapped. The old selection is not compared, so the same segment fires on each tap.
    if (momentary_) {
        selected_ = s;
        sendActionsForControlEvents(ControlEventValueChanged, event);
        selected_ = kNoSegment;
        return;
    }
    if (s == selected_)
        return;
    selected_ = s;
    sendActionsForControlEvents(ControlEventValueChanged, event);
}

void SegmentedControl::cancelTrackingWithEvent(TouchEvent*)
{
    // Tracking has not touched selected_, so clearing pressed_ undoes the touch completely.
    pressed_ = kNoSegment;
    setNeedsDisplay();
}

bool SegmentedControl::keyPressed(const KeyPress& key)
{
    const int step = key.is(Qt::Key_Right) ? 1 : key.is(Qt::Key_Left) ? -1 : 0;
    if (!isFirstResponder() || !isEnabled() || step == 0)
        return Control::keyPressed(key);
    const int count = numberOfSegments();
    // With nothing selected the search starts just outside the row, so Right finds the first
    // enabled segment and Left the last.
    int s = selected_ == kNoSegment ? (step > 0 ? -1 : count) : selected_;
    // Steps over disabled segments: from 0, with 1 disabled, Right lands on 2. The range tests
    // stand first so that the loop ends at either edge.
    do
        s += step;
    while (s >= 0 && s < count && !isEnabledForSegmentAtIndex(s));
    // No enabled segment lies that way. The selection stays as it is, yet the key counts as
    // handled.
    if (s < 0 || s >= count)
        return true;
    // A target may let go of the control during the event; this reference keeps it alive for the
    // member access that follows.
    const View::Ptr keep = shared_from_this();
    selected_ = s;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
    if (momentary_)
        selected_ = kNoSegment;
    return true;
}

void SegmentedControl::drawRect(Graphics& g, const QRectF&)
{
    // Half a unit of inset puts a line one unit wide on whole units instead of across two.
    const QRectF b = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = style_ == SegmentedControlStyle::Bar ? 5 : 8;
    const Path outline = Path::roundedRect(b, radius);
    // The clip keeps the tint of the end segments inside the rounded corners. It is lifted before
    // the outline is stroked, since it would cut off the outer half of that line.
    g.saveGState();
    g.addPath(outline);
    g.clip();
    g.drawLinearGradient(Gradient({Color::whiteColor(), Color::fromWhite(0.88)}), b.topLeft(), b.bottomLeft());
    for (int i = 0; i < numberOfSegments(); ++i) {
        // The pressed segment looks like the selected one, so during a touch two can be lit: the
        // old selection and the one under the finger.
        const bool on = i == selected_ || i == pressed_;
        const QRectF r = rectForSegment(i);
        if (on) {
            g.saveGState();
            g.clipToRect(r);
            g.drawLinearGradient(Gradient({tint_, Color(tint_.red() * 0.7, tint_.green() * 0.7, tint_.blue() * 0.7)}),
                                 r.topLeft(), r.bottomLeft());
            g.restoreGState();
        }
        const Segment& s = segments_[size_t(i)];
        const qreal alpha = s.enabled && isEnabled() ? 1.0 : 0.4;
        if (!s.image.isNull()) {
            // The image keeps its own size and is centred; rounding down puts its origin on whole
            // units.
            const QSizeF is = s.image.size();
            s.image.drawInRect(g,
                               QRectF(std::floor(r.center().x() - is.width() / 2),
                                      std::floor(r.center().y() - is.height() / 2), is.width(), is.height()),
                               BlendMode::Normal, alpha);
        } else if (!s.title.isEmpty()) {
            g.setFillColor(on ? Color::whiteColor() : Color::fromWhite(0.3, alpha));
            // The title has a margin of 4 on either side, and the lower limit of 0 covers segments
            // narrower than 8.
            const qreal y = r.y() + std::floor((r.height() - font_.lineHeight()) / 2);
            StringDrawing::drawInRect(g, s.title, QRectF(r.x() + 4, y, std::max(0.0, r.width() - 8), font_.lineHeight()),
                                      font_, LineBreakMode::TailTruncation, TextAlignment::Center);
        }
        // Each segment but the first draws the divider at its own left edge, after its tint, which
        // would otherwise cover the line.
        if (i > 0) {
            g.setFillColor(Color::fromWhite(0.6));
            g.fillRect(QRectF(std::floor(r.x()), b.y(), 1, b.height()));
        }
    }
    g.restoreGState();
    g.saveGState();
    g.setStrokeColor(Color::fromWhite(0.55));
    g.drawPath(outline, PathDrawingMode::Stroke);
    g.restoreGState();
}
