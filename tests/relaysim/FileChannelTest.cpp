/*
 * Tests the file calls of a simulated server over client sockets: uploads served at a link, offers
 * accepted or denied, downloads of offered files and injected faults. A test signs on for a token,
 * opens a separate channel for the file and names the token in the call there. Calls and answers
 * are matched by request id, and raw file bytes share the channel with them: an upload follows its
 * call, while a download comes ahead of its answer. The simulator's record of received files then
 * shows what the server really kept.
 */
#include "SimFixture.h"

namespace {

using FileChannelTest = SimFixture;

TEST_F(FileChannelTest, UploadByLinkIsServedAtItsAddress)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client channel;
    ASSERT_TRUE(channel.open(sim.port()));
    // The text prefix is 10 bytes long, so the file has 5010 bytes and the first part sent below
    // ends exactly where the filler starts.
    const QByteArray data = QByteArray("file body ") + QByteArray(5000, 'x');
    // The file name holds spaces and an ampersand, which need escaping in XML and in addresses.
    // The stated length tells the server where the raw bytes end.
    const int reqid = channel.call(QStringLiteral("sendfile"), {{"token", token},
                                                                {"account", "aim:alice"},
                                                                {"filename", "notes & plans.txt"},
                                                                {"filelength", QString::number(data.size())},
                                                                {"room", "lounge"}});
    channel.send(data.left(10));
    // The short pause makes it likely that the two parts arrive in separate reads, so the server
    // has to collect the file across them.
    ptest::spin(std::chrono::milliseconds(5));
    channel.send(data.mid(10));
    const auto answer = channel.wait(reqid);
    ASSERT_TRUE(answer.has_value());
    const QString url =
        raw::capture(answer->xml, QStringLiteral("^<body callResult=\"success\"><url>([^<]+)</url></body>$"));
    ASSERT_TRUE(url.startsWith(sim.bootstrapUrl() + "/files/")) << answer->xml.toStdString();
    // This check is fatal because first() must not be called on an empty list.
    ASSERT_EQ(sim.receivedFiles().size(), 1);
    EXPECT_EQ(sim.receivedFiles().first().room, "lounge");
    EXPECT_EQ(sim.receivedFiles().first().data, data);
    EXPECT_EQ(sim.lastCall("sendfile")->transport, SimCall::Transport::FileChannel);

    // Cutting off the base address leaves the path that the request line needs. The empty line at
    // the end closes the headers.
    const auto download = raw::request(sim.port(), "GET " + url.mid(sim.bootstrapUrl().size()).toUtf8() +
                                                       " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(download.has_value());
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->body, data);
}

TEST_F(FileChannelTest, AcceptedOfferStreamsUnderItsToken)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client session;
    attach(session, token);
    const auto denied =
        session.wait(session.call(QStringLiteral("requestsendfile"), {{"token", token},
                                                                      {"account", "aim:alice"},
                                                                      {"to", "carol"},
                                                                      {"filename", "a"},
                                                                      {"filelength", "3"}}));
    ASSERT_TRUE(denied.has_value());
    // A refusal is still a successful call: the answer is in the response attribute, and the
    // transfer token is empty.
    EXPECT_EQ(
        denied->xml,
        "<body callResult=\"success\"><transfer response=\"deny\" transferToken=\"\"></transfer></body>");

    const auto accepted =
        session.wait(session.call(QStringLiteral("requestsendfile"), {{"token", token},
                                                                      {"account", "aim:alice"},
                                                                      {"to", "bob"},
                                                                      {"filename", "pic.png"},
                                                                      {"filelength", "4"}}));
    ASSERT_TRUE(accepted.has_value());
    const QString transfer = raw::capture(
        accepted->xml, QStringLiteral("transfer response=\"accept\" transferToken=\"([^\"]+)\""));
    ASSERT_FALSE(transfer.isEmpty()) << accepted->xml.toStdString();

    raw::Client channel;
    ASSERT_TRUE(channel.open(sim.port()));
    // This call gives no name, length or recipient. They were stated in the accepted offer, and
    // the transfer token refers back to it.
    const int reqid = channel.call(QStringLiteral("sendfile"),
                                   {{"token", token}, {"account", "aim:alice"}, {"transfertoken", transfer}});
    // The hex escape ends before P, which is not a hex digit, so this is four bytes, matching the
    // offered length of 4. The first byte is not ASCII, so the data has to pass through as raw
    // bytes.
    channel.send("\x89PNG");
    const auto done = channel.wait(reqid);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->xml, "<body callResult=\"success\"></body>");
    ASSERT_EQ(sim.receivedFiles().size(), 1);
    // The recipient was named only in the offer on the session, so finding it here shows that the
    // token tied the two connections together.
    EXPECT_EQ(sim.receivedFiles().first().to, "bob");
    EXPECT_EQ(sim.receivedFiles().first().data, "\x89PNG");
    EXPECT_TRUE(sim.hasSession(token)) << "a file channel closing does not end the session";
}

TEST_F(FileChannelTest, OfferedFileArrivesBeforeItsAnswerInOneStream)
{
    const QString token = signOn({{"alice", "secret"}});
    raw::Client session;
    // The number of the last stanza seen is handed to listen, so the listening call acknowledges
    // what the session has already received.
    const int acked = lastStanza(attach(session, token));
    const QByteArray data(3000, 'q');
    // The returned token is the one the client is shown in the tk attribute, and it is needed to
    // fetch the file.
    const QString offer = sim.offerFile("aim:alice", "bob", "q.bin", data, "for you");
    const auto callback = session.wait(listen(session, token, acked));
    ASSERT_TRUE(callback.has_value());
    EXPECT_TRUE(callback->xml.contains("<ft a=\"aim:alice\" f=\"bob\" tk=\"" + offer +
                                       "\" n=\"q.bin\" sz=\"3000\">for you</ft>"));

    raw::Client channel;
    ASSERT_TRUE(channel.open(sim.port()));
    // Has to be set before the call: the file's bytes reach the client ahead of the XML answer,
    // and this count tells it how many to take as raw data.
    channel.rawWanted = data.size();
    const int reqid = channel.call(
        QStringLiteral("receivefile"),
        {{"token", token}, {"transfertoken", offer}, {"account", "aim:alice"}, {"contact", "bob"}});
    const auto done = channel.wait(reqid);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(channel.raw, data);
    EXPECT_EQ(done->xml, "<body callResult=\"success\"></body>");
}

TEST_F(FileChannelTest, FileFaultsCutOrRefuseTheFile)
{
    const QString token = signOn({{"alice", "secret"}});
    // The size is 6003 bytes, so half of it is 3001 by integer division. The different ending
    // belongs only to the second half, which a cut transfer never reaches.
    const QByteArray data = QByteArray(6000, 'c') + "end";
    const QString failed = "<body callResult=\"error\" msg=\"simulated file error\"></body>";
    struct Case {
        const char* name;
        bool receiving;
        SimFault::Action action;
        qsizetype movedBytes; // taken by the server, or written to the client
        bool answered;
        // Follows `answered` unless a row sets it: a fault without an answer normally closes the
        // channel. The stalled row passes false to state that it gets neither an answer nor a
        // close.
        bool closed = !answered;
    };
    const Case cases[] = {
        {"receive cut", true, SimFault::Action::CutFile, data.size() / 2, false},
        {"receive refused after the file", true, SimFault::Action::FailFile, data.size(), true},
        {"receive stalled halfway", true, SimFault::Action::StallFile, data.size() / 2, false, false},
        {"send cut", false, SimFault::Action::CutFile, data.size() / 2, false},
        {"send refused after the file", false, SimFault::Action::FailFile, data.size(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString call = c.receiving ? QStringLiteral("receivefile") : QStringLiteral("sendfile");
        // The fault is set for the call by name before the channel opens, so it is in place when
        // the call arrives.
        sim.fault({.call = call, .action = c.action});
        raw::Client channel;
        ASSERT_TRUE(channel.open(sim.port()));
        int reqid = 0;
        if (c.receiving) {
            // Each receiving row makes its own offer, so it does not depend on a token that an
            // earlier row has used.
            const QString offer = sim.offerFile("aim:alice", "bob", "c.bin", data);
            channel.rawWanted = data.size();
            reqid = channel.call(
                call,
                {{"token", token}, {"transfertoken", offer}, {"account", "aim:alice"}, {"contact", "bob"}});
        } else {
            reqid = channel.call(call, {{"token", token},
                                        {"account", "aim:alice"},
                                        {"filename", "c.bin"},
                                        {"filelength", QString::number(data.size())},
                                        {"to", "bob"}});
            channel.send(data);
        }
        // Where no answer is expected the wait may run to its limit, so that limit is kept short.
        const auto answer = channel.wait(reqid, c.answered ? 5000 : 300);
        EXPECT_EQ(answer.has_value(), c.answered);
        // The check above is not fatal, so the answer may be missing here and must be tested
        // before it is read.
        if (answer) {
            EXPECT_EQ(answer->xml, failed);
        }
        if (c.closed) {
            EXPECT_TRUE(channel.waitClosed());
        } else if (!c.answered) {
            EXPECT_EQ(channel.socket.state(), QAbstractSocket::ConnectedState) << "the channel stays open";
        }
        // Only a receiving client can see how far the transfer got. A refused file arrives in
        // full, all 6003 bytes, before the error; a cut or stalled one stops after 3001.
        if (c.receiving) {
            EXPECT_EQ(channel.raw, data.left(c.movedBytes));
        }
        // The rows share one simulator, so the list has to stay empty throughout; a file kept by
        // one row would also fail the rows after it.
        EXPECT_TRUE(sim.receivedFiles().isEmpty()) << "a cut or refused file is not kept";
    }
}

} // namespace
