#pragma once

#include "platform/core/Notice.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Image.h"

#include <QHash>
#include <QLatin1String>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class Graphics;
class GradientBgView;
class Label;
class NavigationBar;
class TableView;
class Toolbar;
class View;

inline constexpr Notice<> PelluneColorThemeChangedNotification("PelluneColorThemeChanged");

// The colour theme of lists, grouped tables, section headers and tiles: one of seven (default,
// green, gray, blue, orange, pink, purple) by the colour scheme setting, and whether plain lists
// alternate their row colours. Cell backgrounds are pattern colours painted once per height and
// kept in the theme's cache. A change of either setting drops the theme; the next instance() is
// the new one, and "PelluneColorThemeChanged" tells the screens to recolour.
class BackgroundsAndColors {
public:
    using Ptr = std::shared_ptr<BackgroundsAndColors>;

    static Ptr instance();
    static void refresh();
    static void notifyRefreshed();

    static void setBackgroundColorOnTable(TableView& table);
    static void setLabelTextColorAndShadow(Label& label, bool highlighted);
    static void setTextColorAndShadow(Graphics& g, bool highlighted);
    static void setTimestampColorAndShadow(Graphics& g, bool highlighted);
    static std::shared_ptr<GradientBgView> gradientBackgroundView(const QRectF& frame);
    static void paintGradientBackground(const QRectF& rect);
    static void paintTableSectionHeadingBackground(const QRectF& rect, bool highlighted);
    // Vertical stripes, 5 points of the base and 2 of the stripe colour.
    static Color groupTableBackgroundColorWithBase(const Color& base, const Color& stripe);
    // What stands for the platform's grouped-table background.
    static Color platformGroupTableBackgroundColor();
    // The large screen keeps the bars in their standard colours: the theme's bar tint belongs to
    // the small-screen layout, so these leave the bar as it is.
    static void setTintColorForNavBar(NavigationBar* bar);
    static void setTintColorForToolBar(Toolbar* bar);
    static void setTintColorForSearchBar(View* bar);

    static Ptr defaultInstance();
    static Ptr greenInstance();
    static Ptr grayInstance();
    static Ptr blueInstance();
    static Ptr orangeInstance();
    static Ptr pinkInstance();
    static Ptr purpleInstance();

    Color cellBackgroundColorForGroupTable(int height);
    Color cellBackgroundColorForPlainTable(int height, bool odd);
    Color gradientBackgroundColorForTile(int height);
    Color gradientSelectedBackgroundColorForTile(int height);
    Color flatBackgroundColorForTile(int height, bool darker);
    Color gradientTableSectionHeaderBackgroundColor(int height, bool highlighted);
    Image gradientImage(int height) const;
    Image flatImage(int height, bool darker) const;
    const QHash<int, Color>& gradientCache() const { return gradientCache_; }

    Color tableTextColor;
    Color tableHighlightedTextColor;
    Color tableShadowColor;
    Color tableHighlightedShadowColor;
    Color barTintColor;
    Color flatBackgroundColorForTileValue;
    Color darkFlatBackgroundColorForTile;
    Color groupTableBackgroundColor;
    Color plainTableBackgroundColor;
    Color plainTableSeparatorColor;
    Gradient gradient;
    Color topBevelGradient;
    Gradient gradientGroup;
    Gradient gradientGroupHighlighted;
    Color outerBevelGroupGradient;
    Color innerBevelGroupGradient;

    const Color& flatBackgroundColorForTile() const { return flatBackgroundColorForTileValue; }

private:
    struct Palette;
    static Ptr build(const Palette& palette);
    Color cached(int key, const std::function<Image()>& paint);

    QHash<int, Color> gradientCache_;
};
