#pragma once

#include "platform/core/Lifetime.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

// How the balloon of one message looks and how much room it takes: the coloured balloon picture
// ("balloon_<colour>.png", stretched by its caps, drawn mirrored for balloons on the left), the
// side it sits on, whether the sender's icon and name show beside it, how wide its text wraps
// and how tall balloon and row are. The four kinds have one shared instance each; they follow
// the balloon colour settings and the wallpaper live, from the next drawing on.
class BubbleStyle {
public:
    static constexpr int kLeftCapWidth = 24;
    static constexpr int kTopCapHeight = 15;
    // The widths message text wraps to on the tablet's chat pane, which is this wide.
    static constexpr qreal kTextWidthWithIcon = 410;
    static constexpr qreal kTextWidthWithoutIcon = 445;
    static constexpr qreal kReferenceTableWidth = 768;

    // Balloon text is measured and drawn in the system font of this size.
    static int bubbleTextFontSize() { return 18; }
    static Font bubbleTextFont();

    explicit BubbleStyle(const QString& colorName);
    virtual ~BubbleStyle();
    BubbleStyle(const BubbleStyle&) = delete;
    BubbleStyle& operator=(const BubbleStyle&) = delete;

    // The picture "balloon_<name>.png", its stretchable form, and a new opaque form on next use.
    void setBubbleColorName(const QString& name);
    const QString& colorName() const { return colorName_; }
    const Image& rawImage() const { return rawImage_; }
    const Image& capImage() const { return capImage_; }
    // Over a solid-colour wallpaper: the balloon on that colour, stretchable (made once per colour
    // and wallpaper); otherwise the cap image.
    Image opaqueCapImage();
    void onWallpaperChanged();
    bool isSingleLineMode() const { return singleLineMode_; }
    void setSingleLineMode(bool singleLine) { singleLineMode_ = singleLine; }

    virtual bool isLeftAligned() const { return true; }
    virtual bool isShowingBuddyIcon() const;
    virtual bool isShowingBuddyDisplayBelowBubble() const { return false; }

    qreal textWidthPortrait() const;
    qreal textWidthLandscape() const;
    // The wrap width in a transcript of that width: the tablet's widths scaled with the table.
    qreal textWidthForTableWidth(qreal tableWidth) const;
    qreal bubbleWidthForTextSize(const QSizeF& textSize) const;
    qreal bubbleHeightForTextSize(const QSizeF& textSize) const;
    QSizeF bubbleSizeForTextSize(const QSizeF& textSize) const;
    virtual qreal rowHeightForTextSize(const QSizeF& textSize) const;

protected:
    template <class Style> static std::shared_ptr<Style> makeSingleLine()
    {
        auto made = std::make_shared<Style>();
        made->setSingleLineMode(true);
        return made;
    }
    // Follows the user defaults: a colour setting that changed to another name is taken.
    void followColorSetting(std::function<QString()> readSetting);

    Lifetime lifetime_;

private:
    QString colorName_;
    Image capImage_;
    Image rawImage_;
    Image opaqueCapImage_;
    bool singleLineMode_ = false;
};
