/*
 * Checks fonts and StringDrawing, the measuring and drawing of text. Expected sizes are derived
 * from the font's own metrics and not written as fixed numbers: widths are compared with advances
 * that are mostly rounded up, heights with multiples of the line height. Drawing is checked in two
 * ways, by the ink found in an ImageContext and by the text position left behind in its Graphics,
 * which stands at the end of the last line on its baseline. Later cases cover very long words,
 * which are laid out with extra break characters, and scripts drawn by fallback fonts.
 */
#include "platform/graphics/Color.h"
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/StringDrawing.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

#include "PixelSupport.h"

namespace {

// The exact, unrounded width of the text on one line, the yardstick for the sizes below.
qreal advance(const QString& text, const Font& font)
{
    return font.metrics().horizontalAdvance(text);
}

// The extent of the pixels with some ink.
QRect inkBounds(const Image& image)
{
    // Starts as a null rectangle, which united() ignores, so the box is made of inked pixels alone
    // and stays empty for a blank picture.
    QRect box;
    const QImage& q = image.qimage();
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x)
            if (qAlpha(q.pixel(x, y)) > 0)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

} // namespace

TEST(Font, SystemFontIsDejaVuWithWholeLineHeights)
{
    const Font font = Font::systemFont(18);
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.pointSize(), 18.0);
    EXPECT_EQ(font.qfont().pixelSize(), 18);
    EXPECT_GT(font.ascender(), 0);
    EXPECT_LT(font.descender(), 0);
    EXPECT_GE(font.leading(), 0);
    EXPECT_EQ(font.lineHeight(), std::ceil(font.lineHeight()));
    // The descender is negative, so subtracting it adds the depth below the baseline. The line
    // height is at least that sum and less than one point above it with the leading added, which
    // leaves room only for rounding up.
    EXPECT_GE(font.lineHeight(), font.ascender() - font.descender());
    EXPECT_LT(font.lineHeight(), font.ascender() - font.descender() + font.leading() + 1);

    const Font bold = Font::boldSystemFont(18);
    const Font italic = Font::italicSystemFont(18);
    EXPECT_TRUE(bold.isBold());
    EXPECT_TRUE(italic.isItalic());
    // A bold face that wasn't found would measure the same as the regular one, so the wider
    // advance shows that a different face is in use.
    EXPECT_GT(advance(QStringLiteral("Pellune messages"), bold),
              advance(QStringLiteral("Pellune messages"), font));
    EXPECT_EQ(font.withSize(9).pointSize(), 9.0);
    EXPECT_EQ(font, Font::systemFont(18));
    EXPECT_NE(font, bold);
}

TEST(StringDrawing, OneLineSizeIsTheAdvanceRoundedUp)
{
    const Font font = Font::systemFont(14);
    const QString text = QStringLiteral("Hello, world");
    const QSizeF size = StringDrawing::sizeWithFont(text, font);
    // Rounding up matters to callers who lay the text out again in the size they got: a width
    // rounded down would be too narrow for it.
    EXPECT_EQ(size.width(), std::ceil(advance(text, font)));
    EXPECT_EQ(size.height(), font.lineHeight());
    // A blank has a width and a line; nothing has neither. No-break spaces keep their room.
    EXPECT_GT(StringDrawing::sizeWithFont(QStringLiteral(" "), font).width(), 0);
    EXPECT_EQ(StringDrawing::sizeWithFont(QStringLiteral(" "), font).height(), font.lineHeight());
    EXPECT_EQ(StringDrawing::sizeWithFont(QString(), font), QSizeF(0, 0));
    // The no-break spaces stand at the end, where the width of ordinary spaces might be dropped;
    // their full advance has to count.
    const QString room = QStringLiteral("ab") + QString(3, QChar(0x00A0));
    EXPECT_EQ(StringDrawing::sizeWithFont(room, font).width(), std::ceil(advance(room, font)));
    // One-line forms put line feeds on the line as blanks.
    EXPECT_EQ(StringDrawing::sizeWithFont(QStringLiteral("ab\ncd"), font).height(), font.lineHeight());
}

TEST(StringDrawing, WrapsAtWordsWithinTheWidth)
{
    const Font font = Font::systemFont(16);
    const qreal L = font.lineHeight();
    const QString text = QStringLiteral("alpha beta gamma");
    const qreal twoWords = advance(QStringLiteral("alpha beta"), font);
    // The 2 extra points hold "alpha beta" but not "gamma". The height of 4000 is far more than
    // needed, so only the width decides. The space at the break doesn't count: the width is that
    // of the two words.
    const QSizeF size = StringDrawing::sizeWithFont(text, font, QSizeF(twoWords + 2, 4000));
    EXPECT_EQ(size.height(), 2 * L);
    EXPECT_EQ(size.width(), std::ceil(twoWords));

    const QPointF end = StringDrawing::endPositionInRect(text, QRectF(10, 20, twoWords + 2, 4000), font);
    // The end lies after "gamma" on the second line: x is the rectangle's left plus that word's
    // advance, y its top plus one line height and the ascender.
    EXPECT_NEAR(end.x(), 10 + advance(QStringLiteral("gamma"), font), 0.01);
    EXPECT_NEAR(end.y(), 20 + L + font.ascender(), 0.01);

    // A word longer than the line breaks inside it; character wrap breaks anywhere.
    const QString word(26, QLatin1Char('a'));
    // Room for 13 letters and one point more, so 26 letters make exactly two lines.
    const qreal half = advance(QString(13, QLatin1Char('a')), font) + 1;
    EXPECT_EQ(StringDrawing::sizeWithFont(word, font, QSizeF(half, 4000)).height(), 2 * L);
    // The width holds "aaa bbb", so the lines are "aaa bbb" and "bbb". Breaking at the word would
    // put all six letters on the second line and give a smaller width.
    const QSizeF chars = StringDrawing::sizeWithFont(
        QStringLiteral("aaa bbbbbb"), font, QSizeF(advance(QStringLiteral("aaa bbb"), font) + 1, 4000),
        LineBreakMode::CharacterWrap);
    EXPECT_EQ(chars.height(), 2 * L);
    EXPECT_EQ(chars.width(), std::ceil(advance(QStringLiteral("aaa bbb"), font)));

    // Line feeds (and CR LF) break lines.
    EXPECT_EQ(StringDrawing::sizeWithFont(QStringLiteral("a\nb\r\nc"), font, QSizeF(500, 4000)).height(),
              3 * L);
}

TEST(StringDrawing, HeightKeepsWholeLinesAndTruncatesTheLast)
{
    const Font font = Font::systemFont(14);
    const qreal L = font.lineHeight();
    const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    const qreal width = advance(QStringLiteral("one two three"), font) + 1;
    const QSizeF all = StringDrawing::sizeWithFont(text, font, QSizeF(width, 4000));
    // Makes sure the text needs more than three lines, so that the height limits below really cut
    // something.
    ASSERT_GT(all.height(), 3 * L);
    // Half a line is not shown: 2.5 line heights hold two lines.
    EXPECT_EQ(StringDrawing::sizeWithFont(text, font, QSizeF(width, 2.5 * L)).height(), 2 * L);
    // Never less than a line, and never above the height asked.
    EXPECT_EQ(StringDrawing::sizeWithFont(text, font, QSizeF(width, 3)).height(), L);
    // Here the text is long enough to run past 4000, so the limit itself is tested.
    EXPECT_LE(StringDrawing::sizeWithFont(text.repeated(200), font, QSizeF(width, 4000)).height(), 4000);

    const QSizeF tail =
        StringDrawing::sizeWithFont(text, font, QSizeF(width, 2 * L), LineBreakMode::TailTruncation);
    EXPECT_EQ(tail.height(), 2 * L);
    EXPECT_LE(tail.width(), width);
    // The last line ends with the ellipsis, after the text that fits.
    const QPointF end = StringDrawing::endPositionInRect(text, QRectF(0, 0, width, 2 * L), font,
                                                         LineBreakMode::TailTruncation);
    EXPECT_NEAR(end.y(), L + font.ascender(), 0.01);
    // The cut line must be nearly full: if more than a wide letter and the ellipsis were left
    // over, another character could have been kept.
    EXPECT_GT(end.x(), width - advance(QStringLiteral("W\u2026"), font));
    EXPECT_LE(end.x(), width);
}

TEST(StringDrawing, TruncationModesKeepOneLineWithinItsWidth)
{
    const Font font = Font::systemFont(15);
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog");
    const qreal limit = 120;
    // The text has to be too long, or no mode would have anything to cut.
    ASSERT_GT(advance(text, font), limit);
    const QString ellipsis(QChar(0x2026));
    struct Case {
        LineBreakMode mode;
        Qt::TextElideMode qt;
    };
    for (const Case c : {Case{LineBreakMode::TailTruncation, Qt::ElideRight},
                         Case{LineBreakMode::HeadTruncation, Qt::ElideLeft},
                         Case{LineBreakMode::MiddleTruncation, Qt::ElideMiddle}}) {
        const QSizeF size = StringDrawing::sizeWithFont(text, font, limit, c.mode);
        EXPECT_EQ(size.height(), font.lineHeight());
        EXPECT_LE(size.width(), limit);
        // The lower bound keeps a mode from passing by dropping far too much: the room left must
        // be less than a wide letter plus the ellipsis.
        EXPECT_GT(size.width(), limit - advance(QStringLiteral("W") + ellipsis, font));
    }
    // Clip cuts at the width; word wrap keeps the words that fit.
    EXPECT_EQ(StringDrawing::sizeWithFont(text, font, limit, LineBreakMode::Clip).width(), limit);
    const QSizeF words = StringDrawing::sizeWithFont(text, font, limit, LineBreakMode::WordWrap);
    // As wide as the words need to stay whole when laid out again at that width: their advance,
    // and the ink of the "k" past it.
    EXPECT_GE(words.width(), std::ceil(advance(QStringLiteral("The quick"), font)));
    EXPECT_LE(words.width(), std::ceil(advance(QStringLiteral("The quick"), font)) + 1);
    // Measuring the kept words in the width just returned has to give the same size back; a width
    // slightly too small would drop a word on the second pass.
    EXPECT_EQ(StringDrawing::sizeWithFont(QStringLiteral("The quick"), font, words.width(),
                                          LineBreakMode::WordWrap),
              words);
    // Text that fits is left whole.
    EXPECT_EQ(StringDrawing::sizeWithFont(QStringLiteral("fox"), font, limit, LineBreakMode::TailTruncation)
                  .width(),
              std::ceil(advance(QStringLiteral("fox"), font)));
}

TEST(StringDrawing, ShrinksToTheMinimumFontSizeBeforeTruncating)
{
    const Font font = Font::boldSystemFont(16);
    const QString text = QStringLiteral("Conversation with everybody");
    const qreal at13 = advance(text, font.withSize(13));
    // The width offered below is at13 + 0.5. Size 13 fits in it and 14 doesn't, so the search from
    // 16 downwards has one right answer.
    ASSERT_GT(advance(text, font.withSize(14)), at13 + 0.5);

    qreal actual = 0;
    const QSizeF fitted =
        StringDrawing::sizeWithFont(text, font, 10, &actual, at13 + 0.5, LineBreakMode::TailTruncation);
    EXPECT_EQ(actual, 13.0);
    // The width is rounded up but never beyond what was offered. With an advance of 100.2 the
    // rounded width would be 101, the offer is 100.7, and the result is 100.7.
    EXPECT_EQ(fitted.width(),
              std::min(at13 + 0.5, StringDrawing::sizeWithFont(text, font.withSize(13)).width()));
    EXPECT_EQ(fitted.height(), font.withSize(13).lineHeight());

    // Too long even at the minimum: minimum size, then truncated to the width.
    const QSizeF cut =
        StringDrawing::sizeWithFont(text, font, 12, &actual, 60, LineBreakMode::TailTruncation);
    // The search stops at the minimum even though the text is still too wide; the truncation does
    // the rest.
    EXPECT_EQ(actual, 12.0);
    EXPECT_LE(cut.width(), 60);

    // Fits as asked: no shrinking.
    StringDrawing::sizeWithFont(QStringLiteral("Hi"), font, 10, &actual, 300, LineBreakMode::TailTruncation);
    // The minimum of 10 is only a floor: the size asked for comes back when the text fits in it.
    EXPECT_EQ(actual, 16.0);

    // Drawn with aligned baselines, the smaller text sits on the asked font's baseline.
    ImageContext context(QSizeF(200, 40), false, 1);
    for (const BaselineAdjustment adjustment :
         {BaselineAdjustment::AlignBaselines, BaselineAdjustment::AlignCenters, BaselineAdjustment::None}) {
        StringDrawing::drawAtPoint(context.graphics(), text, QPointF(4, 5), at13 + 0.5, font, 10, &actual,
                                   LineBreakMode::TailTruncation, adjustment);
        // drawAtPoint() has just written the size it used to actual, so the expected baseline
        // follows that font.
        const Font used = font.withSize(actual);
        // With no adjustment the smaller text hangs from the given point by its own ascender.
        // Aligned baselines use the larger font's ascender instead, and centring moves the text
        // down by half the difference in line height: heights of 19 and 16 would give 1.5.
        qreal baseline = 5 + used.ascender();
        if (adjustment == BaselineAdjustment::AlignBaselines)
            baseline = 5 + font.ascender();
        else if (adjustment == BaselineAdjustment::AlignCenters)
            baseline = 5 + (font.lineHeight() - used.lineHeight()) / 2 + used.ascender();
        EXPECT_NEAR(context.graphics().textPosition().y(), baseline, 0.01);
        // The pen moves by the exact advance, not by the rounded width that the call returns.
        EXPECT_NEAR(context.graphics().textPosition().x(), 4 + at13, 0.01);
    }
}

TEST(StringDrawing, DrawsInTheFillColourInsideItsSizeAndAlignment)
{
    const Font font = Font::systemFont(20);
    ImageContext context(QSizeF(200, 60), false, 1);
    Graphics& g = context.graphics();
    g.setFillColor(Color::redColor());
    const QSizeF size = StringDrawing::drawAtPoint(g, QStringLiteral("Hello"), QPointF(10, 5), font);
    const QRect ink = inkBounds(context.image());
    ASSERT_FALSE(ink.isEmpty());
    // One pixel of slack on each side allows for smoothed edges and glyphs that reach slightly
    // past their advance.
    EXPECT_TRUE(QRectF(10, 5, size.width(), size.height()).adjusted(-1, -1, 1, 1).contains(QRectF(ink)));
    EXPECT_NEAR(g.textPosition().x(), 10 + advance(QStringLiteral("Hello"), font), 0.01);
    EXPECT_NEAR(g.textPosition().y(), 5 + font.ascender(), 0.01);
    // The ink is red.
    int red = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x) {
            const QColor c = pixels::at(context.image(), x, y);
            // Only nearly solid pixels are judged, because the colour of faint edge pixels is too
            // coarse to compare. The expected colour borrows the pixel's own alpha, so only the
            // hue is tested.
            if (c.alpha() > 200) {
                EXPECT_TRUE(pixels::near(c, QColor(255, 0, 0, c.alpha()), 4));
                ++red;
            }
        }
    // Without enough solid pixels the loop above would pass having checked nothing.
    EXPECT_GT(red, 10);

    ImageContext right(QSizeF(200, 60), false, 1);
    const QSizeF hi = StringDrawing::drawInRect(right.graphics(), QStringLiteral("Hi"), QRectF(0, 0, 200, 60),
                                                font, LineBreakMode::WordWrap, TextAlignment::Right);
    const QRect rightInk = inkBounds(right.image());
    // Ink may start no further left than the text's width from the right edge, give or take a
    // pixel.
    EXPECT_GE(rightInk.left(), 200 - hi.width() - 1);
    EXPECT_NEAR(right.graphics().textPosition().x(), 200, 0.5);

    // The current context is used when none is given.
    ImageContext current(QSizeF(100, 30), false, 1);
    // The stack holds a pointer to this local context's graphics, so the push has to be undone
    // before the context goes away.
    Graphics::pushContext(&current.graphics());
    StringDrawing::drawInRect(QStringLiteral("Hi"), QRectF(0, 0, 100, 30), font);
    Graphics::popContext();
    EXPECT_GT(pixels::inked(current.image(), QRect(0, 0, 100, 30)), 0);
}

TEST(StringDrawing, TextShadowFallsBelowTheGlyphs)
{
    const Font font = Font::boldSystemFont(20);
    ImageContext context(QSizeF(100, 40), false, 1);
    Graphics& g = context.graphics();
    // With no blur and an offset of 10 points down, the shadow is a sharp blue copy. The red
    // glyphs cover its upper part, and what shows below them is counted.
    g.setShadow(QSizeF(0, 10), 0, Color::blueColor());
    g.setFillColor(Color::redColor());
    StringDrawing::drawAtPoint(g, QStringLiteral("III"), QPointF(5, 0), font);
    int blue = 0;
    const QImage& q = context.image().qimage();
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x)
            if (pixels::near(q.pixelColor(x, y), Qt::blue, 10))
                ++blue;
    // Fewer pixels than this could be stray edges; the upright strokes leave solid blue below
    // them.
    EXPECT_GT(blue, 20);
}

TEST(StringDrawing, AnEndlessWordGetsBreaksEveryFewHundredCharactersMappedBackToItsOwn)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype breaks;
    };
    const QString pair = QString::fromUtf8("\xf0\x9f\x98\x80"); // one character in two units
    // A word of k full runs is cut into k pieces and so gets k - 1 breaks, which is where the
    // count for 65,536 comes from. The length of a run and one more mark the exact boundary
    // between no break and one.
    const Case cases[] = {
        {"a short text", QStringLiteral("a few words of a chat"), 0},
        {"a word of exactly the longest run", QString(StringDrawing::kEndlessWord, QLatin1Char('x')), 0},
        {"one word past it", QString(StringDrawing::kEndlessWord + 1, QLatin1Char('x')), 1},
        {"words between spaces", (QString(200, QLatin1Char('x')) + QLatin1Char(' ')).repeated(10), 0},
        {"an endless word of 65,536", QString(65536, QLatin1Char('x')), 65536 / StringDrawing::kEndlessWord - 1},
        {"surrogate pairs", pair.repeated(400), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> toText;
        // The result may be longer than the text. toText gives, for each position in it, the
        // matching position in the original.
        const QString laid = StringDrawing::withBreaksInEndlessWords(c.text, &toText);
        const qsizetype added = laid.size() - c.text.size();
        if (c.breaks > 0) {
            EXPECT_EQ(added, c.breaks);
        } else if (QString(c.name) != QLatin1String("surrogate pairs")) {
            // The surrogate pairs are left out of this check: their number of breaks isn't fixed
            // here, only that no pair is split and that the text can be recovered.
            EXPECT_EQ(laid, c.text);
        }
        // There is one entry more than characters, so the position after the last one maps to the
        // end of the text.
        ASSERT_EQ(toText.size(), size_t(laid.size()) + 1);
        EXPECT_EQ(toText.back(), int(c.text.size()));
        QString without;
        for (qsizetype i = 0; i < laid.size(); ++i) {
            // A break goes before a character, never between the halves of one.
            if (laid[i] == QChar(0x200B) && c.text[toText[size_t(i)]] != QChar(0x200B)) {
                // An inserted break maps to the character it stands before. Were that a low
                // surrogate, the break would have split a pair. A zero-width space that belongs to
                // the text itself would map to its like and be kept.
                EXPECT_FALSE(c.text[toText[size_t(i)]].isLowSurrogate());
                continue;
            }
            EXPECT_EQ(laid[i], c.text[toText[size_t(i)]]);
            without += laid[i];
        }
        // Leaving out the inserted breaks must give the original back, with nothing lost, doubled
        // or reordered.
        EXPECT_EQ(without, c.text);
    }
}

TEST(StringDrawing, AnEndlessWordIsLaidOutAndDrawnWithItsOwnCharactersAndNothingCut)
{
    const Font font = Font::systemFont(14);
    const qreal width = 300;
    // Of 65,536 characters only the box's height shows; of 5,000 all of it does.
    const QSizeF tall = StringDrawing::sizeWithFont(QString(65536, QLatin1Char('x')), font, QSizeF(width, 4000));
    EXPECT_LE(tall.height(), 4000);
    // The lower bound shows that the box is filled with lines; a layout that gave up on the long
    // word would return far less.
    EXPECT_GT(tall.height(), 3000);
    EXPECT_LE(tall.width(), width);
    const QString word(5000, QLatin1Char('x'));
    const QSizeF size = StringDrawing::sizeWithFont(word, font, QSizeF(width, 4000));
    // The 5,000 letters must fit the height in full, so that anything lacking later can't be
    // blamed on the limit.
    ASSERT_LT(size.height(), 4000);

    // Recording is a switch for the whole process: on before the drawing, off again once the
    // entries have been taken, so that other tests don't add to it.
    CutTextRecord::setKeepingWhole(true);
    ImageContext context(QSizeF(width, 200), false, 1);
    Graphics& g = context.graphics();
    g.setFillColor(Color::blackColor());
    // The context shows the top 200 points of the box.
    StringDrawing::drawInRect(g, word, QRectF(QPointF(0, 0), size), font);
    const Image drawn = context.image();
    const std::vector<CutTextRecord::Entry> whole = CutTextRecord::takeWhole();
    CutTextRecord::setKeepingWhole(false);
    ASSERT_EQ(whole.size(), 1u);
    QString shown = whole.front().shown;
    // The line feeds are dropped before comparing, as the single word contains none. Whatever else
    // differs, such as a break character left in the text, then shows as a mismatch.
    shown.remove(QLatin1Char('\n'));
    EXPECT_EQ(shown, word) << "a break of the layout shows as a character, or one is missing";
    EXPECT_FALSE(inkBounds(drawn).isEmpty());
}

// Emoji and Korean come from the fonts installed beside DejaVu, found by Qt's fallback: every
// glyph is a font's own (none is the empty box), and the emoji are drawn in their colours.
TEST(StringDrawing, EmojiAndKoreanAreDrawnByTheFallbackFonts)
{
    const Font font = Font::systemFont(24);
    const struct {
        const char* text;
        const char* family;
    } cases[] = {
        {"\U0001F389\U0001F44D", "Noto Color Emoji"},
        {"\uC548\uB155\uD558\uC138\uC694", "Noto Sans CJK"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(text.toStdString());
        // The layout is built directly with Qt to see which fonts it picks. A line has to be
        // created between beginLayout() and endLayout(), as there are no glyph runs without one.
        QTextLayout layout(text, font.qfont());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList families;
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            families << run.rawFont().familyName();
            for (const quint32 index : run.glyphIndexes()) {
                // Index 0 is the glyph a font uses for characters it doesn't have.
                EXPECT_NE(index, 0u) << "the empty box of " << run.rawFont().familyName().toStdString();
                ++glyphs;
            }
        }
        // With no runs at all, the comparison below would be 0 == 0 and pass, so some glyphs must
        // have been found first.
        EXPECT_GT(glyphs, 0);
        // Each run's family must contain the expected name. A part of the name is enough, which
        // allows for regional variants of a family.
        EXPECT_TRUE(families.filter(QString::fromLatin1(c.family)).size() == families.size())
            << families.join(QStringLiteral(", ")).toStdString();
    }

    ImageContext context(QSizeF(120, 40), false, 1);
    Graphics& g = context.graphics();
    g.setFillColor(Color::blackColor());
    StringDrawing::drawAtPoint(g, QString::fromUtf8("\U0001F389\U0001F44D"), QPointF(4, 4), font);
    int coloured = 0;
    const QImage& picture = context.image().qimage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // The fill is black, which has a saturation of 0, so pixels that are both fairly
            // opaque and saturated can only come from the glyphs' own colours.
            coloured += pixel.alpha() > 128 && pixel.hsvSaturation() > 100 ? 1 : 0;
        }
    EXPECT_GT(coloured, 100) << "drawn in colour, not in the fill colour";
}
