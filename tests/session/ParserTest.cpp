/*
 * Drives the pull parser over XML held as a whole text or handed over in pieces by a source
 * callback, and checks its node positions, conversions, limits and errors. Calls depend on the
 * current node: read() steps forward and returns 1 for a node and 0 at the end, while the
 * attribute, text and require calls work on the node reached. That is why most tests read twice,
 * once for body and once for its first child. Broken input must surface as XmlParsingException,
 * whereas a source's own exception passes through unchanged. What the parser logs is checked as
 * well.
 */
#include "ParserTestSupport.h"

#include "foundation/CryptoException.h"
#include "session/LogMask.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace stest;

namespace {

// Reads every node of the document; answers the number of nodes.
int readAll(Parser& parser)
{
    // The loop ends on the 0 that marks the end of the document; malformed input leaves it through
    // an exception instead.
    int nodes = 0;
    while (parser.read() == 1)
        ++nodes;
    return nodes;
}

// Builds a body holding the given number of x elements, one inside the other. The body is not part
// of the count: nested(Parser::kMaxDepth) must still be read, and one more x must fail.
QString nested(int depth)
{
    QString xml = QStringLiteral("<body callResult=\"success\">");
    for (int i = 0; i < depth; ++i)
        xml += QStringLiteral("<x>");
    for (int i = 0; i < depth; ++i)
        xml += QStringLiteral("</x>");
    return xml + QStringLiteral("</body>");
}

} // namespace

TEST_F(ParserTest, AttributeConversions)
{
    // The values probe the edges of each conversion: letter case, stray spaces, trailing text,
    // overflow, entities, and the difference between an empty and an absent attribute.
    const QString xml =
        QStringLiteral("<body callResult=\"success\"><e t1=\"true\" t2=\"1\" f1=\"TRUE\" f2=\"yes\" f3=\"\" "
                       "f4=\"0\" f5=\"true \" "
                       "i1=\" 42\" i2=\"-7x\" i3=\"abc\" i4=\"99999999999\" l1=\"1700000000123\" l2=\"+12\" "
                       "s1=\"a&amp;b &lt;&#x41;&gt;\" s2=\"\"></e></body>");
    Parser parser(xml);
    parser.read();
    parser.read();
    ASSERT_TRUE(parser.isElement("e"));
    for (const char* name : {"t1", "t2"})
        EXPECT_TRUE(parser.readBooleanAttribute(name)) << name;
    // Just the exact texts "true" and "1" count as true, so other case, a trailing space, an empty
    // value and a missing attribute all give false.
    for (const char* name : {"f1", "f2", "f3", "f4", "f5", "absent"})
        EXPECT_FALSE(parser.readBooleanAttribute(name)) << name;
    // Numbers are read leniently: leading space is skipped and reading stops at the first
    // non-digit, so "-7x" gives -7. Text without a number and a missing attribute both give 0, so
    // a caller cannot tell them from a real 0.
    EXPECT_EQ(parser.readIntAttribute("i1"), 42);
    EXPECT_EQ(parser.readIntAttribute("i2"), -7);
    EXPECT_EQ(parser.readIntAttribute("i3"), 0);
    EXPECT_EQ(parser.readIntAttribute("absent"), 0);
    // 99999999999 does not fit in 32 bits and is clamped to the largest value instead of wrapping
    // round.
    EXPECT_EQ(parser.readIntAttribute("i4"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(parser.readLongAttribute("l1"), 1700000000123LL);
    EXPECT_EQ(parser.readLongAttribute("l2"), 12);
    EXPECT_EQ(parser.readLongAttribute("absent"), 0);
    EXPECT_EQ(parser.readAttribute("s1"), QLatin1String("a&b <A>"));
    EXPECT_TRUE(parser.readAttribute("s2").isEmpty());
    // An empty attribute is empty but not null, an absent one is null; callers can use isNull() to
    // tell them apart.
    EXPECT_FALSE(parser.readAttribute("s2").isNull());
    EXPECT_TRUE(parser.readAttribute("absent").isNull());
}

TEST_F(ParserTest, NamesAndNodeTypes)
{
    Parser parser(QStringLiteral("<body callResult=\"success\"><m>hi</m><c/></body>"));
    // Before the first read there is no current node, so the type is 0 and the name is empty.
    EXPECT_EQ(parser.nodeType(), 0);
    EXPECT_EQ(parser.name(), QString());
    EXPECT_EQ(parser.read(), 1);
    EXPECT_TRUE(parser.isAtElementBegin());
    EXPECT_TRUE(parser.isElement("body"));
    EXPECT_TRUE(parser.isElement(QStringLiteral("body")));
    // A null name matches no element, and a prefix such as "bod" is not enough.
    EXPECT_FALSE(parser.isElement(QString()));
    EXPECT_FALSE(parser.isElement("bod"));
    parser.read();
    EXPECT_TRUE(parser.isElement("m"));
    parser.read();
    // Node types are libxml2's reader numbers: 1 for the start of an element, 3 for text and 15
    // for its end.
    EXPECT_EQ(parser.nodeType(), 3);
    parser.read();
    EXPECT_TRUE(parser.isAtElementEnd());
    // An element written as <c/> has a single node and no end node, so the read after it already
    // reaches the end of body.
    parser.read();
    EXPECT_TRUE(parser.isEmptyElement());
    parser.read();
    EXPECT_TRUE(parser.isAtElementEnd());
    EXPECT_TRUE(parser.isElement("body"));
    EXPECT_EQ(parser.read(), 0);
    EXPECT_EQ(parser.nodeType(), 0);
    EXPECT_FALSE(parser.isAtElementEnd());
    // A walk that does not notice the end is stopped, not left spinning.
    EXPECT_THROW(parser.read(), XmlParsingException);

    EXPECT_TRUE(Parser::isElementName(QStringLiteral("c"), QStringLiteral("c")));
    EXPECT_FALSE(Parser::isElementName(QString(), QString()));
    EXPECT_FALSE(Parser::isElementName(QStringLiteral("c"), QStringLiteral("C")));
}

TEST_F(ParserTest, ReadTextToEndElement)
{
    // The text is null where the call must return a null string, which is not the same as an empty
    // one. When raises is set, text is not looked at.
    struct Case {
        const char* element;
        const char* text; // null: none
        bool raises;
    };
    // The rule behind these rows is that an element may hold at most one node of content.
    // Whitespace alone counts as text and is kept, both spellings of an empty element give null,
    // and a second node, such as a child after text, raises.
    const Case cases[] = {
        {"<i n=\"x\">plain</i>", "plain", false},
        {"<i>a &amp; b &#x41;&#66;</i>", "a & b AB", false},
        {"<i>  </i>", "  ", false},
        {"<i></i>", nullptr, false},
        {"<i/>", nullptr, false},
        {"<i><![CDATA[<raw>]]></i>", "<raw>", false},
        {"<i>text<b>child</b></i>", nullptr, true},
        {"<i><b/></i>", nullptr, false}, // one node of content, and it has no text
        {"<i><b>x</b>tail</i>", nullptr, true},
    };
    for (const Case& c : cases) {
        // The next element is a landmark: reaching it with a single read shows that the call
        // consumed neither too little nor too much.
        const QString xml = SimXml::body(QString::fromUtf8(c.element) + QStringLiteral("<next/>"));
        Parser parser(xml);
        parser.read();
        parser.read();
        if (c.raises) {
            EXPECT_THROW(parser.readTextToEndElement("i"), XmlParsingException) << c.element;
            // After the exception the reader's position is not part of the contract, so the
            // landmark is not checked.
            continue;
        }
        const QString text = parser.readTextToEndElement("i");
        if (c.text == nullptr)
            EXPECT_TRUE(text.isNull()) << c.element;
        else
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.element;
        // The reader is left on the element's last node: the next read reaches the sibling.
        parser.read();
        EXPECT_TRUE(parser.isElement("next")) << c.element;
    }
    Parser wrongName(SimXml::body(QStringLiteral("<i>x</i>")));
    wrongName.read();
    wrongName.read();
    // The name passed in must be that of the current element; asking for n while standing on i is
    // an error, not a search.
    EXPECT_THROW(wrongName.readTextToEndElement("n"), XmlParsingException);
}

TEST_F(ParserTest, TextIsReadWholeAndInEveryEncodingDeclaration)
{
    const QString longText(200000, QLatin1Char('w'));
    // The reader may supply long content in several portions, so the full 200000 characters must
    // come back joined.
    EXPECT_EQ(onFirstChild(SimXml::info(QStringLiteral("n"), longText))->readTextToEndElement("i"), longText);

    // The text was decoded before it reached the parser, so the declaration cannot mislead it.
    const QString declared = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") +
                             SimXml::body(SimXml::info(QStringLiteral("n"), QStringLiteral("Grüße €")));
    Parser parser(declared);
    parser.read();
    parser.read();
    EXPECT_EQ(parser.readTextToEndElement("i"), QStringLiteral("Grüße €"));

    // Control characters other than tab, line feed and return are dropped before parsing.
    Parser controls(QStringLiteral("<body callResult=\"success\"><i>a\x01"
                                   "b\tc\x1f</i></body>"));
    controls.read();
    controls.read();
    // The bytes \x01 and \x1f are gone while the tab between b and c is kept.
    EXPECT_EQ(controls.readTextToEndElement("i"), QStringLiteral("ab\tc"));
    // Wherever they fall in the document, among multi-byte characters too.
    for (int at = 0; at < 20; ++at) {
        // Each round puts one more x in front, which moves the two-byte é, the three-byte € and
        // the control characters to new byte offsets.
        const QString kept = QString(at, QLatin1Char('x')) + QStringLiteral("é€\ny");
        QString sent = kept;
        // The later position is filled first, so that at still points just before é for the second
        // insertion. For at = 0 the result is \x01, é, €, \x7f, line feed, y.
        sent.insert(at + 2, QChar(0x7F));
        sent.insert(at, QChar(0x01));
        Parser shifted(QStringLiteral("<body callResult=\"success\"><i>") + sent +
                       QStringLiteral("\x02</i></body>"));
        shifted.read();
        shifted.read();
        EXPECT_EQ(shifted.readTextToEndElement("i"), kept) << at;
    }
}

TEST_F(ParserTest, UnexpectedTagsAreSkippedWholeAndLogged)
{
    auto parser =
        onFirstChild(QStringLiteral("<zz a=\"1\">text<y><w/><v>deep<u>deeper</u></v></y>more</zz>") +
                     SimXml::info(QStringLiteral("after"), QStringLiteral("v")));
    // The call starts on the opening node of zz and must stop on its matching end node, having
    // passed the text and the nested elements. Stopping earlier would make the outer walk treat y
    // or w as children of body.
    parser->handleUnexpectedTag(parser->name());
    EXPECT_TRUE(parser->isAtElementEnd());
    EXPECT_TRUE(parser->isElement("zz"));
    parser->read();
    EXPECT_TRUE(parser->isElement("i"));
    EXPECT_EQ(parser->readAttribute("n"), QLatin1String("after"));
    // Nested tags are reported too, not just the outermost one.
    for (const char* tag : {"zz", "y", "w", "v", "u"})
        EXPECT_TRUE(
            logText().contains(QStringLiteral("UNEXPECTED TAG INSIDE CALLBACK: %1").arg(QLatin1String(tag))))
            << tag;

    auto empty = onFirstChild(QStringLiteral("<zz/><i n=\"x\">v</i>"));
    empty->handleUnexpectedTag(empty->name());
    // With no end node to run to, the reader must stay on the empty element; reading further would
    // swallow the i that follows.
    EXPECT_TRUE(empty->isElement("zz"));
    empty->read();
    EXPECT_TRUE(empty->isElement("i"));
}

TEST_F(ParserTest, CallResult)
{
    struct Case {
        QString xml;
        const char* reason; // null: success
    };
    // A msg attribute that is present and not empty becomes the reason; otherwise the reason is
    // "callResult=" with the value found, which is empty when the attribute is missing. The
    // comparison respects case, so "Success" is a failure. The last row fails earlier, on the name
    // of the root element.
    const Case cases[] = {
        {SimXml::success(), nullptr},
        {SimXml::failure(QStringLiteral("Account locked")), "Account locked"},
        {QStringLiteral("<body callResult=\"failure\"></body>"), "callResult=failure"},
        {QStringLiteral("<body callResult=\"failure\" msg=\"\"></body>"), "callResult=failure"},
        {QStringLiteral("<body callResult=\"Success\"></body>"), "callResult=Success"},
        {QStringLiteral("<body></body>"), "callResult="},
        {QStringLiteral("<other callResult=\"success\"></other>"),
         "Unexpected Node: 1, other, expected: 1, body"},
    };
    for (const Case& c : cases) {
        Parser parser(c.xml);
        parser.read();
        if (c.reason == nullptr) {
            EXPECT_NO_THROW(parser.checkCallResultIsSuccessful()) << c.xml.toStdString();
            continue;
        }
        try {
            parser.checkCallResultIsSuccessful();
            // Reached just when the call returned normally. The failure is recorded without ending
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << "no exception for " << c.xml.toStdString();
        } catch (const XmlParsingException& e) {
            EXPECT_EQ(e.reason(), QLatin1String(c.reason));
            EXPECT_EQ(e.name(), QLatin1String("XmlParsingException"));
        }
    }
    EXPECT_TRUE(logText().contains(QLatin1String("CALL RESULT ERROR, CALLRESULT=error, MSG=Account locked")));
}

TEST_F(ParserTest, RequireNamesTheNodeFoundAndTheNodeExpected)
{
    auto parser = onFirstChild(SimXml::info(QStringLiteral("n"), QStringLiteral("v")));
    EXPECT_NO_THROW(parser->requireBeginElement("i"));
    try {
        parser->requireEndElement("i");
        ADD_FAILURE() << "no exception";
    } catch (const XmlParsingException& e) {
        // The reason gives type and name of the node found, then of the node wanted. The reader
        // stands on the start of i, type 1, while the end, type 15, was asked for, so the names
        // agree and the types differ.
        EXPECT_EQ(e.reason(), QLatin1String("Unexpected Node: 1, i, expected: 15, i"));
    }
    EXPECT_TRUE(logText().contains(QLatin1String(
        "Unexpected XML element type for nodeName i, expected 15, actual nodeName i, actual type 1")));
}

namespace {

// Documents no walk may read through.
QStringList malformedDocuments()
{
    // Entities that multiply: a has 10 characters and each later one repeats its predecessor eight
    // times, so b has 80, c 640, d 5120, e 40960 and f 327680. The four uses of f would turn a
    // short document into about 1.3 million characters.
    const QString laughs =
        QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE body [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                       "\"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">"
                       "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                       "<body callResult=\"success\" x=\"&f;\"><i n=\"x\">&f;&f;&f;</i></body>");
    // Covers empty input, text that is not XML, documents cut off in a tag or in text, mismatched
    // tags, duplicate attributes, content after the root, document types with outside references,
    // and nesting beyond the limit.
    return {
        QString(),
        QStringLiteral(""),
        QStringLiteral("   \n"),
        QStringLiteral("not xml at all"),
        QStringLiteral("\x01\x02\x03"),
        QStringLiteral("<body callResult=\"success\">"),
        QStringLiteral("<body callResult=\"success\"><m a=\"aim:alice\" f=\"bob\">hi"),
        QStringLiteral("<body callResult=\"success\"><m a=\"aim:alice\" f=\"bob>hi</m></body>"),
        QStringLiteral("<body callResult=\"success\"><m>hi</c></body>"),
        QStringLiteral("<body callResult=\"success\"><i n=\"x\">&undefined;</i></body>"),
        QStringLiteral("<body callResult=\"success\"><i n=\"x\" n=\"y\">v</i></body>"),
        QStringLiteral("<body callResult=\"success\"></body><body callResult=\"success\"></body>"),
        QStringLiteral("<body callResult=\"success\"></body>trailing"),
        QStringLiteral("<body callResult=\"success\"><i>a < b</i></body>"),
        QStringLiteral("<body callResult=\"success\"><i>&#0;</i></body>"),
        QStringLiteral(
            "<!DOCTYPE body SYSTEM \"http://127.0.0.1:9/x.dtd\"><body callResult=\"success\"></body>"),
        QStringLiteral("<!-- c --><!DOCTYPE body [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                       "<body callResult=\"success\"><i>&x;</i></body>"),
        laughs,
        nested(Parser::kMaxDepth + 1),
        nested(300),
        nested(5000),
    };
}

} // namespace

// Malformed, truncated, hostile or oversized documents: walking them always ends in
// XmlParsingException, never in a hang, a crash or a request to anything outside the document.
TEST_F(ParserTest, MalformedDocumentsEndInXmlParsingException)
{
    const QStringList cases = malformedDocuments();
    for (const QString& xml : cases) {
        try {
            // Construction belongs inside the try, since a document may be refused there or later
            // during the walk; either way counts as long as the exception type is right.
            Parser parser(xml);
            walkBatch(parser, {{"i", [](Parser& p) { p.readTextToEndElement("i"); }},
                               {"m", [](Parser& p) { p.readTextToEndElement("m"); }}});
            // Cutting the text to 200 characters keeps a failure message readable for the deeply
            // nested documents.
            ADD_FAILURE() << "no exception for " << xml.left(200).toStdString();
        } catch (const XmlParsingException&) {
        }
    }
    // At the cap it is still read.
    Parser deepest(nested(Parser::kMaxDepth));
    EXPECT_NO_THROW(readAll(deepest));
}

TEST_F(ParserTest, OversizedDocumentsAreRefusedBeforeParsing)
{
    const QString tooManyCharacters(Parser::kMaxDocumentBytes + 1, QLatin1Char(' '));
    // Each space is one byte in UTF-8, so this text is exactly one byte over the limit.
    EXPECT_THROW(Parser{tooManyCharacters}, XmlParsingException);
    // Few enough characters, but too many bytes once written as UTF-8.
    const QString tooManyBytes(Parser::kMaxDocumentBytes / 2 + 1, QChar(0x00e9));
    // An é takes two bytes in UTF-8, so half the limit plus one characters exceed it by at least
    // one byte. With a limit of 10, that would be 6 characters and 12 bytes.
    EXPECT_THROW(Parser{tooManyBytes}, XmlParsingException);
}

TEST_F(ParserTest, ShapeErrorsLogNamesButNoValues)
{
    const QString xml =
        SimXml::body(SimXml::sessionToken(QStringLiteral("S3ss10nT0k"), QStringLiteral("http://relay/d"),
                                          QStringLiteral("socket://relay:5222"), 3, 1000) +
                     SimXml::fileOffer(aliceKey(), QStringLiteral("bob"), QStringLiteral("Xf3rT0k"),
                                       QStringLiteral("a.txt"), 5, QStringLiteral("Pr1vateText")) +
                     QStringLiteral("<ap a=\"aim:alice\" n=\"password\" v=\"pl41nPwd\"></ap>"));
    Parser parser(xml);
    parser.read();
    // The reader stands on body, so asking for sessionToken fails and makes the parser log the
    // shape of the document.
    EXPECT_THROW(parser.requireBeginElement("sessionToken"), XmlParsingException);
    const QString log = logText();
    for (const char* secret : {"S3ss10nT0k", "Xf3rT0k", "Pr1vateText", "pl41nPwd", "relay:5222", "a.txt"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
    EXPECT_TRUE(log.contains(QLatin1String("-- START XML --")));
    // Element and attribute names survive, attribute values vanish, and text between tags shrinks
    // to a single #. That is enough to diagnose a wrong structure without putting tokens or
    // messages into the log.
    EXPECT_TRUE(
        log.contains(QLatin1String("<body callResult><sessionToken directUrl socketUrl startingStanzaId "
                                   "timestamp>#</sessionToken><ft a f tk n sz>#</ft><ap a n v>")))
        << log.toStdString();
}

TEST(LogMaskShapeTest, ShapeOfDocuments)
{
    // A > inside a quoted value must not end the tag, or the rest of the value would appear as
    // text. Whitespace between tags leaves no trace, while the t becomes #.
    EXPECT_EQ(LogMask::xmlShape(
                  QStringLiteral("<?xml version=\"1.0\"?><body callResult=\"x>y\"> <c a='1'/>t</body>")),
              QLatin1String("<?...><body callResult><c a/>#</body>"));
    // Comments collapse to <!...>, and a value without quotes, with spaces around the equals sign,
    // is removed as well.
    EXPECT_EQ(LogMask::xmlShape(QStringLiteral("<!-- secret --><b x = secret>")),
              QLatin1String("<!...><b x>"));
    // A quote that is not closed hides the rest of the input, and the tag is still finished with a
    // >.
    EXPECT_EQ(LogMask::xmlShape(QStringLiteral("<b x=\"unterminated")), QLatin1String("<b x>"));
    EXPECT_EQ(LogMask::xmlShape(QString()), QString());
    const QString longShape = LogMask::xmlShape(QStringLiteral("<a>").repeated(5000));
    // The extra 40 characters leave room for the closing note that says how much was cut off.
    EXPECT_LE(longShape.size(), LogMask::kShapeLength + 40);
    EXPECT_TRUE(longShape.endsWith(QLatin1String("more characters)")));
}

namespace {

// A source handing over the bytes in pieces of the given size.
Parser::Source piecesOf(const QByteArray& bytes, qsizetype piece)
{
    // The lambda is not mutable and may be copied, so its position lives behind a shared pointer;
    // copies then continue from the same place.
    auto at = std::make_shared<qsizetype>(0);
    return [bytes, piece, at](char* buffer, qsizetype capacity) {
        // The smallest of the three limits wins, and 0 signals the end of the input. Ten bytes in
        // pieces of four arrive as 4, 4, 2 and then 0.
        const qsizetype n = std::min({piece, capacity, bytes.size() - *at});
        std::memcpy(buffer, bytes.constData() + *at, static_cast<size_t>(n));
        *at += n;
        return n;
    };
}

// Every node as "type name" lines, the texts of "i" elements read whole.
QStringList trace(Parser& parser)
{
    QStringList lines;
    while (parser.read() == 1) {
        lines << QStringLiteral("%1 %2%3")
                     .arg(parser.nodeType())
                     .arg(parser.name(), parser.isEmptyElement() ? "/" : "");
        // Reading the text moves the reader to the last node of i, so its text and end nodes get
        // no lines of their own in the trace.
        if (parser.isAtElementBegin() && parser.isElement("i"))
            lines << QStringLiteral("n=%1 text=%2")
                         .arg(parser.readAttribute("n"), parser.readTextToEndElement("i"));
    }
    return lines;
}

} // namespace

TEST_F(ParserTest, ADocumentFromASourceInPiecesOfAnySizeReadsAsTheWholeText)
{
    // The text starts with a byte order mark, and its comment contains <!DOCTYPE, which must not
    // be mistaken for a real document type.
    QString xml = QChar(0xFEFF) + QStringLiteral("<?xml version=\"1.0\"?>\n<!-- a <!DOCTYPE in a comment -->"
                                                 "<body callResult=\"success\">");
    for (int n = 0; n < 300; ++n)
        xml += QStringLiteral("<i n=\"%1 &amp; \x01"
                              "more\">t\x02"
                              "e\x7f"
                              "xt %1 &lt;&#x263A;&gt; \u00e9\u4e2d</i><e/>")
                   .arg(n);
    xml += QStringLiteral("</body>");
    const QByteArray bytes = xml.toUtf8();
    Parser whole(xml);
    const QStringList expected = trace(whole);
    // Guards against two equally short traces passing as equal. Each of the 300 rounds adds three
    // lines, one for i, one for its text and one for e, and body adds its start and end.
    ASSERT_GT(expected.size(), 900);
    EXPECT_TRUE(expected.contains(QStringLiteral("n=7 & more text=text 7 <\u263A> \u00e9\u4e2d")))
        << expected.filter(QStringLiteral("n=7 ")).join(QLatin1Char('|')).toStdString();
    // Pieces of 1, 2 and 3 bytes split multi-byte characters, entities and tags, while the largest
    // size exceeds the whole document.
    for (qsizetype piece : {1, 2, 3, 7, 64, 4096, 1 << 20}) {
        SCOPED_TRACE(piece);
        Parser streamed(piecesOf(bytes, piece));
        EXPECT_EQ(trace(streamed), expected);
    }
}

TEST_F(ParserTest, MalformedDocumentsFromASourceEndInXmlParsingException)
{
    QStringList cases = malformedDocuments();
    // What follows the end of "body" is read only when it came with it: no walk reads past it.
    cases.removeIf([](const QString& xml) {
        // Removes the documents with a second body or trailing text, because a streamed walk that
        // stops at the end of body need not notice them.
        return xml.startsWith(QStringLiteral("<body callResult=\"success\"></body>"));
    });
    // A document type found only after the first pieces, and a prolog that never ends.
    cases << QStringLiteral("<?xml version=\"1.0\"?>") + QString(3000, QLatin1Char(' ')) +
                 QStringLiteral("<!-- -->\n<!DOCTYPE body []><body callResult=\"success\"></body>");
    // The comment's content alone is as long as the prolog limit, so its delimiters push it over
    // before body is reached.
    cases << QStringLiteral("<!--") + QString(Parser::kMaxPrologBytes, QLatin1Char('x')) +
                 QStringLiteral("--><body callResult=\"success\"></body>");
    for (const QString& xml : std::as_const(cases)) {
        for (qsizetype piece : {1, 5, 4096}) {
            try {
                // Construction already reads from the source, so it can throw too and has to stay
                // inside the try.
                Parser parser(piecesOf(xml.toUtf8(), piece));
                walkBatch(parser, {{"i", [](Parser& p) { p.readTextToEndElement("i"); }},
                                   {"m", [](Parser& p) { p.readTextToEndElement("m"); }}});
                ADD_FAILURE() << "no exception for " << xml.left(200).toStdString() << " in pieces of "
                              << piece;
            } catch (const XmlParsingException&) {
            }
        }
    }
}

TEST_F(ParserTest, AFailureOfTheSourceIsRaisedAsItWas)
{
    const QByteArray head =
        SimXml::batch({SimXml::info(QStringLiteral("a"), QStringLiteral("b"))}).toUtf8().left(40);
    // At once, before the first node.
    EXPECT_THROW(Parser([](char*, qsizetype) -> qsizetype {
                     // Constructing the parser is enough to trigger this, which shows that the
                     // first piece is fetched by the constructor.
                     throw CryptoException(QStringLiteral("Unable to decrypt"));
                 }),
                 CryptoException);
    // After some of the document.
    auto calls = std::make_shared<int>(0);
    Parser parser([head, calls](char* buffer, qsizetype capacity) -> qsizetype {
        // The first call delivers up to 40 bytes of an unfinished document and the next one fails.
        // The parser is built outside an expectation, so construction must get by with that first
        // piece.
        if ((*calls)++ > 0)
            throw CryptoException(QStringLiteral("Unable to decrypt"));
        const qsizetype n = std::min(capacity, head.size());
        std::memcpy(buffer, head.constData(), static_cast<size_t>(n));
        return n;
    });
    // The exception crosses the XML reader's own code and must come out with its type intact, not
    // turned into an XmlParsingException that would hide the cause.
    EXPECT_THROW(
        {
            while (parser.read() == 1) {
            }
        },
        CryptoException);
    EXPECT_THROW(parser.read(), XmlParsingException) << "read on after the failure";
}

TEST_F(ParserTest, ADocumentLongerThanAnyWholeTextIsReadFromASource)
{
    // Made as it is read: nothing holds the whole document.
    const QByteArray open = "<body callResult=\"success\">";
    const QByteArray element = "<i n=\"x\">" + QByteArray(1000, 'w') + "</i>";
    // One element is 9 + 1000 + 4 = 1013 bytes, and a run is 100 of them. Dividing three times the
    // limit by both gives a document of roughly three times what a whole text may hold.
    const qsizetype runs = 3 * Parser::kMaxDocumentBytes / element.size() / 100;
    const qsizetype elements = runs * 100;
    auto made = std::make_shared<qsizetype>(0);
    auto pending = std::make_shared<QByteArray>(open);
    Parser parser([=](char* buffer, qsizetype capacity) -> qsizetype {
        // The counter goes through the runs, then once more for the closing tag. After that it
        // exceeds runs, pending stays empty and the source returns 0 as the end.
        if (pending->isEmpty() && *made <= runs) {
            *pending = *made < runs ? element.repeated(100) : QByteArray("</body>");
            ++*made;
        }
        const qsizetype n = std::min(capacity, pending->size());
        std::memcpy(buffer, pending->constData(), static_cast<size_t>(n));
        // The buffer may be smaller than a run, so what did not fit stays in pending for the next
        // call.
        pending->remove(0, n);
        return n;
    });
    parser.read();
    parser.requireBeginElement("body");
    qsizetype read = 0;
    while (parser.read() == 1) {
        if (parser.isAtElementBegin() && parser.isElement("i")) {
            ASSERT_EQ(parser.readTextToEndElement("i").size(), 1000);
            ++read;
        }
    }
    // The exact count shows that no element was lost or read twice where one run meets the next.
    EXPECT_EQ(read, elements);
}

TEST_F(ParserTest, OneTextBeyondTheReadersOwnCapFailsTheDocumentFromASource)
{
    // libxml2 holds one text node of at most ten million bytes.
    const QByteArray xml =
        "<body callResult=\"success\"><i n=\"x\">" + QByteArray(12 * 1000 * 1000, 't') + "</i></body>";
    // At twelve million bytes the text exceeds that limit, so the walk must fail rather than hand
    // the caller a shortened text.
    Parser parser(piecesOf(xml, 64 * 1024));
    EXPECT_THROW(walkBatch(parser, {{"i", [](Parser& p) { p.readTextToEndElement("i"); }}}),
                 XmlParsingException);
}
