/*
 * Exercises Twofish in CBC mode with a zero vector and PKCS#7 padding, from the bare library block
 * cipher up to whole messages and messages deciphered in pieces. Fixed vectors pin the bytes under
 * the process key, while PacketCipher and DecipherStream are mostly run under a test key, so that
 * the raw nettle helpers can open or forge the same ciphertexts. Refusals are compared by the
 * reason text of the CryptoException. Both ways of deciphering are held to one list of unpaddable
 * ciphertexts, so they must keep accepting and refusing alike.
 */
#include "foundation/CryptoUtil.h"
#include "foundation/CryptoException.h"
#include "foundation/DataCodecs.h"
#include "foundation/PacketCipher.h"

#include <gtest/gtest.h>

#include <nettle/cbc.h>
#include <nettle/twofish.h>

#include "RandomBytes.h"

#include <algorithm>
#include <functional>
#include <vector>

// The fixed vectors below were computed apart from the client under the default build key.

namespace {

// fromHex skips characters that are no hex digits, so a mistyped vector gives fewer bytes instead
// of an error here.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Raw CBC with a zero vector and no padding: builds ciphertexts whose deciphered last block is
// chosen by the test, and shows what the peer sees.
using CbcMode = decltype(&nettle_cbc_encrypt);

// The key must hold 16 bytes, as twofish128_set_key takes no length, and the blocks must be a
// whole multiple of 16 bytes, which nettle's CBC functions require.
QByteArray rawCbc(CbcMode mode, nettle_cipher_func* blockCipher, const QByteArray& key,
                  const QByteArray& blocks)
{
    twofish_ctx ctx;
    twofish128_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.constData()));
    // nettle writes the last cipher block back into the vector, so each call needs a zeroed one of
    // its own.
    uint8_t iv[TWOFISH_BLOCK_SIZE] = {};
    QByteArray out(blocks.size(), Qt::Uninitialized);
    mode(&ctx, blockCipher, TWOFISH_BLOCK_SIZE, iv, static_cast<size_t>(blocks.size()),
         reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(blocks.constData()));
    return out;
}

QByteArray rawCbcEncrypt(const QByteArray& key, const QByteArray& blocks)
{
    // The cast is needed because twofish_encrypt takes a twofish_ctx pointer where nettle's
    // generic cipher type has a void pointer.
    return rawCbc(&nettle_cbc_encrypt, reinterpret_cast<nettle_cipher_func*>(&twofish_encrypt), key, blocks);
}

QByteArray rawCbcDecrypt(const QByteArray& key, const QByteArray& blocks)
{
    // CBC deciphering runs the block cipher backwards, so the mode and the block function must be
    // changed together.
    return rawCbc(&nettle_cbc_decrypt, reinterpret_cast<nettle_cipher_func*>(&twofish_decrypt), key, blocks);
}

// The reason of the CryptoException the call raises, or a note that it raised none.
QString cryptoFailure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CryptoException& e) {
        // Only a CryptoException is caught. One of another type leaves this helper and fails the
        // test by itself.
        EXPECT_EQ(e.name(), QStringLiteral("CryptoException"));
        return e.reason();
    }
    // This text equals none of the expected reasons, so a call that wrongly succeeds fails the
    // caller's comparison.
    return QStringLiteral("(no exception)");
}

struct Frame {
    QByteArray header;
    QByteArray body;
};

// "ZW", u16 header length, header, u32 body length, body (all big-endian).
Frame splitFrame(const QByteArray& frame)
{
    EXPECT_TRUE(frame.startsWith("ZW"));
    const auto* p = reinterpret_cast<const uchar*>(frame.constData());
    // For the request frame below, the bytes 00 0c give 12, so the body length stands at offset
    // 16. It reads 0x20, and 16 + 4 + 32 makes the frame's 52 bytes.
    const int headerLength = (p[2] << 8) | p[3];
    const qsizetype at = 4 + headerLength;
    // Each byte is widened before the shift: an uchar would be promoted to int, where a top byte
    // of 0x80 or more reaches the sign bit.
    const quint32 bodyLength =
        (quint32(p[at]) << 24) | (quint32(p[at + 1]) << 16) | (quint32(p[at + 2]) << 8) | quint32(p[at + 3]);
    EXPECT_EQ(frame.size(), at + 4 + qsizetype(bodyLength));
    return {frame.mid(4, headerLength), frame.mid(at + 4, bodyLength)};
}

} // namespace

TEST(CryptoUtil, TwofishKnownAnswerOfTheLibrary)
{
    // An all-zero key and block test nettle alone. When this fails too, the cause of other
    // failures lies below the client's own code.
    const QByteArray zeros(16, '\0');
    twofish_ctx ctx;
    twofish128_set_key(&ctx, reinterpret_cast<const uint8_t*>(zeros.constData()));
    uint8_t out[16];
    twofish_encrypt(&ctx, 16, out, reinterpret_cast<const uint8_t*>(zeros.constData()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 16), hex("9F589F5CF6122C32B6BFEC2F2AE8C35A"));
}

TEST(CryptoUtil, EnciphersTheWireVectors)
{
    // The lengths 0, 15, 16 and 19 surround the block boundary: 0 and 15 bytes give one cipher
    // block, 16 and 19 give two, since a full block gains a whole block of padding.
    const struct {
        QByteArray plain;
        const char* cipher;
    } cases[] = {
        {"", "abb188fe08b8b099bc0df368c43adcd8"},
        {"AAAAAAAAAAAAAAA", "6c786794c609bf610986430a4da5ca11"},
        {"AAAAAAAAAAAAAAAA", "a60fa0eaf484cdaf1d804ccff25b377ab56f52e10c409dccae5dd0aa85788ffb"},
        {"_r_=12345&call=ping", "26e6bc1508e83bc4b3da7029ed2186ec0af1cbcabb092f7d916c5bc57d18f100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain.toStdString());
        EXPECT_EQ(CryptoUtil::zwEncrypt(c.plain).toHex(), QByteArray(c.cipher));
        EXPECT_EQ(CryptoUtil::zwDecrypt(hex(c.cipher)), c.plain);
    }
    // An absent plaintext reads as zero bytes.
    EXPECT_EQ(CryptoUtil::zwEncrypt(QByteArray()).toHex(), QByteArray("abb188fe08b8b099bc0df368c43adcd8"));
    EXPECT_EQ(CryptoUtil::twofishEncrypt("_r_=12345&call=ping"),
              CryptoUtil::zwEncrypt("_r_=12345&call=ping"));
}

TEST(CryptoUtil, FrameBodiesOfTheWireVectors)
{
    // The body is the last wire vector again, so the frame is tied to the same key and plaintext.
    const Frame request =
        splitFrame(hex("5a57000c72657169643d3726743d6d6b0000002026e6bc1508e83bc4b3da7029ed2186ec0af1cb"
                       "cabb092f7d916c5bc57d18f100"));
    EXPECT_EQ(request.header, QByteArray("reqid=7&t=mk"));
    EXPECT_EQ(request.body, CryptoUtil::zwEncrypt("_r_=12345&call=ping"));

    const QByteArray expected = "<body callResult=\"success\"></body>";
    const Frame answer =
        splitFrame(hex("5a57001672657169643d3726636f64653d32303026636c3d3334000000308055af6895b5ad98"
                       "b163d869154ed5dc312877f6791a22794114ebc5114a04514ee782c4d404c4289229eb1263"
                       "9efc38"));
    EXPECT_EQ(answer.header, QByteArray("reqid=7&code=200&cl=34"));
    // The answer is compressed first and enciphered second, so it is opened in reverse order. The
    // 34 in its header is the inflated size, while the enciphered body takes 48 bytes.
    const std::optional<QByteArray> inflated = DataCodecs::gzipInflate(CryptoUtil::zwDecrypt(answer.body));
    ASSERT_TRUE(inflated.has_value());
    EXPECT_EQ(*inflated, expected);
    EXPECT_EQ(inflated->size(), 34);

    const Frame plain =
        splitFrame(hex("5a57001572657169643d3726636f64653d32303026706c3d74000000223c626f6479206361"
                       "6c6c526573756c743d2273756363657373223e3c2f626f64793e"));
    EXPECT_EQ(plain.header, QByteArray("reqid=7&code=200&pl=t"));
    // This third body is compared as it stands, neither deciphered nor inflated.
    EXPECT_EQ(plain.body, expected);
}

TEST(CryptoUtil, RoundTripsEveryLengthWithPkcs7Padding)
{
    const QByteArray key = QByteArray("0123456789abcdef");
    const PacketCipher cipher(key);
    std::vector<qsizetype> lengths;
    // Lengths 0 to 70 meet each remainder modulo 16 at least four times.
    for (qsizetype l = 0; l <= 70; ++l)
        lengths.push_back(l);
    // These lie just below, at and above 4096, then at an uneven length past 64 KiB, and at 1 MiB.
    for (qsizetype l : {4095, 4096, 4097, 65536 + 7, 1 << 20})
        lengths.push_back(l);

    for (qsizetype length : lengths) {
        SCOPED_TRACE(length);
        const QByteArray plain = randomBytes(length, quint32(length) + 1);
        const QByteArray sealed = cipher.encrypt(plain);
        // Padding is never left out: 15 bytes seal to 16, but 16 bytes seal to 32.
        ASSERT_EQ(sealed.size(), (length / 16 + 1) * 16);
        ASSERT_EQ(cipher.decrypt(sealed), plain);

        // What the peer sees: the plaintext, then k bytes of value k.
        const QByteArray opened = rawCbcDecrypt(key, sealed);
        // The count runs from 1 to 16: length 15 gives 1, length 16 gives 16, and length 65543
        // leaves 7 over and gives 9.
        const qsizetype pad = 16 - length % 16;
        ASSERT_EQ(opened.left(length), plain);
        ASSERT_EQ(opened.mid(length), QByteArray(pad, char(pad)));
    }

    // The process cipher does the same under the build key.
    for (qsizetype length : {0, 15, 16, 17, 1000, 100000}) {
        const QByteArray plain = randomBytes(length, 99);
        EXPECT_EQ(CryptoUtil::zwDecrypt(CryptoUtil::zwEncrypt(plain)), plain) << length;
    }
}

TEST(CryptoUtil, EveryMessageStartsFromTheZeroVector)
{
    const QByteArray a = "first message of the session";
    const QByteArray first = CryptoUtil::zwEncrypt(a);
    // Other messages go through in between. If the chain ran on from one message to the next, the
    // repeat below would differ.
    CryptoUtil::zwEncrypt(QByteArray(1000, 'x'));
    CryptoUtil::zwDecrypt(CryptoUtil::zwEncrypt("other"));
    EXPECT_EQ(CryptoUtil::zwEncrypt(a), first);
    // Equal first blocks give equal first cipher blocks: nothing but the zero vector precedes them.
    EXPECT_EQ(CryptoUtil::zwEncrypt(a + "tail").left(16), first.left(16));
}

namespace {

struct Unpaddable {
    const char* what;
    QByteArray ciphertext;
};

// Ciphertexts under the key that no deciphering may cut a message from.
std::vector<Unpaddable> unpaddableCiphertexts(const QByteArray& key)
{
    // Fifteen filler bytes and one count byte fill a block exactly, so these cases pass the length
    // check and can fail only on the count. The count 32 in 32 bytes fits the message but exceeds
    // a block, so comparing it with the message length alone would not catch it.
    const QByteArray body(15, 'b');
    return {
        {"empty", QByteArray()},
        {"one byte", QByteArray(1, 'x')},
        {"15 bytes", QByteArray(15, 'x')},
        {"17 bytes", QByteArray(17, 'x')},
        {"a block and a half", randomBytes(24, 1)},
        {"pad count 0", rawCbcEncrypt(key, body + char(0))},
        {"pad count 17", rawCbcEncrypt(key, body + char(17))},
        {"pad count 255", rawCbcEncrypt(key, body + char(255))},
        {"pad count 32 in 32 bytes", rawCbcEncrypt(key, QByteArray(16, 'a') + body + char(32))},
        {"pad count above the length", rawCbcEncrypt(key, body + char(200))},
    };
}

} // namespace

TEST(CryptoUtil, RefusesCiphertextItCannotUnpad)
{
    const QByteArray key = QByteArray("0123456789abcdef");
    const PacketCipher cipher(key);
    for (const auto& c : unpaddableCiphertexts(key)) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cryptoFailure([&] { cipher.decrypt(c.ciphertext); }), QStringLiteral("Unable to decrypt"));
    }
    // 31 bytes are no whole number of blocks, so the process cipher refuses them whatever its key
    // is.
    EXPECT_EQ(cryptoFailure([] { CryptoUtil::zwDecrypt(QByteArray(31, 'x')); }),
              QStringLiteral("Unable to decrypt"));

    // Only the count is checked: pad bytes that disagree with it are cut all the same.
    EXPECT_EQ(cipher.decrypt(rawCbcEncrypt(key, QByteArray("0123456789abc") + "\x07\x09\x03")),
              QByteArray("0123456789abc"));
    // The count 16 takes the whole block, so an empty message is a valid result and must not be
    // confused with a refusal.
    EXPECT_EQ(cipher.decrypt(rawCbcEncrypt(key, QByteArray(15, '\x01') + char(16))), QByteArray());
}

TEST(CryptoUtil, KeyOfAnotherLengthLeavesTheScheduleAbsent)
{
    // Only 16 bytes make a schedule. Even 32, a length Twofish itself allows, is turned away.
    for (const QByteArray& key :
         {QByteArray(), QByteArray(15, 'k'), QByteArray(17, 'k'), QByteArray(32, 'k')}) {
        SCOPED_TRACE(key.size());
        // A bad key does not make the constructor throw. It shows in hasKeySchedule() and then in
        // each use, with a different reason for either direction.
        const PacketCipher cipher(key);
        EXPECT_FALSE(cipher.hasKeySchedule());
        EXPECT_EQ(cryptoFailure([&] { cipher.encrypt("data"); }),
                  QStringLiteral("Unable to create encrypt key"));
        // The schedule is checked before the ciphertext.
        EXPECT_EQ(cryptoFailure([&] { cipher.decrypt(QByteArray(3, 'x')); }),
                  QStringLiteral("Unable to create decrypt key"));
    }
    EXPECT_TRUE(PacketCipher(QByteArray(16, 'k')).hasKeySchedule());
}

TEST(CryptoUtil, ExceptionCarriesNameAndReason)
{
    const CryptoException e = CryptoException::exceptionWithReason(QStringLiteral("Unable to init cipher"));
    const PelluneException& base = e;
    EXPECT_EQ(base.name(), QStringLiteral("CryptoException"));
    EXPECT_EQ(base.reason(), QStringLiteral("Unable to init cipher"));
    // what() joins the name and the reason, whereas the base class accessors give them apart.
    EXPECT_STREQ(e.what(), "CryptoException: Unable to init cipher");
}

namespace {

// The message deciphered in pieces of the given size (0: all at once).
QByteArray decipherInPieces(DecipherStream stream, const QByteArray& ciphertext, qsizetype piece)
{
    QByteArray plain;
    // The maximum with 1 keeps the step above zero for an empty ciphertext. With pieces of 15, a
    // ciphertext of 32 bytes goes in as 15, 15 and 2.
    const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(ciphertext.size(), 1);
    for (qsizetype at = 0; at < ciphertext.size(); at += step)
        plain += stream.update(QByteArrayView(ciphertext).sliced(at, std::min(step, ciphertext.size() - at)));
    // The padding can be told from the message only once the input has ended, so what finish()
    // returns belongs to the plaintext as well.
    return plain + stream.finish();
}

} // namespace

TEST(DecipherStream, InPiecesOfAnySizeGivesWhatTheWholeMessageGives)
{
    const QByteArray key = QByteArray("0123456789abcdef");
    const PacketCipher cipher(key);
    for (qsizetype length : {0, 1, 15, 16, 17, 31, 32, 33, 4095, 65536 + 7, 300000}) {
        const QByteArray plain = randomBytes(length, quint32(length) + 5);
        const QByteArray sealed = cipher.encrypt(plain);
        // Pieces below, at and above 16 bytes make blocks straddle the updates in different ways.
        // 0 is the undivided message.
        for (qsizetype piece : {0, 1, 5, 15, 16, 17, 48, 4096}) {
            SCOPED_TRACE(testing::Message() << length << " bytes in pieces of " << piece);
            // Each run gets a new stream, because a finished one takes no more input.
            ASSERT_EQ(decipherInPieces(DecipherStream(cipher), sealed, piece), plain);
        }
    }
    // The process cipher under the build key.
    const QByteArray plain = randomBytes(100000, 3);
    EXPECT_EQ(decipherInPieces(CryptoUtil::zwDecryptStream(), CryptoUtil::zwEncrypt(plain), 1000), plain);
}

TEST(DecipherStream, RefusesWhatTheWholeMessageDecipheringRefuses)
{
    const QByteArray key = QByteArray("0123456789abcdef");
    const PacketCipher cipher(key);
    for (const auto& c : unpaddableCiphertexts(key)) {
        for (qsizetype piece : {0, 1, 7}) {
            SCOPED_TRACE(testing::Message() << c.what << " in pieces of " << piece);
            // The refusal may come from update() or finish(), as both run inside the call. For the
            // empty ciphertext no update happens, so finish() must refuse it.
            EXPECT_EQ(cryptoFailure([&] { decipherInPieces(DecipherStream(cipher), c.ciphertext, piece); }),
                      QStringLiteral("Unable to decrypt"));
        }
    }
    // Nothing may follow the end.
    DecipherStream done(cipher);
    done.update(cipher.encrypt("x"));
    done.finish();
    EXPECT_EQ(cryptoFailure([&] { done.update("more"); }), QStringLiteral("Unable to decrypt"));
    // Unlike PacketCipher, the stream checks the key schedule on construction, so the exception
    // comes before any ciphertext is given.
    EXPECT_EQ(cryptoFailure([&] { DecipherStream{PacketCipher(QByteArray(3, 'k'))}; }),
              QStringLiteral("Unable to create decrypt key"));
}
