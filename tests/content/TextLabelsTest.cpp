/*
 * Exercises text labels end to end: where a link answers clicks, how labels measure themselves,
 * and how attribute ranges become runs and pixels. The tests that need a window share a fixture,
 * which puts labels on a superview that counts the taps passed up to it and installs a recording
 * port in place of the one that acts on links. Link positions exist only after a drawing, so a
 * test draws a label first, asks where the link lies in window coordinates and then clicks there.
 * The attribute string tests run without a window and check ranges, fonts and log lines directly.
 */
#include "../platform_graphics/PixelSupport.h"

#include "content/AttributedString.h"
#include "content/AttributedStringLabel.h"
#include "content/LinkAwareLabel.h"
#include "content/LinkAwareText.h"
#include "content/SegmentActionPort.h"
#include "content/TextSegment.h"
#include "content/URLBox.h"
#include "content/URLSegment.h"
#include "foundation/Log.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "TestSupport.h"
#include "ScreenClicks.h"

#include <memory>
#include <vector>

namespace {

// Takes the place of the port that acts on tapped links. A tap leaves only its URL here, in tap
// order, so a test can check both what ran and how often.
class RecordedTaps : public SegmentActionPort {
public:
    void performAction(const std::shared_ptr<Segment>& segment, const URLBox&) override
    {
        tapped.push_back(segment->url());
    }
    std::vector<QString> tapped;
};

// The label's superview: taps the label passes on end here.
class PassedOn : public View {
public:
    using View::View;
    void touchesEnded(const TouchSet&, TouchEvent*) override { ++ended; }
    int ended = 0;
};

// A view whose text can be copied: its edit menu is a real one, shown over it.
class Copyable : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformEditAction(EditAction action) const override { return action == EditAction::Copy; }
};

SegmentList readLink()
{
    return {std::make_shared<TextSegment>(QStringLiteral("Read ")),
            std::make_shared<URLSegment>(QStringLiteral("www.example.org")),
            std::make_shared<TextSegment>(QStringLiteral(" before the meeting"))};
}

// A picture for the label's background: a pale panel darker on its left half, so its mirror shows.
Image panelPicture()
{
    QImage pixels(40, 20, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor(225, 235, 250));
    // Only columns 0 to 19 of the 40 are repainted, and the right half keeps the pale fill. A
    // picture with equal halves would look the same mirrored and prove nothing.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            pixels.setPixelColor(x, y, QColor(170, 190, 225));
    return Image(pixels);
}

class TextLabelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture keeps its own pointer to the recorder, because the tests read the taps
        // through it after the port has been installed.
        taps = std::make_shared<RecordedTaps>();
        SegmentActionPort::install(taps);
        window = std::make_shared<Window>(QRectF(0, 0, 640, 360));
        window->setBackgroundColor(Color::whiteColor());
        // The superview covers the whole window, so its coordinates equal the window's and a label
        // at (40, 40) starts there in both.
        parent = std::make_shared<PassedOn>(window->bounds());
        parent->setBackgroundColor(Color(0.93, 0.94, 0.96));
        window->addSubview(parent);
    }
    void TearDown() override
    {
        // The menu is shared by the whole process and was given a raw pointer to a view in this
        // window. It is hidden before the window goes, so it is not left showing over a view that
        // is being torn down.
        MenuController::sharedMenuController().setMenuVisible(false);
        window.reset();
        // The port is global too. Clearing it keeps this test's recorder from receiving taps in a
        // later test.
        SegmentActionPort::install(nullptr);
    }

    std::shared_ptr<LinkAwareLabel> addLinkLabel(const QRectF& frame)
    {
        auto label = std::make_shared<LinkAwareLabel>(frame);
        label->setText(std::make_shared<LinkAwareText>(readLink(), Font::systemFont(17)));
        // The insets run top, left, bottom, right: 8 above and below, 12 at either side. The size
        // and position checks below count on these numbers.
        label->setContentInsets({8, 12, 8, 12});
        parent->addSubview(label);
        return label;
    }
    void show()
    {
        window->makeKeyAndVisible();
        // Clicks and screenshots need a window that is really on screen, so this waits for the
        // exposure and does not assume it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    }
    // Draws the label as the screen does and answers where its link lies in the window.
    QPoint linkCentre(LinkAwareLabel& label)
    {
        // The boxes of the links are worked out while drawing. Without a forced redraw they could
        // still describe the layout from before a change of insets.
        label.setNeedsDisplay();
        label.renderImage();
        // With no box there is no link to aim at. The answer (-1, -1) lies outside the window, so
        // a check that the link is inside the label fails and no valid-looking point is used by
        // accident.
        if (label.text()->urlBoxes().empty())
            return QPoint(-1, -1);
        // A null view means window coordinates, which is what click() takes. The first box is
        // enough because the sample text has one link.
        return label.convertPointToView(label.text()->urlBoxes().front()->rect().center(), nullptr).toPoint();
    }
    void click(const QPoint& point) { ptest::clickAt(*window, point, ptest::AfterClick::Nothing); }

    std::shared_ptr<RecordedTaps> taps;
    std::shared_ptr<Window> window;
    std::shared_ptr<PassedOn> parent;
};

} // namespace

TEST_F(TextLabelsTest, ALinkAwareLabelRunsATappedLinkAndPassesOtherTapsOn)
{
    auto label = addLinkLabel(QRectF(40, 40, 420, 60));
    label->setBackgroundImage(panelPicture());
    label->setBackgroundImageHorizontalFlip(true);
    label->setTextColor(Color(0.25, 0.25, 0.25));
    show();
    const QPoint onLink = linkCentre(*label);
    // The label is 420 by 60, so the area inside the insets runs from x 12 to 408 and from y 8 to
    // 52 in its own coordinates.
    ASSERT_TRUE(
        label->bounds().adjusted(12, 8, -12, -8).contains(label->convertPointFromView(onLink, nullptr)))
        << "the link lies inside the insets";

    click(onLink);
    EXPECT_EQ(taps->tapped, (std::vector<QString>{QStringLiteral("http://www.example.org")}));
    EXPECT_EQ(parent->ended, 0) << "a tap on the link stays with the label";

    // The point (20, 24) is 8 points past the left inset, on the word before the link. With the
    // label at (40, 40) it becomes (60, 64) in the window.
    const QPoint onPlainText = label->convertPointToView(QPointF(20, 24), nullptr).toPoint();
    click(onPlainText);
    EXPECT_EQ(taps->tapped.size(), 1u);
    EXPECT_EQ(parent->ended, 1) << "a tap beside the link goes on to the superview";

    // While the edit menu shows, a tap on the link runs nothing and leaves no highlight; the tap
    // also hides the menu.
    auto copyable = std::make_shared<Copyable>(QRectF(40, 200, 200, 40));
    parent->addSubview(copyable);
    // The view has to be first responder before the menu is shown, since it is the one that says
    // Copy can be performed.
    ASSERT_TRUE(copyable->becomeFirstResponder());
    MenuController& menu = MenuController::sharedMenuController();
    menu.setTargetRect(copyable->bounds(), copyable.get());
    menu.setMenuVisible(true);
    ASSERT_TRUE(menu.isMenuVisible());
    click(onLink);
    // Still the one tap from the first click; this click added none.
    EXPECT_EQ(taps->tapped.size(), 1u);
    EXPECT_EQ(label->text()->highlightedSegment(), nullptr);
    // Hiding may finish some time after the click, so the state is polled.
    EXPECT_TRUE(ptest::waitUntil([&] { return !menu.isMenuVisible(); }));

    // The label's colour is the plain text's; links keep the link colour.
    const auto& segments = label->text()->segments();
    EXPECT_EQ(label->text()->colorForTextSegment(*segments[0], label.get()), Color(0.25, 0.25, 0.25));
    // The expected colour comes from a separate text asked without a label, so it cannot have been
    // influenced by the text colour set above.
    EXPECT_EQ(label->text()->colorForTextSegment(*segments[1], label.get()),
              LinkAwareText(readLink(), Font()).colorForTextSegment(*segments[1], nullptr));
    // The mirrored background puts the picture's darker half on the right.
    const Image shot = label->renderImage(1);
    // Both samples are at y 4, above the 8-point top inset, so no glyph can cover them. At scale 1
    // a pixel is a point: x 410 is near the right edge of the 420-wide label and x 4 near the
    // left.
    EXPECT_TRUE(pixels::near(pixels::at(shot, 410, 4), QColor(170, 190, 225), 8));
    EXPECT_TRUE(pixels::near(pixels::at(shot, 4, 4), QColor(225, 235, 250), 8));
    ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("link-aware-label")).isEmpty());
}

TEST_F(TextLabelsTest, ARedrawnLinkAwareLabelAnswersTapsWhereItsLinkIsNow)
{
    auto label = addLinkLabel(QRectF(40, 40, 560, 60));
    show();
    const QPoint before = linkCentre(*label);
    // Six drawings in all by now. If boxes piled up there would be six, and places the link has
    // left would go on answering taps.
    for (int i = 0; i < 5; ++i)
        linkCentre(*label);
    EXPECT_EQ(label->text()->urlBoxes().size(), 1u) << "each drawing keeps its own boxes only";

    // The text moves right; its old place holds plain text now.
    label->setContentInsets({8, 212, 8, 12});
    const QPoint after = linkCentre(*label);
    // The left inset grows from 12 to 212, so the link should move about 200 points. Asking for
    // more than 150 leaves slack for rounding yet keeps the two click points well apart.
    ASSERT_GT(after.x(), before.x() + 150);
    // The old place is clicked first, while the record is still empty, so any entry would have to
    // come from there.
    click(before);
    EXPECT_TRUE(taps->tapped.empty());
    click(after);
    EXPECT_EQ(taps->tapped.size(), 1u);
}

TEST_F(TextLabelsTest, ALinkAwareLabelFitsItsTextWithTheInsets)
{
    auto label = addLinkLabel(QRectF(0, 0, 10, 10));
    const QSizeF text300 = label->text()->size(300);
    const QSizeF text120 = label->text()->size(120);
    ASSERT_GT(text120.height(), text300.height()) << "the narrow width wraps";
    // A zero width returns the offered size untouched. Otherwise the text is wrapped at the full
    // offered width, not the width less the insets, and 24 by 16 is added afterwards. A fractional
    // width is cut down first: 120.7 measures as 120.
    struct Case {
        qreal width;
        QSizeF expected;
    } const cases[] = {
        {0, QSizeF(0, 77)},
        {300, text300 + QSizeF(24, 16)},
        {120.7, text120 + QSizeF(24, 16)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(label->sizeThatFits(QSizeF(c.width, 77)), c.expected) << c.width;

    // Unlike sizeThatFits, sizeToFit adds no insets. The origin stays and the old height of 10
    // plays no part.
    label->setFrame(QRectF(5, 5, 120, 10));
    label->sizeToFit();
    EXPECT_EQ(label->frame(), QRectF(QPointF(5, 5), text120)) << "the text's own size, insets left out";
    label->setFrame(QRectF(5, 5, 0, 10));
    label->sizeToFit();
    EXPECT_EQ(label->frame(), QRectF(5, 5, 0, 10)) << "a label without width keeps its frame";
}

TEST(AttributedStringTest, ALaterAttributeReplacesWhatWasSetOverItsRange)
{
    const Color red = Color::redColor();
    const Color blue = Color::blueColor();
    const Color green = Color::greenColor();
    AttributedString text(QStringLiteral("0123456789"));
    text.setTextColor(red);
    text.setTextColor(blue, TextRange{2, 3});
    text.setTextColor(green, TextRange{4, 4});
    text.setFont(Font::boldSystemFont(20), TextRange{0, 3});
    // Red covers everything, blue takes 2 to 4, then green takes 4 to 7 and so wins character 4
    // from blue. The bold font on 0 to 2 ends inside the blue stretch and splits it, because a run
    // ends wherever any attribute changes. That gives five runs.
    struct Run {
        qsizetype location;
        qsizetype length;
        Color color;
        bool bold;
    } const expected[] = {
        {0, 2, red, true}, {2, 1, blue, true}, {3, 1, blue, false}, {4, 4, green, false}, {8, 2, red, false}};
    const auto runs = text.runs();
    // The loop indexes the expected table by run, so the counts must agree before it starts.
    ASSERT_EQ(runs.size(), std::size(expected));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[i].range, (TextRange{expected[i].location, expected[i].length}));
        EXPECT_EQ(runs[i].color, expected[i].color);
        // A font is present only where one was set; elsewhere the optional stays empty and no
        // default is filled in.
        EXPECT_EQ(runs[i].font.has_value(), expected[i].bold);
        if (runs[i].font) {
            EXPECT_TRUE(runs[i].font->isBold());
            EXPECT_EQ(runs[i].font->pointSize(), 20);
        }
    }

    // A part and a join keep each character's attributes.
    AttributedString joined = text.attributedSubstring(TextRange{3, 3});
    joined.append(text.attributedSubstring(TextRange{0, 1}));
    EXPECT_EQ(joined.string(), QStringLiteral("3450"));
    EXPECT_EQ(joined.textColorAt(0), blue);
    EXPECT_EQ(joined.textColorAt(1), green);
    EXPECT_EQ(joined.textColorAt(3), red);
    EXPECT_TRUE(joined.fontAt(3).has_value());
    EXPECT_FALSE(joined.fontAt(0).has_value());
}

TEST(AttributedStringTest, RangesOutsideTheTextAreCutOrIgnoredWithALogLine)
{
    // The old log file is removed before anything is logged, so the lines found below come from
    // this test.
    Log::shutdown();
    QFile::remove(Log::logFilePath());
    Log::setLevel(Log::Info);
    AttributedString text(QStringLiteral("short"));
    text.setTextColor(Color::redColor(), TextRange{3, 100});
    text.setTextColor(Color::blueColor(), TextRange{9, 1});
    // This range would reach character 0, since -2 plus 3 ends at 1, but a negative start makes
    // the whole range ignored and not trimmed.
    text.setTextAlignment(AttributedString::AlignmentCenter, 4, TextRange{-2, 3});
    EXPECT_EQ(text.textColorAt(4), Color::redColor());
    EXPECT_TRUE(text.textColorAt(2).isNull());
    EXPECT_FALSE(text.paragraphStyleAt(0).has_value());
    // The cut range 3, 100 became 3, 2, which leaves one run without a colour before it and the
    // red one to the end of the text.
    ASSERT_EQ(text.runs().size(), 2u);
    EXPECT_EQ(text.runs().back().range, (TextRange{3, 2}));
    const QString log = Log::logContent();
    EXPECT_TRUE(log.contains(QStringLiteral("attribute range 3, 100 cut to a text of 5 characters")));
    EXPECT_TRUE(log.contains(QStringLiteral("attribute range 9, 1 outside a text of 5 characters, ignored")));
    EXPECT_TRUE(log.contains(QStringLiteral("attribute range -2, 3 outside")));
}

TEST(AttributedStringTest, FontNamesCarryTheirWeightAndSlant)
{
    struct Case {
        Font font;
        QString suffix;
    } const cases[] = {
        {Font::systemFont(14), QString()},
        {Font::boldSystemFont(14), QStringLiteral("-Bold")},
        {Font::italicSystemFont(14), QStringLiteral("-Italic")},
        {Font(Font::systemFamily(), 14, true, true), QStringLiteral("-BoldItalic")},
    };
    for (const Case& c : cases) {
        const QString name = AttributedString::fontName(c.font);
        EXPECT_EQ(name, Font::systemFamily() + c.suffix);
        // The name carries family, weight and slant but no size, so the size is passed separately.
        // Reading it back must also strip the suffix, or the family would differ.
        const Font back = AttributedString::fontWithName(name, 14);
        EXPECT_EQ(back.isBold(), c.font.isBold()) << name.toStdString();
        EXPECT_EQ(back.isItalic(), c.font.isItalic()) << name.toStdString();
        EXPECT_EQ(back.family(), c.font.family());
    }
}

TEST(AttributedStringLabelTest, LabelValuesMapToTheTextEnginesNumbers)
{
    // Each pair is label value, then engine value. 1 and 2 change places, and the values tried
    // outside 0 to 4 become 4.
    const int alignments[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 4}, {-1, 4}, {9, 4}};
    for (const auto& a : alignments)
        EXPECT_EQ(AttributedStringLabel::coreTextAlignment(a[0]), a[1]) << a[0];
    // 0 to 5 pass through unchanged; the values tried outside that range fall back to 0.
    const int modes[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 0}, {-1, 0}};
    for (const auto& m : modes)
        EXPECT_EQ(AttributedStringLabel::coreTextLineBreakMode(m[0]), m[1]) << m[0];
}

TEST_F(TextLabelsTest, AnAttributedLabelDrawsItsRunsInTheirColoursAndAlignment)
{
    auto label = std::make_shared<AttributedStringLabel>(QRectF(40, 130, 560, 60));
    label->setBackgroundColor(Color::clearColor());
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setFont(Font::systemFont(18));
    label->setText(QStringLiteral("Centred: red and blue"));
    label->setTextAlignment(TextAlignment::Center);
    ASSERT_EQ(label->attributedText().paragraphStyleAt(0)->alignment, AttributedString::AlignmentCenter);
    // The colours and font are set on a local string and reach the label only through
    // setAttributedText. Positions 9 to 11 are "red" and 17 to 20 are "blue".
    AttributedString text = label->attributedText();
    text.setTextColor(Color(0.85, 0.1, 0.1), TextRange{9, 3});
    text.setFontFamily(Font::systemFamily(), 26, true, false, TextRange{17, 4});
    text.setTextColor(Color(0.1, 0.2, 0.85), TextRange{17, 4});
    label->setAttributedText(text);
    parent->addSubview(label);

    // The whole text fits one line: one point more than it needs each way.
    const QSizeF natural = label->framesetter().size(100000);
    EXPECT_EQ(label->sizeThatFits(QSizeF(1000, 0)), natural + QSizeF(1, 1));
    const QSizeF wrapped = label->framesetter().size(100);
    EXPECT_EQ(label->sizeThatFits(QSizeF(100, 0)), wrapped + QSizeF(1, 1));
    EXPECT_GT(wrapped.height(), natural.height()) << "a narrow width wraps";
    // The extra point must not push the width past what was offered, so only the height grows
    // here.
    EXPECT_EQ(label->sizeThatFits(QSizeF(wrapped.width(), 0)), QSizeF(wrapped.width(), wrapped.height() + 1))
        << "a width the text fills is kept";

    const Image shot = label->renderImage(1);
    // Counts the pixels in columns x0 up to but not including x1, over the full height, that pass
    // the test.
    auto inkOf = [&shot](int x0, int x1, auto test) {
        int n = 0;
        for (int y = 0; y < int(shot.size().height()); ++y)
            for (int x = x0; x < x1; ++x)
                if (test(pixels::at(shot, x, y)))
                    ++n;
        return n;
    };
    auto isRed = [](const QColor& c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; };
    auto isBlue = [](const QColor& c) { return c.blue() > 150 && c.red() < 90 && c.green() < 110; };
    // The label's background is clear, so opacity alone tells text from empty room.
    auto isInk = [](const QColor& c) { return c.alpha() > 100; };
    EXPECT_GT(inkOf(0, 560, isRed), 20);
    EXPECT_GT(inkOf(0, 560, isBlue), 20);
    // Centred: as much empty room on the left as on the right.
    const int left = (560 - int(natural.width())) / 2;
    // The margin of 2 columns allows for rounding and soft glyph edges. With a text 200 wide, left
    // is 180: columns 0 to 177 and 382 to 559 must be empty, and ink must begin within 180 to 199.
    EXPECT_EQ(inkOf(0, left - 2, isInk), 0);
    EXPECT_EQ(inkOf(560 - left + 2, 560, isInk), 0);
    EXPECT_GT(inkOf(left, left + 20, isInk), 0);
    show();
    ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("attributed-label-runs")).isEmpty());
}

TEST_F(TextLabelsTest, ATruncatingAttributedLabelShortensEachParagraphToItsWidth)
{
    const QString first = QStringLiteral("The first paragraph runs on well past the edge of the label");
    const QString second = QStringLiteral("Short one");
    struct Case {
        LineBreakMode mode;
        bool keepsStart;
        bool keepsEnd;
    } const cases[] = {
        {LineBreakMode::TailTruncation, true, false},
        {LineBreakMode::HeadTruncation, false, true},
        {LineBreakMode::MiddleTruncation, true, true},
    };
    qreal top = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto label = std::make_shared<AttributedStringLabel>(QRectF(40, top, 260, 44));
        label->setBackgroundColor(Color(1, 1, 0.9));
        // The labels stand at y 200, 250 and 300, each 44 high, so all three fit the 360-high
        // window for the screenshot.
        top += 50;
        label->setFont(Font::systemFont(15));
        label->setLineBreakMode(c.mode);
        label->setText(first + QLatin1Char('\n') + second);
        parent->addSubview(label);
        EXPECT_EQ(label->framesetter().displayText(), first + QLatin1Char('\n') + second)
            << "the framesetter keeps the whole text";
        // Shortening happens in a separate text made for a width, which is why the framesetter
        // above still shows the full string.
        LinkAwareText& drawn = label->textForWidth(260);
        const QStringList lines = drawn.displayText().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[1], second) << "a paragraph that fits stays whole";
        // The ellipsis must be the single character U+2026, and there must be exactly one, also
        // when the middle is cut.
        EXPECT_EQ(lines[0].count(QChar(0x2026)), 1);
        EXPECT_EQ(lines[0].startsWith(QStringLiteral("The first")), c.keepsStart);
        EXPECT_EQ(lines[0].endsWith(QStringLiteral("the label")), c.keepsEnd);
        // Measuring at a huge width rules out wrapping, so this is the true length of the longest
        // line. Together the two bounds catch a line that overflows and one cut far more than
        // needed.
        EXPECT_LE(drawn.size(100000).width(), 260) << "the shortened line fits";
        EXPECT_GT(drawn.size(100000).width(), 200) << "and keeps what fits";
        EXPECT_LE(label->sizeThatFits(QSizeF(260, 0)).width(), 260);
        EXPECT_EQ(label->sizeThatFits(QSizeF(260, 0)).height(), 2 * label->framesetter().lineHeight() + 1)
            << "one line per paragraph";
    }
    show();
    ASSERT_FALSE(Screenshot::save(*window, QStringLiteral("attributed-labels")).isEmpty());
}
