/*
 * Checks text that holds links: how it is measured, laid out and drawn, and how touches on its
 * links are answered. Measuring at a width makes a layout that later calls reuse, and the layout
 * counter shows when a new one was needed. Drawing produces the boxes of the links, and touches
 * are looked up in those boxes, so a text has to be drawn before a link can be pressed. A
 * completed tap goes to the installed action port, which the fixture replaces with a recorder. The
 * drawing tests also read the record of cut text to prove that no characters were lost.
 */
#include "content/LinkAwareText.h"
#include "content/Link.h"
#include "content/SegmentActionPort.h"
#include "content/Splice.h"
#include "content/TextSegment.h"
#include "content/URLBox.h"
#include "content/URLSegment.h"
#include "foundation/Log.h"
#include "model/Service.h"
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchEvent.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "AlertAnswering.h"
#include "TestSupport.h"

#include <memory>
#include <vector>

namespace {

// The balloon text font (made once the application exists).
Font textFont()
{
    return Font::systemFont(18);
}

// Takes the place of the real action port and keeps the tapped segments, so a test can count the
// taps and read their addresses without opening anything.
class RecordedTaps : public SegmentActionPort {
public:
    void performAction(const std::shared_ptr<Segment>& segment, const URLBox&) override
    {
        tapped.push_back(segment);
    }
    std::vector<std::shared_ptr<Segment>> tapped;
};

// A view that shows a link-aware text, as a balloon or a detail row does.
class TextHost : public View {
public:
    TextHost(const QRectF& frame, SegmentList segments) : View(frame), text(std::move(segments), textFont())
    {
        setBackgroundColor(Color::whiteColor());
    }
    void drawRect(Graphics& g, const QRectF&) override
    {
        // The boxes come from drawing, so the list is emptied first and then holds only those of
        // the current layout and position. Touches between two drawings use the boxes of the last
        // one.
        text.clearURLBoxes();
        text.drawRect(g, bounds(), this);
    }
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override
    {
        // True means the touch was taken by a link, which now has to be drawn pressed.
        if (text.handleTouchBegan(touches.anyTouch()->locationInView(this), event))
            setNeedsDisplay();
    }
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override
    {
        ended.push_back(text.handleTouchEnded(touches.anyTouch()->locationInView(this), event));
        // Read after the text has seen the touch, so a mark it leaves on the event is included.
        handled.push_back(event->isAlreadyHandled());
        // Redrawn whatever the result, because a touch let go outside the link also ends the
        // highlight.
        setNeedsDisplay();
    }
    LinkAwareText text;
    std::vector<bool> ended;
    std::vector<bool> handled;
};

// Draws the text once into a picture of the rectangle, as its host's drawRect would.
void drawOnce(LinkAwareText& text, const QRectF& rect, View* host = nullptr)
{
    // Eight pixels more than the rectangle's right and bottom edges, so drawing that runs slightly
    // over still lands in the picture.
    QImage image(int(rect.right()) + 8, int(rect.bottom()) + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    Graphics g(&image);
    text.clearURLBoxes();
    text.drawRect(g, rect, host);
}

SegmentList linkBetween(const QString& before, const QString& link, const QString& after)
{
    SegmentList list;
    // An empty part adds no segment, so a link with nothing around it gives a list of one.
    if (!before.isEmpty())
        list.append(std::make_shared<TextSegment>(before));
    list.append(std::make_shared<URLSegment>(link));
    if (!after.isEmpty())
        list.append(std::make_shared<TextSegment>(after));
    return list;
}

// Installs a fresh recorder for each test, so the taps counted in one never include those of
// another.
class LinkAwareTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        taps = std::make_shared<RecordedTaps>();
        SegmentActionPort::install(taps);
    }
    // The port is shared by the whole program, so the recorder is taken out again before the next
    // test.
    void TearDown() override { SegmentActionPort::install(nullptr); }
    std::shared_ptr<RecordedTaps> taps;
};

} // namespace

TEST_F(LinkAwareTextTest, ALinkHasABoxForEachPartOfItsLayout)
{
    // An address without a break opportunity breaks anywhere; the width gives how many lines it
    // takes.
    const QString address = QStringLiteral("www.") + QString(72, QLatin1Char('a')) + QStringLiteral(".org");
    // The width of the address on a single line, from which the widths of the cases are derived.
    const qreal whole = StringDrawing::sizeWithFont(address, textFont()).width();
    // Each width gives a line its share of the address plus 12 points of slack. For an address 800
    // wide, 412 makes two lines, and 212 makes four because three would hold only 636. Boxes count
    // less than lines from four lines on, as the full lines between the first and the last share
    // one.
    struct Case {
        const char* name;
        qreal width;
        int lines;
        int boxes;
    } const cases[] = {
        {"one line", whole + 20, 1, 1},
        {"two lines", std::ceil(whole / 2) + 12, 2, 2},
        {"four lines: a block for the two between", std::ceil(whole / 4) + 12, 4, 3},
    };
    for (const Case& c : cases) {
        LinkAwareText text(linkBetween({}, address, {}), textFont());
        const QSizeF size = text.size(int(c.width));
        // The box checks below rest on this number of lines, so the test stops if the text wraps
        // otherwise.
        ASSERT_EQ(size.height(), c.lines * text.lineHeight()) << c.name;
        const QRectF rect(18, 6, c.width, size.height());
        drawOnce(text, rect);
        ASSERT_EQ(int(text.urlBoxes().size()), c.boxes) << c.name;
        // Boxes are in reading order: the front one starts the link and the back one ends it. On a
        // single line both are the same box.
        const QRectF first = text.urlBoxes().front()->rect();
        const QRectF last = text.urlBoxes().back()->rect();
        EXPECT_EQ(first.x(), rect.x()) << c.name;
        EXPECT_EQ(first.y(), rect.y()) << c.name;
        EXPECT_EQ(last.bottom(), rect.y() + c.lines * text.lineHeight()) << c.name;
        if (c.boxes == 3) {
            EXPECT_EQ(text.urlBoxes()[1]->rect().height(), 2 * text.lineHeight()) << c.name;
        }
        // Each box carries the full address, not the part on its own line, and the scheme that the
        // typed text lacks is put in front.
        for (const auto& box : text.urlBoxes())
            EXPECT_EQ(box->url(), QStringLiteral("http://") + address) << c.name;
    }
}

TEST_F(LinkAwareTextTest, ALinkOnOneLineBoxesItsOwnCharactersOnly)
{
    const QString before = QStringLiteral("see ");
    const QString link = QStringLiteral("www.example.org");
    LinkAwareText text(linkBetween(before, link, QStringLiteral(" today")), textFont());
    const QRectF rect(18, 6, 410, text.size(410).height());
    drawOnce(text, rect);
    ASSERT_EQ(text.urlBoxes().size(), 1u);
    const QRectF box = text.urlBoxes().front()->rect();
    const qreal start = StringDrawing::sizeWithFont(before, textFont()).width();
    // Measured together with the text before it, rather than as a sum of two widths, because that
    // is how the line is set.
    const qreal end = StringDrawing::sizeWithFont(before + link, textFont()).width();
    // From its first character to one point past its last glyph, cut to whole points.
    EXPECT_NEAR(box.left(), rect.x() + start, 1.0);
    EXPECT_NEAR(box.right(), rect.x() + end + 1, 1.0);
    EXPECT_EQ(text.urlBoxes().front()->url(), QStringLiteral("http://www.example.org"));
}

TEST_F(LinkAwareTextTest, ATextWithoutLinksHasNoBoxesAndNoTouchIsTaken)
{
    // The smiley makes this more than plain text, and an emoticon is no link, so it must not get a
    // box either.
    LinkAwareText text(Splice::splice(QStringLiteral("just words :-) and more words"), ServiceJabber),
                       textFont());
    drawOnce(text, QRectF(0, 0, 300, 100));
    EXPECT_TRUE(text.urlBoxes().empty());
    // With no boxes to hit, all three touch calls report that the touch was not taken.
    EXPECT_FALSE(text.handleTouchBegan(QPointF(10, 10), nullptr));
    EXPECT_FALSE(text.handleTouchEnded(QPointF(10, 10), nullptr));
    EXPECT_FALSE(text.handleTouchCancelled(QPointF(10, 10), nullptr));
}

TEST_F(LinkAwareTextTest, ATapOnALinkRunsItOnceAndOnlyWhenItBeganAndEndedThere)
{
    auto window = std::make_shared<Window>(QRectF(0, 0, 500, 200));
    auto host = std::make_shared<TextHost>(
        QRectF(20, 20, 400, 60),
        linkBetween(QStringLiteral("go to "), QStringLiteral("www.example.org"), QStringLiteral(" now")));
    window->addSubview(host);
    window->makeKeyAndVisible();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    // The boxes exist only after the window has drawn the host, which happens in the event loop.
    ptest::waitUntil([&] { return !host->text.urlBoxes().empty(); });
    ASSERT_EQ(host->text.urlBoxes().size(), 1u);
    // Boxes are in the host's coordinates and mouse events in the window's, so the centre is
    // converted.
    const QPoint onLink =
        host->convertPointToView(host->text.urlBoxes().front()->rect().center(), nullptr).toPoint();
    // The host starts 20 below the window's top, so taking off 20 gives the link's own height
    // inside the host. At x = 4 the point is on the words before the link, on the same line.
    const QPoint beside = host->convertPointToView(QPointF(4, onLink.y() - 20), nullptr).toPoint();

    QTest::mousePress(window->widget(), Qt::LeftButton, {}, onLink);
    // The press only highlights. The action waits for the release.
    EXPECT_NE(host->text.highlightedSegment(), nullptr);
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(host->text.highlightedSegment(), nullptr);
    ASSERT_EQ(taps->tapped.size(), 1u);
    EXPECT_EQ(taps->tapped.front()->url(), QStringLiteral("http://www.example.org"));
    EXPECT_EQ(host->ended, (std::vector<bool>{true}));
    EXPECT_EQ(host->handled, (std::vector<bool>{true}));

    // Begun on the link, let go beside it: the highlight goes and nothing runs.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, onLink);
    // Moves off the link first, as a real drag would, so the release is not the first event
    // outside it.
    QTest::mouseMove(window->widget(), beside);
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, beside);
    EXPECT_EQ(host->text.highlightedSegment(), nullptr);
    EXPECT_EQ(taps->tapped.size(), 1u);

    // With touches off the same tap does nothing at all.
    host->text.setTouchEnabled(false);
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(host->text.highlightedSegment(), nullptr);
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(taps->tapped.size(), 1u);
    // One entry for each release: the completed tap, the one let go beside the link, and the one
    // with touches off.
    EXPECT_EQ(host->ended, (std::vector<bool>{true, false, false}));
}

TEST_F(LinkAwareTextTest, APressedLinkIsLoggedAtDebugLevelWithoutItsAddress)
{
    // The level is shared by the whole program, so the old one is kept and put back below.
    const int level = Log::level();
    Log::setLevel(Log::Debug);
    LinkAwareText text(
        linkBetween(QStringLiteral("at "), QStringLiteral("www.private-example.org/secret"), {}), textFont());
    const QRectF rect(0, 0, 400, 40);
    drawOnce(text, rect);
    ASSERT_TRUE(text.handleTouchBegan(text.urlBoxes().front()->rect().center(), nullptr));
    // Drawn again while the link is pressed, so the log also covers the drawing of a highlighted
    // link.
    drawOnce(text, rect);
    const QString log = Log::logContent();
    Log::setLevel(level);
    EXPECT_TRUE(log.contains(QStringLiteral("[d] pressed URLSegment, 30 characters")))
        << log.right(400).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("private-example")));
}

TEST_F(LinkAwareTextTest, TextIsLaidOutOncePerWidthAndNeverTallerThanTheCap)
{
    LinkAwareText text(linkBetween(QStringLiteral("hello "), QStringLiteral("www.example.org"),
                                   QStringLiteral(" and some more words to wrap")),
                       textFont());
    // The measured width is at most what the lines need, so it can be less than the 200 asked for.
    const QSizeF size = text.size(200);
    // The balloon draws at the width the text needs, which breaks the lines the same.
    drawOnce(text, QRectF(18, 6, size.width(), size.height()));
    EXPECT_EQ(text.size(200), size);
    // Drawing at the narrower measured width and asking for 200 again both reuse the first layout.
    EXPECT_EQ(text.layoutCount(), 1);
    // A different width can wrap differently, so this one has to lay the text out again.
    text.size(120);
    EXPECT_EQ(text.layoutCount(), 2);

    QStringList words;
    for (int i = 0; i < 5000; ++i)
        words << QStringLiteral("word");
    LinkAwareText tall({std::make_shared<TextSegment>(words.join(QLatin1Char(' ')))}, textFont());
    const QSizeF capped = tall.size(300);
    EXPECT_LE(capped.height(), LinkAwareText::kMaxHeight);
    // The height is cut to whole lines, so no line is sliced at the bottom. With a cap of 1000 and
    // lines of 21 that would be 47 lines, or 987.
    EXPECT_EQ(capped.height(), (LinkAwareText::kMaxHeight / tall.lineHeight()) * tall.lineHeight());
}

namespace {

// A link that asks before it opens, as a segment kind may.
class AskingLink : public URLSegment {
public:
    using URLSegment::URLSegment;
    // Returning true with both strings filled makes a tap show an alert first, and the action then
    // depends on the answer.
    bool getPromptTitle(QString* title, QString* text) const override
    {
        *title = QStringLiteral("Open this?");
        *text = QStringLiteral("It leaves the chat.");
        return true;
    }
};

} // namespace

TEST_F(LinkAwareTextTest, ALinkThatAsksFirstOpensOnlyOnYes)
{
    // Lets alerts come and go without a running animation, so the loop below need not wait for
    // one. The setting is shared by all views and is switched back at the end.
    View::setAnimationsFinishAtOnce(true);
    auto window = std::make_shared<Window>(QRectF(0, 0, 600, 400));
    auto host = std::make_shared<TextHost>(QRectF(20, 20, 400, 60), SegmentList{std::make_shared<AskingLink>(
                                                                        QStringLiteral("www.example.org"))});
    window->addSubview(host);
    window->makeKeyAndVisible();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    ASSERT_TRUE(ptest::waitUntil([&] { return !host->text.urlBoxes().empty(); }));
    const QPoint onLink =
        host->convertPointToView(host->text.urlBoxes().front()->rect().center(), nullptr).toPoint();
    // "No" has to come first: in the second round the list of taps is still checked to be empty,
    // which proves that "No" ran nothing.
    for (const char* answer : {"No", "Yes"}) {
        QTest::mouseClick(window->widget(), Qt::LeftButton, {}, onLink);
        ASSERT_NE(ptest::showingAlert(), nullptr) << answer;
        EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Open this?"));
        EXPECT_TRUE(taps->tapped.empty()) << "nothing runs before the answer";
        ASSERT_TRUE(ptest::answerAlert(QString::fromLatin1(answer)));
        // The alert must be gone before the next click, or the click would not reach the link.
        ptest::waitUntil([&] { return ptest::showingAlert() == nullptr; });
    }
    EXPECT_EQ(taps->tapped.size(), 1u);
    View::setAnimationsFinishAtOnce(false);
}

TEST_F(LinkAwareTextTest, ThePressedLinkPictureIsASmallDarkRoundedRectangle)
{
    const Image picture = Link::highlightedBackground();
    EXPECT_EQ(picture.size(), QSizeF(12, 12));
    // The caps keep the rounded corners at their size when the picture is stretched over a link's
    // box.
    EXPECT_EQ(picture.leftCapWidth(), 5);
    EXPECT_EQ(picture.topCapHeight(), 5);
    // The picture is made once and shared, so asking again gives the same object.
    EXPECT_TRUE(picture.isSameObject(Link::highlightedBackground()));
    const QImage pixels = picture.qimage();
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0) << "a rounded corner";
    // An alpha of 77 is 30 percent of 255. The middle is found from the pixel size, so the check
    // does not depend on the picture's scale.
    EXPECT_NEAR(qAlpha(pixels.pixel(pixels.width() / 2, pixels.height() / 2)), 77, 3);
    Link link;
    link.setEnabled(false);
    // Disabling changes the colour of the normal state itself, so that is the state asked for
    // here. Black is used until another disabled colour is set.
    EXPECT_EQ(link.titleColorForState(ControlStateNormal), Color::blackColor());
    link.setDisabledTextColor(Color::grayColor());
    // Called again on a link that is already disabled, so that the new colour is applied.
    link.setEnabled(false);
    EXPECT_EQ(link.titleColorForState(ControlStateNormal), Color::grayColor());
    link.setEnabled(true);
    // Enabling brings the link colour back, although the normal colour was replaced twice.
    EXPECT_EQ(link.titleColorForState(ControlStateNormal), Link::linkColor());
}

// The link-aware text of balloons: measured at a width, drawn into a box of the measured size
// (whole or fractional, after another width was laid out) it shows every character.
TEST(LinkAwareTextWhole, LinkAwareTextDrawnIntoItsMeasuredSizeDrawsAllOfIt)
{
    const char* texts[] = {
        "that is ok",  "let me check", "ok", "alpha bravo zq1xmark", "I will call you after work",
        "(on my way) "};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        LinkAwareText text({std::make_shared<TextSegment>(QString::fromUtf8(t))}, Font::systemFont(18));
        for (const int width : {410, 445, 120}) {
            const QSizeF size = text.size(width);
            // The layout dropped between measuring and drawing, as a new font or a resize does:
            // the drawing lays the text out again at the measured width.
            text.setFont(text.font());
            for (const qreal x : {18.0, 18.5}) {
                // Empties the record, so what is taken after the drawing comes from this drawing
                // alone.
                CutTextRecord::take();
                Graphics::beginImageContext(QSizeF(600, 300), true, 1);
                text.drawRect(*Graphics::current(), QRectF(QPointF(x, 6), size), nullptr);
                Graphics::endImageContext();
                // An entry is a text that was drawn with less than all of its characters, so a
                // single one fails the test.
                for (const CutTextRecord::Entry& e : CutTextRecord::take())
                    ADD_FAILURE() << "at " << width << ": \"" << e.text.toStdString() << "\" drawn as \""
                                  << e.shown.toStdString() << "\"";
            }
        }
    }
}

// Balloons are measured by the link-aware text and plain labels by the kit's string drawing: one
// rule for the width a text needs and the width its lines wrap at, so the same text measures
// alike in both, and a box framed a hair under its measured width holds the measured lines
// without being laid out again.
TEST(LinkAwareTextWhole, MeasuresAsTheKitDoesAndItsMeasuredBoxHoldsItsLines)
{
    // Right-to-left and mixed texts are included because their lines are ordered and measured
    // differently from plain Latin ones.
    const char* texts[] = {"that is ok", "see you at the bar", "half and half",
                           "שלום, מה שלומך היום? אני בסדר",
                           "مرحبا كيف حالك اليوم", "ok then שלום עליכם friend"};
    const Font font = Font::systemFont(18);
    for (const char* t : texts) {
        for (const int width : {410, 120}) {
            SCOPED_TRACE(std::string(t) + " at " + std::to_string(width));
            const QString s = QString::fromUtf8(t);
            LinkAwareText text({std::make_shared<TextSegment>(s)}, font);
            const QSizeF size = text.size(width);
            // The height of 1000 is far more than these short texts need, so only the width limits
            // the kit's result.
            EXPECT_EQ(size, StringDrawing::sizeWithFont(s, font, QSizeF(width, 1000)));
            const int laidOut = text.layoutCount();
            // Each amount is under one point, the most a frame loses when its width is cut to
            // whole points.
            for (const qreal under : {0.25, 0.5, 0.75}) {
                CutTextRecord::take();
                Graphics::beginImageContext(QSizeF(600, 300), true, 1);
                text.drawRect(*Graphics::current(),
                              QRectF(QPointF(18.5, 6), QSizeF(size.width() - under, size.height())), nullptr);
                Graphics::endImageContext();
                for (const CutTextRecord::Entry& e : CutTextRecord::take())
                    ADD_FAILURE() << "\"" << e.text.toStdString() << "\" drawn as \"" << e.shown.toStdString()
                                  << "\"";
                // A new layout at the slightly smaller width could push the last word to another
                // line, which the measured height has no room for.
                EXPECT_EQ(text.layoutCount(), laidOut) << under << " under the measured width";
            }
        }
    }
}

TEST_F(LinkAwareTextTest, AnEndlessLinkIsLaidOutWithItsOwnCharactersAndTheTextAfterItFollowsIt)
{
    const QString address = QStringLiteral("www.") + QString(3000, QLatin1Char('a')) + QStringLiteral(".org");
    LinkAwareText text(linkBetween(QStringLiteral("see "), address, QStringLiteral(" now")), textFont());
    const int width = 300;
    const QSizeF size = text.size(width);
    // Makes sure that the link really runs over many lines, and the next check that the height cap
    // cuts nothing off.
    ASSERT_GT(size.height(), 20 * text.lineHeight());
    ASSERT_LT(size.height(), LinkAwareText::kMaxHeight);
    const QRectF rect(18, 6, width, size.height());
    // Keeping whole texts is switched on just for this drawing, and the record is taken before it
    // is switched off.
    CutTextRecord::setKeepingWhole(true);
    drawOnce(text, rect);
    const std::vector<CutTextRecord::Entry> whole = CutTextRecord::takeWhole();
    CutTextRecord::setKeepingWhole(false);
    // The three segments are drawn as one text, so there is one entry.
    ASSERT_EQ(whole.size(), 1u);
    // Every character of it, in order; the blanks where lines wrap hang outside them.
    QString shown = whole.front().shown;
    // Line breaks and blanks are dropped before comparing, which is why the expected text has none
    // around the address.
    shown.remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    EXPECT_EQ(shown, QStringLiteral("see") + address + QStringLiteral("now"));
    // The link's boxes run down to its last line, where " now" follows it.
    ASSERT_FALSE(text.urlBoxes().empty());
    const QRectF first = text.urlBoxes().front()->rect();
    const QRectF last = text.urlBoxes().back()->rect();
    EXPECT_GE(first.y(), rect.y());
    // The link's last line is also the text's last line, so the word after the link did not move
    // to a line of its own.
    EXPECT_EQ(last.bottom(), rect.bottom());
    // Leaves room for " now" to the right of the link. The extra point allows for the box reaching
    // one point past the last glyph.
    EXPECT_LT(last.right(), rect.right() - StringDrawing::sizeWithFont(QStringLiteral(" now"), textFont()).width() + 1);
    for (const auto& box : text.urlBoxes())
        EXPECT_EQ(box->url(), QStringLiteral("http://") + address);
}

// A line is as tall as a blank set in the font, and with segment styles in the tallest font used.
TEST(LinkAwareTextWhole, ALineIsAsTallAsABlankInTheTallestFont)
{
    const auto blank = [](const Font& font) {
        // Cut to a whole number, as the line height is.
        return int(StringDrawing::sizeWithFont(QStringLiteral(" "), font).height());
    };
    for (const Font& font : {Font::systemFont(9), Font::systemFont(15), Font::boldSystemFont(17.5),
                             Font::italicSystemFont(31), Font(QStringLiteral("DejaVu Serif"), 13)}) {
        SCOPED_TRACE(font.pointSize());
        LinkAwareText text({std::make_shared<TextSegment>(QStringLiteral("a b")),
                            std::make_shared<TextSegment>(QStringLiteral(" c"))},
                           font);
        EXPECT_EQ(text.lineHeight(), blank(font));
        const Font tall = Font::boldSystemFont(font.pointSize() * 2);
        // One style for each segment: the empty first one leaves the text's font in use, and the
        // second doubles the size.
        text.setSegmentStyles({{}, {tall, Color()}});
        EXPECT_EQ(text.lineHeight(), blank(tall));
        // Three times the size is taller than the doubled style, so the line height must follow
        // the text's font again. From 15 points the style is 30 and the new font 45.
        text.setFont(font.withSize(font.pointSize() * 3));
        EXPECT_EQ(text.lineHeight(), blank(font.withSize(font.pointSize() * 3)));
    }
}

// A row's height is asked first and its width only once it shows: the size is then the one a
// text measured at once has, and neither needs the text laid out again.
TEST(LinkAwareTextWhole, TheHeightAloneAndTheSizeAfterItMeasureAsTheSizeAlone)
{
    const char* texts[] = {
        "ok", "flood0 12345", "I will call you after work, see www.example.org",
        "a somewhat longer message that wraps over more than one line at the narrow width"};
    for (const char* t : texts) {
        for (const int width : {60, 120, 445}) {
            SCOPED_TRACE(std::string(t) + " at " + std::to_string(width));
            const SegmentList segments = Splice::splice(QString::fromUtf8(t), ServiceJabber);
            LinkAwareText once(segments, Font::systemFont(16));
            const QSizeF size = once.size(width);
            // A second text with the same segments, so it cannot profit from the layout the first
            // one made.
            LinkAwareText asked(segments, Font::systemFont(16));
            EXPECT_EQ(asked.height(width), size.height());
            EXPECT_EQ(asked.size(width), size);
            // Either the height made the layout and the size reused it, or the height needed none
            // and the size made it. Both add up to one.
            EXPECT_EQ(asked.layoutCount(), 1);
        }
    }
}

// A row's height comes without a layout when the text is surely one line; whether or not it
// does, it is the height the laid-out text has, at every width from narrow to wide.
TEST(LinkAwareTextWhole, TheHeightAloneIsTheLaidOutHeightAtEveryWidth)
{
    // Chosen for what can upset a guess at the width: line breaks, tabs, very wide and very narrow
    // letters, ligatures and kerning, combining marks, other scripts and directions, and blanks at
    // the end.
    const char* texts[] = {"ok",
                           "flood0 12345",
                           "I will call you after work, see www.example.org",
                           "mail me at someone@example.org or call 555 0100",
                           "smile :) and again :D :-P",
                           "two\nlines",
                           "a\r\nb",
                           "tab\there",
                           "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
                           "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii",
                           "ffi fl AV To Wa kerning pairs, ﬁne",
                           "café naïve e\u0301 a\u0308 Ωμέγα Привет",
                           "שלום, מה שלומך היום?",
                           "ok then שלום עליכם friend",
                           "مرحبا كيف حالك",
                           "全角の文字は幅が広い、テキスト",
                           "emoji \U0001F600 here",
                           "trailing blanks          "};
    for (const Font& font : {Font::systemFont(16), Font::italicSystemFont(16), Font::boldSystemFont(23)}) {
        for (const char* t : texts) {
            const SegmentList segments = Splice::splice(QString::fromUtf8(t), ServiceJabber);
            // Steps of three from 8 to 458 pass through the widths where a text goes from one line
            // to two, where a wrong guess would show.
            for (int width = 8; width <= 460; width += 3) {
                SCOPED_TRACE(std::string(t) + " at " + std::to_string(width));
                // Both texts are new at each width, so no kept layout can answer for the height.
                LinkAwareText laid(segments, font);
                LinkAwareText asked(segments, font);
                // Stops at the first difference, since one mistake would otherwise repeat over
                // many widths.
                ASSERT_EQ(asked.height(width), laid.size(width).height());
            }
        }
    }
    // The everyday case takes no layout at all.
    LinkAwareText flood(Splice::splice(QStringLiteral("flood0 12345"), ServiceJabber), Font::systemFont(16));
    // At 220 the short text clearly fits, so the height is that of one line and the counter stays
    // at zero.
    EXPECT_EQ(flood.height(220), flood.lineHeight());
    EXPECT_EQ(flood.layoutCount(), 0);
}
