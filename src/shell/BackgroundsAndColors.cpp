/*
 * Builds the colour theme chosen in the preferences and paints tables, labels and headings with
 * it. Each scheme is a palette of plain numbers that build turns into a theme object; instance
 * makes it on first use and keeps it until refresh finds that a preference it depends on has
 * changed. Static helpers apply the current theme to views or to the current drawing context. The
 * tile methods belong to one theme: they paint a narrow image for a row height, wrap it as a
 * pattern colour and cache it by height and kind.
 */
#include "shell/BackgroundsAndColors.h"

#include "foundation/Preferences.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Tunable.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "shell/GUI.h"
#include "shell/GradientBgView.h"
#include "shell/ThemePainting.h"
#include "shell/UICache.h"

#include <optional>

namespace {

// Three numbers give an opaque colour, since alpha defaults to 1. A fourth sets it, as the 0.92 in
// grayInstance does.
struct Rgb {
    float r, g, b, a = 1;
};

Color rgb(const Rgb& c)
{
    return UICache::colorWithRed(c.r, c.g, c.b, c.a);
}

Color white(float w)
{
    return UICache::colorWithWhite(w, 1);
}

// The first colour sits at position 0.0 and the second at 1.0, with an even blend between them.
Gradient gradientOf(const Rgb& top, const Rgb& bottom)
{
    return Gradient({rgb(top), rgb(bottom)}, {0.0, 1.0});
}

// The theme in use, with the two preference values it was built from. The optionals are empty as
// long as no theme has been built, which refresh reads as nothing to renew.
struct Current {
    BackgroundsAndColors::Ptr theme;
    std::optional<QString> scheme;
    std::optional<bool> alternating;
};

Current& current()
{
    static Current c;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(c);
    return c;
}

} // namespace

// The schemes fill this by position in brace lists, so the order of the fields is part of the
// contract. Swapping two neighbours of the same type, such as flat and darkFlat, would still
// compile and exchange their colours.
struct BackgroundsAndColors::Palette {
    // Without a value, build leaves the theme's bar tint unset.
    std::optional<Rgb> barTint;
    Rgb flat;
    Rgb darkFlat;
    // No stripes: the platform's grouped background.
    std::optional<std::pair<Rgb, Rgb>> stripes;
    // Already a Color, unlike the Rgb fields, so the schemes wrap these values in white or rgb
    // themselves.
    Color separator;
    Rgb gradientTop, gradientBottom;
    Rgb groupTop, groupBottom;
    Rgb groupHighTop, groupHighBottom;
    Color outer, inner;
};

// Text, shadow and top bevel colours are the same in every scheme and set here; the rest comes
// from the palette.
BackgroundsAndColors::Ptr BackgroundsAndColors::build(const Palette& palette)
{
    auto t = std::make_shared<BackgroundsAndColors>();
    t->tableTextColor = white(0.145f);
    t->tableHighlightedTextColor = Color::whiteColor();
    t->tableShadowColor = Color::whiteColor();
    t->tableHighlightedShadowColor = Color::darkGrayColor();
    t->topBevelGradient = Color::whiteColor();
    if (palette.barTint)
        t->barTintColor = rgb(*palette.barTint);
    t->flatBackgroundColorForTileValue = rgb(palette.flat);
    t->darkFlatBackgroundColorForTile = rgb(palette.darkFlat);
    // Plain tables share the flat tile colour, so the table behind the rows matches the lighter
    // row.
    t->plainTableBackgroundColor = t->flatBackgroundColorForTileValue;
    // With stripes, the first colour is the wide base and the second the narrow stripe painted
    // over it.
    t->groupTableBackgroundColor =
        palette.stripes
            ? groupTableBackgroundColorWithBase(rgb(palette.stripes->first), rgb(palette.stripes->second))
            : platformGroupTableBackgroundColor();
    t->plainTableSeparatorColor = palette.separator;
    t->gradient = gradientOf(palette.gradientTop, palette.gradientBottom);
    t->gradientGroup = gradientOf(palette.groupTop, palette.groupBottom);
    t->gradientGroupHighlighted = gradientOf(palette.groupHighTop, palette.groupHighBottom);
    t->outerBevelGroupGradient = palette.outer;
    t->innerBevelGroupGradient = palette.inner;
    return t;
}

// Also the fallback for scheme names that instance does not know. It has neither a bar tint nor
// stripes, so grouped tables get the platform background.
BackgroundsAndColors::Ptr BackgroundsAndColors::defaultInstance()
{
    return build({std::nullopt,
                  {0.93f, 0.94f, 0.95f},
                  {0.88f, 0.89f, 0.9f},
                  std::nullopt,
                  white(0.83f),
                  {0.975f, 0.985f, 0.995f},
                  {0.904f, 0.914f, 0.924f},
                  {0.724f, 0.754f, 0.784f},
                  {0.811f, 0.841f, 0.871f},
                  {0.574f, 0.604f, 0.634f},
                  {0.661f, 0.691f, 0.721f},
                  white(0.62f),
                  white(0.92f)});
}

// The stripes pair a base of 0.85, 0.871, 0.8 with a slightly lighter stripe of 0.884, 0.897,
// 0.884, which keeps the pattern faint.
BackgroundsAndColors::Ptr BackgroundsAndColors::greenInstance()
{
    return build({Rgb{0.5f, 0.664f, 0.254f},
                  {0.95f, 0.97f, 0.94f},
                  {0.9f, 0.92f, 0.89f},
                  std::pair<Rgb, Rgb>{{0.85f, 0.871f, 0.8f}, {0.884f, 0.897f, 0.884f}},
                  rgb({0.83f, 0.84f, 0.825f}),
                  {0.98f, 1.0f, 0.97f},
                  {0.93f, 0.95f, 0.92f},
                  {0.804f, 0.824f, 0.774f},
                  {0.791f, 0.811f, 0.761f},
                  {0.654f, 0.674f, 0.624f},
                  {0.741f, 0.761f, 0.711f},
                  rgb({0.6f, 0.61f, 0.59f}),
                  rgb({0.9f, 0.91f, 0.89f})});
}

BackgroundsAndColors::Ptr BackgroundsAndColors::grayInstance()
{
    return build({Rgb{0.614f, 0.614f, 0.614f},
                  {0.94f, 0.94f, 0.94f},
                  {0.89f, 0.89f, 0.89f},
                  std::pair<Rgb, Rgb>{{0.85f, 0.85f, 0.85f}, {0.88f, 0.88f, 0.88f}},
                  white(0.83f),
                  {0.975f, 0.975f, 0.975f},
                  {0.904f, 0.904f, 0.904f},
                  {0.764f, 0.764f, 0.764f},
                  {0.851f, 0.851f, 0.851f},
                  {0.604f, 0.604f, 0.604f},
                  {0.691f, 0.691f, 0.691f, 0.92f},
                  white(0.62f),
                  white(0.92f)});
}

// Has a bar tint but no stripes, so its grouped tables use the platform background just as the
// default scheme does.
BackgroundsAndColors::Ptr BackgroundsAndColors::blueInstance()
{
    return build({Rgb{0.254f, 0.45f, 0.65f},
                  {0.915f, 0.94f, 0.965f},
                  {0.865f, 0.89f, 0.925f},
                  std::nullopt,
                  rgb({0.82f, 0.82f, 0.84f}),
                  {0.965f, 0.99f, 1.0f},
                  {0.895f, 0.92f, 0.945f},
                  {0.73f, 0.76f, 0.79f},
                  {0.82f, 0.85f, 0.88f},
                  {0.58f, 0.61f, 0.64f},
                  {0.67f, 0.71f, 0.73f},
                  rgb({0.59f, 0.605f, 0.62f}),
                  rgb({0.89f, 0.905f, 0.92f})});
}

// The stripe is not lighter in every channel here: red falls from 0.921 to 0.907 while green and
// blue rise.
BackgroundsAndColors::Ptr BackgroundsAndColors::orangeInstance()
{
    return build({Rgb{0.794f, 0.45f, 0.1f},
                  {0.97f, 0.95f, 0.93f},
                  {0.92f, 0.89f, 0.87f},
                  std::pair<Rgb, Rgb>{{0.921f, 0.86f, 0.82f}, {0.907f, 0.884f, 0.874f}},
                  rgb({0.84f, 0.83f, 0.82f}),
                  {1.0f, 0.98f, 0.96f},
                  {0.93f, 0.92f, 0.91f},
                  {0.794f, 0.754f, 0.734f},
                  {0.921f, 0.881f, 0.861f},
                  {0.644f, 0.594f, 0.574f},
                  {0.731f, 0.701f, 0.681f},
                  rgb({0.62f, 0.59f, 0.59f}),
                  rgb({0.92f, 0.89f, 0.89f})});
}

// The darker row is the flat colour less 0.05 in each channel: 0.97, 0.92, 0.92 becomes 0.92,
// 0.87, 0.87.
BackgroundsAndColors::Ptr BackgroundsAndColors::pinkInstance()
{
    return build({Rgb{0.82f, 0.5f, 0.5f},
                  {0.97f, 0.92f, 0.92f},
                  {0.92f, 0.87f, 0.87f},
                  std::pair<Rgb, Rgb>{{0.95f, 0.89f, 0.89f}, {0.925f, 0.92f, 0.92f}},
                  rgb({0.84f, 0.82f, 0.82f}),
                  {1.0f, 0.955f, 0.955f},
                  {0.93f, 0.885f, 0.885f},
                  {0.804f, 0.734f, 0.734f},
                  {0.901f, 0.821f, 0.821f},
                  {0.674f, 0.604f, 0.604f},
                  {0.761f, 0.701f, 0.691f},
                  rgb({0.62f, 0.59f, 0.59f}),
                  rgb({0.92f, 0.89f, 0.89f})});
}

BackgroundsAndColors::Ptr BackgroundsAndColors::purpleInstance()
{
    return build({Rgb{0.554f, 0.4f, 0.5f},
                  {0.96f, 0.93f, 0.95f},
                  {0.91f, 0.88f, 0.9f},
                  std::pair<Rgb, Rgb>{{0.871f, 0.81f, 0.851f}, {0.877f, 0.854f, 0.87f}},
                  rgb({0.84f, 0.82f, 0.835f}),
                  {1.0f, 0.97f, 0.99f},
                  {0.93f, 0.905f, 0.925f},
                  {0.784f, 0.744f, 0.774f},
                  {0.871f, 0.831f, 0.861f},
                  {0.634f, 0.594f, 0.624f, 0.92f},
                  {0.721f, 0.681f, 0.711f},
                  rgb({0.62f, 0.6f, 0.61f}),
                  rgb({0.92f, 0.9f, 0.91f})});
}

// Returns the kept theme without looking at the preferences, so a changed setting takes effect
// only after refresh. The pointer is shared: code that holds an old theme can go on using it after
// the switch.
BackgroundsAndColors::Ptr BackgroundsAndColors::instance()
{
    Current& c = current();
    if (c.theme)
        return c.theme;
    const QString scheme = Preferences::colorScheme();
    // Both values are noted along with the theme, because refresh compares the preferences with
    // them.
    c.scheme = scheme;
    c.alternating = Preferences::isUsingAlternatingColors();
    if (scheme == QLatin1String("green"))
        c.theme = greenInstance();
    else if (scheme == QLatin1String("gray"))
        c.theme = grayInstance();
    else if (scheme == QLatin1String("blue"))
        c.theme = blueInstance();
    else if (scheme == QLatin1String("orange"))
        c.theme = orangeInstance();
    else if (scheme == QLatin1String("pink"))
        c.theme = pinkInstance();
    else if (scheme == QLatin1String("purple"))
        c.theme = purpleInstance();
    else
        c.theme = defaultInstance();
    return c.theme;
}

// If "green" was noted and the preference now says "blue", the theme is dropped. Changing to blue
// and back before the call leaves the theme in place, and nothing is posted. The same holds before
// the first theme is built.
void BackgroundsAndColors::refresh()
{
    Current& c = current();
    const bool schemeChanged = c.scheme && *c.scheme != Preferences::colorScheme();
    const bool alternatingChanged =
        c.alternating && *c.alternating != Preferences::isUsingAlternatingColors();
    if (!schemeChanged && !alternatingChanged)
        return;
    // Everything is cleared before the notice is posted, so a listener that asks for instance gets
    // a new theme. Posting waits for the main loop, so listeners do not run inside the caller.
    c.theme.reset();
    c.scheme.reset();
    c.alternating.reset();
    RunLoop::performLater(Owner(), 0, [] { notifyRefreshed(); });
}

void BackgroundsAndColors::notifyRefreshed()
{
    PelluneColorThemeChangedNotification.post();
}

Color BackgroundsAndColors::platformGroupTableBackgroundColor()
{
    return UICache::colorWithRed(0.773f, 0.8f, 0.835f, 1);
}

void BackgroundsAndColors::setTintColorForNavBar(NavigationBar*) {}

void BackgroundsAndColors::setTintColorForToolBar(Toolbar*) {}

void BackgroundsAndColors::setTintColorForSearchBar(View*) {}

// The tile is 7 wide: base from 0 to 5, stripe from 5 to 7. Repeated, it gives a stripe of 2 in
// every 7. Nothing varies down its height of 20, so no seam shows between rows of tiles. If no
// image can be made, the plain base colour serves.
Color BackgroundsAndColors::groupTableBackgroundColorWithBase(const Color& base, const Color& stripe)
{
    ImageContext context(QSizeF(7, 20), true);
    if (!context.isValid())
        return base;
    Graphics& g = context.graphics();
    g.setFillColor(base);
    g.fillRect(QRectF(0, 0, 5, 20));
    g.setFillColor(stripe);
    g.fillRect(QRectF(5, 0, 2, 20));
    return Color::patternWithImage(context.image());
}

void BackgroundsAndColors::setBackgroundColorOnTable(TableView& table)
{
    const Ptr t = instance();
    // A grouped table takes only the background here; its separators are left as they are.
    if (table.style() == TableViewStyle::Grouped) {
        table.setBackgroundColor(t->groupTableBackgroundColor);
        return;
    }
    table.setBackgroundColor(t->plainTableBackgroundColor);
    // A null separator colour means no lines at all. Otherwise the style is set again as well,
    // since an earlier theme may have turned it off.
    if (t->plainTableSeparatorColor.isNull()) {
        table.setSeparatorStyle(TableViewCellSeparatorStyle::None);
    } else {
        table.setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
        table.setSeparatorColor(t->plainTableSeparatorColor);
    }
}

// The label receives both text colours, but only one shadow. The flag picks that shadow, so a
// label whose highlight changes needs another call.
void BackgroundsAndColors::setLabelTextColorAndShadow(Label& label, bool highlighted)
{
    const Ptr t = instance();
    label.setTextColor(t->tableTextColor);
    label.setHighlightedTextColor(t->tableHighlightedTextColor);
    label.setShadowColor(highlighted ? t->tableHighlightedShadowColor : t->tableShadowColor);
    label.setShadowOffset(QSizeF(0, 1));
}

// The counterpart for text drawn by hand: the context has a single fill colour, so the flag picks
// the text colour as well as the shadow.
void BackgroundsAndColors::setTextColorAndShadow(Graphics& g, bool highlighted)
{
    const Ptr t = instance();
    g.setFillColor(highlighted ? t->tableHighlightedTextColor : t->tableTextColor);
    CGContextSetSinglePointShadowWithColor_BackwardsCompatible(
        g, 0, highlighted ? t->tableHighlightedShadowColor : t->tableShadowColor);
}

void BackgroundsAndColors::setTimestampColorAndShadow(Graphics& g, bool highlighted)
{
    const Ptr t = instance();
    // Only the normal state has a colour of its own, a dark blue that is the same in every scheme.
    // Highlighted timestamps look like other highlighted text.
    g.setFillColor(highlighted ? t->tableHighlightedTextColor
                               : UICache::colorWithRed(0.196f, 0.31f, 0.522f, 1));
    CGContextSetSinglePointShadowWithColor_BackwardsCompatible(
        g, 0, highlighted ? t->tableHighlightedShadowColor : t->tableShadowColor);
}

// The view stretches with its parent in both directions. Its background is clear and it is not
// opaque, so whatever lies behind may show through.
std::shared_ptr<GradientBgView> BackgroundsAndColors::gradientBackgroundView(const QRectF& frame)
{
    const Ptr t = instance();
    auto view = std::make_shared<GradientBgView>(frame, t->gradient);
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view->setBackgroundColor(Color::clearColor());
    view->setOpaque(false);
    view->setTopBevelColor(t->topBevelGradient);
    return view;
}

void BackgroundsAndColors::paintGradientBackground(const QRectF& rect)
{
    // Paints only while a drawing context is current; otherwise the call has no effect. The bevel
    // is a fixed 0.98 white, not the theme's own top bevel colour.
    if (Graphics* g = Graphics::current())
        ThemePainting::paintGradient(*g, rect, instance()->gradient, UICache::colorWithWhite(0.98f, 1));
}

void BackgroundsAndColors::paintTableSectionHeadingBackground(const QRectF& rect, bool highlighted)
{
    const Ptr t = instance();
    // Highlighting changes the gradient only; both bevel colours stay the same.
    if (Graphics* g = Graphics::current())
        ThemePainting::paintTableHeadingGradient(*g, rect,
                                                 highlighted ? t->gradientGroupHighlighted : t->gradientGroup,
                                                 t->outerBevelGroupGradient, t->innerBevelGroupGradient);
}

// ---- pattern colours

Color BackgroundsAndColors::cached(int key, const std::function<Image()>& paint)
{
    if (gradientCache_.isEmpty())
        gradientCache_.reserve(10);
    // The key alone identifies the tile, so it has to cover whatever changes the painted result
    // within a theme.
    auto it = gradientCache_.constFind(key);
    if (it != gradientCache_.constEnd())
        return *it;
    const Image image = paint();
    // A failed paint falls back to the plain table colour. That answer is cached too, so the next
    // request for the key does not try to paint again.
    const Color color = image.isNull() ? plainTableBackgroundColor : Color::patternWithImage(image);
    gradientCache_.insert(key, color);
    return color;
}

Color BackgroundsAndColors::cellBackgroundColorForGroupTable(int height)
{
    return gradientBackgroundColorForTile(height);
}

// Odd rows ask for the darker tile, which differs from the other only while alternating colours
// are on.
Color BackgroundsAndColors::cellBackgroundColorForPlainTable(int height, bool odd)
{
    return flatBackgroundColorForTile(height, odd);
}

Color BackgroundsAndColors::gradientBackgroundColorForTile(int height)
{
    if (gradient.isEmpty())
        return plainTableBackgroundColor;
    // The last digit of the key names the kind of tile and the rest is the height: a gradient 44
    // high is 441. Kinds must stay below 10, because a kind 11 at height 44 would give 451, the
    // gradient for height 45.
    return cached(height * 10 + 1, [&] { return gradientImage(height); });
}

// Selected rows get the same tile as the others, from the same cache entry.
Color BackgroundsAndColors::gradientSelectedBackgroundColorForTile(int height)
{
    return gradientBackgroundColorForTile(height);
}

Color BackgroundsAndColors::flatBackgroundColorForTile(int height, bool darker)
{
    // Kinds 2 and 3, so a height of 44 uses 442 for the darker tile and 443 for the lighter one.
    return cached(height * 10 + (darker ? 2 : 3), [&] { return flatImage(height, darker); });
}

Color BackgroundsAndColors::gradientTableSectionHeaderBackgroundColor(int height, bool highlighted)
{
    // Kinds 4 and 5. The paint function returns a null image when there is no valid context, which
    // cached turns into the plain colour.
    return cached(height * 10 + (highlighted ? 4 : 5), [&] {
        ImageContext context(QSizeF(10, std::max(1, height)), true);
        if (!context.isValid())
            return Image();
        ThemePainting::paintTableHeadingGradient(context.graphics(), QRectF(0, 0, 10, height),
                                                 highlighted ? gradientGroupHighlighted : gradientGroup,
                                                 outerBevelGroupGradient, innerBevelGroupGradient);
        return context.image();
    });
}

Image BackgroundsAndColors::gradientImage(int height) const
{
    // An empty gradient or a height of 0 or less gives a null image, the sign for cached to fall
    // back. The width of 3 is enough because the pattern repeats sideways.
    if (gradient.isEmpty() || height <= 0)
        return Image();
    ImageContext context(QSizeF(3, height), true);
    if (!context.isValid())
        return Image();
    ThemePainting::paintGradient(context.graphics(), QRectF(0, 0, 3, height), gradient, topBevelGradient);
    return context.image();
}

Image BackgroundsAndColors::flatImage(int height, bool darker) const
{
    if (height <= 0)
        return Image();
    ImageContext context(QSizeF(3, height), true);
    if (!context.isValid())
        return Image();
    // The darker colour needs both the flag and the preference. The preference is read at painting
    // time and the result is then cached, which works because refresh drops the theme when this
    // setting changes.
    const Color& fill = darker && Preferences::isUsingAlternatingColors() ? darkFlatBackgroundColorForTile
                                                                          : flatBackgroundColorForTileValue;
    ThemePainting::paintFlat(context.graphics(), QRectF(0, 0, 3, height), fill, topBevelGradient);
    return context.image();
}
