#pragma once

#include "content/Segment.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsTypes.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class Graphics;
class TouchEvent;
class URLBox;
class View;

// A cut message text drawn into a rectangle of a view: plain runs in the text colour, links,
// addresses and numbers in the link colour, emoticon pictures over the room their runs keep. The
// text is laid out once per width (Qt's text layout, word wrap, lines a line height apart) and
// drawn in one pass, so a text of thousands of segments costs time in proportion to its length.
// Each drawing adds a touch box per laid-out part of each link; a touch that begins on a box
// highlights its link, one that ends on a box runs its segment's action. It is not a view: its
// host view passes its touches on in its own coordinates.
class LinkAwareText {
public:
    // The tallest text it lays out, in points.
    static constexpr int kMaxHeight = 4000;

    // A segment's own look, for texts styled run by run (an attributed label): its font and
    // its colour; what is not set keeps the text's font and the text or link colour.
    struct SegmentStyle {
        std::optional<Font> font;
        Color color;
    };
    // Where lines break: at words (a word longer than the line anywhere), anywhere, or only at
    // line breaks.
    enum class Wrap { Words, Characters, LineBreaksOnly };

    LinkAwareText(SegmentList segments, const Font& font);
    virtual ~LinkAwareText();
    LinkAwareText(const LinkAwareText&) = delete;
    LinkAwareText& operator=(const LinkAwareText&) = delete;

    const SegmentList& segments() const { return segments_; }
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    // One text line: the height of a blank in the font, whole points.
    int lineHeight() const { return lineHeight_; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    bool isTouchEnabled() const { return touchEnabled_; }
    void setTouchEnabled(bool enabled) { touchEnabled_ = enabled; }
    // The segments' texts joined, built once.
    const QString& displayText() const;

    // One style per segment, in segment order (missing ones are plain). Lines are then as tall
    // as a blank of the tallest font used.
    void setSegmentStyles(std::vector<SegmentStyle> styles);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment);
    Wrap wrap() const { return wrap_; }
    void setWrap(Wrap wrap);

    // The laid-out size at the width: as wide as the widest line (at most the width), whole
    // lines high, never above kMaxHeight.
    QSizeF size(int width) const;
    // size(width).height(), without working out the width.
    qreal height(int width) const;
    // Draws into the rectangle of the host view and appends the touch boxes of the links; the
    // boxes of earlier drawings stay until clearURLBoxes.
    void drawRect(Graphics& g, const QRectF& rect, View* host);
    Color colorForTextSegment(const Segment& segment, const View* host) const;
    // The rectangles a run from `start` (its left edge, top of its first line) to `end` (one past
    // its right edge, top of its last line) covers in the bounds: one per line at its ends, one
    // block for the lines between.
    void addRectanglesToArray(std::vector<QRectF>& rects, const QRectF& bounds, const QPointF& start,
                              const QPointF& end) const;

    const std::vector<std::shared_ptr<URLBox>>& urlBoxes() const { return urlBoxes_; }
    void clearURLBoxes() { urlBoxes_.clear(); }
    // The first box that holds the point, or null.
    std::shared_ptr<URLBox> findBox(const QPointF& point) const;
    const Segment* highlightedSegment() const { return highlightedSegment_.get(); }

    // Touches at a point of the host view; each answers whether the host should redraw.
    bool handleTouchBegan(const QPointF& point, TouchEvent* event);
    bool handleTouchEnded(const QPointF& point, TouchEvent* event);
    bool handleTouchCancelled(const QPointF& point, TouchEvent* event);

    // How often the text was laid out (a new width or new colours); for tests and measurements.
    int layoutCount() const { return layoutCount_; }

protected:
    // A box of the owner's own, such as one over the whole content.
    void addURLBox(std::shared_ptr<URLBox> box) { urlBoxes_.push_back(std::move(box)); }

private:
    struct Layout;

    const Layout& layoutFor(qreal width, const Color& linkColor) const;
    // The whole width the layout's lines need to stay as they are.
    static qreal neededWidth(const Layout& laid);
    Color colorFor(bool hyperlink, const View* host) const;
    void noteDrawing(Graphics& g, const Layout& laid, const QRectF& rect, int shownLines) const;
    std::unique_ptr<Layout> makeLayout(qreal width, const Color& linkColor) const;
    // Surely one line at the width, told without a layout; false when in doubt.
    bool fitsOnOneLine(int width) const;
    void measureLines();

    SegmentList segments_;
    Font font_;
    int lineHeight_ = 0;
    qreal ascent_ = 0;
    std::vector<SegmentStyle> styles_;
    TextAlignment alignment_ = TextAlignment::Left;
    Wrap wrap_ = Wrap::Words;
    std::vector<std::shared_ptr<URLBox>> urlBoxes_;
    mutable QString displayText_;
    mutable bool displayTextBuilt_ = false;
    bool touchEnabled_ = true;
    bool highlighted_ = false;
    std::shared_ptr<Segment> highlightedSegment_;
    mutable std::unique_ptr<Layout> layout_;
    mutable int layoutCount_ = 0;
};
