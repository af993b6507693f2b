/*
 * Checks base64 coding and the zlib and gzip wrappers, comparing the codecs with text written out
 * by hand and with streams that zlib itself produced. Whole-buffer inflation works under an output
 * limit shared by the process, while InflateStream takes input and gives output in pieces without
 * such a limit. Apart from that limit, both must accept and refuse the same data, so the later
 * tests run one against the other. The fixture resets the log and the limit around each test,
 * since both outlive a single one.
 */
#include "foundation/DataCodecs.h"
#include "foundation/InflateStream.h"
#include "foundation/Log.h"

#include "RandomBytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <optional>

#include <zlib.h>

namespace {

QByteArray xmlBody(qsizetype atLeast)
{
    // The size is checked before each message is added, so the result always passes the requested
    // size by at least the closing tag. The text depends on the size alone, so repeated calls give
    // equal bodies.
    QByteArray xml = "<body callResult=\"success\">";
    for (int i = 0; xml.size() < atLeast; ++i)
        xml += "<message from=\"peer" + QByteArray::number(i % 37) + "@example.net\" id=\"" +
               QByteArray::number(i) + "\">see you at " + QByteArray::number(i % 24) + " o'clock</message>";
    return xml + "</body>";
}

// windowBits 15 gives the zlib wrapper, 31 the gzip wrapper, -15 bare deflate data.
QByteArray zlibDeflate(const QByteArray& data, int windowBits)
{
    // Zeroed allocator fields make zlib use its own allocation functions.
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The output must fit in one go, because deflate is called just once. deflateBound gives the
    // worst case for that, and the 32 bytes are spare room.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size())) + 32), '\0');
    // The const_cast only meets zlib's old signature; deflate reads its input and does not write
    // to it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END tells that the trailer is written too. Z_OK would mean that the output was too
    // small and the stream is cut.
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.truncate(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

class DataCodecsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is shut down before its file is removed, so that lines of an earlier test cannot
        // satisfy a check on the log's content.
        Log::shutdown();
        QFile::remove(Log::logFilePath());
        // The output limit test looks for a logged message, so errors have to be recorded.
        Log::setLevel(Log::Error);
    }
    void TearDown() override
    {
        // The limit is static and would otherwise carry over into the next test, even when this
        // one ended early on a failed assertion.
        DataCodecs::setMaxInflatedSize(DataCodecs::kDefaultMaxInflatedSize);
        Log::shutdown();
    }
};

} // namespace

TEST_F(DataCodecsTest, Base64EncodesWithPadding)
{
    // The inputs cover each padding length. The case with a zero byte gives its size, as a plain
    // literal would end at that byte, and it and the last one reach the characters "/" and "+".
    const struct {
        QByteArray data;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {QByteArray("\xff\xfe\x00", 3), "//4A"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DataCodecs::base64EncodedString(c.data), QString::fromLatin1(c.text));
        EXPECT_EQ(DataCodecs::dataWithBase64EncodedString(QString::fromLatin1(c.text)), c.data);
    }
    // An empty input gives an empty string that is not null, a difference that comparing with ""
    // does not show.
    EXPECT_FALSE(DataCodecs::base64EncodedString(QByteArray()).isNull());
}

TEST_F(DataCodecsTest, Base64BreaksLinesAfterTheGroupThatFillsThem)
{
    // 200 bytes make 67 groups, or 268 characters, which fill some of the line lengths below
    // unevenly and others exactly.
    const QByteArray data = randomBytes(200, 7);
    const QString flat = DataCodecs::base64EncodedString(data);
    const struct {
        quint16 lineLength;
        int charsPerLine;
    } cases[] = {{76, 76}, {10, 12}, {4, 4}, {1, 4}, {5, 8}, {64, 64}};
    // A line breaks only after a whole group of four, so the length is rounded up: with 10, the
    // line goes on at 8 characters and breaks at 12.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lineLength);
        const QString text = DataCodecs::base64EncodedStringWithLineLength(data, c.lineLength);
        QStringList lines = text.split(QLatin1Char('\n'));
        // What follows the last line feed is no full line. It is empty when the text ends in a
        // line feed, as with 4 characters per line.
        const QString last = lines.takeLast();
        for (const QString& line : lines)
            EXPECT_EQ(line.size(), c.charsPerLine);
        EXPECT_LE(last.size(), c.charsPerLine - 1);
        // Each full line has its own line feed: 268 characters at 12 per line give 22, with 4
        // characters left over.
        EXPECT_EQ(text.count(QLatin1Char('\n')), flat.size() / c.charsPerLine);
        EXPECT_EQ(lines.join(QString()) + last, flat);
        EXPECT_EQ(DataCodecs::dataWithBase64EncodedString(text), data);
    }
    // A last group that fills its line is followed by a line feed too: 57 bytes are 76 characters.
    EXPECT_EQ(DataCodecs::base64EncodedStringWithLineLength(QByteArray(57, 'a'), 76),
              DataCodecs::base64EncodedString(QByteArray(57, 'a')) + QLatin1Char('\n'));
    // A line length of 0 means no breaks at all.
    EXPECT_EQ(DataCodecs::base64EncodedStringWithLineLength(data, 0), flat);
    EXPECT_EQ(DataCodecs::base64EncodedStringWithLineLength(QByteArray(), 76), QString());
}

TEST_F(DataCodecsTest, Base64DecodingStopsAtTheFirstPadAndDropsShortGroups)
{
    // A pad flushes the values pending in its group, so how many there are decides the outcome:
    // "Zg=" gives one byte, and "Z=" fills the six bits 011001 with zeros to 0x64, "d". Without a
    // pad, the pending values are dropped.
    const struct {
        const char* text;
        QByteArray data;
    } cases[] = {
        {"Zm8=Zm9v", "fo"},   // everything after the first "=" is ignored
        {"Zm9v=Zm9v", "foo"}, // "=" with nothing pending adds nothing
        {"=Zm9v", ""},
        {"Zm9vYm", "foo"}, // a short last group without "=" gives nothing
        {"Zm9vY", "foo"},
        {"Zg", ""},
        {"Zm9vYg", "foo"},
        {"Zm9vYg=", "foob"},
        {"Zm9vYmE", "foo"},
        {"Zm9vYmE=", "fooba"},
        {"Zg=", "f"},
        {"Z=", "d"},                // one pending value still gives its byte
        {"Zm9v\nYmFy\n", "foobar"}, // characters outside the alphabet are skipped
        {"Zm 9v\r\n\tYm*Fy", "foobar"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DataCodecs::dataWithBase64EncodedString(QString::fromLatin1(c.text)), c.data);
    }
    EXPECT_TRUE(DataCodecs::dataWithBase64EncodedString(QString()).isEmpty());
    // Characters outside ASCII void the whole text, even the valid groups before them, while ASCII
    // characters outside the alphabet are merely skipped.
    EXPECT_TRUE(DataCodecs::dataWithBase64EncodedString(QStringLiteral("Zm9v\u00e9Zm9v")).isEmpty());
    EXPECT_TRUE(DataCodecs::dataWithBase64EncodedString(QStringLiteral("Zm9v\u4e2d")).isEmpty());
}

TEST_F(DataCodecsTest, Base64RoundTripsEveryLength)
{
    for (qsizetype length = 0; length <= 70; ++length) {
        const QByteArray data = randomBytes(length, quint32(length));
        // 10 is no multiple of four, so this also covers lines longer than the requested length.
        for (quint16 lineLength : {0, 10, 76}) {
            const QString text = DataCodecs::base64EncodedStringWithLineLength(data, lineLength);
            ASSERT_EQ(DataCodecs::dataWithBase64EncodedString(text), data) << length << " " << lineLength;
        }
    }
    const QByteArray large = randomBytes(300000, 3);
    EXPECT_EQ(DataCodecs::dataWithBase64EncodedString(DataCodecs::base64EncodedString(large)), large);
}

TEST_F(DataCodecsTest, InflatesZlibAndGzipWrappers)
{
    const QByteArray small = "<body callResult=\"success\"></body>";
    const QByteArray body = xmlBody(64 * 1024);
    // Highly compressible: the output buffer grows many times over.
    const QByteArray repetitive = QByteArray(3 * 1024 * 1024, 'z');
    // Random bytes hardly compress, so here the packed data is about as large as the result, the
    // opposite of the repeated letter.
    const QByteArray noise = randomBytes(100000, 5);
    for (const QByteArray& content : {small, body, repetitive, noise}) {
        SCOPED_TRACE(content.size());
        for (int windowBits : {15, 31}) {
            const std::optional<QByteArray> out = DataCodecs::gzipInflate(zlibDeflate(content, windowBits));
            ASSERT_TRUE(out.has_value()) << windowBits;
            EXPECT_EQ(*out, content);
        }
    }
}

TEST_F(DataCodecsTest, InflationFailsOnDataThatIsNoWrappedStream)
{
    const QByteArray content = xmlBody(20000);
    const QByteArray zlib = zlibDeflate(content, 15);
    const QByteArray gzip = zlibDeflate(content, 31);
    // A wrapped stream counts only when complete with its trailer: a zlib stream ends in a 4-byte
    // checksum, a gzip stream in 8 bytes of checksum and length. The cuts remove these while
    // leaving the compressed data whole. The XOR with 0x55 changes the last byte whatever its
    // value.
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"plain text", content},
        {"one byte", "x"},
        {"bare deflate data", zlibDeflate(content, -15)},
        {"zlib header only", zlib.left(2)},
        {"zlib cut in the middle", zlib.left(zlib.size() / 2)},
        {"zlib without its checksum", zlib.left(zlib.size() - 4)},
        {"zlib without its last byte", zlib.chopped(1)},
        {"gzip header only", gzip.left(10)},
        {"gzip cut in the middle", gzip.left(gzip.size() / 2)},
        {"gzip without its trailer", gzip.left(gzip.size() - 8)},
        {"zlib with a corrupt checksum", zlib.chopped(1) + char(zlib.back() ^ 0x55)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(DataCodecs::gzipInflate(c.data).has_value());
    }
    // Empty input is a success with empty output, although it holds no wrapper either.
    const std::optional<QByteArray> empty = DataCodecs::gzipInflate(QByteArray());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(DataCodecsTest, InflationStopsAtItsOutputLimit)
{
    EXPECT_EQ(DataCodecs::maxInflatedSize(), 32 * 1024 * 1024);
    // Short and long bodies: the limit holds on both sides of the point where the output buffer grows.
    for (qsizetype size : {5000, 300000, 1100000}) {
        SCOPED_TRACE(size);
        const QByteArray content = xmlBody(size);
        const QByteArray zlib = zlibDeflate(content, 15);

        // The limit is inclusive: output of exactly this size passes, and one byte less refuses
        // the same stream.
        DataCodecs::setMaxInflatedSize(content.size());
        EXPECT_EQ(DataCodecs::gzipInflate(zlib), content);

        DataCodecs::setMaxInflatedSize(content.size() - 1);
        EXPECT_FALSE(DataCodecs::gzipInflate(zlib).has_value());
        // The logged number differs in each round, so a message left from an earlier size does not
        // match.
        EXPECT_TRUE(
            Log::logContent().contains(QStringLiteral("past the limit of %1 bytes").arg(content.size() - 1)));
    }
    const QByteArray zlib = zlibDeflate(xmlBody(5000), 15);

    // 0 is a real limit that refuses any output, not a sign for no limit.
    DataCodecs::setMaxInflatedSize(0);
    EXPECT_FALSE(DataCodecs::gzipInflate(zlib).has_value());
    // A negative limit is stored as 0.
    DataCodecs::setMaxInflatedSize(-5);
    EXPECT_EQ(DataCodecs::maxInflatedSize(), 0);

    // A small body that would expand past the default limit.
    DataCodecs::setMaxInflatedSize(DataCodecs::kDefaultMaxInflatedSize);
    // The content is one byte past 32 MiB. Deflate packs such a run about a thousandfold, so the
    // input's size gives no hint of the output's.
    const QByteArray bomb = zlibDeflate(QByteArray(DataCodecs::kDefaultMaxInflatedSize + 1, '\0'), 31);
    EXPECT_LT(bomb.size(), 100 * 1024);
    EXPECT_FALSE(DataCodecs::gzipInflate(bomb).has_value());
}

TEST_F(DataCodecsTest, DeflatesIntoTheGzipWrapper)
{
    for (const QByteArray& content : {QByteArray("a"), xmlBody(64 * 1024), randomBytes(200000, 11)}) {
        SCOPED_TRACE(content.size());
        const std::optional<QByteArray> packed = DataCodecs::gzipDeflate(content);
        ASSERT_TRUE(packed.has_value());
        // 1f 8b marks gzip, and 08 names deflate as the method.
        EXPECT_TRUE(packed->startsWith("\x1f\x8b\x08"));
        EXPECT_EQ(DataCodecs::gzipInflate(*packed), content);
    }
    // Empty data packs to nothing at all, not to a gzip stream without content. gzipInflate turns
    // that back into empty data.
    const std::optional<QByteArray> empty = DataCodecs::gzipDeflate(QByteArray());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

namespace {

// The stream inflated with input pieces and an output buffer of the given sizes; none when it
// failed or the input ended before the stream did.
std::optional<QByteArray> inflateInPieces(const QByteArray& data, qsizetype inPiece, qsizetype outBuffer)
{
    InflateStream stream;
    QByteArray out;
    QByteArray buffer(outBuffer, Qt::Uninitialized);
    qsizetype at = 0;
    while (!stream.hasEnded() && !stream.hasFailed()) {
        // New input goes in only when the stream asks for it, since one input piece may fill the
        // output buffer many times.
        if (stream.needsInput()) {
            // Wanting input when none is left means the data was cut short. Returning here also
            // keeps the loop from running forever.
            if (at == data.size())
                return std::nullopt;
            // The last piece may be shorter, and a piece size above the data's hands everything
            // over at once.
            const qsizetype n = std::min(inPiece, data.size() - at);
            stream.setInput(QByteArrayView(data).sliced(at, n));
            at += n;
        }
        out.append(buffer.constData(), stream.read(buffer.data(), buffer.size()));
    }
    // A failure discards the output gathered so far, as the whole inflation returns no partial
    // result.
    if (stream.hasFailed())
        return std::nullopt;
    EXPECT_EQ(stream.totalOut(), out.size());
    return out;
}

} // namespace

TEST_F(DataCodecsTest, InflatingInPiecesGivesWhatTheWholeInflationGives)
{
    const QByteArray body = xmlBody(300000);
    const QByteArray repetitive = QByteArray(3 * 1024 * 1024, 'z');
    const QByteArray noise = randomBytes(100000, 9);
    for (const QByteArray& content : {body, repetitive, noise}) {
        for (int windowBits : {15, 31}) {
            const QByteArray packed = zlibDeflate(content, windowBits);
            for (qsizetype inPiece : {1, 13, 4096, 1 << 30}) {
                for (qsizetype outBuffer : {1, 7, 4096, 1 << 20}) {
                    // Only the 3 MiB of one letter are past 400000 bytes, so just that content
                    // skips this slowest pairing.
                    if (inPiece == 1 && outBuffer == 1 && content.size() > 400000)
                        continue; // a byte at a time both ways tells nothing the others do not
                    SCOPED_TRACE(testing::Message() << content.size() << " bytes, wrapper " << windowBits
                                                    << ", in " << inPiece << ", out " << outBuffer);
                    const std::optional<QByteArray> out = inflateInPieces(packed, inPiece, outBuffer);
                    ASSERT_TRUE(out.has_value());
                    ASSERT_EQ(*out, content);
                }
            }
        }
    }
    // Bytes after the end of the stream stay unread, as the whole inflation leaves them.
    EXPECT_EQ(inflateInPieces(zlibDeflate(body, 15) + "trailing", 4096, 4096), body);
    // The 8 trailing bytes do not count as an error in either way of inflating.
    EXPECT_EQ(DataCodecs::gzipInflate(zlibDeflate(body, 15) + "trailing"), body);
}

TEST_F(DataCodecsTest, InflatingInPiecesFailsWhereTheWholeInflationFails)
{
    const QByteArray content = xmlBody(20000);
    const QByteArray zlib = zlibDeflate(content, 15);
    const QByteArray gzip = zlibDeflate(content, 31);
    for (const QByteArray& data : {content, QByteArray("x"), zlibDeflate(content, -15), zlib.left(2),
                                   zlib.left(zlib.size() / 2), zlib.chopped(1), gzip.left(10),
                                   gzip.left(gzip.size() - 8), zlib.chopped(1) + char(zlib.back() ^ 0x55)}) {
        SCOPED_TRACE(data.size());
        // This first makes sure that the whole inflation refuses the data, without which the
        // comparison would prove nothing.
        ASSERT_FALSE(DataCodecs::gzipInflate(data).has_value());
        for (qsizetype piece : {1, 100, 1 << 20})
            EXPECT_FALSE(inflateInPieces(data, piece, 1000).has_value()) << piece;
    }
}

TEST_F(DataCodecsTest, InflatingInPiecesHasNoLimitOnTheWholeOutput)
{
    // Far past the whole inflation's limit, through a buffer of 64 KiB.
    constexpr qsizetype kOut = 3 * DataCodecs::kDefaultMaxInflatedSize;
    // That is 96 MiB of output from a small packed input, which can be handed over in one piece.
    const QByteArray packed = zlibDeflate(QByteArray(kOut, 'a'), 15);
    EXPECT_FALSE(DataCodecs::gzipInflate(packed).has_value());
    InflateStream stream;
    stream.setInput(packed);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    bool allA = true;
    // The check on needsInput() ends the loop if the stream wants more than it was given, instead
    // of reading on without progress.
    while (!stream.hasEnded() && !stream.hasFailed() && !stream.needsInput()) {
        const qsizetype n = stream.read(buffer.data(), buffer.size());
        allA = allA && QByteArrayView(buffer.constData(), n) == QByteArray(n, 'a');
        total += n;
    }
    // The loop has three ways out, and only this one means that the stream was complete and its
    // checksum held.
    EXPECT_TRUE(stream.hasEnded());
    EXPECT_EQ(total, kOut);
    EXPECT_TRUE(allA);
}
