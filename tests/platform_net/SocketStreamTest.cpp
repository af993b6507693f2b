/*
 * Connects SocketStream to a listener on the loopback address and checks the events it reports,
 * the bytes it moves and the state it ends in. The fixture records each event and then hands it to
 * an optional hook, in which a test reads, writes, closes, destroys the stream or throws. A test
 * sets its hook first, then opens the stream and waits for the three opening events before it goes
 * on. The event loop carries both ends, so nothing moves until a test waits or spins.
 */
#include "platform/net/SocketStream.h"
#include "platform/core/DispatchGuard.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <utility>
#include <vector>

#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {

using Side = SocketStream::Side;
using Event = SocketStream::Event;
using Seen = std::pair<Side, Event>;

// A loopback listener and the stream connected to it, recording every event the stream reports.
class SocketStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No port is given, so the system picks a free one, which create() reads below.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { peerReceived += peer->readAll(); });
        });
        // Created but not opened, so a test can still set its hook or the chunk limit before the
        // first event.
        stream = SocketStream::create(QStringLiteral("127.0.0.1"), server.serverPort());
        ASSERT_NE(stream, nullptr);
        stream->setEventCallback([this](Side side, Event event) {
            // Recorded before the hook runs, so the event is kept even when the hook throws or
            // destroys the stream.
            events.emplace_back(side, event);
            if (onEvent)
                onEvent(side, event);
        });
    }

    // The opening takes three events: open for the read side, open for the write side, and the
    // first writable one. The listener's end is awaited too, because tests write to it right
    // afterwards.
    void openAndWait()
    {
        ASSERT_TRUE(stream->open());
        ASSERT_TRUE(ptest::waitUntil([this] { return peer != nullptr && events.size() >= 3; }));
    }

    bool seen(Event event) const
    {
        for (const Seen& e : events) {
            if (e.second == event)
                return true;
        }
        return false;
    }

    int count(Event event) const
    {
        int n = 0;
        for (const Seen& e : events)
            n += e.second == event ? 1 : 0;
        return n;
    }

    // Reads everything waiting, as the session's read loop does.
    void drainInto(QByteArray& received)
    {
        while (stream->hasBytesAvailable())
            received += stream->read(1024);
    }

    QTcpServer server;
    // The listener's end of the connection. It is null until the connection is accepted, and again
    // once the socket is deleted.
    QPointer<QTcpSocket> peer;
    QByteArray peerReceived;
    std::unique_ptr<SocketStream> stream;
    std::vector<Seen> events;
    // The test's own reaction to an event; when empty, events are just recorded.
    std::function<void(Side, Event)> onEvent;
};

TEST_F(SocketStreamTest, OpensInOrderAndExchangesBytesBothWays)
{
    QByteArray received;
    // Set before the opening, so no readable event can pass unread.
    onEvent = [&](Side, Event event) {
        if (event == Event::HasBytesAvailable)
            drainInto(received);
    };
    openAndWait();
    const std::vector<Seen> opening = {{Side::Read, Event::OpenCompleted},
                                       {Side::Write, Event::OpenCompleted},
                                       {Side::Write, Event::CanAcceptBytes}};
    // Compares the first three events alone, since later ones may already have been recorded.
    EXPECT_EQ(std::vector<Seen>(events.begin(), events.begin() + 3), opening);
    EXPECT_EQ(stream->status(), SocketStream::Status::Open);
    EXPECT_GE(stream->nativeSocket(), 0);

    ASSERT_TRUE(stream->canAcceptBytes());
    EXPECT_EQ(stream->write(QByteArrayLiteral("hello")), 5);
    ASSERT_TRUE(ptest::waitUntil([&] { return peerReceived == "hello"; }));

    peer->write("world");
    ASSERT_TRUE(ptest::waitUntil([&] { return received == "world"; }));
    peer->write("again");
    ASSERT_TRUE(ptest::waitUntil([&] { return received == "worldagain"; }));
    EXPECT_FALSE(seen(Event::ErrorOccurred));
    EXPECT_FALSE(seen(Event::EndEncountered));
}

// The session's writer: write what the stream takes, keep the rest for its next writable event.
struct PartialWriteCase {
    // The most the stream may take in one write. With 0 the splitting is left to the stream's own
    // buffer limit, which is why that case uses a length of more than three times
    // WriteBufferLimit.
    qint64 chunkLimit;
    qsizetype length;
};

void PrintTo(const PartialWriteCase& c, std::ostream* os)
{
    *os << c.length << " bytes, " << c.chunkLimit << " at most per write";
}

class SocketStreamWriteTest : public SocketStreamTest,
                              public ::testing::WithParamInterface<PartialWriteCase> {};

// With a limit of 3 and 100 bytes, at least 34 writes are needed: 33 that leave a rest, and one
// for the last byte.
TEST_P(SocketStreamWriteTest, TakesPartOfAWriteAndTheRestOnLaterWritableEvents)
{
    QByteArray data(GetParam().length, Qt::Uninitialized);
    // The pattern repeats every 23 bytes, which does not divide the chunk sizes. Losing a chunk of
    // 1,000 bytes shifts the letters by 11, so the final comparison notices it.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 23);
    qsizetype offset = 0;
    int partialWrites = 0;
    bool failed = false;
    auto pump = [&] {
        // Runs until the data is used up or the stream refuses more. After a partial write the
        // stream refuses, the loop ends, and the next writable event enters again at the kept
        // offset.
        while (stream->canAcceptBytes() && offset < data.size()) {
            const qint64 n = stream->write(data.constData() + offset, data.size() - offset);
            // The stream has just said it accepts bytes, so taking none is a failure. Going on
            // would repeat the same write without end.
            if (n < 1) {
                failed = true;
                return;
            }
            if (offset + n < data.size()) {
                ++partialWrites;
                // Whoever took part of a write wants the next event before more.
                EXPECT_FALSE(stream->canAcceptBytes());
            }
            offset += n;
        }
    };
    onEvent = [&](Side side, Event event) {
        if (side == Side::Write && event == Event::CanAcceptBytes)
            pump();
    };
    // Set before the opening, because the first writable event already starts the pump.
    stream->setWriteChunkLimit(GetParam().chunkLimit);
    openAndWait();
    // Stops early on a failed write instead of sitting out the 20 seconds.
    ASSERT_TRUE(ptest::waitUntil([&] { return peerReceived.size() >= data.size() || failed; }, 20s));
    EXPECT_FALSE(failed);
    // Without a partial write the case would not have tested what it is for.
    EXPECT_GT(partialWrites, 0);
    EXPECT_GT(count(Event::CanAcceptBytes), 1);
    // Compared as a plain condition, so a failure does not print the whole data.
    EXPECT_TRUE(peerReceived == data);
}

INSTANTIATE_TEST_SUITE_P(Writes, SocketStreamWriteTest,
                         ::testing::Values(PartialWriteCase{3, 100}, PartialWriteCase{1000, 20000},
                                           PartialWriteCase{0, 3 * SocketStream::WriteBufferLimit + 17}),
                         [](const ::testing::TestParamInfo<PartialWriteCase>& info) {
                             // Gives names such as Limit3Length100, because GoogleTest does not
                             // accept spaces or signs in them.
                             return "Limit" + std::to_string(info.param.chunkLimit) + "Length" +
                                    std::to_string(info.param.length);
                         });

TEST_F(SocketStreamTest, PeerCloseEndsTheStreamAfterItsLastByte)
{
    QByteArray received;
    // Two bytes per event: the stream must tell again while bytes are left.
    onEvent = [&](Side, Event event) {
        // Seven bytes read two at a time take four readable events, with the peer's close already
        // waiting behind them. The end may be told only after the fourth.
        if (event == Event::HasBytesAvailable)
            received += stream->read(2);
    };
    openAndWait();
    peer->write("goodbye");
    peer->disconnectFromHost();
    ASSERT_TRUE(ptest::waitUntil([&] { return seen(Event::EndEncountered); }));
    EXPECT_EQ(received, "goodbye");
    // The end comes once, on the read side, and nothing follows it. From then on the write side
    // refuses bytes as well.
    EXPECT_EQ(events.back(), Seen(Side::Read, Event::EndEncountered));
    EXPECT_EQ(count(Event::EndEncountered), 1);
    EXPECT_FALSE(seen(Event::ErrorOccurred));
    EXPECT_EQ(stream->status(), SocketStream::Status::AtEnd);
    EXPECT_EQ(stream->write(QByteArrayLiteral("late")), -1);
    EXPECT_FALSE(stream->canAcceptBytes());
}

TEST_F(SocketStreamTest, RefusedConnectionReportsAnErrorWithDomainAndCode)
{
    // Read before close(), after which the server reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    stream = SocketStream::create(QStringLiteral("127.0.0.1"), port);
    // The new stream replaces the fixture's, so it needs a callback of its own.
    stream->setEventCallback([this](Side side, Event event) { events.emplace_back(side, event); });
    ASSERT_TRUE(stream->open());
    ASSERT_TRUE(ptest::waitUntil([&] { return !events.empty(); }));
    // Leaves time for a second report, such as the same error on the write side; exactly one is
    // expected.
    ptest::spin(50ms);
    ASSERT_EQ(events, std::vector<Seen>({{Side::Read, Event::ErrorOccurred}}));
    EXPECT_EQ(stream->status(), SocketStream::Status::Error);
    EXPECT_EQ(stream->error().domain(), StreamError::DomainPOSIX);
    // In the POSIX domain the code is the errno value.
    EXPECT_EQ(stream->error().code(), ECONNREFUSED);
    EXPECT_FALSE(stream->error().text().isEmpty());
    EXPECT_EQ(stream->write(QByteArrayLiteral("x")), -1);
    EXPECT_EQ(stream->nativeSocket(), -1);
}

TEST_F(SocketStreamTest, CloseStopsEveryCallbackAndIsIdempotent)
{
    onEvent = [&](Side, Event event) {
        // Close with unread bytes and the peer's end still to come.
        if (event == Event::HasBytesAvailable)
            stream->close();
    };
    openAndWait();
    peer->write("data");
    peer->disconnectFromHost();
    ASSERT_TRUE(ptest::waitUntil([&] { return seen(Event::HasBytesAvailable); }));
    // The unread bytes and the peer's close are both still outstanding here. Any event they caused
    // after close() would change this count during the spin.
    const size_t seenBefore = events.size();
    ptest::spin(100ms);
    EXPECT_EQ(events.size(), seenBefore);
    EXPECT_EQ(events.back(), Seen(Side::Read, Event::HasBytesAvailable));
    EXPECT_EQ(stream->status(), SocketStream::Status::Closed);
    // Closing twice is harmless, and a closed stream cannot be opened again: reads give nothing,
    // writes give -1.
    stream->close();
    EXPECT_TRUE(stream->read(10).isEmpty());
    EXPECT_EQ(stream->write(QByteArrayLiteral("x")), -1);
    EXPECT_FALSE(stream->open());
}

TEST_F(SocketStreamTest, CloseBeforeTheConnectionOpensReportsNothing)
{
    ASSERT_TRUE(stream->open());
    // Closed in the same turn as it was opened, before the loop could report anything.
    stream->close();
    // The listener may learn of the connection all the same. Waiting for it makes sure that the
    // moment for an opening event has passed.
    ASSERT_TRUE(ptest::waitUntil([&] { return peer != nullptr; }));
    ptest::spin(100ms);
    EXPECT_TRUE(events.empty());
}

TEST_F(SocketStreamTest, BytesTakenBeforeCloseStillReachThePeer)
{
    openAndWait();
    const QByteArray data(4 * SocketStream::WriteBufferLimit, 'z');
    qsizetype offset = 0;
    // Fills the stream within one turn until it refuses more. The offset then counts the bytes it
    // took, which may be fewer than the data holds.
    while (offset < data.size() && stream->canAcceptBytes())
        offset += stream->write(data.constData() + offset, data.size() - offset);
    ASSERT_GT(offset, 0);
    stream->close();
    // The stream object is gone while bytes may still be unsent. What write() accepted has to be
    // delivered without it, and the peer must receive exactly that many.
    stream.reset();
    ASSERT_TRUE(ptest::waitUntil([&] { return peerReceived.size() >= offset; }));
    EXPECT_EQ(peerReceived.size(), offset);
}

TEST_F(SocketStreamTest, TheStreamMayBeDestroyedInsideItsCallback)
{
    onEvent = [&](Side, Event event) {
        // The stream is destroyed by the callback it is running. The hook itself belongs to the
        // fixture and stays alive.
        if (event == Event::HasBytesAvailable)
            stream.reset();
    };
    openAndWait();
    peer->write("x");
    peer->disconnectFromHost();
    ASSERT_TRUE(ptest::waitUntil([&] { return stream == nullptr; }));
    ptest::spin(50ms);
    EXPECT_EQ(events.back(), Seen(Side::Read, Event::HasBytesAvailable));
}

TEST_F(SocketStreamTest, EventsWaitForARunningCallbackThatSpinsTheLoop)
{
    int depth = 0;
    // The greatest nesting seen. It stays at 1 as long as no event is delivered inside another
    // one's callback.
    int deepest = 0;
    QByteArray received;
    bool spun = false;
    onEvent = [&](Side, Event event) {
        ++depth;
        deepest = std::max(deepest, depth);
        if (event == Event::HasBytesAvailable) {
            drainInto(received);
            // Spins in the first readable event alone; the later one must not write to the peer
            // again after its close.
            if (!spun) {
                spun = true;
                // More bytes and the end arrive while this callback still runs.
                peer->write("second");
                peer->disconnectFromHost();
                ptest::spin(100ms);
                // The second part has had time to arrive, but its event is held back until this
                // callback returns.
                EXPECT_EQ(received, "first");
            }
        }
        --depth;
    };
    openAndWait();
    peer->write("first");
    ASSERT_TRUE(ptest::waitUntil([&] { return seen(Event::EndEncountered); }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(received, "firstsecond");
}

TEST_F(SocketStreamTest, AnExceptionInTheCallbackIsReportedAndLaterEventsStillArrive)
{
    int reported = 0;
    // The handler is set for the whole process, so it is taken out again below, before the results
    // are checked.
    setUncaughtExceptionHandler([&](const PelluneException&) { ++reported; });
    onEvent = [&](Side side, Event event) {
        // Throws at the very first event. The wait in openAndWait() then succeeds only if the two
        // remaining opening events still come.
        if (side == Side::Read && event == Event::OpenCompleted)
            PelluneException::raise(QStringLiteral("boom"));
    };
    openAndWait();
    setUncaughtExceptionHandler(nullptr);
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(events.back(), Seen(Side::Write, Event::CanAcceptBytes));
}

// Ports from 1 to 65535 are accepted; 0, 65536 and negative numbers give no stream. Creating one
// does not connect it: it stays NotOpen and refuses writes until open().
TEST(SocketStreamCreate, RefusesAnEmptyHostOrAPortOutOfRange)
{
    EXPECT_EQ(SocketStream::create(QString(), 80), nullptr);
    EXPECT_EQ(SocketStream::create(QStringLiteral("127.0.0.1"), 0), nullptr);
    EXPECT_EQ(SocketStream::create(QStringLiteral("127.0.0.1"), 65536), nullptr);
    EXPECT_EQ(SocketStream::create(QStringLiteral("127.0.0.1"), -1), nullptr);
    const auto stream = SocketStream::create(QStringLiteral("127.0.0.1"), 65535);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->status(), SocketStream::Status::NotOpen);
    EXPECT_EQ(stream->write(QByteArrayLiteral("x")), -1);
    EXPECT_FALSE(stream->hasBytesAvailable());
}

} // namespace
