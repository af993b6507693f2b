/*
 * Sends the simulator malformed bytes, calls without a valid session and a non-loopback address,
 * and checks how it turns them down. The raw bytes go out through raw::Client::send, unframed
 * where the case needs it, and a second client then proves that the same RelaySim still answers.
 */
#include "RawWire.h"
#include "RelaySim.h"

#include <gtest/gtest.h>

namespace {

// The name labels failures and also selects the one case that expects an answer.
struct BadInput {
    const char* name;
    QByteArray bytes;
};

// Whatever arrives, the simulator closes that connection and goes on serving others.
TEST(Robustness, BadInputClosesOnlyThatConnection)
{
    QByteArray noise(4096, '\0');
    // A fixed formula keeps the noise the same on each run. It begins with bytes 13 and 151, so it
    // looks like neither a "ZW" frame nor an HTTP request.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    const BadInput inputs[] = {
        {"noise", noise},
        {"wrong magic after a good frame", raw::callFrame(1, {{"call", "ping"}}) + "XYjunk"},
        {"absurd body length", QByteArray::fromHex("5a570000ffffffff") + "rest"},
        {"undecipherable body", raw::frame("reqid=3&t=mk", "not a multiple of sixteen")},
        {"HTTP without a request line", "POST\r\n\r\n"},
        {"HTTP with a broken length", "POST /c2 HTTP/1.1\r\nContent-Length: -5\r\n\r\n"},
        {"chunked HTTP", "POST /c2 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
    };
    RelaySim sim;
    ASSERT_TRUE(sim.start());
    for (const BadInput& input : inputs) {
        SCOPED_TRACE(input.name);
        raw::Client bad;
        ASSERT_TRUE(bad.open(sim.port()));
        bad.send(input.bytes);
        // This frame is well formed and only its 25-byte body cannot be split into 16-byte blocks,
        // so the simulator knows the request id and can answer 400 under it.
        if (QByteArray(input.name) == "undecipherable body") {
            const auto answer = bad.wait(3);
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->code, 400);
        } else {
            EXPECT_TRUE(bad.waitClosed());
        }
        // The bad client is still in scope here, so the new connection is served alongside it.
        raw::Client good;
        ASSERT_TRUE(good.open(sim.port()));
        const auto answer = good.wait(good.call(QStringLiteral("ping"), {}));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->code, 200);
    }
}

TEST(Robustness, CallWithoutSessionGets401AndUnknownCallAnError)
{
    RelaySim sim;
    ASSERT_TRUE(sim.start());
    raw::Client client;
    ASSERT_TRUE(client.open(sim.port()));
    const auto noToken = client.wait(client.call(QStringLiteral("sendmessage"), {{"account", "aim:x"}}));
    const auto unknown =
        client.wait(client.call(QStringLiteral("listen"), {{"token", "nope"}, {"lastStanza", "0"}}));
    ASSERT_TRUE(noToken && unknown);
    EXPECT_EQ(noToken->code, 401);
    EXPECT_EQ(unknown->code, 401);
    // Over HTTP the refusal shows in the status line, where a socket answer carries it in its
    // "code" header.
    const auto http = raw::post(sim.port(), {{"call", "frobnicate"}});
    ASSERT_TRUE(http.has_value());
    EXPECT_EQ(http->status, 401);
}

TEST(Robustness, OnlyLoopbackIsServed)
{
    RelaySim sim;
    // The refused start must leave the object usable, since the same one is started on loopback
    // next.
    EXPECT_FALSE(sim.start(0, QHostAddress::AnyIPv4));
    EXPECT_FALSE(sim.errorString().isEmpty());
    EXPECT_TRUE(sim.start(0, QHostAddress::LocalHost));
}

} // namespace
