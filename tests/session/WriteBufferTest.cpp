/*
 * Checks how an outgoing buffer counts down as it is written, for a PacketRequest, which has no
 * frame until it gets an id, and for a DataBuffer, whose bytes are there from the start. What
 * remains is the length less the offset, with the offset held between zero and the length.
 * Completing a write uses up the rest, and a request also tells its completion.
 */
#include "SessionTestSupport.h"

#include "foundation/CryptoUtil.h"
#include "session/DataBuffer.h"
#include "session/InvocationBasedPacketHandler.h"
#include "session/PacketRequest.h"

using namespace stest;

TEST(WriteBufferTest, RequestBuildsItsFrameWhenItGetsItsId)
{
    int completions = 0;
    PacketRequest* completed = nullptr;
    PacketRequest request({{QStringLiteral("call"), QStringLiteral("listen")},
                           {QStringLiteral("lastStanza"), QStringLiteral("0")}},
                          std::nullopt, [&](PacketRequest& r) {
                              ++completions;
                              completed = &r;
                          });
    EXPECT_EQ(request.callName(), QLatin1String("listen"));
    // Without an id there is no frame yet, so there is nothing to write.
    EXPECT_EQ(request.remaining(), 0);
    EXPECT_FALSE(request.isNoEncrypt());

    request.setNoEncrypt(true);
    request.setRequestId(12);
    EXPECT_EQ(request.requestId(), 12);
    EXPECT_EQ(request.buffer(), frame("reqid=12&t=nc", "call=listen&lastStanza=0"));

    // Changing the choice after the id rebuilds the frame.
    request.setNoEncrypt(false);
    FrameStream stream;
    stream.feed(request.buffer());
    ASSERT_EQ(stream.packets.size(), 1u);
    EXPECT_EQ(stream.packets[0]->headerValue(QStringLiteral("t")), QLatin1String("mk"));
    // Only the end is compared, because the decrypted text has other content ahead of the call's
    // own fields.
    EXPECT_TRUE(CryptoUtil::zwDecrypt(stream.packets[0]->data()).endsWith("&call=listen&lastStanza=0"));

    const qsizetype length = request.buffer().size();
    request.setOffset(length - 3);
    EXPECT_EQ(request.remaining(), 3);
    // An offset past the end leaves 0 remaining, not -10, and a negative one becomes 0.
    request.setOffset(length + 10);
    EXPECT_EQ(request.remaining(), 0);
    request.setOffset(-4);
    EXPECT_EQ(request.offset(), 0);

    request.writeCompleted();
    // The second call must not reach the completion again, hence the count of 1 below.
    request.writeCompleted();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completed, &request);
    EXPECT_EQ(request.remaining(), 0);
}

TEST(WriteBufferTest, RequestCarriesItsHandler)
{
    PacketRequest request({{QStringLiteral("call"), QStringLiteral("ping")}});
    EXPECT_EQ(request.callback(), nullptr);
    auto handler = std::make_shared<InvocationBasedPacketHandler>(QStringLiteral("ping"));
    request.setCallback(handler);
    EXPECT_EQ(request.callback(), handler);
    EXPECT_FALSE(request.writeCompletion());
    request.writeCompleted(); // no target: nothing to tell
}

TEST(WriteBufferTest, DataBufferOffsets)
{
    DataBuffer data(QByteArray(10, 'x'));
    EXPECT_EQ(data.offset(), 0);
    EXPECT_EQ(data.remaining(), 10);
    data.setOffset(4);
    EXPECT_EQ(data.remaining(), 6);
    data.setOffset(99);
    EXPECT_EQ(data.remaining(), 0);
    // After being pushed past the end the offset can still move back, so the completion that
    // follows has 8 bytes left to use up.
    data.setOffset(2);
    data.writeCompleted();
    EXPECT_EQ(data.offset(), 10);
    EXPECT_EQ(data.remaining(), 0);
    // Completion moves only the offset; the bytes stay in the buffer.
    EXPECT_EQ(data.buffer(), QByteArray(10, 'x'));
}
