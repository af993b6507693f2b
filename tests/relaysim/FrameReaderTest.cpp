/*
 * Checks the simulator's frame reader at two levels. The first tests hand byte buffers straight to
 * SimFrameReader::read, whole, cut in two or malformed, and look at its result and at what is left
 * in the buffer. The live tests send the same kind of frames through raw::Client to a running
 * RelaySim and wait for the answers by request id.
 */
#include "RawWire.h"
#include "RelaySim.h"
#include "SimFrameReader.h"

#include <gtest/gtest.h>

namespace {

QByteArray twoFrames()
{
    return raw::frame("reqid=1&t=nc", "call=ping") +
           raw::frame("reqid=2&t=mk", raw::encipher("_r_=1&call=listen"));
}

// Feeds the bytes in two pieces and answers the request ids of the frames cut from them.
QList<QByteArray> cut(const QByteArray& bytes, qsizetype splitAt)
{
    QList<QByteArray> ids;
    QByteArray buffer;
    // At offset 0 and at the full size one piece is empty, so a read with no new bytes is covered
    // as well.
    for (const QByteArray& piece : {bytes.left(splitAt), bytes.mid(splitAt)}) {
        buffer += piece;
        SimFrame frame;
        // The loop relies on read() removing each frame it returns from the front of the buffer; a
        // partial frame has to stay there for the next piece.
        while (SimFrameReader::read(buffer, frame) == SimFrameReader::Result::Frame)
            ids += frame.header("reqid");
    }
    EXPECT_TRUE(buffer.isEmpty());
    return ids;
}

TEST(FrameReader, FramesSplitAtEveryOffsetComeOutWhole)
{
    const QByteArray bytes = twoFrames();
    for (qsizetype at = 0; at <= bytes.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(cut(bytes, at), (QList<QByteArray>{"1", "2"}));
    }
}

TEST(FrameReader, EmptyFrameAndLimits)
{
    QByteArray buffer = raw::frame({}, {});
    SimFrame frame;
    ASSERT_EQ(SimFrameReader::read(buffer, frame), SimFrameReader::Result::Frame);
    EXPECT_TRUE(frame.headers.isEmpty());
    EXPECT_TRUE(frame.body.isEmpty());

    // The magic, a header length of 0 and one of the four body length bytes: 5 of the 8 bytes that
    // the smallest frame needs.
    buffer = QByteArray::fromHex("5a57000000");
    EXPECT_EQ(SimFrameReader::read(buffer, frame), SimFrameReader::Result::NeedMore);
    buffer = "GET / HTTP/1.1";
    EXPECT_EQ(SimFrameReader::read(buffer, frame), SimFrameReader::Result::BadMagic);
    buffer = QByteArray::fromHex("5a570000ffffffff");
    EXPECT_EQ(SimFrameReader::read(buffer, frame), SimFrameReader::Result::TooLarge);
    EXPECT_EQ(buffer.size(), 8); // nothing consumed on failure
}

// On a live connection too: the simulator answers a call whose frame arrives in two writes.
TEST(FrameReader, LiveCallSplitAtEveryOffsetIsAnswered)
{
    RelaySim sim;
    ASSERT_TRUE(sim.start());
    raw::Client client;
    ASSERT_TRUE(client.open(sim.port()));
    // The request id doubles as the split offset. A ping frame is 52 bytes with a one-digit id and
    // 53 with two, so offsets 1 to 53 run and 54 ends the loop.
    for (int reqid = 1; reqid < 200; ++reqid) {
        const QByteArray bytes = raw::callFrame(reqid, {{"call", "ping"}});
        if (reqid > bytes.size())
            break;
        client.send(bytes.left(reqid));
        ptest::spin(std::chrono::milliseconds(1));
        client.send(bytes.mid(reqid));
        const auto answer = client.wait(reqid);
        ASSERT_TRUE(answer.has_value()) << "split at " << reqid;
        EXPECT_EQ(answer->code, 200);
        EXPECT_EQ(answer->xml, "<body callResult=\"success\"></body>");
    }
}

TEST(FrameReader, LiveTwoFramesInOneWriteAreBothAnswered)
{
    RelaySim sim;
    ASSERT_TRUE(sim.start());
    raw::Client client;
    ASSERT_TRUE(client.open(sim.port()));
    client.send(raw::callFrame(1, {{"call", "ping"}}) + raw::callFrame(2, {{"call", "ping"}}, false));
    const auto first = client.wait(1), second = client.wait(2);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->headers.contains("pl"));
    EXPECT_EQ(second->headers.value("pl"), "t"); // an unenciphered call gets a plain answer
    EXPECT_EQ(second->xml, first->xml);
}

} // namespace
