/*
 * Checks the framed wire format in both directions: request frames are built and compared with
 * fixtures or hand-made frames, and answer frames are cut out of byte streams and decoded. A frame
 * is the letters ZW, a two-byte big-endian header length, the header text, a four-byte body length
 * and the body. Tests either call PacketReader directly, to see its return value and consumed
 * count, or feed a FrameStream, which collects finished packets and keeps the unread rest in
 * pending. The random source, the body cap and the log outlive a single test, so teardown resets
 * them.
 */
#include "SessionTestSupport.h"

#include "foundation/CryptoUtil.h"
#include "session/NetworkException.h"
#include "session/PacketRequest.h"
#include "session/QueryString.h"

#include <QRegularExpression>

using namespace stest;

namespace {

class PacketFrameTest : public ::testing::Test {
protected:
    void SetUp() override { freshLog(); }
    void TearDown() override
    {
        // The random source and the body cap are set through static or free functions, so a value
        // left by one test would leak into the next, for example the cap of 0 that the
        // oversized-body test ends with.
        setQueryStringRandomSource({});
        PacketReader::setMaxBodyLength(PacketReader::kDefaultMaxBodyLength);
        Log::shutdown();
    }

    static void expectSamePackets(const std::vector<std::shared_ptr<Packet>>& a,
                                  const std::vector<std::shared_ptr<Packet>>& b, const std::string& where)
    {
        // The size check must be fatal because the loop indexes both vectors with one counter.
        // ASSERT_EQ returns from this helper alone, so the calling test carries on after a
        // mismatch.
        ASSERT_EQ(a.size(), b.size()) << where;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i]->headers(), b[i]->headers()) << where << " packet " << i;
            EXPECT_EQ(a[i]->data(), b[i]->data()) << where << " packet " << i;
        }
    }
};

const CallParameters kPing{{QStringLiteral("call"), QStringLiteral("ping")}};

} // namespace

TEST_F(PacketFrameTest, RequestFrameMatchesFixtureByteForByte)
{
    // Request bodies start with a random _r_ pair, so a byte comparison needs a fixed number here.
    // It stays in force for the PacketRequest below, which must yield the same bytes.
    setQueryStringRandomSource([] { return 12345; });
    EXPECT_EQ(Packet::buildRequestBuffer(7, std::nullopt, kPing, false).toHex(), requestVector().toHex());

    PacketRequest request(kPing);
    request.setRequestId(7);
    EXPECT_EQ(request.buffer().toHex(), requestVector().toHex());
    // Nothing has been sent yet, so the whole frame is still outstanding.
    EXPECT_EQ(request.remaining(), requestVector().size());
}

TEST_F(PacketFrameTest, EncipheredRequestReadsBackWithPrefixAndHeaderPairs)
{
    const QByteArray bytes = Packet::buildRequestBuffer(7, std::nullopt, kPing, false);
    FrameStream stream;
    stream.feed(bytes);
    ASSERT_EQ(stream.packets.size(), 1u);
    const Packet& p = *stream.packets[0];
    EXPECT_EQ(p.headers(), (PacketHeaders{{QStringLiteral("reqid"), QStringLiteral("7")},
                                          {QStringLiteral("t"), QStringLiteral("mk")}}));
    // Both bytes go through unsigned char because a signed char of 0x80 or more would be
    // sign-extended and spoil the sum. Here the header "reqid=7&t=mk" has 12 characters, so the
    // bytes are 0 and 12 and the result is 0 << 8 | 12 = 12.
    const int headerLength =
        (static_cast<unsigned char>(bytes[2]) << 8) | static_cast<unsigned char>(bytes[3]);
    const QStringList pairs = QString::fromUtf8(bytes.mid(4, headerLength)).split(QLatin1Char('&'));
    // Comparing sets leaves the order of the pairs open.
    EXPECT_EQ(QSet<QString>(pairs.begin(), pairs.end()),
              (QSet<QString>{QStringLiteral("reqid=7"), QStringLiteral("t=mk")}));
    // The random source is not fixed in this test, so the pattern accepts whatever digits follow
    // _r_ but insists that this pair comes before the call parameters.
    const QString plain = QString::fromUtf8(CryptoUtil::zwDecrypt(p.data()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^_r_=\\d+&call=ping$")).match(plain).hasMatch())
        << plain.toStdString();
}

TEST_F(PacketFrameTest, PlainAndEmptyRequestBodies)
{
    const QByteArray plain = Packet::buildRequestBuffer(3, std::nullopt, kPing, true);
    // The last argument of buildRequestBuffer selects a plain body: t becomes nc instead of mk,
    // and the body has no _r_ pair.
    EXPECT_EQ(plain, frame("reqid=3&t=nc", "call=ping"));

    // No parameters at all gives a body of zero bytes, even though enciphering was asked for; an
    // empty dictionary is a different case.
    const QByteArray none = Packet::buildRequestBuffer(4, std::nullopt, std::nullopt, false);
    EXPECT_EQ(none, frame("reqid=4&t=mk", QByteArray()));

    // An empty dictionary is still enciphered: one block of padding.
    const QByteArray empty = Packet::buildRequestBuffer(5, std::nullopt, CallParameters{}, false);
    EXPECT_EQ(empty, frame("reqid=5&t=mk", CryptoUtil::zwEncrypt(QByteArray())));

    const QByteArray extra =
        Packet::buildRequestBuffer(6,
                                   PacketHeaders{{QStringLiteral("reqid"), QStringLiteral("99")},
                                                 {QStringLiteral("x"), QStringLiteral("1")}},
                                   std::nullopt, true);
    // The request id argument wins over a reqid among the extra headers: 99 is dropped and 6 is
    // sent, while the unrelated x is appended after t.
    EXPECT_EQ(extra, frame("reqid=6&t=nc&x=1", QByteArray()));
}

TEST_F(PacketFrameTest, BothFixtureAnswersDecodeToTheSuccessEnvelope)
{
    // One answer is compressed and enciphered, the other plain, yet both must end in the same XML,
    // request id and response code.
    for (const QByteArray& bytes : {compressedAnswerVector(), plainAnswerVector()}) {
        FrameStream stream;
        stream.feed(bytes);
        ASSERT_EQ(stream.packets.size(), 1u);
        EXPECT_TRUE(stream.pending.isEmpty());
        const Packet& p = *stream.packets[0];
        EXPECT_EQ(p.requestId(), 7);
        EXPECT_EQ(p.responseCode(), 200);
        EXPECT_EQ(p.rawXml(), successXml());
        EXPECT_NO_THROW(p.assertCallResultIsSuccessful());
    }
    FrameStream compressed;
    // Indexing packets[0] without a size check is sound here, because the loop above has already
    // asserted that this fixture gives one packet.
    compressed.feed(compressedAnswerVector());
    EXPECT_TRUE(compressed.packets[0]->isCompressed());
    EXPECT_TRUE(compressed.packets[0]->isEncrypted());
    // The two lengths are separate facts: the deflated data is 34 bytes long, while the enciphered
    // body on the wire takes 0x30 = 48.
    EXPECT_EQ(compressed.packets[0]->deflatedSize(), 34);
    EXPECT_EQ(compressed.packets[0]->bodyLength(), 0x30);

    FrameStream plain;
    plain.feed(plainAnswerVector());
    EXPECT_FALSE(plain.packets[0]->isCompressed());
    EXPECT_TRUE(plain.packets[0]->isPlainResponse());
    EXPECT_EQ(plain.packets[0]->data(), successXml().toUtf8());
}

TEST_F(PacketFrameTest, FramesSplitAtEveryOffsetReadTheSame)
{
    const QByteArray all = requestVector() + compressedAnswerVector() + plainAnswerVector();
    FrameStream whole;
    whole.feed(all);
    ASSERT_EQ(whole.packets.size(), 3u);

    // The bound is inclusive, so the first and last rounds feed an empty piece before or after the
    // complete stream.
    for (qsizetype cut = 0; cut <= all.size(); ++cut) {
        FrameStream split;
        split.feed(all.left(cut));
        split.feed(all.mid(cut));
        expectSamePackets(whole.packets, split.packets, "cut at " + std::to_string(cut));
        EXPECT_TRUE(split.pending.isEmpty());
    }

    FrameStream byteByByte;
    for (char c : all)
        byteByByte.feed(QByteArray(1, c));
    expectSamePackets(whole.packets, byteByByte.packets, "byte by byte");
    // A read that consumes bytes without giving a packet would mean the reader lost its place in a
    // well-formed stream.
    EXPECT_EQ(whole.readsWithoutPacket + byteByByte.readsWithoutPacket, 0);
}

TEST_F(PacketFrameTest, TwoFramesInOneReadAreBothCut)
{
    FrameStream stream;
    stream.feed(plainAnswerVector() + compressedAnswerVector());
    ASSERT_EQ(stream.packets.size(), 2u);
    EXPECT_TRUE(stream.packets[0]->isPlainResponse());
    EXPECT_TRUE(stream.packets[1]->isCompressed());
    EXPECT_TRUE(stream.pending.isEmpty());
}

TEST_F(PacketFrameTest, PartialFramesWaitWithoutConsuming)
{
    const QByteArray one = plainAnswerVector();
    FrameStream stream;
    stream.feed(one + one.left(one.size() / 2));
    EXPECT_EQ(stream.packets.size(), 1u);
    EXPECT_EQ(stream.pending, one.left(one.size() / 2));

    PacketReader reader;
    std::shared_ptr<Packet> packet;
    // Starting at -1 shows that the reader itself writes 0 when a frame is incomplete, rather than
    // leaving the variable untouched.
    qsizetype consumed = -1;
    // Runs through each proper prefix, from no bytes up to one byte short of the frame; false
    // means that more input is needed.
    for (qsizetype n = 0; n < one.size(); ++n) {
        EXPECT_FALSE(reader.readPacket(QByteArrayView(one).first(n), packet, consumed)) << n;
        EXPECT_EQ(consumed, 0);
        EXPECT_EQ(packet, nullptr);
    }
}

TEST_F(PacketFrameTest, EmptyFrameIsEightBytesWithoutHeaders)
{
    FrameStream stream;
    // The explicit size is needed because a QByteArray made from a plain C string stops at the
    // first zero byte and would hold just "ZW".
    stream.feed(QByteArray("ZW\0\0\0\0\0\0", 8));
    ASSERT_EQ(stream.packets.size(), 1u);
    const Packet& p = *stream.packets[0];
    EXPECT_TRUE(p.headers().isEmpty());
    EXPECT_EQ(p.bodyLength(), 0);
    EXPECT_TRUE(p.rawXml().isNull());
    EXPECT_EQ(p.requestId(), -1);
    EXPECT_EQ(p.responseCode(), -1);
}

TEST_F(PacketFrameTest, WrongMagicConsumesTwoBytesWithOneLogLine)
{
    PacketReader reader;
    EXPECT_TRUE(reader.shouldCloseOnNoPacket());
    std::shared_ptr<Packet> packet;
    qsizetype consumed = 0;
    const QByteArray bad = QByteArray("XY") + plainAnswerVector();
    // True with a null packet means progress without a result: the caller must drop the consumed
    // bytes and try again, unlike false, which asks for more input.
    EXPECT_TRUE(reader.readPacket(bad, packet, consumed));
    EXPECT_EQ(packet, nullptr);
    EXPECT_EQ(consumed, 2);
    EXPECT_TRUE(reader.readPacket(QByteArray("\n\x01......", 8), packet, consumed));
    EXPECT_EQ(consumed, 2);

    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("Unexpected header, expected ZW, but was XY")));
    // Control bytes are written as escapes, so a frame cannot forge log lines.
    EXPECT_TRUE(log.contains(QLatin1String("but was \\x0a\\x01")));

    // The rest of the stream still reads frame by frame once the caller drops the two bytes.
    FrameStream stream;
    // FrameStream drops XY as one read without a packet, then finds the intact answer behind it.
    stream.feed(bad);
    EXPECT_EQ(stream.readsWithoutPacket, 1);
    ASSERT_EQ(stream.packets.size(), 1u);
}

TEST_F(PacketFrameTest, TruncatedFrameYieldsNothing)
{
    const QByteArray one = compressedAnswerVector();
    FrameStream stream;
    stream.feed(one.left(one.size() - 1));
    EXPECT_TRUE(stream.packets.empty());
    EXPECT_EQ(stream.pending.size(), one.size() - 1);
    stream.feed(one.right(1));
    EXPECT_EQ(stream.packets.size(), 1u);
}

TEST_F(PacketFrameTest, OversizedAnnouncedBodyIsAnErrorBeforeTheBodyArrives)
{
    PacketReader reader;
    std::shared_ptr<Packet> packet;
    qsizetype consumed = 0;
    // Only the lengths are there: the reader must refuse without waiting for (or reserving) 4 GiB.
    const QByteArray huge = frame("reqid=1", QByteArray(), 0xffffffffu);
    // The third argument of frame announces a body length that differs from the body given, so
    // this input ends right after the length field.
    EXPECT_THROW(reader.readPacket(huge, packet, consumed), NetworkException);
    EXPECT_EQ(packet, nullptr);

    PacketReader::setMaxBodyLength(100);
    const QByteArray atCap = frame("reqid=2", QByteArray(100, 'x'));
    // The cap is inclusive: 100 bytes pass and 101 are refused. The frame above the cap carries no
    // body, so the exception must come from the announced length.
    EXPECT_TRUE(reader.readPacket(atCap, packet, consumed));
    EXPECT_EQ(consumed, atCap.size());
    const QByteArray aboveCap = frame("reqid=3", QByteArray(), 101);
    try {
        reader.readPacket(aboveCap, packet, consumed);
        ADD_FAILURE() << "no exception";
    } catch (const NetworkException& e) {
        EXPECT_EQ(e.name(), QLatin1String("NetworkException"));
        EXPECT_TRUE(e.reason().contains(QLatin1String("101"))) << e.reason().toStdString();
    }
    PacketReader::setMaxBodyLength(-5);
    // A negative cap is stored as 0 rather than kept or treated as unlimited.
    EXPECT_EQ(PacketReader::maxBodyLength(), 0);
}

TEST_F(PacketFrameTest, OddHeaderTextKeepsItsWholePairsAndTheStreamGoesOn)
{
    struct Case {
        QByteArray header;
        PacketHeaders expected;
    };
    // The expected pairs follow from cutting the text at both = and & and taking the pieces two by
    // two. So "a=b=c&d=e" gives a, b, c, d, e, hence a to b and c to d, and the odd e is dropped.
    // Percent escapes stay as sent.
    const Case cases[] = {
        {"reqid=7&code", {{QStringLiteral("reqid"), QStringLiteral("7")}}},
        {"reqid", {}},
        {"a=b=c&d=e",
         {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}}},
        {"a=b&c=d&",
         {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}}},
        {"reqid=7&v=x%3Dy",
         {{QStringLiteral("reqid"), QStringLiteral("7")}, {QStringLiteral("v"), QStringLiteral("x%3Dy")}}},
        {"=", {{QString(QLatin1String("")), QString(QLatin1String(""))}}},
    };
    for (const Case& c : cases) {
        FrameStream stream;
        // The plain answer behind the odd frame shows that bad header text does not shift the
        // position of the next frame.
        stream.feed(frame(c.header, "one") + plainAnswerVector());
        ASSERT_EQ(stream.packets.size(), 2u) << c.header.constData();
        EXPECT_EQ(stream.packets[0]->headers(), c.expected) << c.header.constData();
        EXPECT_EQ(stream.packets[0]->data(), QByteArray("one"));
        EXPECT_EQ(stream.packets[1]->requestId(), 7);
    }
}

TEST_F(PacketFrameTest, MissingRequestIdMatchesNoRequest)
{
    const auto p = plainAnswer("code=200&pl=t", successXml().toUtf8());
    EXPECT_EQ(p->requestId(), -1);
    EXPECT_EQ(plainAnswer("reqid=abc", {})->requestId(), -1);
    // Leading space is skipped and reading stops at the first non-digit, so " 42x" gives 42,
    // whereas text with no leading number gives -1.
    EXPECT_EQ(plainAnswer("reqid= 42x", {})->requestId(), 42);
}
