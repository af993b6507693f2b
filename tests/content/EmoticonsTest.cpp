/*
 * Checks the emoticon tables chosen by service number, the matching of codes in text, and the
 * segments made from them. A table is a list of rows asked in order, and the two helpers at the
 * top rest on that order: the first row that matches wins, so a row can be hidden behind earlier
 * ones. The later tests cut text with a table into text and emoticon segments, then check the
 * blanks a segment reserves and where its picture is drawn over them.
 */
#include "SegmentText.h"

#include "content/EmoticonSegment.h"
#include "content/EmoticonSegmentor.h"
#include "content/Emoticons.h"
#include "content/Splice.h"
#include "content/TextSegment.h"
#include "platform/graphics/ImageContext.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// The row that wins for a text made of the code alone.
const Emoticon* winnerFor(const EmoticonsData& table, const QString& code)
{
    for (const std::shared_ptr<Emoticon>& e : table.emoticons()) {
        // The match only has to begin at the start of the text, so an earlier row with a shorter
        // code also wins: a row with ":)" takes ":))" if it comes first.
        if (e->doesMatch(code, 0) > 0)
            return e.get();
    }
    // Null when no row matches.
    return nullptr;
}

// Rows none of whose codes ever wins.
QStringList unreachableRows(const EmoticonsData& table)
{
    QStringList names;
    for (const std::shared_ptr<Emoticon>& e : table.emoticons()) {
        bool wins = false;
        // Compares rows by address, so two rows with the same picture stay distinct. One winning
        // code is enough to make a row reachable.
        for (const QString& code : e->escapes())
            wins = wins || winnerFor(table, code) == e.get();
        if (!wins)
            names += e->imageName();
    }
    return names;
}

Image picture(const QString& name)
{
    return Image::named(name);
}

} // namespace

TEST(Emoticons, TablesPerService)
{
    // The last two cases lie just outside the numbers 0 to 11 and must give the counts of the
    // table with all emoticons.
    const struct {
        int service;
        qsizetype rows;
        qsizetype hidden;
    } cases[] = {
        {0, 43, 27}, {1, 44, 31}, {2, 43, 27}, {3, 52, 5},  {4, 44, 16}, {5, 25, 0},  {6, 52, 5},
        {7, 42, 19}, {8, 26, 1},  {9, 52, 5},  {10, 52, 5}, {11, 52, 5}, {-1, 52, 5}, {12, 52, 5},
    };
    for (const auto& c : cases) {
        const EmoticonsData& table = Emoticons::emoticons(c.service);
        EXPECT_EQ(table.emoticons().size(), c.rows) << "service " << c.service;
        qsizetype hidden = 0;
        for (const std::shared_ptr<Emoticon>& e : table.emoticons())
            hidden += e->isHidden() ? 1 : 0;
        EXPECT_EQ(hidden, c.hidden) << "service " << c.service;
    }
    // Addresses are compared, not contents: services that share a table must get the same object.
    EXPECT_EQ(&Emoticons::emoticons(2), &Emoticons::emoticons(0));
    EXPECT_EQ(&Emoticons::emoticons(0), &Emoticons::aimEmoticons());
    for (const int service : {3, 6, 9, 10, 11, -5, 99})
        EXPECT_EQ(&Emoticons::emoticons(service), &Emoticons::allEmoticons()) << service;
    EXPECT_EQ(&Emoticons::emoticons(1), &Emoticons::gtalkEmoticons());
    EXPECT_EQ(&Emoticons::emoticons(4), &Emoticons::msnEmoticons());
    EXPECT_EQ(&Emoticons::emoticons(5), &Emoticons::msimEmoticons());
    EXPECT_EQ(&Emoticons::emoticons(7), &Emoticons::yahooEmoticons());
    EXPECT_EQ(&Emoticons::emoticons(8), &Emoticons::fbimEmoticons());
}

TEST(Emoticons, EveryRowHasItsPicture)
{
    qsizetype total = 0;
    for (const EmoticonsData* table :
         {&Emoticons::allEmoticons(), &Emoticons::aimEmoticons(), &Emoticons::gtalkEmoticons(),
          &Emoticons::msnEmoticons(), &Emoticons::yahooEmoticons(), &Emoticons::msimEmoticons(),
          &Emoticons::fbimEmoticons()}) {
        for (const std::shared_ptr<Emoticon>& e : table->emoticons()) {
            ++total;
            EXPECT_FALSE(e->escapes().isEmpty()) << e->imageName().toStdString();
            // Stops the test here, as the checks below need a picture.
            ASSERT_FALSE(e->image().isNull()) << e->imageName().toStdString();
            // The row must share the object that a lookup by name gives, not hold a second copy of
            // the picture.
            EXPECT_TRUE(e->image().isSameObject(picture(e->imageName())));
            EXPECT_EQ(e->image().size(), QSizeF(20, 20));
        }
    }
    // The sum of the seven tables: 52 + 43 + 44 + 44 + 42 + 25 + 26.
    EXPECT_EQ(total, 276);
}

TEST(Emoticons, FirstCharacters)
{
    // The whole string is compared, so the order of the characters is fixed along with the set.
    EXPECT_EQ(Emoticons::allEmoticons().firstCharacters(), QStringLiteral(":=>([n;8BxXOo0|I<^-"));
    const EmoticonsData& all = Emoticons::allEmoticons();
    for (const QChar c : QStringLiteral(":=>([n;8BxXOo0|I<^-"))
        EXPECT_TRUE(all.isFirstCharacter(c.unicode()));
    for (const QChar c : QStringLiteral("aD)]* \n"))
        EXPECT_FALSE(all.isFirstCharacter(c.unicode()));
    EXPECT_EQ(Emoticons::msimEmoticons().firstCharacters(), QStringLiteral("<"));
    // Every code of every table starts with a character of its set.
    for (const int service : {0, 1, 3, 4, 5, 7, 8}) {
        // The seven numbers pick each distinct table once.
        const EmoticonsData& table = Emoticons::emoticons(service);
        for (const std::shared_ptr<Emoticon>& e : table.emoticons())
            for (const QString& code : e->escapes())
                EXPECT_TRUE(table.isFirstCharacter(code[0].unicode())) << code.toStdString();
    }
}

TEST(Emoticons, OnlyTheShadowedRowsNeverMatch)
{
    // Each code of these rows is taken by a row further up, so moving rows in the table changes
    // this list.
    EXPECT_EQ(unreachableRows(Emoticons::allEmoticons()), (QStringList{"robot.png", "penguin.png"}));
    EXPECT_EQ(unreachableRows(Emoticons::fbimEmoticons()), (QStringList{"em_penguin.png"}));
    for (const EmoticonsData* table :
         {&Emoticons::aimEmoticons(), &Emoticons::gtalkEmoticons(), &Emoticons::msnEmoticons(),
          &Emoticons::yahooEmoticons(), &Emoticons::msimEmoticons()})
        EXPECT_TRUE(unreachableRows(*table).isEmpty()) << unreachableRows(*table).join(' ').toStdString();
}

TEST(Emoticons, QuirksOfTheData)
{
    const EmoticonsData& all = Emoticons::allEmoticons();
    // The innocent row lists "O:)" twice; the msim codes are tags.
    const Emoticon* innocent = winnerFor(all, QStringLiteral("0:3"));
    ASSERT_NE(innocent, nullptr);
    EXPECT_EQ(innocent->escapes().count(QStringLiteral("O:)")), 2);
    const Emoticon* bigSmile = winnerFor(Emoticons::msimEmoticons(), QStringLiteral("<i n=\"bigsmile\"/>"));
    ASSERT_NE(bigSmile, nullptr);
    EXPECT_EQ(bigSmile->imageName(), QStringLiteral("em_big_smile.png"));
    EXPECT_EQ(winnerFor(all, QStringLiteral(":\">"))->imageName(), QStringLiteral("em_blushing.png"));
    EXPECT_EQ(winnerFor(all, QStringLiteral(":-\\"))->imageName(), QStringLiteral("em_undecided.png"));
    EXPECT_EQ(winnerFor(Emoticons::yahooEmoticons(), QStringLiteral("x("))->imageName(),
              QStringLiteral("em_shouting.png"));
    EXPECT_EQ(winnerFor(Emoticons::yahooEmoticons(), QStringLiteral(":-$"))->imageName(),
              QStringLiteral("em_lips_are_sealed.png"));
}

TEST(Emoticons, CodeMatching)
{
    const Emoticon e(QStringList{QStringLiteral(":-)"), QStringLiteral(":)")}, Image());
    EXPECT_TRUE(Emoticon::doesMatch(QStringLiteral("a:)"), 1, QStringLiteral(":)")));
    // Only one character is left from position 1 and the code needs two, so there is no match.
    EXPECT_FALSE(Emoticon::doesMatch(QStringLiteral("a:"), 1, QStringLiteral(":)")));
    EXPECT_FALSE(Emoticon::doesMatch(QStringLiteral(":)"), 2, QStringLiteral(":)")));
    EXPECT_FALSE(Emoticon::doesMatch(QStringLiteral(":)"), -1, QStringLiteral(":)")));
    // The result is the length of the code that matched, 3 for ":-)" and 2 for ":)", and 0 when
    // none does.
    EXPECT_EQ(e.doesMatch(QStringLiteral("x:-)"), 1), 3);
    EXPECT_EQ(e.doesMatch(QStringLiteral("x:)"), 1), 2);
    EXPECT_EQ(e.doesMatch(QStringLiteral("x:("), 1), 0);
    // Case-sensitive.
    const Emoticon grin(QStringList{QStringLiteral(":D")}, Image());
    EXPECT_EQ(grin.doesMatch(QStringLiteral(":d"), 0), 0);
}

TEST(Emoticons, CodeWithoutPictureStaysText)
{
    const Image smile = picture(QStringLiteral("em_smile.png"));
    // The first row has a picture name but a null image, the second a real picture, so only ":("
    // may be cut out.
    const EmoticonsData table({std::make_shared<Emoticon>(QStringList{QStringLiteral(":)")}, Image(), false,
                                                          QStringLiteral("gone.png")),
                               std::make_shared<Emoticon>(QStringList{QStringLiteral(":(")}, smile, false,
                                                          QStringLiteral("em_smile.png"))});
    const QString t = QStringLiteral("a :) b :( c :)");
    const SegmentList cut = EmoticonSegmentor::splice(std::make_shared<TextSegment>(t), table);
    // Both ":)" stay inside the neighbouring text, and the blanks around the cut code stay with
    // that text.
    EXPECT_EQ(describe(cut), QStringLiteral("T[a :) b ]M[em_smile.png]T[ c :)]"));

    const std::shared_ptr<Segment> only = std::make_shared<TextSegment>(QStringLiteral(":) :)"));
    const SegmentList same = EmoticonSegmentor::splice(only, table);
    ASSERT_EQ(same.size(), 1);
    // With nothing to cut, the very segment passed in comes back, not a copy.
    EXPECT_EQ(same[0], only);
    EXPECT_TRUE(Segment::isPlainTextOnly(same));

    // Made directly, a segment without a picture shows the code rather than nothing.
    const EmoticonSegment bare(table.emoticons()[0]);
    EXPECT_EQ(bare.text(), QStringLiteral(":)"));
}

TEST(Emoticons, SegmentKeepsRoomForThePicture)
{
    const SegmentList s = Splice::splice(QStringLiteral("x:)"), 3);
    ASSERT_EQ(s.size(), 2);
    // The cast holds because the text cuts into "x" and the emoticon, in that order.
    const auto& segment = static_cast<const EmoticonSegment&>(*s[1]);
    EXPECT_FALSE(segment.isHyperlink());
    EXPECT_FALSE(segment.spliceable());
    EXPECT_TRUE(segment.url().isNull());
    EXPECT_EQ(segment.tapAction(), SegmentTap::Nothing);
    const qreal space = EmoticonSegment::spaceWidth();
    ASSERT_GT(space, 0);
    // The picture is 20 wide. Adding 0.7 before truncating rounds up from a fraction of 0.3:
    // blanks 6 wide give 3.33 + 0.7, so 4, while blanks 4 wide give exactly 5.
    const qsizetype n = qsizetype(20 / space + 0.7);
    EXPECT_GE(n, 1);
    EXPECT_EQ(segment.text(), QString(n, QChar(0x00A0)));
}

TEST(Emoticons, PictureIsDrawnAtTheRunOrAtItsWrappedEnd)
{
    const SegmentList s = Splice::splice(QStringLiteral(":)"), 3);
    ASSERT_EQ(s.size(), 1);
    const auto& segment = static_cast<const EmoticonSegment&>(*s[0]);
    // Start and end share a line, so the picture sits at the start, 2 lower.
    EXPECT_EQ(segment.imageOrigin(QPointF(5, 3), QPointF(30, 3)), QPointF(5, 5));
    // The end is on another line, so the picture's right edge goes to the end: 30 - 20 = 10 across
    // and 20 + 2 = 22 down.
    EXPECT_EQ(segment.imageOrigin(QPointF(50, 3), QPointF(30, 20)), QPointF(10, 22));

    ImageContext context(QSizeF(80, 50), false, 1);
    segment.drawBetweenPoints(context.graphics(), QPointF(50, 3), QPointF(30, 20));
    const QImage pixels = context.image().qimage();
    EXPECT_GT(qAlpha(pixels.pixel(20, 32)), 200); // the middle of the face at (10, 22) + 10
    // A picture placed at the start would cover (50, 5) to (70, 25), which includes this pixel.
    EXPECT_EQ(qAlpha(pixels.pixel(60, 10)), 0);   // nothing at the start of the wrapped run
}
