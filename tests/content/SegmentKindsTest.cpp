/*
 * Checks what text, email, phone and web link segments answer about their own text: the url they
 * open, whether they may be cut further, and what a tap does. Most tests build a segment straight
 * from a string; one goes through Splice to show that a map link inside a message arrives as a
 * URLSegment with its coordinates. The last test counts live segments and reads the log, so it
 * depends on state shared by the whole process.
 */
#include "content/EmailSegment.h"
#include "content/MapLink.h"
#include "content/PhoneSegment.h"
#include "content/Splice.h"
#include "content/TextSegment.h"
#include "content/URLSegment.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>

namespace {

QString mapLink(const QString& query)
{
    return MapLink::prefix() + query;
}

} // namespace

TEST(SegmentKinds, BaseAnswers)
{
    const TextSegment text(QStringLiteral("plain"));
    EXPECT_TRUE(text.spliceable());
    EXPECT_TRUE(text.isPlainText());
    EXPECT_FALSE(text.isHyperlink());
    EXPECT_TRUE(text.url().isNull());
    EXPECT_EQ(text.tapAction(), SegmentTap::Nothing);

    // Both strings start with content so that the null checks below prove that getPromptTitle()
    // clears its outputs even when it returns false.
    QString title = QStringLiteral("x");
    QString body = QStringLiteral("y");
    const EmailSegment mail(QStringLiteral("a@b.com"));
    EXPECT_FALSE(mail.getPromptTitle(&title, &body));
    EXPECT_TRUE(title.isNull());
    EXPECT_TRUE(body.isNull());
    EXPECT_FALSE(mail.spliceable());
    EXPECT_TRUE(mail.isHyperlink());
    EXPECT_EQ(mail.url(), QStringLiteral("mailto:a@b.com"));
    EXPECT_EQ(mail.tapAction(), SegmentTap::OpenUrl);
}

TEST(SegmentKinds, PhoneNumbers)
{
    // Spaces and parentheses are dropped while plus, hyphen and dot stay: "+1 (555) 123.4567"
    // becomes "+1555123.4567", and the url is that number after "tel:".
    const struct {
        const char* text;
        const char* number;
    } cases[] = {
        {"(555) 123-4567", "555123-4567"},
        {"+1 (555) 123.4567", "+1555123.4567"},
        {"12 34", "1234"},
    };
    for (const auto& c : cases) {
        const PhoneSegment phone(QString::fromLatin1(c.text));
        EXPECT_EQ(phone.phoneNumber(), QString::fromLatin1(c.number));
        EXPECT_EQ(phone.url(), QStringLiteral("tel:") + QString::fromLatin1(c.number));
        EXPECT_TRUE(phone.isHyperlink());
        EXPECT_TRUE(phone.isFaceTimeCapable());
        // Drawn as a link, but a tap opens nothing on the tablet.
        EXPECT_EQ(phone.tapAction(), SegmentTap::Nothing);
    }
}

TEST(SegmentKinds, WebLinkUrls)
{
    const struct {
        const char* text;
        const char* url;
    } cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"WWW.Example.com", "http://WWW.Example.com"},
        {"wWw.x.y", "http://wWw.x.y"},
        {"HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"},
        {"https://a.b/c", "https://a.b/c"},
        {"foowww.b.c", "foowww.b.c"},
    };
    for (const auto& c : cases) {
        const URLSegment link(QString::fromLatin1(c.text));
        EXPECT_EQ(link.url(), QString::fromLatin1(c.url)) << c.text;
        EXPECT_FALSE(link.isLocationLink());
        EXPECT_EQ(link.tapAction(), SegmentTap::LinkActions);
    }
}

TEST(SegmentKinds, LocationLinks)
{
    // A row with locationLink true and no location has the map prefix but no usable coordinates.
    // The separator must be %2C with a capital C, and a further parameter such as &z=12 does no
    // harm. A latitude of 91 or a longitude of -180.5 is refused, while -90%2C180, right on the
    // edge, is accepted.
    const struct {
        QString text;
        bool locationLink;
        std::optional<MapLocation> location;
    } cases[] = {
        {mapLink(QStringLiteral("48.8566%2C2.3522")), true, MapLocation{48.8566, 2.3522}},
        {mapLink(QStringLiteral("-33.9%2C+151.25&z=12")), true, MapLocation{-33.9, 151.25}},
        {mapLink(QStringLiteral("1e1%2C2E1")), true, MapLocation{10, 20}},
        {mapLink(QStringLiteral(".5%2C-7.")), true, MapLocation{0.5, -7}},
        {mapLink(QStringLiteral("-90%2C180")), true, MapLocation{-90, 180}},
        // Not two readable numbers: a location link without a location.
        {mapLink(QStringLiteral("48.8%2C2.3%2C5")), true, std::nullopt},
        {mapLink(QStringLiteral("here%2C2")), true, std::nullopt},
        {mapLink(QStringLiteral("48.8%2c2.3")), true, std::nullopt},
        {mapLink(QStringLiteral("-%2C.")), true, std::nullopt},
        // Numbers off the globe, or past what a double holds, are no location either.
        {mapLink(QStringLiteral("91%2C0")), true, std::nullopt},
        {mapLink(QStringLiteral("0%2C-180.5")), true, std::nullopt},
        {mapLink(QStringLiteral("1e999%2C0")), true, std::nullopt},
        {mapLink(QStringLiteral("nan%2C0")), true, std::nullopt},
        {mapLink(QStringLiteral("inf%2Cinf")), true, std::nullopt},
        // The prefix test is case-sensitive and on the url.
        {QStringLiteral("HTTP://") + MapLink::host() + QStringLiteral("/maps?q=1%2C2"), false, std::nullopt},
        {QStringLiteral("https://") + MapLink::host() + QStringLiteral("/maps?q=1%2C2"), false, std::nullopt},
    };
    for (const auto& c : cases) {
        const URLSegment link(c.text);
        EXPECT_EQ(link.isLocationLink(), c.locationLink) << c.text.toStdString();
        EXPECT_EQ(link.location(), c.location) << c.text.toStdString();
        // The location is tested first because rows that have one also have locationLink set, and
        // their tap must show the place instead of opening the url.
        const SegmentTap tap = c.location       ? SegmentTap::ShowLocation
                               : c.locationLink ? SegmentTap::OpenUrl
                                                : SegmentTap::LinkActions;
        EXPECT_EQ(link.tapAction(), tap) << c.text.toStdString();
    }
}

TEST(SegmentKinds, LocationLinkFromMessageText)
{
    const SegmentList s =
        Splice::splice(QStringLiteral("I am here: ") + mapLink(QStringLiteral("52.52%2C13.405")), 3);
    // These two checks stop the test on failure, since the lines after them index the list and
    // cast the segment without looking again.
    ASSERT_EQ(s.size(), 2);
    ASSERT_EQ(s[1]->kind(), Segment::Kind::URL);
    const auto& link = static_cast<const URLSegment&>(*s[1]);
    EXPECT_EQ(link.location(), (MapLocation{52.52, 13.405}));
}

TEST(SegmentKinds, ChangedTextIsExaminedAgain)
{
    URLSegment link(mapLink(QStringLiteral("1%2C2")));
    EXPECT_TRUE(link.location());
    link.setText(QStringLiteral("www.example.com"));
    EXPECT_FALSE(link.isLocationLink());
    EXPECT_FALSE(link.location());
}

TEST(SegmentKinds, CreationAndDestructionAreCounted)
{
    // Removing the old file means that the entries searched for below come from this test. The
    // Debug level has to be set before the first segment is made, or its init entry could be
    // missed.
    Log::shutdown();
    QFile::remove(Log::logFilePath());
    Log::setLevel(Log::Debug);
    // Other segments may be alive in the process, so the counts are checked relative to this
    // value.
    const int before = Segment::liveCount();
    {
        const URLSegment link(QStringLiteral("www.a.b"));
        const TextSegment text(QStringLiteral("t"));
        EXPECT_EQ(Segment::liveCount(), before + 2);
    }
    EXPECT_EQ(Segment::liveCount(), before);
    const QString log = Log::logContent();
    EXPECT_TRUE(log.contains(QStringLiteral("init, CLASS=URLSegment, COUNT=%1").arg(before + 1)));
    EXPECT_TRUE(log.contains(QStringLiteral("init, CLASS=TextSegment, COUNT=%1").arg(before + 2)));
    // Locals are destroyed in reverse order: the text segment goes first and leaves before + 1,
    // then the link leaves before.
    EXPECT_TRUE(log.contains(QStringLiteral("dealloc, CLASS=TextSegment, count=%1").arg(before + 1)));
    EXPECT_TRUE(log.contains(QStringLiteral("dealloc, CLASS=URLSegment, count=%1").arg(before)));
    Log::shutdown();
}
