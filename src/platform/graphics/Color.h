#pragma once

#include <QBrush>
#include <QColor>

#include <memory>

class Image;

// A colour value: RGB with alpha, each 0..1, or a pattern that tiles an image when it fills.
// Copies share one data block, so a cache can hand out "the same colour object" and tell
// it by isSameObject(). A default-made colour is null: no colour at all.
class Color {
public:
    Color();
    Color(qreal red, qreal green, qreal blue, qreal alpha = 1.0);

    static Color fromWhite(qreal white, qreal alpha = 1.0);
    static Color fromQColor(const QColor& color);
    // Fills and strokes tile the image from the user-space origin, at the image's scale.
    static Color patternWithImage(const Image& image);

    static Color blackColor();
    static Color whiteColor();
    static Color clearColor();
    static Color darkGrayColor();  // white 1/3
    static Color grayColor();      // white 0.5
    static Color lightGrayColor(); // white 2/3
    static Color redColor();
    static Color greenColor();
    static Color blueColor();

    bool isNull() const { return !d_; }
    bool isPattern() const;
    // True for colours made from a white level.
    bool isGrayscale() const;
    Image patternImage() const;

    // Components; 0 for a null colour; a pattern answers black with its alpha.
    qreal red() const;
    qreal green() const;
    qreal blue() const;
    qreal alpha() const;

    // The same colour at another alpha (for a pattern: the pattern drawn at that alpha).
    Color withAlpha(qreal alpha) const;

    // An invalid QColor for a null colour; a pattern gives black at its alpha (use toBrush()).
    QColor toQColor() const;
    // A solid brush, a tiling texture brush for a pattern, Qt::NoBrush for a null colour.
    QBrush toBrush() const;

    bool operator==(const Color& other) const;
    bool operator!=(const Color& other) const { return !(*this == other); }
    bool isSameObject(const Color& other) const { return d_ == other.d_; }

private:
    struct Data;
    explicit Color(std::shared_ptr<const Data> d);
    std::shared_ptr<const Data> d_;
};
