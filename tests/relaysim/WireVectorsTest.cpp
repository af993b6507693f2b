/*
 * Pins the cipher and the frame layout to fixed bytes, so that a change on the wire shows up as a
 * failed comparison. Most checks run twice, once through the simulator's SimCipher and SimFrame
 * and once through the separate helpers in raw, so an error shared by encrypt and decrypt cannot
 * cancel itself out. The last test gets the same answer bytes from a running simulator over a
 * socket.
 */
#include "RawWire.h"
#include "RelaySim.h"
#include "SimCodec.h"
#include "SimFrameReader.h"

#include <gtest/gtest.h>

namespace {

// The key the vectors were made with.
const QByteArray kVectorKey = QByteArrayLiteral("k7Wq93MpZ&x4vTn8");

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

struct CipherVector {
    QByteArray plain;
    const char* cipherHex;
};

// The lengths sit around the 16-byte block. Padding is always added: 0 and 15 bytes give one
// block, 16 bytes give two, and the 19 bytes of the last row also give two.
const CipherVector kCipherVectors[] = {
    {"", "abb188fe08b8b099bc0df368c43adcd8"},
    {"AAAAAAAAAAAAAAA", "6c786794c609bf610986430a4da5ca11"},
    {"AAAAAAAAAAAAAAAA", "a60fa0eaf484cdaf1d804ccff25b377ab56f52e10c409dccae5dd0aa85788ffb"},
    {"_r_=12345&call=ping", "26e6bc1508e83bc4b3da7029ed2186ec0af1cbcabb092f7d916c5bc57d18f100"},
};

// Its parts are spelled out in RequestFrameDecodes: the header text reqid=7&t=mk and the last
// cipher vector as body.
const char* kRequestFrame =
    "5a57000c72657169643d3726743d6d6b0000002026e6bc1508e83bc4b3da7029ed2186ec0af1cbcabb092f7d9"
    "16c5bc57d18f100";
const char* kZipAnswerFrame =
    "5a57001672657169643d3726636f64653d32303026636c3d3334000000308055af6895b5ad98b163d869154e"
    "d5dc312877f6791a22794114ebc5114a04514ee782c4d404c4289229eb12639efc38";
const char* kPlainAnswerFrame =
    "5a57001572657169643d3726636f64653d32303026706c3d74000000223c626f64792063616c6c52657375"
    "6c743d2273756363657373223e3c2f626f64793e";
const QByteArray kSuccess = "<body callResult=\"success\"></body>";

TEST(WireVectors, TwofishKnownAnswerWithZeroKey)
{
    const QByteArray expected = hex("9F589F5CF6122C32B6BFEC2F2AE8C35A");
    const SimCipher zero(QByteArray(16, '\0'));
    // A full block of input brings a second block of padding, so only the first 16 bytes are
    // compared.
    EXPECT_EQ(zero.encrypt(QByteArray(16, '\0')).left(16), expected);
    EXPECT_EQ(raw::twofishCbc(QByteArray(16, '\0'), true, QByteArray(16, '\0')).left(16), expected);
}

TEST(WireVectors, CipherMatchesEveryVectorBothWays)
{
    const SimCipher cipher(kVectorKey);
    for (const CipherVector& v : kCipherVectors) {
        SCOPED_TRACE(v.plain.toStdString());
        EXPECT_EQ(cipher.encrypt(v.plain), hex(v.cipherHex));
        EXPECT_EQ(raw::twofishCbc(v.plain, true, kVectorKey), hex(v.cipherHex));
        // For the empty row this needs a result that holds an empty array; a refusal would not
        // compare equal.
        EXPECT_EQ(cipher.decrypt(hex(v.cipherHex)), v.plain);
    }
}

TEST(WireVectors, DecipherRefusesWhatNoEncipherProduces)
{
    const SimCipher cipher(kVectorKey);
    // Even empty input enciphers to one block, so neither nothing nor a length that is no multiple
    // of 16 can be real cipher text.
    EXPECT_FALSE(cipher.decrypt({}).has_value());
    EXPECT_FALSE(cipher.decrypt(QByteArray(15, 'x')).has_value());
    QByteArray badPad = cipher.encrypt("hello");
    badPad[3] = static_cast<char>(badPad[3] ^ 0x40); // breaks the padding of the only block
    EXPECT_FALSE(cipher.decrypt(badPad).has_value());
    EXPECT_FALSE(SimCipher("short").isValid());
}

TEST(WireVectors, RequestFrameDecodes)
{
    // The reader takes the frame's bytes out of the buffer, which is why this is a copy and why it
    // must end up empty.
    QByteArray buffer = hex(kRequestFrame);
    SimFrame frame;
    ASSERT_EQ(SimFrameReader::read(buffer, frame), SimFrameReader::Result::Frame);
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(frame.header("reqid"), "7");
    EXPECT_EQ(frame.header("t"), "mk");
    EXPECT_EQ(SimCipher(kVectorKey).decrypt(frame.body), "_r_=12345&call=ping");
    // Encoding the decoded frame again must give the same bytes, so the headers have to keep their
    // order.
    EXPECT_EQ(frame.encode(), hex(kRequestFrame));
    EXPECT_EQ(raw::frame("reqid=7&t=mk", raw::twofishCbc("_r_=12345&call=ping", true, kVectorKey)),
              hex(kRequestFrame));
}

TEST(WireVectors, AnswerFramesEncode)
{
    const SimCipher cipher(kVectorKey);
    SimFrame zipped;
    zipped.headers = {{"reqid", "7"}, {"code", "200"}, {"cl", "34"}};
    // Compression comes before encryption. The vector holds the compressor's exact output, so
    // another compression level or library can break this line even if the result still unpacks.
    // The 34 in the headers is the length of kSuccess before compression.
    zipped.body = cipher.encrypt(SimCodec::compress(kSuccess));
    EXPECT_EQ(zipped.encode(), hex(kZipAnswerFrame));
    SimFrame plain;
    plain.headers = {{"reqid", "7"}, {"code", "200"}, {"pl", "t"}};
    plain.body = kSuccess;
    EXPECT_EQ(plain.encode(), hex(kPlainAnswerFrame));
}

// The simulator's own answer to a ping is byte for byte the vector, compressed or plain.
TEST(WireVectors, LiveAnswersMatchTheVectors)
{
    // The zipped answer is enciphered, so its bytes match only under the key the vectors were made
    // with.
    if (SimCipher::buildKey() != kVectorKey)
        GTEST_SKIP() << "built with another cipher key";
    RelaySim sim;
    ASSERT_TRUE(sim.start());
    for (const bool zip : {true, false}) {
        SCOPED_TRACE(zip ? "zip" : "plain");
        // Compression is asked for at sign-on, so each mode needs a session of its own; it signs
        // on no accounts, as a ping needs only the token.
        QList<QPair<QString, QString>> signOn = {{"call", "signon"}, {"accounts", "0"}};
        if (zip)
            signOn.push_back({"zip", "true"});
        const auto signedOn = raw::post(sim.port(), signOn);
        ASSERT_TRUE(signedOn.has_value());
        const QString token = raw::capture(signedOn->xml, QStringLiteral("<sessionToken[^>]*>([^<]+)<"));
        ASSERT_FALSE(token.isEmpty());
        raw::Client client;
        ASSERT_TRUE(client.open(sim.port()));
        // The vectors carry reqid 7, and the answer repeats the id of the call.
        client.nextId = 7;
        // The raw bytes are wanted, so the client must leave them in the socket for the loop
        // below.
        client.parseFrames = false;
        client.call(QStringLiteral("ping"), {{"token", token}}, zip);
        QByteArray in;
        const QByteArray expected = hex(zip ? kZipAnswerFrame : kPlainAnswerFrame);
        // The result of the wait is not checked, because an answer cut short fails the comparison
        // below and shows what did arrive.
        ptest::waitUntil([&] {
            in += client.socket.readAll();
            return in.size() >= expected.size();
        });
        EXPECT_EQ(in, expected);
    }
}

} // namespace
