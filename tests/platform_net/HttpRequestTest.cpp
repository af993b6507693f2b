/*
 * Drives HttpRequest against a small server running in the same process, whose handler decides per
 * test whether to answer, cut the connection, redirect or stay silent. A test starts the request
 * with a completion that copies what it gets into an Outcome, then turns the event loop until the
 * call count rises. An answer with any status arrives without an error, while a transport failure
 * arrives as a UrlError with a fixed code. Several tests keep the loop turning after the first
 * completion, because a second call, a resend or a late answer would show up there. The last test
 * checks the mapping from Qt's reply errors on its own, with no server.
 */
#include "platform/net/HttpRequest.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <memory>

#include "TestSupport.h"
#include "TinyHttpServer.h"

using namespace std::chrono_literals;

namespace {

// What the completion delivered, kept after it returns. The count tells not yet (0) from once (1)
// and from a wrong repeat (2 or more); response and error hold the values of the latest call.
struct Outcome {
    int calls = 0;
    HttpResponse response;
    std::optional<UrlError> error;
};

// The closure keeps a reference, so the outcome has to stay alive for as long as the completion
// can still run.
HttpRequest::Completion recordInto(Outcome& outcome)
{
    return [&outcome](const HttpResponse& response, const std::optional<UrlError>& error) {
        ++outcome.calls;
        outcome.response = response;
        outcome.error = error;
    };
}

// Listening without a port lets the system pick a free one. The number is read while the probe
// still listens; the probe then closes as it goes out of scope, so a connection to that port is
// refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

TEST(HttpRequest, PostsHeadersAndBodyAndReadsStatusHeadersAndBody)
{
    // The handler sends the method and the body back, so the answer also proves what arrived: the
    // body "a=1&b=2" returns as "answer:a=1&b=2".
    TinyHttpServer server([](const TinyHttpServer::Request& request, QTcpSocket* socket) {
        TinyHttpServer::respond(socket, 201, "Created", {{"X-Echo-Method", request.method}, {"Pl", "t"}},
                                "answer:" + request.body);
    });
    HttpRequest request(QUrl(QString::fromLatin1(server.baseUrl() + "/c2")));
    request.setMethod("POST");
    request.setHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    request.setHeader("Pragma", "no-cache");
    request.setBody("a=1&b=2");
    Outcome outcome;
    ASSERT_TRUE(request.start(recordInto(outcome)));
    // The event loop has not turned since start(), so the load cannot have finished yet.
    EXPECT_TRUE(request.isRunning());
    ASSERT_TRUE(ptest::waitUntil([&] { return outcome.calls > 0; }));

    // An assertion and not an expectation, because front() on an empty list is undefined.
    ASSERT_EQ(server.requests().size(), 1);
    const TinyHttpServer::Request& seen = server.requests().front();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/c2");
    EXPECT_EQ(seen.headers.value("content-type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(seen.headers.value("pragma"), "no-cache");
    EXPECT_EQ(seen.body, "a=1&b=2");

    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_FALSE(request.isRunning());
    const HttpResponse& response = outcome.response;
    EXPECT_EQ(response.statusCode(), 201);
    EXPECT_EQ(response.statusText(), QStringLiteral("Created"));
    // Lookup ignores case in both directions: capitals find X-Echo-Method, and small letters find
    // Pl. The loop below checks the stored form, which is lower case whatever the server sent.
    EXPECT_EQ(response.header(QStringLiteral("X-ECHO-METHOD")), QStringLiteral("POST"));
    EXPECT_EQ(response.header(QStringLiteral("pl")), QStringLiteral("t"));
    ASSERT_FALSE(response.headers().isEmpty());
    for (const auto& [name, value] : response.headers())
        EXPECT_EQ(name, name.toLower());
    EXPECT_EQ(response.body(), "answer:a=1&b=2");
    // A request object serves one load. Starting it again after it has finished is refused, so a
    // caller needs a new object for the next call.
    EXPECT_FALSE(request.start(recordInto(outcome)));
}

// A server that carried the call out and then dropped the connection must not get it twice.
TEST(HttpRequest, APostCutBeforeItsAnswerIsNeverSentAgain)
{
    // The handler runs once the request has been read, and abort() closes the socket at once
    // without an answer. To the client this looks like a call whose result is unknown.
    TinyHttpServer server([](const TinyHttpServer::Request&, QTcpSocket* socket) { socket->abort(); });
    HttpRequest request(QUrl(QString::fromLatin1(server.baseUrl() + "/c2")));
    request.setMethod("POST");
    request.setBody("call=signon");
    Outcome outcome;
    ASSERT_TRUE(request.start(recordInto(outcome)));
    ASSERT_TRUE(ptest::waitUntil([&] { return outcome.calls > 0; }));
    // A resend would come after the failure or around it, so the loop turns a little longer before
    // the server's requests are counted.
    ptest::spin(std::chrono::milliseconds(200));

    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error.has_value());
    // The caller learns that the connection was lost, not that it could not be made, and so can
    // tell that the call may have been carried out.
    EXPECT_EQ(outcome.error->code(), UrlError::NetworkConnectionLost);
}

// The parameter is the status the server answers with.
class HttpStatusTest : public ::testing::TestWithParam<int> {};

// Whatever the status, the server answered: the caller judges it, not the transport.
TEST_P(HttpStatusTest, AnyStatusIsAnAnswerWithItsBody)
{
    const int status = GetParam();
    // The status is copied into the handler because the handler runs later, from the event loop.
    TinyHttpServer server([status](const TinyHttpServer::Request&, QTcpSocket* socket) {
        TinyHttpServer::respond(socket, status, "Whatever", {}, "body of " + QByteArray::number(status));
    });
    HttpRequest request(QUrl(QString::fromLatin1(server.baseUrl() + "/c2")));
    Outcome outcome;
    request.start(recordInto(outcome));
    ASSERT_TRUE(ptest::waitUntil([&] { return outcome.calls > 0; }));
    // The streamed message is evaluated only when the expectation fails, which means an error is
    // present, so reading through the optional here is valid.
    EXPECT_FALSE(outcome.error.has_value()) << outcome.error->description().toStdString();
    EXPECT_EQ(outcome.response.statusCode(), status);
    EXPECT_EQ(outcome.response.body(), "body of " + QByteArray::number(status));
}

// QNetworkReply counts 4xx and 5xx answers as errors. These values check that such an error does
// not reach the completion as a UrlError and that the body is still delivered.
INSTANTIATE_TEST_SUITE_P(Statuses, HttpStatusTest, ::testing::Values(200, 202, 400, 401, 403, 404, 500, 503));

// Transport failures, each with the code the session's fail-over test reads.
enum class Fault { Silent, Refused, CutMidBody, RedirectLoop, BadUrl, UnsupportedScheme, NoHost };

// One fault and the UrlError code the completion has to receive for it.
struct FaultCase {
    Fault fault;
    int code;
};

// Supplies the readable suffix of each test name. GoogleTest wants these unique and made of
// letters and digits.
std::string faultName(const ::testing::TestParamInfo<FaultCase>& info)
{
    // Indexed by the enum's value, so the order must follow Fault exactly: RedirectLoop is 3 and
    // takes names[3]. A new fault needs its name at the same place.
    static const char* const names[] = {"Silent", "Refused",           "CutMidBody", "RedirectLoop",
                                        "BadUrl", "UnsupportedScheme", "NoHost"};
    return names[static_cast<int>(info.param.fault)];
}

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// the struct would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << "code " << c.code;
}

class HttpFaultTest : public ::testing::TestWithParam<FaultCase> {};

// The fault is set up in one of two places: the server's handler misbehaves for Silent, CutMidBody
// and RedirectLoop, while the URL itself is at fault for the others.
TEST_P(HttpFaultTest, FailsWithTheUrlErrorCode)
{
    TinyHttpServer server([&](const TinyHttpServer::Request& r, QTcpSocket* socket) {
        switch (GetParam().fault) {
        case Fault::CutMidBody:
            // Promises 100 bytes and sends 10, so the close that follows leaves 90 missing.
            // Without the length, the close would count as a regular end of the body.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
            // Unlike abort(), this sends what was written before it closes, so the client really
            // sees an answer that began.
            socket->disconnectFromHost();
            break;
        case Fault::RedirectLoop:
            // Each hop leads to a new path, /c2 to /c2x to /c2xx and so on. No address repeats, so
            // the load ends by the number of redirects and not by spotting a repeated address.
            TinyHttpServer::respond(socket, 302, "Found", {{"Location", r.path + "x"}}, {});
            break;
        default:
            break; // silent: never answers
        }
    });
    QString url = QString::fromLatin1(server.baseUrl() + "/c2");
    switch (GetParam().fault) {
    case Fault::Refused:
        url = QStringLiteral("http://127.0.0.1:%1/c2").arg(closedPort());
        break;
    case Fault::BadUrl:
        // QUrl accepts this text as a relative path, so the missing scheme has to be noticed by
        // the request.
        url = QStringLiteral("not an address");
        break;
    case Fault::UnsupportedScheme:
        url = QStringLiteral("ftp://127.0.0.1/c2");
        break;
    case Fault::NoHost:
        // The scheme is a known one but the host is empty. This gives the same code as text with
        // no scheme.
        url = QStringLiteral("http:///c2");
        break;
    default:
        break;
    }
    // With parentheses this line would declare a function taking a QUrl named url; the braces make
    // it an object.
    HttpRequest request{QUrl(url)};
    // Only the silent server is meant to run into the time-out; the others fail on their own.
    if (GetParam().fault == Fault::Silent)
        request.setTimeout(0.2);
    Outcome outcome;
    // Even an unusable address starts successfully. The failure comes through the completion on a
    // later turn, so callers have one path for all of these errors.
    ASSERT_TRUE(request.start(recordInto(outcome)));
    EXPECT_EQ(outcome.calls, 0); // never from inside start()
    ASSERT_TRUE(ptest::waitUntil([&] { return outcome.calls > 0; }));
    // Gives a second completion time to arrive, for instance one for the close after one for the
    // error.
    ptest::spin(50ms);
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->domain(), QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(outcome.error->code(), GetParam().code);
    EXPECT_FALSE(outcome.error->description().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Faults, HttpFaultTest,
                         ::testing::Values(FaultCase{Fault::Silent, UrlError::TimedOut},
                                           FaultCase{Fault::Refused, UrlError::CannotConnectToHost},
                                           FaultCase{Fault::CutMidBody, UrlError::NetworkConnectionLost},
                                           FaultCase{Fault::RedirectLoop, UrlError::HttpTooManyRedirects},
                                           FaultCase{Fault::BadUrl, UrlError::BadUrl},
                                           FaultCase{Fault::UnsupportedScheme, UrlError::UnsupportedUrl},
                                           FaultCase{Fault::NoHost, UrlError::BadUrl}),
                         faultName);

// The parameter tells whether the server states the size of the body in advance.
class HttpBodyCapTest : public ::testing::TestWithParam<bool> {};

// Announced or not, a body past the cap ends the load instead of growing without bound.
TEST_P(HttpBodyCapTest, ABodyPastTheCapFailsTheLoad)
{
    const bool announced = GetParam();
    TinyHttpServer server([announced](const TinyHttpServer::Request&, QTcpSocket* socket) {
        // Sixteen chunks make 65,536 bytes against a cap of 10,000, which is passed within the
        // third chunk (12,288).
        const QByteArray chunk(4096, 'b');
        if (announced) {
            TinyHttpServer::respond(socket, 200, "OK", {}, chunk.repeated(16));
            return;
        }
        // With no Content-Length the end of the body is the end of the connection, so the client
        // can notice the excess only by counting what arrives.
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        for (int i = 0; i < 16; ++i)
            socket->write(chunk);
        socket->disconnectFromHost();
    });
    HttpRequest request(QUrl(QString::fromLatin1(server.baseUrl() + "/c2")));
    request.setMaxBodySize(10000);
    Outcome outcome;
    request.start(recordInto(outcome));
    ASSERT_TRUE(ptest::waitUntil([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code(), UrlError::DataLengthExceedsMaximum);
    // The completion still receives the status along with the error, and whatever part of the body
    // it gets stays within the cap.
    EXPECT_LE(outcome.response.body().size(), 10000);
    EXPECT_EQ(outcome.response.statusCode(), 200);
}

INSTANTIATE_TEST_SUITE_P(Announced, HttpBodyCapTest, ::testing::Bool());

// The cap itself is allowed: 10,000 bytes with a cap of 10,000 load without an error. Together
// with the test above this fixes the limit as "more than", not "at least".
TEST(HttpRequest, ABodyAtTheCapIsKept)
{
    TinyHttpServer server([](const TinyHttpServer::Request&, QTcpSocket* socket) {
        TinyHttpServer::respond(socket, 200, "OK", {}, QByteArray(10000, 'c'));
    });
    HttpRequest request(QUrl(QString::fromLatin1(server.baseUrl() + "/c2")));
    request.setMaxBodySize(10000);
    Outcome outcome;
    request.start(recordInto(outcome));
    ASSERT_TRUE(ptest::waitUntil([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(outcome.response.body().size(), 10000);
}

TEST(HttpRequest, ACancelledRequestNeverCallsBack)
{
    // The handler keeps the socket instead of answering, so the test picks the moment of the
    // answer. QPointer turns null if the socket is deleted meanwhile.
    QPointer<QTcpSocket> held;
    TinyHttpServer server([&](const TinyHttpServer::Request&, QTcpSocket* socket) { held = socket; });
    HttpRequest request(QUrl(QString::fromLatin1(server.baseUrl() + "/c2")));
    // Shorter than the spin below, so a timer left running after cancel() would fire within the
    // test and be counted.
    request.setTimeout(0.2);
    Outcome outcome;
    request.start(recordInto(outcome));
    // Waits until the server has the request, so that cancel() meets a load in flight and not one
    // still to be sent.
    ASSERT_TRUE(ptest::waitUntil([&] { return held != nullptr; }));
    request.cancel();
    EXPECT_FALSE(request.isRunning());
    TinyHttpServer::respond(held, 200, "OK", {}, "late");
    ptest::spin(400ms); // past the time-out too
    EXPECT_EQ(outcome.calls, 0);
    // Cancelling again, with nothing left to cancel, is allowed.
    request.cancel();
}

// Covers both moments at which an owner can drop a request: from outside while the answer is
// outstanding, and from inside the completion.
TEST(HttpRequest, TheOwnerMayGoAwayWhileTheLoadRunsOrFromItsCompletion)
{
    QPointer<QTcpSocket> held;
    TinyHttpServer server([&](const TinyHttpServer::Request& r, QTcpSocket* socket) {
        if (r.path == "/hold")
            held = socket;
        else
            TinyHttpServer::respond(socket, 200, "OK", {}, "done");
    });
    Outcome outcome;
    auto inFlight = std::make_unique<HttpRequest>(QUrl(QString::fromLatin1(server.baseUrl() + "/hold")));
    inFlight->start(recordInto(outcome));
    ASSERT_TRUE(ptest::waitUntil([&] { return held != nullptr; }));
    // Destroyed without a cancel() first; destruction alone has to silence the completion.
    inFlight.reset();
    TinyHttpServer::respond(held, 200, "OK", {}, "late");

    // A completion that destroys its own request, then reads what it was given.
    auto selfEnding = std::make_unique<HttpRequest>(QUrl(QString::fromLatin1(server.baseUrl() + "/now")));
    QByteArray body;
    // The request is destroyed halfway through its own completion. Both the response and this
    // closure, which holds the reference to body, have to outlive it until the call returns.
    selfEnding->start([&](const HttpResponse& response, const std::optional<UrlError>&) {
        selfEnding.reset();
        body = response.body();
    });
    ASSERT_TRUE(ptest::waitUntil([&] { return selfEnding == nullptr; }));
    EXPECT_EQ(body, "done");
    ptest::spin(50ms);
    // Checked last, so the late answer to the destroyed request has had several turns to do harm.
    EXPECT_EQ(outcome.calls, 0);
}

// The time-out measures silence between bytes, not the whole load.
TEST(HttpRequest, AShortTimeOutDoesNotCutAnAnswerThatKeepsComing)
{
    // Bytes arrive more often than the time-out: the load lives on.
    QPointer<QTcpSocket> held;
    TinyHttpServer server([&](const TinyHttpServer::Request&, QTcpSocket* socket) {
        held = socket;
        // The head goes out at once and promises 8 bytes, so the load stays open until the eighth
        // single-byte part has arrived.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
    });
    HttpRequest request(QUrl(QString::fromLatin1(server.baseUrl() + "/c2")));
    // Far more time-out than gap, so a machine that stalls for a while still keeps the pace;
    // together the gaps are longer than the time-out.
    request.setTimeout(3.0);
    Outcome outcome;
    request.start(recordInto(outcome));
    ASSERT_TRUE(ptest::waitUntil([&] { return held != nullptr; }));
    // Eight gaps of 0.5 seconds add up to 4 seconds, past the time-out of 3, while each gap alone
    // is well below it. A timer that was not restarted by new bytes would end the load before the
    // last part.
    for (const char* part : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
        ptest::spin(500ms);
        ASSERT_EQ(outcome.calls, 0);
        held->write(part);
    }
    ASSERT_TRUE(ptest::waitUntil([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(outcome.response.body(), "abcdefgh");
}

// Tests the mapping directly, since errors such as a temporary network failure are hard to bring
// about with a local server.
TEST(UrlError, MapsReplyFailuresToTheClosestUrlErrorCode)
{
    const struct {
        QNetworkReply::NetworkError error;
        // Whether an answer had begun. It decides the vague UnknownNetworkError: false gives
        // CannotConnectToHost, true gives NetworkConnectionLost.
        bool responseStarted;
        int code;
    } table[] = {
        {QNetworkReply::ConnectionRefusedError, false, UrlError::CannotConnectToHost},
        {QNetworkReply::HostNotFoundError, false, UrlError::CannotFindHost},
        {QNetworkReply::TimeoutError, false, UrlError::TimedOut},
        {QNetworkReply::RemoteHostClosedError, true, UrlError::NetworkConnectionLost},
        {QNetworkReply::TemporaryNetworkFailureError, false, UrlError::NotConnectedToInternet},
        {QNetworkReply::TooManyRedirectsError, false, UrlError::HttpTooManyRedirects},
        {QNetworkReply::ProtocolUnknownError, false, UrlError::UnsupportedUrl},
        {QNetworkReply::ProtocolFailure, true, UrlError::BadServerResponse},
        {QNetworkReply::UnknownNetworkError, false, UrlError::CannotConnectToHost},
        {QNetworkReply::UnknownNetworkError, true, UrlError::NetworkConnectionLost},
    };
    for (const auto& row : table)
        EXPECT_EQ(UrlError::codeForReplyError(row.error, row.responseStarted), row.code) << row.error;
    // The detail text handed to the constructor has to show up in the description, next to the
    // fixed domain.
    const UrlError e(UrlError::TimedOut, QStringLiteral("detail"));
    EXPECT_EQ(e.domain(), QStringLiteral("NSURLErrorDomain"));
    EXPECT_TRUE(e.description().contains(QStringLiteral("detail")));
}

} // namespace
