/*
 * Checks the whole path through Splice, from one string to an ordered list of text, link, address,
 * number and emoticon segments. Segmentors run one after another over the pieces that may still be
 * cut, links first and addresses before numbers and emoticons, so a piece once found is closed to
 * the later ones. Table rows go through expectCuts(), which compares the described list and checks
 * that the pieces cover the text. The emoticon preference and the log are shared by the process,
 * so tests that change them set the state they need themselves.
 */
#include "SegmentText.h"

#include "content/Segment.h"
#include "content/Splice.h"
#include "content/TextSegment.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// The number decides which emoticon codes count: :3 is a picture for 3 and plain text for 0. The
// values have to agree with the numbering the splicer uses, so the gaps at 2 and 6 must stay.
constexpr int kAim = 0;
constexpr int kGtalk = 1;
constexpr int kJabber = 3;
constexpr int kMsn = 4;
constexpr int kMsim = 5;
constexpr int kYahoo = 7;
constexpr int kFbim = 8;
constexpr int kZw = 9;
constexpr int kAddressBook = 10;

// One table row: the service number, the text to cut and the expected list in the notation of
// describe(). The texts are UTF-16 literals, so surrogate pairs and combining marks reach QString
// unit by unit.
struct Case {
    int service;
    const char16_t* text;
    const char16_t* expected;
};

void expectCuts(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const SegmentList segments = Splice::splice(text, c.service);
        EXPECT_EQ(describe(segments), QString::fromUtf16(c.expected))
            << "service " << c.service << ", text " << text.toStdString();
        // describe() shows an emoticon by its picture name only and cannot tell which characters
        // it replaced. coversText() looks for one of its codes at that place, so a lost or
        // repeated character is noticed as well.
        EXPECT_TRUE(coversText(segments, text)) << text.toStdString();
    }
}

void setEmoticonsEnabled(bool on)
{
    // The value is stored first and Preferences invalidated after it, so that the next read finds
    // the new setting.
    UserDefaults::standardUserDefaults().setBool(on, QStringLiteral("enableEmoticons"));
    Preferences::invalidate();
}

} // namespace

TEST(Splice, EmptyAndPlainTexts)
{
    const SegmentList empty = Splice::splice(QString(), kJabber);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(Segment::isPlainTextOnly(empty));

    const SegmentList word = Splice::splice(QStringLiteral("hello"), kJabber);
    ASSERT_EQ(word.size(), 1);
    EXPECT_EQ(word[0]->kind(), Segment::Kind::Text);
    EXPECT_EQ(word[0]->text(), QStringLiteral("hello"));
    EXPECT_TRUE(Segment::isPlainTextOnly(word));

    EXPECT_FALSE(Segment::isPlainTextOnly(Splice::splice(QStringLiteral("see www.x.org"), kJabber)));
    EXPECT_FALSE(Segment::isPlainTextOnly(Splice::splice(QStringLiteral(":)"), kJabber)));
    // isPlainTextOnly() needs exactly one text segment: two plain ones give false, just as the
    // empty list did above.
    const SegmentList two{std::make_shared<TextSegment>(QStringLiteral("a")),
                          std::make_shared<TextSegment>(QStringLiteral("b"))};
    EXPECT_FALSE(Segment::isPlainTextOnly(two));
}

TEST(Splice, WebLinks)
{
    expectCuts({
        {kJabber, u"see www.example.com now", u"T[see ]U[www.example.com]T[ now]"},
        {kJabber, u"Go to www.example.com.", u"T[Go to ]U[www.example.com.]"},
        {kJabber, u"what?", u"T[what?]"},
        {kJabber, u"it ends in www", u"T[it ends in www]"},
        {kJabber, u"www.", u"U[www.]"},
        {kJabber, u"foowww.bar.com", u"T[foo]U[www.bar.com]"},
        {kJabber, u"https://secure.example.org/a?b=1&c=2#top",
         u"U[https://secure.example.org/a?b=1&c=2#top]"},
        {kJabber, u"HTTP://EXAMPLE.COM/X", u"U[HTTP://EXAMPLE.COM/X]"},
        {kJabber, u"WWW.Example.com", u"U[WWW.Example.com]"},
        {kJabber, u"http:/ nothing", u"T[http:/ nothing]"},
        {kJabber, u"(http://example.com/path)", u"T[(]U[http://example.com/path]T[)]"},
        {kJabber, u"http://a.com,http://b.com", u"U[http://a.com]T[,]U[http://b.com]"},
        {kJabber, u"http://x.com/~me", u"U[http://x.com/]T[~me]"},
        {kJabber, u"line\nwww.a.b\tend", u"T[line\n]U[www.a.b]T[\tend]"},
        // Earlier segmentors win: the at sign ends the link, and what follows is no address.
        {kJabber, u"http://user@example.com", u"U[http://user]T[@example.com]"},
        // No phone number or emoticon inside a link.
        {kJabber, u"http://example.com/2012/08/page:D", u"U[http://example.com/2012/08/page:D]"},
    });
}

TEST(Splice, EmailAddresses)
{
    expectCuts({
        {kJabber, u"mail john.doe@example.com today", u"T[mail ]E[john.doe@example.com]T[ today]"},
        {kJabber, u"a@b.com c@d.org", u"E[a@b.com]T[ ]E[c@d.org]"},
        {kJabber, u"x@y.com\nz@w.org", u"E[x@y.com]T[\n]E[z@w.org]"},
        {kJabber, u"a@b.com, ok", u"T[a@b.com, ok]"},
        {kJabber, u"<x@y.com>", u"T[<x@y.com>]"},
        {kJabber, u"x@a.b.c.d", u"E[x@a.b.c.d]"},
        {kJabber, u"x@a.b.c.d.e", u"T[x@a.b.c.d.e]"},
        {kJabber, u"x@my-host.com", u"E[x@my-host.com]"},
        {kJabber, u"x@host.my-domain.com", u"T[x@host.my-domain.com]"},
        {kJabber, u"a@b@c.com", u"T[a@b@c.com]"},
        {kJabber, u"@example.com", u"T[@example.com]"},
        {kJabber, u"name@localhost", u"T[name@localhost]"},
        {kJabber, u"x@.com", u"T[x@.com]"},
        {kJabber, u"First.Last+tag%x_y-z@EXAMPLE.COM", u"E[First.Last+tag%x_y-z@EXAMPLE.COM]"},
        // The address is found before the phone segmentor sees its digits.
        {kJabber, u"bob1999@mail.com", u"E[bob1999@mail.com]"},
        // A bad word does not stop the search for the next one.
        {kJabber, u"a@b c@d.org", u"T[a@b ]E[c@d.org]"},
    });
}

TEST(Splice, PhoneNumbers)
{
    // Four digits are enough and three are not, and a space between them does not count: 12 34 is
    // one number. Twenty digits in a row are cut into 14 and 6.
    expectCuts({
        {kJabber, u"call 555-1234 now", u"T[call ]P[555-1234]T[ now]"},
        {kJabber, u"+1 (555) 123-4567", u"P[+1 (555) 123-4567]"},
        {kJabber, u"tel 030.1234.5678", u"T[tel ]P[030.1234.5678]"},
        {kJabber, u"back in 1999 we", u"T[back in ]P[1999]T[ we]"},
        {kJabber, u"only 123 here", u"T[only 123 here]"},
        {kJabber, u"12 34", u"P[12 34]"},
        // Longer than the pattern covers: cut into several numbers.
        {kJabber, u"12345678901234567890", u"P[12345678901234]P[567890]"},
        {kJabber, u"5551234 and 5559876", u"P[5551234]T[ and ]P[5559876]"},
        // Digits of other scripts are no phone number.
        {kJabber, u"\u0661\u0662\u0663\u0664\u0665", u"T[\u0661\u0662\u0663\u0664\u0665]"},
    });
}

TEST(Splice, EmoticonsPerTable)
{
    // For :|] the result depends on the service: 8 has a code for all three characters, while 3
    // knows only :| and leaves the bracket as text. Service 5 writes its codes as tags, so :-)
    // stays text there and the tags stay text for 3. The numbers -1 and 1000 match none of the
    // constants above, yet (y) is still found for them.
    expectCuts({
        {kJabber, u"hi :-)", u"T[hi ]M[em_smile.png]"},
        {kJabber, u"a:)b", u"T[a]M[em_smile.png]T[b]"},
        {kJabber, u":):(", u"M[em_smile.png]M[em_frown.png]"},
        // Longer codes come first where a shorter one begins them.
        {kAim, u":DD", u"M[em_big_smile.png]"},
        {kJabber, u":-DD", u"M[em_big_smile.png]"},
        {kJabber, u">:D<", u"M[em_hug.png]"},
        {kJabber, u">:D", u"M[em_evil.png]"},
        {kJabber, u":))", u"M[em_laugh.png]"},
        // Hidden rows still turn their codes into pictures.
        {kAim, u":))", u"M[em_laugh.png]"},
        // Shadowed rows never match.
        {kFbim, u"(^^^)", u"M[em_shark.png]"},
        {kJabber, u"(^^^)", u"M[shark.png]"},
        {kJabber, u":|]", u"M[em_straight_faced.png]T[]]"},
        {kFbim, u":|]", u"M[em_robot.png]"},
        // Each service its own codes.
        {kAim, u":3", u"T[:3]"},
        {kJabber, u":3", u"M[em_curlylips.png]"},
        {kJabber, u"0:3", u"M[em_innocent.png]"},
        {kAim, u"0:3", u"T[0:3]"},
        {kGtalk, u";^)", u"M[em_wink.png]"},
        {kJabber, u";^)", u"T[;^)]"},
        {kMsn, u":@", u"M[em_shouting.png]"},
        {kYahoo, u"x-(", u"M[em_shouting.png]"},
        {kYahoo, u":((", u"M[em_crying.png]"},
        {kFbim, u"=P o.O", u"M[em_tongue.png]T[ ]M[em_confused.png]"},
        {kJabber, u"=P", u"T[=P]"},
        {kMsim, u"<i n=\"bigsmile\"/> hi <i n=\"kiss\"/>", u"M[em_big_smile.png]T[ hi ]M[em_kiss.png]"},
        {kMsim, u":-)", u"T[:-)]"},
        {kJabber, u"<i n=\"bigsmile\"/>", u"T[<i n=\"bigsmile\"/>]"},
        {kZw, u":42:", u"M[42.png]"},
        {kFbim, u":42:", u"M[em_42.png]"},
        {kAddressBook, u":dorvel:", u"M[dorvel.png]"},
        {kFbim, u":dorvel:", u"M[em_dorvel.png]"},
        {-1, u"(y)", u"M[em_thumbs_up.png]"},
        {1000, u"(y)", u"M[em_thumbs_up.png]"},
        // No word boundaries: a bracketed eight is a pair of sunglasses.
        {kJabber, u"(see item 8)", u"T[(see item ]M[em_cool.png]"},
    });
}

TEST(Splice, MixedTexts)
{
    expectCuts({
        {kJabber, u"Hi :) see www.x.com or mail a@b.com, call 555-1234 ;)",
         u"T[Hi ]M[em_smile.png]T[ see ]U[www.x.com]T[ or mail a@b.com, call ]P[555-1234]T[ ]M[em_wink.png]"},
        {kJabber, u"ping me: me@host.org :D or 0171 2345678",
         u"T[ping me: ]E[me@host.org]T[ ]M[em_grin.png]T[ or ]P[0171 2345678]"},
        {kAim, u"www.a.com/x:D :)", u"U[www.a.com/x:D]T[ ]M[em_smile.png]"},
        {kJabber, u"me@a.com:)", u"T[me@a.com]M[em_smile.png]"},
    });
}

TEST(Splice, NonAsciiText)
{
    expectCuts({
        // Surrogate pairs stay whole around the pieces.
        {kJabber, u"\U0001F600 www.x.com \U0001F600", u"T[\U0001F600 ]U[www.x.com]T[ \U0001F600]"},
        {kJabber, u"\U0001F600:)\U0001F600", u"T[\U0001F600]M[em_smile.png]T[\U0001F600]"},
        // Lower case that would grow the text must not move the cut.
        {kJabber, u"\u0130\u0130 www.example.com", u"T[\u0130\u0130 ]U[www.example.com]"},
        {kJabber, u"\u0130stanbul WWW.Example.COM/\u0130", u"T[\u0130stanbul ]U[WWW.Example.COM/]T[\u0130]"},
        {kJabber, u"www.ex\u00e4mple.com", u"U[www.ex]T[\u00e4mple.com]"},
        {kJabber, u"\uFF37\uFF37\uFF37.x.com", u"T[\uFF37\uFF37\uFF37.x.com]"},
        // Combining marks are part of a word: letters for addresses, and harmless elsewhere.
        {kJabber, u"cafe\u0301 :)", u"T[cafe\u0301 ]M[em_smile.png]"},
        {kJabber, u"jose\u0301@correo.es", u"E[jose\u0301@correo.es]"},
        {kJabber, u"e\u0301www.x.com", u"T[e\u0301]U[www.x.com]"},
        {kJabber, u"jos\u00e9@correo.es", u"E[jos\u00e9@correo.es]"},
        {kJabber, u"\U0001D49C@x.com", u"E[\U0001D49C@x.com]"},
        {kJabber, u"\U0001F600@x.com", u"T[\U0001F600@x.com]"},
        {kJabber, u"\u0646\u0627\u0645@\u0645\u062b\u0627\u0644.com",
         u"E[\u0646\u0627\u0645@\u0645\u062b\u0627\u0644.com]"},
    });
}

TEST(Splice, OddCharactersDoNotCutTheRest)
{
    // The NUL is an ordinary unit of the QString. A search that treated the text as a C string
    // would stop after the a and miss the number.
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b 5551234 tail");
    SegmentList s = Splice::splice(nul, kJabber);
    EXPECT_EQ(describe(s), QStringLiteral("T[a") + QChar(0) + QStringLiteral("b ]P[5551234]T[ tail]"));
    EXPECT_TRUE(coversText(s, nul));

    // Here the NUL separates two numbers and becomes a text segment of its own, one unit long.
    const QString nulBetween = QStringLiteral("5551234") + QChar(0) + QStringLiteral("5559876 :)");
    s = Splice::splice(nulBetween, kJabber);
    EXPECT_EQ(describe(s),
              QStringLiteral("P[5551234]T[") + QChar(0) + QStringLiteral("]P[5559876]T[ ]M[em_smile.png]"));

    // Lone surrogates are kept exactly; nothing is re-encoded.
    const QString lone =
        QString(QChar(0xD800)) + QStringLiteral(" 2024 ") + QChar(0xDC00) + QStringLiteral("www.a.b");
    s = Splice::splice(lone, kJabber);
    EXPECT_EQ(describe(s), QStringLiteral("T[") + QChar(0xD800) + QStringLiteral(" ]P[2024]T[ ") +
                               QChar(0xDC00) + QStringLiteral("]U[www.a.b]"));
    EXPECT_TRUE(coversText(s, lone));
}

TEST(Splice, EmoticonPreferenceIsReadForEveryText)
{
    setEmoticonsEnabled(false);
    const SegmentList before = Splice::splice(QStringLiteral("ok :-) 5551234"), kJabber);
    EXPECT_EQ(describe(before), QStringLiteral("T[ok :-) ]P[5551234]"));
    // With emoticons off both functions return the same list object; the addresses are compared,
    // not the contents.
    EXPECT_EQ(&Splice::imSegmentors(), &Splice::regularSegmentors());

    // Besides testing the change, this leaves emoticons on for tests that run later in the same
    // process and expect pictures.
    setEmoticonsEnabled(true);
    EXPECT_EQ(describe(Splice::splice(QStringLiteral("ok :-) 5551234"), kJabber)),
              QStringLiteral("T[ok ]M[em_smile.png]T[ ]P[5551234]"));
    // The three regular segmentors and the one for emoticons.
    EXPECT_EQ(Splice::imSegmentors().size(), 4);
    // A list cut earlier keeps what it was cut into.
    EXPECT_EQ(describe(before), QStringLiteral("T[ok :-) ]P[5551234]"));
}

TEST(Splice, NoEmoticonsCut)
{
    EXPECT_EQ(describe(Splice::spliceNoEmoticons(QStringLiteral(":) www.a.b"))),
              QStringLiteral("T[:) ]U[www.a.b]"));
    EXPECT_EQ(Splice::regularSegmentors().size(), 3);
}

TEST(Splice, OneSegmentorLeavesFoundPiecesAlone)
{
    // 1234 has enough digits for a number, but it lies inside the link, which is closed to the
    // phone segmentor. 5678 is in the remaining text and is found.
    const SegmentList first =
        Splice::splice(QStringLiteral("www.a.com/1234 5678"), Splice::regularSegmentors(), kJabber);
    EXPECT_EQ(describe(first), QStringLiteral("U[www.a.com/1234]T[ ]P[5678]"));
    // Running a segmentor again copies the link and the number and re-cuts nothing.
    const SegmentList again = Splice::splice(first, *Splice::regularSegmentors()[2], kJabber);
    ASSERT_EQ(again.size(), first.size());
    // Compared as pointers: the new list shares the found segments with the first one.
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(again[2], first[2]);
}

TEST(Splice, TextsAtTheEdgeOfWhatIsLookedFor)
{
    // These rows lie just on either side of a match. wwww.x is cut after its first w, because the
    // link starts with the last three. tel+1234 leaves the plus in the text, although a plus at
    // the start of a text belongs to the number. 1 2 3 4 has four digits and still is no number,
    // while 12-34 is one.
    expectCuts({
        {kJabber, u"wwww.x", u"T[w]U[www.x]"},
        {kJabber, u"hhttp://x", u"T[h]U[http://x]"},
        {kJabber, u"HtTpS://a.b", u"U[HtTpS://a.b]"},
        {kJabber, u"the end: http://", u"T[the end: ]U[http://]"},
        {kJabber, u"a @ b", u"T[a @ b]"},
        {kJabber, u"(1) 2345", u"P[(1) 2345]"},
        {kJabber, u"12-34", u"P[12-34]"},
        {kJabber, u"tel+1234", u"T[tel+]P[1234]"},
        {kJabber, u"1 2 3 4", u"T[1 2 3 4]"},
        {kJabber, u"12\u066334", u"T[12\u066334]"},
        {kJabber, u"flood 999", u"T[flood 999]"},
        {kJabber, u"flood 12345", u"T[flood ]P[12345]"},
        {kMsim, u"no codes here", u"T[no codes here]"},
    });
}

// The reference cut below runs each segmentor over each open piece unconditionally. If
// Splice::splice() passed over a segmentor that had something to find, the two descriptions would
// differ.
TEST(Splice, EveryTextIsCutAsEachSegmentorAloneWouldCutIt)
{
    // Every segmentor over every plain run, with no look ahead of it.
    const auto cutByEverySegmentor = [](const QString& text, int service) {
        SegmentList list{std::make_shared<TextSegment>(text)};
        for (const std::shared_ptr<Segmentor>& segmentor : Splice::imSegmentors()) {
            // The new list is completed before it replaces the old one, so the loop does not
            // change the list it walks. Segments that may not be cut move over as the same
            // objects.
            SegmentList next;
            for (const std::shared_ptr<Segment>& segment : list)
                next += segment->spliceable() ? segmentor->splice(segment, service) : SegmentList{segment};
            list = next;
        }
        return list;
    };
    // Many pieces are fragments of matches, so joining three can create one across the joints: 12,
    // - and 34 make the number 12-34. The 22 pieces give 22 * 22 * 22 = 10648 texts, and three
    // services make 31944 comparisons.
    const char16_t* const pieces[] = {u"www.",   u"WWW.a",      u"http://", u"hTTps://x", u"h",    u"w",
                                      u"@",      u"a@b.cd",     u"12",      u"34",        u"(1) ", u"+",
                                      u"-",      u".",          u" ",       u":)",        u"8)",   u"<3",
                                      u"\u0661", u"\U0001F600", u"x",       u"\u0130"};
    const int services[] = {kJabber, kAim, kMsim};
    for (const char16_t* a : pieces) {
        for (const char16_t* b : pieces) {
            for (const char16_t* c : pieces) {
                const QString text = QString::fromUtf16(a) + QString::fromUtf16(b) + QString::fromUtf16(c);
                // ASSERT_EQ ends the test at the first difference, so a failure names one text and
                // service and not thousands.
                for (const int service : services)
                    ASSERT_EQ(describe(Splice::splice(text, service)),
                              describe(cutByEverySegmentor(text, service)))
                        << "service " << service << ", text " << text.toStdString();
            }
        }
    }
}

TEST(Splice, TimeTotalAndTicksLog)
{
    // The file is removed so that the search below sees only what this test logs. The level comes
    // before logTicks(), whose line is written at Info but not at Error, as the second half shows.
    Log::shutdown();
    QFile::remove(Log::logFilePath());
    Log::setLevel(Log::Info);
    // The total adds up over the whole process, including earlier tests, so only its growth can be
    // checked.
    const double before = Splice::spliceTimeTotal();
    Splice::splice(QStringLiteral("a www.b.c d :)"), kJabber);
    EXPECT_GT(Splice::spliceTimeTotal(), before);
    Splice::logTicks();
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("ticks In splice: ")));

    // Without removing the file again, the line written above would still be found and the last
    // check would fail.
    Log::shutdown();
    QFile::remove(Log::logFilePath());
    Log::setLevel(Log::Error);
    Splice::logTicks();
    EXPECT_FALSE(Log::logContent().contains(QStringLiteral("ticks In splice")));
    Log::shutdown();
}
