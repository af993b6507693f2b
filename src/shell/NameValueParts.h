#pragma once

#include "platform/graphics/Color.h"

#include <QRectF>

#include <memory>

class Label;
class View;

// What the name/value rows share: the colours, the name label, and the placing of the name in
// its column with the value area beside it.
class NameValueParts {
public:
    static constexpr qreal kInset = 10;
    static constexpr qreal kGap = 10;
    static constexpr qreal kDefaultNameWidth = 80;
    // The name column of a row whose value sits at the right edge.
    static constexpr qreal kAlignOutsideNameWidth = 120;
    static constexpr qreal kMinimumFontSize = 11;

    // Editable and chosen values, action rows, open section headers.
    static Color linkBlue();
    static Color nameColor();
    static Color disabledValueColor();

    // Bold, in the name colour (white when highlighted), on a clear background. A name shows
    // whole in its own font: one that its column cannot hold on one line goes on to a second.
    static std::shared_ptr<Label> makeNameLabel(int boldSize);
    // The width the name takes on one line.
    static qreal oneLineWidth(const Label& name);
    // The column the name gets in a row of content width `width` where the row's own geometry
    // gives it `column`: widened to the name on one line, up to half the row, so that the value
    // takes what is left; a name wider still wraps in it.
    static qreal columnForName(const Label& name, qreal column, qreal width);
    // Places the name in its column at x, centred vertically in the container at the height it
    // takes there.
    static void placeName(Label& name, qreal x, qreal column, qreal containerHeight);
    // The content view's bounds less the inset on every side.
    static QRectF contentRect(const View& contentView);
    // The top that centres a height in the container, whole points towards zero.
    static qreal centredY(qreal containerHeight, qreal height);
    // Places the name (right-aligned in a column of nameWidth, or left-aligned in the wider
    // column when aligned outside, each widened for a longer name), centred vertically at its
    // fitted height; answers the value area beside it.
    static QRectF placeNameAndAnswerValueArea(const View& contentView, Label& name, bool alignOutside,
                                              qreal nameWidth);
};
