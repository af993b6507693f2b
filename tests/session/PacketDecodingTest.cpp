/*
 * Builds packets from a header string and body bytes and checks how the body becomes XML and how
 * each step can fail. The headers choose the path: without pl=t the body is deciphered, with a
 * numeric cl it is then inflated, and the outcome must be UTF-8 and well-formed. rawXml and
 * assertCallResultIsSuccessful work on the whole decoded body, while openStreamParser gives a
 * parser that decodes as it reads. Later tests compare the two, which agree on content and
 * exception types but part at the limit for inflated size.
 */
#include "SessionTestSupport.h"
#include "SimXml.h"

#include "foundation/CryptoException.h"
#include "foundation/CryptoUtil.h"
#include "foundation/DataCodecs.h"
#include "session/Parser.h"
#include "session/UnexpectedResponseCodeException.h"
#include "session/XmlParsingException.h"

using namespace stest;

namespace {

class PacketDecodingTest : public ::testing::Test {
protected:
    void SetUp() override { freshLog(); }
    void TearDown() override { Log::shutdown(); }
};

QByteArray enciphered(const QString& xml)
{
    return CryptoUtil::zwEncrypt(xml.toUtf8());
}

QByteArray compressedEnciphered(const QString& xml)
{
    // Compression comes first, since enciphered bytes hardly shrink. The packet undoes the steps
    // in reverse: decipher, then inflate.
    return CryptoUtil::zwEncrypt(*DataCodecs::gzipDeflate(xml.toUtf8()));
}

} // namespace

TEST_F(PacketDecodingTest, PlainMarkerIsExactlyLowerCaseT)
{
    EXPECT_EQ(plainAnswer("pl=t", successXml().toUtf8())->rawXml(), successXml());
    // Letter case is ignored in the header's name but not in its value, as the "T" below shows.
    EXPECT_EQ(plainAnswer("Pl=t", successXml().toUtf8())->rawXml(), successXml());
    EXPECT_EQ(plainAnswer("pl=f", enciphered(successXml()))->rawXml(), successXml());

    // "T" is not the plain marker: the body is deciphered, and plain text does not decipher.
    const auto upper = plainAnswer("pl=T", successXml().toUtf8());
    EXPECT_TRUE(upper->isEncrypted());
    EXPECT_THROW(upper->rawXml(), CryptoException);
}

TEST_F(PacketDecodingTest, CompressionMarkerIsAnyNumber)
{
    // An answer counts as compressed when cl can be read as a number, not merely when the header
    // is there. "abc" therefore leaves the body uninflated, while 0 further down still switches
    // inflating on.
    const auto nonNumeric = plainAnswer("cl=abc", enciphered(successXml()));
    EXPECT_FALSE(nonNumeric->isCompressed());
    EXPECT_EQ(nonNumeric->rawXml(), successXml());

    const auto zero = plainAnswer("cl=0", compressedEnciphered(successXml()));
    EXPECT_TRUE(zero->isCompressed());
    EXPECT_EQ(zero->deflatedSize(), 0);
    EXPECT_EQ(zero->rawXml(), successXml());

    // The value is not used: a wrong count still inflates.
    EXPECT_EQ(plainAnswer("cl=1", compressedEnciphered(successXml()))->rawXml(), successXml());
}

TEST_F(PacketDecodingTest, UndecodableBodiesAreClearErrorsForThatResponse)
{
    struct Case {
        QByteArray header;
        QByteArray body;
        bool crypto;
    };
    // The flag tells which step fails. Trouble in deciphering raises CryptoException; whatever
    // goes wrong after that, in inflating or in reading UTF-8, raises XmlParsingException.
    const Case cases[] = {
        {"code=200", QByteArray("not whole blocks"), true},
        {"code=200", QByteArray(17, '\x07'), true},
        {"code=200&cl=10", enciphered(successXml()), false},   // deciphers, does not inflate
        {"code=200&cl=10&pl=t", successXml().toUtf8(), false}, // plain, not compressed data
        {"code=200&pl=t", QByteArray("<body callResult=\"\xff\xfe\"></body>"), false}, // not UTF-8
    };
    for (const Case& c : cases) {
        const auto p = plainAnswer(c.header, c.body);
        if (c.crypto) {
            EXPECT_THROW(p->rawXml(), CryptoException) << c.header.constData();
            EXPECT_THROW(p->assertCallResultIsSuccessful(), CryptoException);
        } else {
            EXPECT_THROW(p->rawXml(), XmlParsingException) << c.header.constData();
            EXPECT_THROW(p->assertCallResultIsSuccessful(), XmlParsingException);
        }
        // The log dump never raises.
        EXPECT_TRUE(p->rawXmlForLog().startsWith(QLatin1String("(undecodable body: ")))
            << p->rawXmlForLog().toStdString();
        // description() is written to the log, so it must deliver its headings even for a body
        // that cannot be decoded.
        EXPECT_TRUE(p->description().contains(QLatin1String("==== BODY (LENGTH:")));
    }
}

TEST_F(PacketDecodingTest, ResponseCodeFromHttpStatusOrCodeHeader)
{
    const auto unauthorized = plainAnswer("code=401&pl=t", successXml().toUtf8());
    EXPECT_EQ(unauthorized->responseCode(), 401);
    // Caught by hand instead of with EXPECT_THROW, because the exception's code and reason are
    // checked too.
    try {
        unauthorized->validateResponseCodeOK();
        ADD_FAILURE() << "no exception";
    } catch (const UnexpectedResponseCodeException& e) {
        EXPECT_EQ(e.responseCode(), 401);
        EXPECT_EQ(e.reason(), QLatin1String("Invalid Response Code: 401"));
    }
    // The response code is judged before the body: this one holds a success envelope, and the call
    // still fails.
    EXPECT_THROW(unauthorized->assertCallResultIsSuccessful(), UnexpectedResponseCodeException);

    try {
        // With neither an HTTP status nor a code header the code is -1, which does not pass as OK.
        plainAnswer("pl=t", successXml().toUtf8())->validateResponseCodeOK();
        ADD_FAILURE() << "no exception";
    } catch (const UnexpectedResponseCodeException& e) {
        EXPECT_EQ(e.responseCode(), -1);
    }

    // A real HTTP status takes precedence over the code header, so 503 wins over 200 here.
    const Packet http(503, {{QStringLiteral("code"), QStringLiteral("200")}}, QByteArray());
    EXPECT_EQ(http.responseCode(), 503);
    EXPECT_EQ(http.responseDescription(), QLatin1String("service unavailable"));
    EXPECT_EQ(Packet(404, {}, {}).responseDescription(), QLatin1String("not found"));
    EXPECT_EQ(Packet(299, {}, {}).responseDescription(), QLatin1String("success"));
    EXPECT_EQ(Packet(200, {}, {}).responseCode(), 200);
}

TEST_F(PacketDecodingTest, HeaderValuesAndIntegers)
{
    const auto p = plainAnswer("reqid=12&code=+200&x=&Murrovan-Last-StanzaId=-3", {});
    EXPECT_EQ(p->headerValue(QStringLiteral("x")), QLatin1String(""));
    // QString's == treats null and empty as equal, so only isNull tells a header with an empty
    // value from one that is absent.
    EXPECT_FALSE(p->headerValue(QStringLiteral("x")).isNull());
    EXPECT_TRUE(p->headerValue(QStringLiteral("absent")).isNull());
    // An empty value is no integer, so the default 9 is returned. The -3 on the next line is a
    // proper value and is not replaced.
    EXPECT_EQ(p->intHeaderValue(QStringLiteral("x"), 9), 9);
    EXPECT_EQ(p->intHeaderValue(QStringLiteral("Murrovan-Last-StanzaId"), 9), -3);
    EXPECT_EQ(p->responseCode(), 200);
    EXPECT_EQ(p->requestId(), 12);
}

TEST_F(PacketDecodingTest, PlainSuccessEnvelopeIsExactlyAnEmptyBody)
{
    struct Case {
        const char* xml;
        const char* reason; // null: success; ending in "...": the reason's beginning
    };
    // Between the beginning and the end of body nothing may stand, not even a space. A
    // self-closing body is refused as well, because the check wants the end as a node of its own
    // and such a tag gives none. On failure msg supplies the reason; if it is missing or empty,
    // the callResult itself does. A document type is refused outright, even with a success
    // envelope after it.
    const Case cases[] = {
        {"<body callResult=\"success\"></body>", nullptr},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><body callResult=\"success\"></body>", nullptr},
        {"<body callResult=\"success\" msg=\"ignored\"></body>", nullptr},
        {"<body callResult='success'>\x01</body>", nullptr}, // control characters are dropped first
        {"<body callResult=\"success\"/>", "Unexpected Node: 0, , expected: 15, body"},
        {"<body callResult=\"success\"> </body>", "Unexpected Node: 14, #text, expected: 15, body"},
        {"<body callResult=\"success\"><c/></body>", "Unexpected Node: 1, c, expected: 15, body"},
        {"<body callResult=\"failure\" msg=\"Account locked\"></body>", "Account locked"},
        {"<body callResult=\"failure\"></body>", "callResult=failure"},
        {"<body callResult=\"failure\" msg=\"\"></body>", "callResult=failure"},
        {"<body></body>", "callResult="},
        {"<notbody callResult=\"success\"></notbody>", "Unexpected Node: 1, notbody, expected: 1, body"},
        {"<body callResult=\"success\">", "Malformed XML at line 1: ..."},
        {"not xml at all", "Malformed XML at line 1: ..."},
        {"<!DOCTYPE body [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><body callResult=\"success\">&x;</body>",
         "XML document declares a document type"},
    };
    for (const Case& c : cases) {
        const auto p = plainAnswer("code=200&pl=t", QByteArray(c.xml));
        if (c.reason == nullptr) {
            EXPECT_NO_THROW(p->assertCallResultIsSuccessful()) << c.xml;
            continue;
        }
        try {
            p->assertCallResultIsSuccessful();
            ADD_FAILURE() << "no exception for " << c.xml;
        } catch (const XmlParsingException& e) {
            const QLatin1String expected(c.reason);
            // The three dots are only the table's marker. They are chopped off, and what follows
            // the given beginning in the real reason is left open.
            if (expected.endsWith(QLatin1String("...")))
                EXPECT_TRUE(e.reason().startsWith(expected.chopped(3)))
                    << c.xml << ": " << e.reason().toStdString();
            else
                EXPECT_EQ(e.reason(), expected) << c.xml;
        }
    }
    EXPECT_TRUE(
        logText().contains(QLatin1String("CALL RESULT ERROR, CALLRESULT=failure, MSG=Account locked")));
    EXPECT_TRUE(logText().contains(QLatin1String("-- START XML --")));
}

TEST_F(PacketDecodingTest, AnswerWithoutBodyIsNoSuccess)
{
    const auto p = plainAnswer("code=200", {});
    // There is no pl=t here, yet an empty body gives null XML instead of a deciphering error.
    EXPECT_TRUE(p->rawXml().isNull());
    try {
        p->assertCallResultIsSuccessful();
        ADD_FAILURE() << "no exception";
    } catch (const XmlParsingException& e) {
        EXPECT_EQ(e.reason(), QLatin1String("Response has no body"));
    }
}

TEST_F(PacketDecodingTest, DescriptionDumpsHeadersAndBody)
{
    const auto p = plainAnswer("reqid=7&code=200&pl=t", successXml().toUtf8());
    // The headers are listed in name order, not in the order received, each with a line break
    // after it.
    EXPECT_EQ(p->headersAsString(), QLatin1String("code=200\npl=t\nreqid=7\n"));
    EXPECT_EQ(p->description(),
              QStringLiteral("==== PACKET =====\n==== HEADER =====\ncode=200\npl=t\nreqid=7\n"
                             "==== BODY (LENGTH:34) =====\n") +
                  successXml());
}

namespace {

// The document's element names, attributes "n" and texts, walked with the parser.
QStringList walk(Parser& parser)
{
    // Collects one line for each element's name and, for an "i", a second one with its attribute
    // and text. A batch of 400 items therefore gives 1 + 400 * 2 = 801 lines, the first being the
    // root.
    QStringList lines;
    while (parser.read() == 1) {
        if (!parser.isAtElementBegin())
            continue;
        lines << parser.name();
        if (parser.isElement("i"))
            lines << parser.readAttribute("n") + QLatin1Char('=') + parser.readTextToEndElement("i");
    }
    return lines;
}

QString infoBatch(int items, int length)
{
    QStringList elements;
    // Numbered names and letters that cycle from a to z make neighbouring items differ, so a piece
    // lost, repeated or swapped in decoding shows up in the comparison.
    for (int n = 0; n < items; ++n)
        elements << SimXml::info(QStringLiteral("item%1").arg(n), QString(length, QChar(u'a' + n % 26)));
    return SimXml::batch(elements);
}

} // namespace

TEST_F(PacketDecodingTest, AStreamParserReadsWhatTheDecodedBodyHolds)
{
    const QByteArray utf8 = infoBatch(400, 300).toUtf8();
    // Covers the four combinations of enciphered and compressed, all made from the same text.
    const struct {
        const char* header;
        QByteArray body;
    } cases[] = {
        {"code=200&pl=t", utf8},
        {"code=200", CryptoUtil::zwEncrypt(utf8)},
        {"code=200&cl=1", CryptoUtil::zwEncrypt(*DataCodecs::gzipDeflate(utf8))},
        {"code=200&cl=1&pl=t", *DataCodecs::gzipDeflate(utf8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const auto packet = plainAnswer(c.header, c.body);
        const std::unique_ptr<Parser> whole = packet->openParser();
        const std::unique_ptr<Parser> streamed = packet->openStreamParser();
        ASSERT_TRUE(whole && streamed);
        const QStringList expected = walk(*whole);
        // The count is checked as well, since two walks that both ended early could still be
        // equal.
        EXPECT_EQ(expected.size(), 1 + 400 * 2);
        EXPECT_EQ(walk(*streamed), expected);
    }
    // An empty body gives no parser at all, even when marked as compressed, so a caller has to
    // test the pointer before reading.
    EXPECT_EQ(plainAnswer("code=200&cl=1", QByteArray())->openStreamParser(), nullptr);
}

TEST_F(PacketDecodingTest, AStreamParserFailsAsTheDecodedBodyDoes)
{
    const QByteArray utf8 = infoBatch(50, 100).toUtf8();
    const QByteArray zipped = *DataCodecs::gzipDeflate(utf8);
    struct Case {
        const char* header;
        QByteArray body;
        bool crypto;
    };
    const Case cases[] = {
        {"code=200", QByteArray("not whole blocks"), true},
        {"code=200", QByteArray(17, '\x07'), true},
        {"code=200", CryptoUtil::zwEncrypt(utf8).chopped(16), true},
        {"code=200&cl=10", CryptoUtil::zwEncrypt(utf8), false},         // deciphers, does not inflate
        {"code=200&cl=10&pl=t", utf8, false},                           // plain, not compressed data
        {"code=200&cl=10&pl=t", zipped.left(zipped.size() / 2), false}, // ends inside the stream
        {"code=200&cl=10", CryptoUtil::zwEncrypt(zipped.left(zipped.size() / 2)), false},
        {"code=200&pl=t", QByteArray("<body callResult=\"\xff\xfe\"></body>"), false}, // not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto packet = plainAnswer(c.header, c.body);
        // First settles which exception the whole-body path raises; the streamed path must then
        // raise the same type.
        if (c.crypto)
            EXPECT_THROW(packet->rawXml(), CryptoException);
        else
            EXPECT_THROW(packet->rawXml(), XmlParsingException);
        // A streamed body may open without trouble and fail only while it is being read. Both
        // calls stand inside the try, so either moment is accepted, but reading to the end is not.
        try {
            const std::unique_ptr<Parser> parser = packet->openStreamParser();
            walk(*parser);
            ADD_FAILURE() << "read to the end";
        } catch (const CryptoException&) {
            EXPECT_TRUE(c.crypto);
        } catch (const XmlParsingException&) {
            EXPECT_FALSE(c.crypto);
        }
    }
}

TEST_F(PacketDecodingTest, AStreamParserReadsABodyThatInflatesPastTheWholeBodyLimit)
{
    const QString xml = infoBatch(4000, 10000);
    // 4000 texts of 10000 characters are 40000000 characters. This checks the test's own premise:
    // if the limit were raised above that size, the test would stop here instead of proving
    // nothing.
    ASSERT_GT(xml.size(), DataCodecs::kDefaultMaxInflatedSize);
    const auto packet =
        plainAnswer("code=200&cl=1", CryptoUtil::zwEncrypt(*DataCodecs::gzipDeflate(xml.toUtf8())));
    // Long runs of one letter compress so well that the body stays below 1 MiB, although it
    // inflates beyond the limit.
    EXPECT_LT(packet->bodyLength(), 1024 * 1024);
    EXPECT_THROW(packet->rawXml(), XmlParsingException);
    const std::unique_ptr<Parser> parser = packet->openStreamParser();
    int items = 0;
    while (parser->read() == 1) {
        if (parser->isAtElementBegin() && parser->isElement("i")) {
            // Checks each text's length as well as the number of items, because a text cut short
            // would leave the count unchanged.
            EXPECT_EQ(parser->readTextToEndElement("i").size(), 10000);
            ++items;
        }
    }
    EXPECT_EQ(items, 4000);
}
