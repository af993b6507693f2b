/*
 * Lays out name-and-value form rows on their own, at fixed widths, and checks the frames, colours
 * and minimum heights that result. The arithmetic is shared: content is inset by 10 on each side,
 * the name column comes first, then a gap of 10, then the value. Rows either keep a name column at
 * the left or, with alignOutside, push the value to the right edge. Changes to a row reach its
 * frames only through a layout pass, so the tests call layOut or layoutIfNeeded before they read
 * them. Drawing goes through an off-screen window and a record of cut texts, which tells whether a
 * name was shown whole.
 */
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditNameValueSwitchCell.h"
#include "shell/LabelImageCell.h"
#include "shell/LabelNameValueCell.h"
#include "shell/NameColumn.h"
#include "shell/NameValueParts.h"
#include "shell/UICache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>

#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Standalone cells keep their last point for the separator line: the content view is one point
// lower than the cell.
void layOut(TableViewCell& cell, qreal width, qreal contentHeight)
{
    // The extra point makes up for the separator, so callers can name the content height they
    // want.
    cell.setFrame(QRectF(0, 0, width, contentHeight + 1));
    cell.layoutIfNeeded();
    // A failed ASSERT leaves only this helper, and the calling test goes on with the frames it
    // has.
    ASSERT_EQ(cell.contentView()->bounds().size(), QSizeF(width, contentHeight));
}

// What a drawing of the cell showed whole; the record of cut texts keeps the rest.
std::vector<CutTextRecord::Entry> drawWhole(const std::shared_ptr<TableViewCell>& cell)
{
    // The window is there only to draw the row off screen; the caller's pointer keeps the row
    // alive after it is taken out again.
    auto window = std::make_shared<Window>(QRectF(QPointF(), cell->frame().size()));
    window->addSubview(cell);
    // Empties the record first, so that a caller taking the cut texts afterwards gets those of
    // this drawing alone.
    CutTextRecord::take();
    // Texts drawn whole are recorded only while this is on, so it brackets the drawing and is
    // turned off again for other tests.
    CutTextRecord::setKeepingWhole(true);
    Graphics::beginImageContext(window->bounds().size(), true, 1);
    window->renderInContext(*Graphics::current());
    Graphics::endImageContext();
    std::vector<CutTextRecord::Entry> whole = CutTextRecord::takeWhole();
    CutTextRecord::setKeepingWhole(false);
    cell->removeFromSuperview();
    return whole;
}

// Only the size matters to the layout tests. The colour is fully opaque, so its premultiplied form
// is the same value.
Image solidImage(int width, int height)
{
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(0xff3366cc);
    return Image(pixels);
}

} // namespace

TEST(NameValueCellsTest, AValueAtTheRightEdgeGivesTheNameWhatItLeavesButNoLessThan120)
{
    // The column gets 380 - 10 - valueWidth, but at least 120. A value 100 wide leaves 270 for the
    // name and starts at 10 + 270 + 10 = 290, so it ends at 390, the right edge of the inset.
    struct Case {
        int valueWidth;
        qreal column;
        qreal imageX;
        qreal imageWidth;
    };
    // Content 400 wide: the inset leaves 380, the gap 10 more.
    const Case cases[] = {
        {300, 120, 90, 250}, // 380 - 10 - 300 = 70 is below the minimum
        {250, 120, 140, 250},
        {100, 270, 290, 100},
        {1, 369, 389, 1},
    };
    for (const Case& c : cases) {
        LabelNameValueCell cell;
        cell.setNameString(QStringLiteral("Status"));
        cell.setAlignOutside(true);
        cell.setValueImage(solidImage(c.valueWidth, 20));
        layOut(cell, 400, 44);
        EXPECT_EQ(cell.name()->frame().width(), c.column) << c.valueWidth;
        EXPECT_EQ(cell.name()->frame().x(), 10);
        EXPECT_EQ(cell.name()->textAlignment(), TextAlignment::Left);
        const QRectF image = cell.valueImageView()->frame();
        EXPECT_EQ(image.x(), c.imageX) << c.valueWidth;
        EXPECT_EQ(image.width(), c.imageWidth) << c.valueWidth;
        EXPECT_EQ(image.y(), 12) << "centred: (44 - 20) / 2";
        // The text label stays in the row and is hidden while an image stands in for it.
        EXPECT_TRUE(cell.value()->isHidden());
    }

    // A long text takes the narrowest name column and the whole value area.
    LabelNameValueCell text;
    text.setAlignOutside(true);
    text.setMultiline(false);
    text.setValueString(QStringLiteral("a value text that is far wider than the row it has to fit into"));
    layOut(text, 400, 44);
    EXPECT_EQ(text.name()->frame().width(), 120);
    // 10 for the inset, 120 for the column and 10 for the gap put the text at 140, which leaves
    // 390 - 140 = 250 for it.
    EXPECT_EQ(text.value()->frame().x(), 140);
    EXPECT_EQ(text.value()->frame().width(), 250);
    EXPECT_EQ(text.value()->textAlignment(), TextAlignment::Right);
    EXPECT_FALSE(text.value()->isHidden());

    // A short one ends at the right edge of the inset content.
    text.setValueString(QStringLiteral("On"));
    text.layoutIfNeeded();
    // The width of the text depends on the font, so its right edge is allowed to be a point off.
    EXPECT_NEAR(text.value()->frame().right(), 390, 1.0);
    // The room that a short value does not need goes back to the name: the column is 370 less the
    // value's width.
    EXPECT_GT(text.name()->frame().width(), 300);
}

// Without alignOutside the column has a set width, 80 unless changed, and the value takes the
// remainder: it starts at 10 + 80 + 10 = 100 and is 390 - 100 = 290 wide.
TEST(NameValueCellsTest, BesideANameColumnTheValueFillsTheRest)
{
    LabelNameValueCell cell;
    cell.setNameString(QStringLiteral("Name"));
    cell.setValueString(QStringLiteral("Pat"));
    layOut(cell, 400, 44);
    EXPECT_EQ(cell.nameWidth(), 80);
    EXPECT_EQ(cell.name()->frame().x(), 10);
    EXPECT_EQ(cell.name()->frame().width(), 80);
    // The name is right-aligned and the value left-aligned, so the two meet at the gap.
    EXPECT_EQ(cell.name()->textAlignment(), TextAlignment::Right);
    EXPECT_EQ(cell.value()->frame().x(), 100);
    EXPECT_EQ(cell.value()->frame().width(), 290);
    EXPECT_EQ(cell.value()->textAlignment(), TextAlignment::Left);

    cell.setNameWidth(50);
    cell.setValueImage(solidImage(30, 30));
    cell.layoutIfNeeded();
    // A column of 50 starts the value at 70 and leaves 320. The image view takes that whole width
    // but keeps the image's height of 30, centred at (44 - 30) / 2 = 7.
    EXPECT_EQ(cell.valueImageView()->frame(), QRectF(70, 7, 320, 30));
}

// R is the content inset by 10 at the top and bottom. Only a multi-line row with R higher than 20
// pins its name to the top, so content heights of 41 and 40 lie on either side of the limit.
TEST(NameValueCellsTest, ATallMultiLineRowKeepsItsNameAtTheTop)
{
    struct Case {
        bool multiline;
        qreal contentHeight;
        bool atTop;
    };
    const Case cases[] = {
        {true, 80, true},
        {true, 41, true},   // R is 21 high
        {true, 40, false},  // R is 20 high: centred
        {false, 80, false}, // one line is always centred
    };
    for (const Case& c : cases) {
        LabelNameValueCell cell;
        cell.setMultiline(c.multiline);
        cell.setNameString(QStringLiteral("Profile"));
        cell.setValueString(QStringLiteral("line"));
        layOut(cell, 320, c.contentHeight);
        const QRectF name = cell.name()->frame();
        if (c.atTop) {
            EXPECT_EQ(name.y(), 10) << c.contentHeight;
            // At the top the name gets a fixed box 20 high, whatever its font measures.
            EXPECT_EQ(name.height(), 20) << c.contentHeight;
        } else {
            // A centred name has the height of its own text, which depends on the font, so the
            // test measures it instead of naming a number.
            const qreal fitted = cell.name()->sizeThatFits(QSizeF()).height();
            EXPECT_EQ(name.height(), fitted) << c.contentHeight;
            // Halves are cut, not rounded, so a name never starts at a fraction of a point.
            EXPECT_EQ(name.y(), std::trunc((c.contentHeight - fitted) / 2)) << c.contentHeight;
        }
    }
}

// The minimum height is the value's wrapped height plus the two margins of 10. The value wraps at
// the width the layout will give it, which is why measuring and layout must agree on the name
// column.
TEST(NameValueCellsTest, TheMinimumHeightHoldsTheWrappedValueWithinTheMargins)
{
    LabelNameValueCell cell;
    cell.setNameString(QStringLiteral("About"));
    cell.setValueString(
        QStringLiteral("A profile text long enough to wrap over several lines of a narrow row, so that "
                       "the row has to grow to show all of it."));
    const qreal oneLine = Font::systemFont(16).lineHeight();
    const qreal height = cell.minimumHeight(320);
    // More than two lines plus the margins shows that the text really wrapped.
    EXPECT_GT(height, 20 + 2 * oneLine) << "wraps at 210 points";
    // The row width passed in decides the wrapping, so a wider row needs less height.
    EXPECT_LT(cell.minimumHeight(1200), height) << "fewer lines on a wider row";

    // At that height the laid-out value sits exactly within the inset: 210 wide is 320 - 110.
    layOut(cell, 320, height);
    EXPECT_EQ(cell.value()->frame(), QRectF(100, 10, 210, height - 20));

    // Long enough to run far past the limit at this width.
    cell.setValueString(QString(QStringLiteral("word ")).repeated(3000));
    const qreal capped = cell.minimumHeight(320);
    EXPECT_LE(capped, 1020) << "at most 1000 for the text";
    // Only whole lines count, so the result may fall short of 1020 by up to one line, with one
    // more point for rounding.
    EXPECT_GT(capped, 1020 - oneLine - 1) << "the lines that fit in 1000";

    cell.setMultiline(false);
    // A single-line row asks for no minimum at all.
    EXPECT_EQ(cell.minimumHeight(320), 0);
    EXPECT_EQ(cell.value()->numberOfLines(), 1);
    // The single line shrinks its font to fit instead of wrapping, down to the size checked next.
    EXPECT_TRUE(cell.value()->adjustsFontSizeToFitWidth());
    EXPECT_EQ(cell.value()->minimumFontSize(), 11);
}

// Follows one row from text to image, to another image and back to text. The label is never
// removed, only hidden, so its text can return.
TEST(NameValueCellsTest, AValueImageReplacesTheTextUntilItIsTakenAway)
{
    LabelNameValueCell cell;
    cell.setValueString(QStringLiteral("text"));
    layOut(cell, 320, 44);
    const Image first = solidImage(16, 16);
    cell.setValueImage(first);
    cell.layoutIfNeeded();
    ImageView* view = cell.valueImageView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->superview(), cell.contentView());
    EXPECT_TRUE(cell.value()->isHidden());
    // Identity is compared, not pixels: the row hands back the very image it was given.
    EXPECT_TRUE(cell.valueImage().isSameObject(first));

    cell.setValueImage(first);
    // Setting the same image again must not rebuild the view, so the pointer taken earlier remains
    // valid.
    EXPECT_EQ(cell.valueImageView(), view) << "the same image keeps its view";

    // Holds the old view so that it outlives its removal; otherwise its superview could not be
    // asked for below.
    const auto held = std::dynamic_pointer_cast<ImageView>(cell.contentView()->subviews().back());
    cell.setValueImage(solidImage(8, 8));
    EXPECT_NE(cell.valueImageView(), view);
    EXPECT_EQ(held->superview(), nullptr) << "the old view left the row";

    // A null image is how a caller takes the picture away.
    cell.setValueImage(Image());
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.valueImageView(), nullptr);
    EXPECT_TRUE(cell.valueImage().isNull());
    EXPECT_FALSE(cell.value()->isHidden());
}

TEST(NameValueCellsTest, SelectingARowHighlightsItsLabels)
{
    LabelNameValueCell label;
    EditNameValueCell edit(QRectF(0, 0, 320, 44), QString());
    EditNameValueSwitchCell toggle(QRectF(0, 0, 320, 44), QString());
    LabelImageCell image(QRectF(0, 0, 320, 44), QString(), ptest::pngData(4, 4, 0xff00ff00));
    // Pairs each row with a label that has to follow its selection; the first row appears twice,
    // for its name and its value.
    const std::vector<std::pair<TableViewCell*, Label*>> rows = {{&label, label.name()},
                                                                 {&label, label.value()},
                                                                 {&edit, edit.name()},
                                                                 {&toggle, toggle.name()},
                                                                 {&image, image.name()}};
    // Each row is selected and deselected without animation, so the labels can be checked at once.
    for (const auto& [cell, shown] : rows) {
        cell->setSelected(true, false);
        EXPECT_TRUE(shown->isHighlighted());
        EXPECT_EQ(shown->highlightedTextColor(), Color::whiteColor());
        cell->setSelected(false, false);
        EXPECT_FALSE(shown->isHighlighted());
    }
    // The highlight colour is kept beside the normal one, so after deselecting the labels still
    // have their own colours.
    EXPECT_EQ(label.name()->textColor(), NameValueParts::nameColor());
    EXPECT_EQ(label.value()->textColor(), Color::blackColor());
}

// Three kinds of row share one rule for the area beside the name and differ only in how they fill
// it. A field and a picture take all of it, while a switch keeps its own size and sits at one end.
TEST(NameValueCellsTest, TheEditRowsPlaceTheirFieldOrImageInTheInsetRest)
{
    struct Case {
        bool alignOutside;
        qreal column;
        TextAlignment nameAlignment;
    };
    for (const Case& c : {Case{false, 80, TextAlignment::Right}, Case{true, 120, TextAlignment::Left}}) {
        // For content of 400 x 50 a column of 80 gives x 100 and width 290, and one of 120 gives x
        // 140 and width 250. The height is 50 less the two margins.
        const QRectF rest(10 + c.column + 10, 10, 380 - c.column - 10, 30);
        EditNameValueCell edit{QRectF(), QString()};
        // A name the column holds: a longer one widens it.
        edit.setNameString(QStringLiteral("Name"));
        edit.setAlignOutside(c.alignOutside);
        layOut(edit, 400, 50);
        EXPECT_EQ(edit.value()->frame(), rest);
        EXPECT_EQ(edit.value()->textAlignment(), c.alignOutside ? TextAlignment::Right : TextAlignment::Left);
        EXPECT_EQ(edit.name()->frame().width(), c.column);
        EXPECT_EQ(edit.name()->textAlignment(), c.nameAlignment);
        const qreal nameHeight = edit.name()->frame().height();
        EXPECT_GT(nameHeight, 0);
        // The name is centred in the full content height by its measured height, and the half
        // point is cut.
        EXPECT_EQ(edit.name()->frame().y(), std::trunc((50 - nameHeight) / 2));

        LabelImageCell image(QRectF(), QString(), ptest::pngData(12, 10, 0xffff0000));
        image.setAlignOutside(c.alignOutside);
        layOut(image, 400, 50);
        EXPECT_EQ(image.myImageView()->frame(), rest);
        // The view is stretched over the whole area, but the image in it keeps its own 12 x 10.
        EXPECT_EQ(image.myImageView()->image().size(), QSizeF(12, 10));

        EditNameValueSwitchCell toggle{QRectF(), QString()};
        toggle.setAlignOutside(c.alignOutside);
        layOut(toggle, 400, 50);
        const QRectF knob = toggle.value()->frame();
        EXPECT_EQ(knob.size(), Switch::standardSize());
        // The switch lies at the right end when the value goes outside and otherwise starts where
        // a field would.
        EXPECT_EQ(c.alignOutside ? knob.right() : knob.left(), c.alignOutside ? rest.right() : rest.left());
        EXPECT_EQ(knob.y(), std::trunc((50 - knob.height()) / 2));
    }

    // Data that cannot be decoded still makes a usable row, with a null image and no minimum
    // height.
    LabelImageCell broken(QRectF(0, 0, 320, 44), QString(), QByteArray("not an image"));
    EXPECT_TRUE(broken.myImageView()->image().isNull());
    EXPECT_EQ(broken.minimumHeight(320), 0);
}

// A name its column cannot hold on one line keeps its font and shows whole: the column widens to
// it, up to half the row, and the value takes what is left; a name wider still, or beside a value
// that leaves it less, goes on to a second line.
TEST(NameValueCellsTest, ANameLongerThanItsColumnShowsWholeInItsOwnFontAndTheValueTakesTheRest)
{
    // One list of cases covers four kinds of row, since each has its own class but has to treat a
    // long name in the same way.
    enum class Kind { Field, Label, Switch, Picture };
    struct Case {
        const char* what;
        Kind kind;
        bool alignOutside;
        const char* name;
        int boldSize; // 0: the row's own
        qreal width;
        // The number of lines the name is expected to take, worked out below from its height and
        // its font's line height.
        int lines;
        bool pictureValue = false; // a label row's value: a picture, else a short text
    };
    const Case cases[] = {
        {"field, a name a little wider than its column", Kind::Field, false, "Screenname", 0, 400, 1},
        {"field, a name wider than half the row", Kind::Field, false, "Account Email Address", 0, 320, 2},
        {"label, a name a little wider than its column", Kind::Label, false, "Authorization", 0, 400, 1},
        {"label beside a picture at the right edge", Kind::Label, true, "Outgoing Bubble Color", 16, 270, 2,
         true},
        {"label beside a short value at the right edge", Kind::Label, true, "Buddy List Layout", 16, 300, 1},
        {"switch at the right edge", Kind::Switch, true, "Exchange Workaround", 16, 300, 2},
        {"switch at the right edge, a name that fits", Kind::Switch, true, "Save Photo", 16, 300, 1},
        {"switch beside a longer name", Kind::Switch, false, "Auto Join Room", 0, 400, 1},
        {"picture beside a longer name", Kind::Picture, false, "Own Picture", 0, 400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<TableViewCell> cell;
        // Points into the row that cell keeps alive, so it is good for this pass of the loop only.
        Label* name = nullptr;
        // Where the value starts, once laid out.
        std::function<qreal()> valueLeft;
        // Each branch builds its row and leaves the same three things behind: the row, its name
        // label and a way to read where its value starts. The checks after the switch then need
        // not know the kind.
        switch (c.kind) {
        case Kind::Field: {
            auto field = std::make_shared<EditNameValueCell>(QRectF(), QString());
            field->setAlignOutside(c.alignOutside);
            name = field->name();
            // The callback holds its own reference to the row and reads the frame when called,
            // because the frame means nothing until the layout below has run.
            valueLeft = [field] { return field->value()->frame().left(); };
            cell = field;
            break;
        }
        case Kind::Label: {
            auto label = std::make_shared<LabelNameValueCell>();
            label->setAlignOutside(c.alignOutside);
            label->setMultiline(false);
            if (c.pictureValue)
                label->setValueImage(solidImage(46, 30));
            else
                label->setValueString(QStringLiteral("Compact"));
            name = label->name();
            // Looks for the picture first, since the text label is still there, hidden, when a
            // picture is shown.
            valueLeft = [label] {
                return label->valueImageView() ? label->valueImageView()->frame().left()
                                               : label->value()->frame().left();
            };
            cell = label;
            break;
        }
        case Kind::Switch: {
            auto toggle = std::make_shared<EditNameValueSwitchCell>(QRectF(), QString());
            toggle->setAlignOutside(c.alignOutside);
            name = toggle->name();
            valueLeft = [toggle] { return toggle->value()->frame().left(); };
            cell = toggle;
            break;
        }
        case Kind::Picture: {
            auto picture =
                std::make_shared<LabelImageCell>(QRectF(), QString(), ptest::pngData(12, 10, 0xffff0000));
            name = picture->name();
            valueLeft = [picture] { return picture->myImageView()->frame().left(); };
            cell = picture;
            break;
        }
        }
        name->setText(QString::fromLatin1(c.name));
        if (c.boldSize > 0)
            name->setFont(UICache::boldSystemFontOfSize(c.boldSize));
        // Kept from before the layout, to prove afterwards that the name did not shrink to fit.
        const Font font = name->font();
        layOut(*cell, c.width, 44);

        const QRectF frame = name->frame();
        // Heights are measured in fractions, so the number of lines is the nearest whole multiple
        // of the line height.
        EXPECT_EQ(std::lround(frame.height() / font.lineHeight()), c.lines) << frame.height();
        // A name on two lines still has to stay inside the content height of 44.
        EXPECT_GE(frame.top(), 0);
        EXPECT_LE(frame.bottom(), 44);
        EXPECT_GE(valueLeft(), frame.right() + NameValueParts::kGap) << "the value starts beside the name";
        if (!c.alignOutside) {
            // The inset and the gap come off before halving: a row 400 wide gives (400 - 20 - 10)
            // / 2 = 185, and one 320 wide gives 145.
            const qreal half = std::floor((c.width - 20 - NameValueParts::kGap) / 2);
            EXPECT_EQ(frame.width(), c.lines == 1 ? NameValueParts::oneLineWidth(*name) : half)
                << "widened to the name, or to half the row";
            // Guards the cases themselves: a name that fitted the default column would prove
            // nothing about widening.
            EXPECT_GT(frame.width(), NameValueParts::kDefaultNameWidth);
        }

        // Frames alone do not show that a text was drawn in full, so the row is drawn and the
        // record is searched for the exact name.
        const std::vector<CutTextRecord::Entry> whole = drawWhole(cell);
        const auto drawn = std::find_if(whole.begin(), whole.end(), [&](const CutTextRecord::Entry& e) {
            return e.text == QString::fromLatin1(c.name);
        });
        ASSERT_NE(drawn, whole.end()) << "drawn whole";
        EXPECT_FALSE(drawn->ellipsized);
        EXPECT_EQ(name->font().pointSize(), font.pointSize());
        // Whatever is left in the record was cut or shortened, the value's text included, and each
        // one fails the test by name.
        for (const CutTextRecord::Entry& e : CutTextRecord::take())
            ADD_FAILURE() << "\"" << e.text.toStdString() << "\" drawn as \"" << e.shown.toStdString()
                          << "\"";
    }
}

// The rows of one form start their values at one edge: beside the column of their widest name, or
// of the form's own width where every name fits it. Rows without a name are passed over.
TEST(NameValueCellsTest, TheRowsOfAFormShareTheColumnOfTheirWidestName)
{
    // Three rows with names of different lengths, one of them a choice row, so that the shared
    // column is checked across two classes.
    auto screenname = std::make_shared<EditNameValueCell>(QRectF(), QString());
    screenname->setNameString(QStringLiteral("Screenname"));
    auto nickname = std::make_shared<EditNameValueCell>(QRectF(), QString());
    nickname->setNameString(QStringLiteral("Nickname"));
    auto group = std::make_shared<EditNameValueSelectionCell>(QRectF(), QString());
    group->setNameString(QStringLiteral("Group"));
    auto plain = std::make_shared<TableViewCell>(TableViewCellStyle::Default, QString());
    const qreal widest = NameValueParts::oneLineWidth(*screenname->name());
    // If the widest name fitted the default column, the result below would be the same with or
    // without the rule.
    ASSERT_GT(widest, NameValueParts::kDefaultNameWidth);

    // The plain cell and the null pointer stand between the named rows to show that neither stops
    // the search nor counts towards the width.
    EXPECT_EQ(NameColumn::align({screenname.get(), plain.get(), nickname.get(), nullptr, group.get()},
                                NameValueParts::kDefaultNameWidth),
              widest);
    layOut(*screenname, 400, 44);
    layOut(*nickname, 400, 44);
    // The choice's disclosure narrows its content at the right, not the column at the left.
    group->setFrame(QRectF(0, 0, 400, 45));
    group->layoutIfNeeded();
    EXPECT_EQ(screenname->nameWidth(), widest);
    EXPECT_EQ(group->nameWidth(), widest);
    // The shorter name alone would have kept a narrower column; its value moves over to match the
    // widest row.
    EXPECT_EQ(nickname->value()->frame().left(), screenname->value()->frame().left());
    EXPECT_EQ(group->value()->frame().left(), screenname->value()->frame().left());
    EXPECT_EQ(group->name()->frame().right(), screenname->name()->frame().right())
        << "right-aligned names end together";

    // Names that fit the form's own column keep it.
    screenname->setNameString(QStringLiteral("Name"));
    // Rows can also be handed over as shared pointers. All three names fit in 110 now, so the
    // form's own width is both returned and set.
    EXPECT_EQ(
        NameColumn::align(std::vector<std::shared_ptr<TableViewCell>>{screenname, nickname, group}, 110),
        110);
    EXPECT_EQ(nickname->nameWidth(), 110);
}

// A multi-line value beside a name wider than its column wraps in the narrower room it is left,
// and the row's minimum height holds those lines.
TEST(NameValueCellsTest, AWrappedValueBesideAWiderNameGetsTheHeightOfItsLines)
{
    // The same text is measured beside a short name and then a long one, so the difference in
    // height comes from the name alone.
    LabelNameValueCell cell;
    cell.setNameString(QStringLiteral("About"));
    cell.setValueString(
        QStringLiteral("A profile text long enough to wrap over several lines of a narrow row, so that "
                       "the row has to grow to show all of it."));
    const qreal besideShortName = cell.minimumHeight(320);
    cell.setNameString(QStringLiteral("Authorization"));
    const qreal column = NameValueParts::oneLineWidth(*cell.name());
    // Makes sure that the second name really widens the column; otherwise both heights would be
    // equal.
    ASSERT_GT(column, 80);
    const qreal height = cell.minimumHeight(320);
    // What the column gains the value loses: a column of 100 would leave 300 - 100 - 10 = 190
    // instead of 210, and so more lines.
    EXPECT_GT(height, besideShortName);
    layOut(cell, 320, height);
    // Measuring and layout agree on the widened column, so the wrapped text fills the inset height
    // exactly.
    EXPECT_EQ(cell.value()->frame(), QRectF(10 + column + 10, 10, 300 - column - 10, height - 20));
}

// Enabling goes beyond the value label: a choice that cannot be used also loses its disclosure and
// its link colour, and turning it on again brings the disclosure back.
TEST(NameValueCellsTest, EnablingAChoiceShowsItsDisclosureAndColour)
{
    EditNameValueSelectionCell cell(QRectF(0, 0, 320, 44), QStringLiteral("privacy"));
    EXPECT_TRUE(cell.enabled());
    // A choice starts out as a single-line row, unlike the plain label row, which wraps unless
    // told otherwise.
    EXPECT_FALSE(cell.multiline());
    EXPECT_EQ(cell.accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(cell.value()->textColor(), NameValueParts::linkBlue());

    cell.setEnabled(false);
    EXPECT_EQ(cell.accessoryType(), TableViewCellAccessoryType::None);
    EXPECT_EQ(cell.value()->textColor(), UICache::colorWithWhite(0.4f, 1));
    EXPECT_FALSE(cell.value()->isEnabled());

    cell.setEnabled(true);
    EXPECT_TRUE(cell.value()->isEnabled());
    EXPECT_EQ(cell.accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);

    EditNameValueCell edit(QRectF(0, 0, 320, 44), QStringLiteral("nickname"));
    EXPECT_EQ(edit.value()->textColor(), NameValueParts::linkBlue());
    edit.setEnabled(false);
    EXPECT_FALSE(edit.value()->isEnabled());
    // The edit row turns the same grey as the disabled choice, read here through the row and not
    // from its field.
    EXPECT_EQ(edit.valueTextColor(), UICache::colorWithWhite(0.4f, 1));
}
