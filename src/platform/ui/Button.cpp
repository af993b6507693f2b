/*
 * Turns the titles, colours and images set for each control state into what a push button shows.
 * The setters for these store into hashes keyed by state and then call updateContent, as a state
 * change does; it looks up the entries for the current state and hands them to the label and the
 * image view. Sizing and layout measure those two views rather than the hashes, so they rely on
 * updateContent having run. Background images stay in their hash and are looked up when the button
 * is sized or drawn. drawRect paints the background, plate or glyph first and the touch glow last.
 */
#include "platform/ui/Button.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace {

const Color& linkBlue()
{
    static const Color c(0.196, 0.31, 0.522);
    return c;
}

// Insets larger than the rectangle leave a zero size, not a negative one: a width of 10 with 8 off
// the left and 8 off the right gives width 0, starting 8 further in.
QRectF inset(const QRectF& r, const EdgeInsets& e)
{
    return QRectF(r.x() + e.left, r.y() + e.top, std::max(0.0, r.width() - e.left - e.right),
                  std::max(0.0, r.height() - e.top - e.bottom));
}

// These types draw a symbol in a circle when they have no image, get a preset frame from
// buttonWithType and glow under a touch from the start.
bool isGlyphType(ButtonType t)
{
    return t == ButtonType::DetailDisclosure || t == ButtonType::InfoLight || t == ButtonType::InfoDark ||
           t == ButtonType::ContactAdd;
}

} // namespace

Button::Button(ButtonType type) : type_(type)
{
    setUpType();
}

Button::Button(ButtonType type, const QRectF& frame) : Control(frame), type_(type)
{
    setUpType();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type)
{
    auto b = std::make_shared<Button>(type);
    // Only the factory gives glyph types a size; the constructors leave the frame as it was passed
    // or defaulted. drawRect takes 4 off the shorter side, so 29 by 31 gives a circle 25 across
    // and 18 by 19 one of 14.
    if (isGlyphType(type))
        b->setFrame(QRectF(0, 0, type == ButtonType::DetailDisclosure ? 29 : 18,
                           type == ButtonType::DetailDisclosure ? 31 : 19));
    return b;
}

// Shared by both constructors. The label and the image view must exist before updateContent at the
// end, which uses both without checking them.
void Button::setUpType()
{
    setOpaque(false);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setBackgroundColor(Color::clearColor());
    titleLabel_->setOpaque(false);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    // titleRectForContentRect narrows a title that doesn't fit beside the image, and the label
    // then shortens it in the middle, keeping its start and end readable.
    titleLabel_->setLineBreakMode(LineBreakMode::MiddleTruncation);
    titleLabel_->setFont(type_ == ButtonType::RoundedRect ? Font::boldSystemFont(15) : Font::boldSystemFont(15));
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    addSubview(imageView_);
    addSubview(titleLabel_);
    if (type_ == ButtonType::RoundedRect) {
        titleColors_[ControlStateNormal] = linkBlue();
        // The pressed plate is filled with a blue gradient, on which the normal blue title would
        // be hard to read.
        titleColors_[ControlStateHighlighted] = Color::whiteColor();
    } else {
        titleColors_[ControlStateNormal] = Color::whiteColor();
    }
    if (isGlyphType(type_))
        showsTouch_ = true;
    updateContent();
}

// Tries the exact combination of flags first, then highlighted, selected and disabled alone, in
// that order, and normal last. With entries for normal and selected only, a state of highlighted
// plus selected misses twice and then finds the selected one. If normal has no entry either, the
// result is a default-built value, such as an empty title.
template <typename T>
T Button::lookup(const QHash<ControlState, T>& map, ControlState state)
{
    auto it = map.constFind(state);
    if (it != map.constEnd())
        return *it;
    // Selected and highlighted together fall back to either before normal.
    if (state & ControlStateHighlighted) {
        it = map.constFind(ControlStateHighlighted);
        if (it != map.constEnd())
            return *it;
    }
    if (state & ControlStateSelected) {
        it = map.constFind(ControlStateSelected);
        if (it != map.constEnd())
            return *it;
    }
    if (state & ControlStateDisabled) {
        it = map.constFind(ControlStateDisabled);
        if (it != map.constEnd())
            return *it;
    }
    return map.value(ControlStateNormal);
}

void Button::setTitle(const QString& title, ControlState state)
{
    titles_[state] = title;
    updateContent();
}

QString Button::titleForState(ControlState state) const
{
    return lookup(titles_, state);
}

void Button::setTitleColor(const Color& color, ControlState state)
{
    titleColors_[state] = color;
    updateContent();
}

// Without a colour of its own for the disabled state, the title fades to half the alpha of the
// colour that lookup found, so 1.0 becomes 0.5. A colour set for disabled is used as given, and a
// null colour is passed on untouched.
Color Button::titleColorForState(ControlState state) const
{
    Color c = lookup(titleColors_, state);
    if ((state & ControlStateDisabled) && !titleColors_.contains(ControlStateDisabled) && !c.isNull())
        c = c.withAlpha(c.alpha() * 0.5);
    return c;
}

void Button::setTitleShadowColor(const Color& color, ControlState state)
{
    shadowColors_[state] = color;
    updateContent();
}

Color Button::titleShadowColorForState(ControlState state) const
{
    return lookup(shadowColors_, state);
}

void Button::setImage(const Image& image, ControlState state)
{
    images_[state] = image;
    updateContent();
}

Image Button::imageForState(ControlState state) const
{
    return lookup(images_, state);
}

void Button::setBackgroundImage(const Image& image, ControlState state)
{
    backgrounds_[state] = image;
    updateContent();
}

Image Button::backgroundImageForState(ControlState state) const
{
    return lookup(backgrounds_, state);
}

Label* Button::titleLabel()
{
    return titleLabel_.get();
}

ImageView* Button::imageView()
{
    return imageView_.get();
}

// The font lives in the label alone and is the same for every control state. A new one changes the
// measured title size, so the title and the image must be placed again.
void Button::setFont(const Font& font)
{
    titleLabel_->setFont(font);
    setNeedsLayout();
}

Font Button::font() const
{
    return titleLabel_->font();
}

void Button::setTitleShadowOffset(const QSizeF& offset)
{
    titleLabel_->setShadowOffset(offset);
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts)
{
    adjustsImageWhenHighlighted_ = adjusts;
    setNeedsDisplay();
}

void Button::setAdjustsImageWhenDisabled(bool adjusts)
{
    adjustsImageWhenDisabled_ = adjusts;
    setNeedsDisplay();
}

void Button::setShowsTouchWhenHighlighted(bool shows)
{
    showsTouch_ = shows;
    setNeedsDisplay();
}

// Answers whether this key is the button's shortcut. An empty shortcut and a key without a known
// code match nothing. The sequence built for comparison holds a single key combination, so a
// shortcut made of several strokes in a row doesn't match.
bool Button::isShortcut(const KeyPress& key) const
{
    if (shortcut_.isEmpty() || key.key == 0 || key.key == Qt::Key_unknown)
        return false;
    // The keypad flag is dropped so that a digit or Enter on the keypad compares like the same key
    // code without that flag.
    const auto modifiers = key.modifiers & ~Qt::KeypadModifier;
    return shortcut_ == QKeySequence(QKeyCombination(modifiers, Qt::Key(key.key)));
}

bool Button::keyPressed(const KeyPress& key)
{
    if (isFirstResponder() && isEnabled() && (key.is(Qt::Key_Space) || key.isReturn())) {
        // An action may let go of the last outside reference to the button; this one keeps it
        // alive until the call returns. It needs the button to be owned by a shared_ptr, since
        // shared_from_this throws otherwise.
        const View::Ptr keep = shared_from_this();
        sendActionsForControlEvents(ControlEventTouchUpInside);
        return true;
    }
    // Other keys, and Space or Return without focus or while disabled, go on to the base class.
    return Control::keyPressed(key);
}

void Button::stateChanged()
{
    updateContent();
}

// Brings the label and the image view in line with the current state. Anything that changes a
// per-state entry or the state itself has to end here, or the measured sizes and the layout would
// still follow the old title and image.
void Button::updateContent()
{
    const ControlState s = state();
    titleLabel_->setText(titleForState(s));
    titleLabel_->setTextColor(titleColorForState(s));
    const Color shadow = titleShadowColorForState(s);
    titleLabel_->setShadowColor(shadow);
    Image image = imageForState(s);
    imageView_->setImage(image);
    imageView_->setAlpha((s & ControlStateDisabled) && adjustsImageWhenDisabled_ ? 0.5 : 1.0);
    setNeedsLayout();
    // The background, the plate and the touch glow are drawn by the button itself and depend on
    // the state too, so a new layout alone isn't enough.
    setNeedsDisplay();
}

// Measures the text now in the label on the label's font, with no width limit. An empty title
// counts as zero in both directions, so it takes no room beside the image.
QSizeF Button::titleSize() const
{
    const QString title = titleLabel_->text();
    if (title.isEmpty())
        return QSizeF(0, 0);
    return StringDrawing::sizeWithFont(title, titleLabel_->font());
}

QSizeF Button::imageSize() const
{
    const Image image = imageView_->image();
    return image.isNull() ? QSizeF(0, 0) : image.size();
}

QRectF Button::backgroundRectForBounds(const QRectF& bounds) const
{
    return bounds;
}

QRectF Button::contentRectForBounds(const QRectF& bounds) const
{
    return inset(bounds, contentInsets_);
}

// Places the image as the left part of an image and title pair. With content 100 wide at x 0, an
// image 20 wide and a title 60 wide, the pair takes 80; centred it starts at 10, and
// titleRectForContentRect puts the title at 30. Both methods must use the same arithmetic for the
// two to meet.
QRectF Button::imageRectForContentRect(const QRectF& content) const
{
    const QSizeF image = imageSize();
    // Without an image the result is an empty rectangle at the centre; layoutSubviews hides the
    // view as well.
    if (image.isEmpty())
        return QRectF(content.center(), QSizeF(0, 0));
    const QSizeF title = titleSize();
    const qreal total = image.width() + title.width();
    qreal x = content.x();
    switch (contentHorizontalAlignment()) {
    case ControlContentHorizontalAlignment::Center:
        // Rounding down keeps the offset a whole number, so the image isn't blurred by a
        // half-point position when the content starts on one.
        x += std::floor((content.width() - total) / 2);
        break;
    case ControlContentHorizontalAlignment::Right:
        x = content.right() - total;
        break;
    default:
        break;
    }
    qreal y = content.y();
    qreal h = image.height();
    switch (contentVerticalAlignment()) {
    case ControlContentVerticalAlignment::Center:
        y += std::floor((content.height() - image.height()) / 2);
        break;
    case ControlContentVerticalAlignment::Bottom:
        y = content.bottom() - image.height();
        break;
    case ControlContentVerticalAlignment::Fill:
        h = content.height();
        break;
    default:
        break;
    }
    qreal w = std::min(image.width(), content.width());
    // Filling stretches the image across only when there is no title to share the width with.
    if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Fill && title.isEmpty())
        w = content.width();
    // The image's own insets come last: they move and shrink the finished rectangle without
    // affecting where the title goes.
    return inset(QRectF(x, y, w, h), imageInsets_);
}

QRectF Button::titleRectForContentRect(const QRectF& content) const
{
    const QSizeF title = titleSize();
    if (title.isEmpty())
        return QRectF(content.center(), QSizeF(0, 0));
    const QSizeF image = imageSize();
    // The image keeps its width and the title gets what remains, down to zero. Content of 100 with
    // an image of 20 leaves 80, so a title of 120 is cut to 80.
    const qreal available = std::max(0.0, content.width() - image.width());
    const qreal w = std::min(title.width(), available);
    const qreal total = image.width() + w;
    qreal x = content.x() + image.width();
    switch (contentHorizontalAlignment()) {
    case ControlContentHorizontalAlignment::Center:
        x = content.x() + std::floor((content.width() - total) / 2) + image.width();
        break;
    case ControlContentHorizontalAlignment::Right:
        x = content.right() - w;
        break;
    default:
        break;
    }
    const qreal h = std::min(title.height(), content.height());
    // Centred is the starting point and also serves the fill alignment, which stretches an image
    // but not a title.
    qreal y = content.y() + std::floor((content.height() - h) / 2);
    if (contentVerticalAlignment() == ControlContentVerticalAlignment::Top)
        y = content.y();
    else if (contentVerticalAlignment() == ControlContentVerticalAlignment::Bottom)
        y = content.bottom() - h;
    return inset(QRectF(x, y, w, h), titleInsets_);
}

// Ignores the offered size and answers the natural one: title and image side by side plus the
// content insets, and at least as large as the background image. The title and image insets aren't
// counted.
QSizeF Button::sizeThatFits(const QSizeF&) const
{
    const QSizeF title = titleSize();
    const QSizeF image = imageSize();
    const Image background = backgroundImageForState(state());
    qreal w = title.width() + image.width() + contentInsets_.left + contentInsets_.right;
    qreal h = std::max(title.height(), image.height()) + contentInsets_.top + contentInsets_.bottom;
    if (!background.isNull()) {
        w = std::max(w, background.size().width());
        h = std::max(h, background.size().height());
    }
    if (type_ == ButtonType::RoundedRect) {
        // Room for the plate around the content. A title of 50.4 by 18 without insets gives 74.4
        // by 30, which becomes 75 by 37 through the least height and the rounding up.
        w += 24;
        h = std::max(h + 12, 37.0);
    }
    return QSizeF(std::ceil(w), std::ceil(h));
}

// Goes through the virtual geometry methods, so a subclass can move the title or image by
// overriding those alone.
void Button::layoutSubviews()
{
    const QRectF content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
    imageView_->setHidden(imageView_->image().isNull());
    titleLabel_->setHidden(titleLabel_->text().isEmpty());
}

void Button::drawRect(Graphics& g, const QRectF&)
{
    const QRectF b = bounds();
    const Image background = backgroundImageForState(state());
    if (!background.isNull())
        background.drawInRect(g, backgroundRectForBounds(b));
    // A background image replaces the plate altogether, rim included.
    if (type_ == ButtonType::RoundedRect && background.isNull()) {
        // A line of width 1 runs half on each side of its path, so the path lies half a point
        // inside the bounds to keep the whole rim visible.
        const QRectF plate = b.adjusted(0.5, 0.5, -0.5, -0.5);
        // The radius never exceeds half the height: a plate 36 high gets corners of 9, one 13 high
        // gets 6.5.
        const Path shape = Path::roundedRect(plate, std::min(9.0, plate.height() / 2));
        g.saveGState();
        if (isHighlighted()) {
            g.addPath(shape);
            g.clip();
            g.drawLinearGradient(Gradient({Color(0.02, 0.55, 0.96), Color(0.0, 0.37, 0.89)}), plate.topLeft(),
                                 plate.bottomLeft());
        } else {
            g.setFillColor(Color::whiteColor());
            g.drawPath(shape, PathDrawingMode::Fill);
        }
        // Ends the clip set for the gradient. With it still in force, the stroke below would lose
        // the outer half of its width.
        g.restoreGState();
        g.saveGState();
        g.setStrokeColor(Color::fromWhite(0.55));
        g.setLineWidth(1);
        g.drawPath(shape, PathDrawingMode::Stroke);
        // An image set by the caller takes the glyph's place.
        g.restoreGState();
    } else if (isGlyphType(type_) && imageView_->image().isNull()) {
        const qreal d = std::min(b.width(), b.height()) - 4;
        const QRectF circle(b.center().x() - d / 2, b.center().y() - d / 2, d, d);
        g.saveGState();
        const bool dark = type_ == ButtonType::InfoDark;
        // White on white would hide the add button's plus: it shares the disclosure's blue.
        const Color fill = type_ == ButtonType::DetailDisclosure || type_ == ButtonType::ContactAdd
                               ? Color(0.14, 0.44, 0.9)
                           : dark                                ? Color::fromWhite(0.3)
                                                                 : Color::whiteColor();
        const Color ink = type_ == ButtonType::InfoLight ? Color::fromWhite(0.3) : Color::whiteColor();
        g.setFillColor(fill);
        g.addEllipseInRect(circle);
        g.fillPath();
        g.setStrokeColor(ink);
        // The stroke grows with the circle but stays at least 1.5 wide: a circle of 25 gives about
        // 2.8, one of 14 about 1.6.
        g.setLineWidth(std::max(1.5, d / 9));
        g.setLineCap(LineCap::Round);
        const QPointF c = circle.center();
        const qreal r = d / 4;
        // A chevron pointing right. With a circle of 25, r is 6.25, so it runs from 6.25 above the
        // centre to 6.25 below and reaches 3.125 to each side.
        if (type_ == ButtonType::DetailDisclosure) {
            g.moveTo(c.x() - r / 2, c.y() - r);
            g.addLineTo(c.x() + r / 2, c.y());
            g.addLineTo(c.x() - r / 2, c.y() + r);
            g.strokePath();
        } else if (type_ == ButtonType::ContactAdd) {
            g.moveTo(c.x() - r, c.y());
            g.addLineTo(c.x() + r, c.y());
            g.moveTo(c.x(), c.y() - r);
            g.addLineTo(c.x(), c.y() + r);
            g.strokePath();
        } else {
            // The letter i: a stem from just above the centre downwards and a dot over it. With a
            // circle of 14, the stem runs from about 1.2 above to 3.5 below, and the dot, 1.75
            // across, ends 3.5 above the centre.
            g.moveTo(c.x(), c.y() - r / 3);
            g.addLineTo(c.x(), c.y() + r);
            g.strokePath();
            g.setFillColor(ink);
            g.addEllipseInRect(QRectF(c.x() - d / 16, c.y() - r - d / 8, d / 8, d / 8));
            g.fillPath();
        }
        g.restoreGState();
    }
    // Comes after the plate and glyph so that the translucent white disc brightens them. It spans
    // the full shorter side, 4 more than the glyph's circle.
    if (showsTouch_ && isHighlighted()) {
        g.saveGState();
        g.setFillColor(Color(1, 1, 1, 0.45));
        const qreal d = std::min(b.width(), b.height());
        g.addEllipseInRect(QRectF(b.center().x() - d / 2, b.center().y() - d / 2, d, d));
        g.fillPath();
        g.restoreGState();
    }
}
