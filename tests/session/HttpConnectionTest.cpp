/*
 * Checks single calls made over HTTP, from the request on the wire to the packet or error that the
 * handler gets. Most tests run against the simulated relay; one uses a small server that keeps the
 * raw request, and others build a request or feed the connection delegate without a network. Any
 * HTTP status counts as an answer, and a bad one fails only when the packet is checked, while a
 * broken transport gives a URL error. An unreachable address is different again, as it throws to
 * the caller and the handler hears nothing. The request time-out is static and is put back after
 * each test.
 */
#include "TransportTestSupport.h"

#include "foundation/CryptoUtil.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/UrlError.h"
#include "session/HttpConnectionDelegate.h"
#include "session/OutOfCoverageException.h"
#include "session/UnexpectedResponseCodeException.h"

#include <QTcpServer>
#include <QTcpSocket>

using namespace stest;

namespace {

class HttpConnectionTest : public TransportTest {
protected:
    void TearDown() override
    {
        // The time-out is shared by all connections, so a short one left behind would cut off
        // calls in later tests.
        HttpConnection::setRequestTimeout(0);
        TransportTest::TearDown();
    }

    static CallParameters pingParams() { return {{QStringLiteral("n"), QStringLiteral("1")}}; }
};

// Takes one HTTP request as it comes off the wire and answers it with canned bytes.
class CapturingServer {
public:
    explicit CapturingServer(QByteArray answer) : answer_(std::move(answer))
    {
        // Port 0 lets the system pick a free port, which url() then reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request += socket->readAll();
                const qsizetype end = request.indexOf("\r\n\r\n");
                // A request may arrive in several pieces, so nothing is answered until the headers
                // and the full body are in. With the blank line at offset 200 and a Content-Length
                // of 30, that takes 234 bytes. While the blank line is still missing, the first
                // test stops before the length is looked up.
                if (end < 0 || request.size() < end + 4 + contentLength())
                    return;
                complete = true;
                socket->write(answer_);
                // Closes only after the pending answer has been written out, so the client gets
                // all of it.
                socket->disconnectFromHost();
            });
        });
    }

    QString url(const QString& path = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : request.left(request.indexOf("\r\n\r\n")).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    QByteArray requestLine() const { return request.left(request.indexOf("\r\n")); }
    // The 4 skips the blank line's two line breaks. Only useful once the request is complete.
    QByteArray body() const { return request.mid(request.indexOf("\r\n\r\n") + 4); }

    QByteArray request;
    bool complete = false;

private:
    // A request without the header yields 0, so it counts as complete at the end of its headers.
    qsizetype contentLength() const { return header("Content-Length").toLongLong(); }

    QTcpServer server_;
    QByteArray answer_;
};

// The caller chooses the spelling of the header that marks the body as plain, so a test can show
// that case does not matter. The length is computed from the body, so the two cannot drift apart.
QByteArray plainHttpAnswer(const QByteArray& headerName)
{
    const QByteArray body = "<body callResult=\"success\"></body>";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + headerName +
           ": t\r\nMurrovan-Last-StanzaId: 9\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

TEST_F(HttpConnectionTest, SignOnPostedToC2IsAnswered)
{
    auto handler = std::make_shared<RecordingHandler>();
    HttpConnection::callHttpUrl(sim.bootstrapUrl(), QStringLiteral("signon"),
                                {{QStringLiteral("accounts"), QStringLiteral("0")}}, handler);
    ASSERT_TRUE(handler->waitEnded());
    ASSERT_EQ(handler->answers.size(), 1u);
    const auto& packet = handler->answers.front();
    EXPECT_EQ(packet->responseCode(), 200);
    // An answer over HTTP carries no request id, and -1 is how the packet shows that.
    EXPECT_EQ(packet->requestId(), -1);
    EXPECT_TRUE(packet->rawXml().contains(sim.lastSessionToken()));
    // Names are stored in lower case, which is why lookups elsewhere in these tests use lower-case
    // names.
    for (const QString& name : packet->headers().keys())
        EXPECT_EQ(name, name.toLower());

    const SimCall call = *sim.lastCall(QStringLiteral("signon"));
    EXPECT_EQ(call.transport, SimCall::Transport::Http);
    EXPECT_TRUE(call.enciphered);
    EXPECT_EQ(call.param("accounts"), "0");
    // There is no session yet at sign-on, so the call must go out without a token.
    EXPECT_FALSE(call.has("token"));
    EXPECT_TRUE(logText().contains(QStringLiteral("packet collector not owned")));
}

TEST_F(HttpConnectionTest, RequestIsAFormPostWithAnEncipheredBody)
{
    CapturingServer server(plainHttpAnswer("Pl"));
    auto handler = std::make_shared<RecordingHandler>();
    // The base address may carry a path: "/c2" goes straight after it.
    HttpConnection::callHttpUrl(server.url(QStringLiteral("/relay")), QStringLiteral("ping"),
                                {{QStringLiteral("msg"), QStringLiteral("a+b&=c")}}, handler);
    ASSERT_TRUE(handler->waitEnded());
    ASSERT_TRUE(server.complete);
    EXPECT_EQ(server.requestLine(), "POST /relay/c2 HTTP/1.1");
    EXPECT_EQ(server.header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(server.header("Pragma"), "no-cache");
    EXPECT_EQ(server.header("Cache-Control"), "no-cache");
    EXPECT_EQ(server.header("Content-Length").toLongLong(), server.body().size());
    // The line break in front makes only header lines count, and lowering the case catches a
    // second header in another spelling.
    EXPECT_EQ(server.request.toLower().count("\r\ncontent-length:"), 1);
    // The body can be read as a form only after it is deciphered.
    const QString plain = QString::fromUtf8(CryptoUtil::zwDecrypt(server.body()));
    EXPECT_TRUE(plain.startsWith(QStringLiteral("_r_="))) << plain.toStdString();
    QStringList pairs = plain.split(QLatin1Char('&'));
    // The leading "_r_" pair has to be first, but its value is not checked. The others are sorted
    // because their order is not part of the rule.
    pairs.removeFirst();
    pairs.sort();
    // The value a+b&=c becomes a%2Bb%26%3Dc. Left unescaped, its "&" would have split the value
    // into two pairs.
    EXPECT_EQ(pairs, (QStringList{QStringLiteral("call=ping"), QStringLiteral("msg=a%2Bb%26%3Dc")}));

    // "Pl" arrives as "pl": the body is taken as plain.
    ASSERT_EQ(handler->answers.size(), 1u);
    const auto& packet = handler->answers.front();
    EXPECT_EQ(packet->headerValue(QStringLiteral("pl")), "t");
    EXPECT_EQ(packet->headerValue(QStringLiteral("murrovan-last-stanzaid")), "9");
    EXPECT_TRUE(packet->isPlainResponse());
    EXPECT_EQ(packet->rawXml(), successXml());
    EXPECT_NO_THROW(packet->assertCallResultIsSuccessful());
}

TEST_F(HttpConnectionTest, RequestCarriesTheTimeOut)
{
    // Only builds the request and sends nothing, so the host need not exist.
    auto request =
        HttpConnection::requestFromUrl(QStringLiteral("http://h.example"), QStringLiteral("ping"), {});
    EXPECT_EQ(request->url().toString(), QStringLiteral("http://h.example/c2"));
    EXPECT_EQ(request->method(), "POST");
    EXPECT_EQ(request->timeout(), 60.0);
    // The time-out is read when a request is built, so a new value shows in the next request made.
    HttpConnection::setRequestTimeout(0.5);
    EXPECT_EQ(
        HttpConnection::requestFromUrl(QStringLiteral("http://h"), QStringLiteral("ping"), {})->timeout(),
        0.5);
}

TEST_F(HttpConnectionTest, ErrorStatusIsAnAnswerThatFailsTheDefaultCheck)
{
    sim.answerCode(QStringLiteral("ping"), 500);
    std::vector<std::shared_ptr<ZWError>> errors;
    // Has no success callback. The 500 arrives as a normal answer, and the handler's own check
    // turns it into the error collected here.
    auto handler = std::make_shared<InvocationBasedPacketHandler>(
        nullptr, [&](const std::shared_ptr<ZWError>& e) { errors.push_back(e); }, QStringLiteral("ping"));
    HttpConnection::callHttpUrl(sim.bootstrapUrl(), QStringLiteral("ping"), pingParams(), handler);
    ASSERT_TRUE(ptest::waitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.front()->type(), UnexpectedResponseCodeException::kName);
    EXPECT_TRUE(logText().contains(QStringLiteral("call result error, invalid response code: 500")));
}

// Transport failures reach the handler as "NSError" errors whose URL-loading codes the
// sign-on's fail-over rule reads.
struct HttpFault {
    const char* name;
    std::function<void(RelaySim&)> inject;
    int code; // 0: any code the fail-over rule takes
};

// Accepts any code from the list, for faults where the exact one may differ.
bool isFailoverCode(int code)
{
    return QList<int>{UrlError::BadServerResponse,
                      UrlError::ResourceUnavailable,
                      UrlError::DnsLookupFailed,
                      UrlError::NetworkConnectionLost,
                      UrlError::CannotConnectToHost,
                      UrlError::CannotFindHost,
                      UrlError::TimedOut,
                      UrlError::BadUrl}
        .contains(code);
}

// The test framework finds this by argument type, so it must stay in the namespace of HttpFault.
// Without it, a failing case would be shown as raw bytes.
void PrintTo(const HttpFault& fault, std::ostream* os)
{
    *os << fault.name;
}

class HttpFaultTest : public HttpConnectionTest, public ::testing::WithParamInterface<HttpFault> {};

TEST_P(HttpFaultTest, EndsTheCallWithTheUrlError)
{
    // Only the late answer is to run into the time-out; the other faults end the call themselves.
    HttpConnection::setRequestTimeout(GetParam().code == UrlError::TimedOut ? 0.3 : 0);
    // Runs after the fixture's set-up, so the fault acts on a simulator that is already running.
    GetParam().inject(sim);
    auto handler = std::make_shared<RecordingHandler>();
    HttpConnection::callHttpUrl(sim.bootstrapUrl(), QStringLiteral("ping"), pingParams(), handler);
    ASSERT_TRUE(handler->waitEnded());
    ASSERT_EQ(handler->errors.size(), 1u)
        << (handler->answers.empty() ? -1 : handler->answers[0]->responseCode());
    const auto& error = handler->errors.front();
    EXPECT_EQ(error->type(), ZWError::kNSError);
    ASSERT_TRUE(error->nsError().has_value());
    EXPECT_EQ(error->nsError()->domain, UrlError::domainName());
    EXPECT_TRUE(isFailoverCode(error->nsError()->code)) << error->nsError()->code;
    if (GetParam().code != 0) {
        EXPECT_EQ(error->nsError()->code, GetParam().code);
    }
    // Leaves time for a second report, since a call must end exactly once even if the connection
    // sends more signals after the error.
    ptest::spin(100ms);
    EXPECT_EQ(handler->endings(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HttpFaultTest,
    ::testing::Values(
        HttpFault{"Refused", [](RelaySim& s) { s.refuseConnections(true); }, UrlError::CannotConnectToHost},
        HttpFault{"TimedOut", [](RelaySim& s) { s.delayAnswer(QStringLiteral("ping"), 3000); },
                  UrlError::TimedOut},
        HttpFault{"ClosedWithoutAnswer",
                  [](RelaySim& s) {
                      s.fault(
                          {.call = QStringLiteral("ping"), .action = SimFault::Action::Close, .count = -1});
                  },
                  UrlError::NetworkConnectionLost},
        HttpFault{"BrokenOff", [](RelaySim& s) { s.answerCode(QStringLiteral("ping"), 0, -1); },
                  UrlError::NetworkConnectionLost},
        HttpFault{"Garbage",
                  [](RelaySim& s) {
                      s.fault(
                          {.call = QStringLiteral("ping"), .action = SimFault::Action::Garbage, .count = -1});
                  },
                  0}),
    [](const ::testing::TestParamInfo<HttpFault>& info) { return std::string(info.param.name); });

TEST_F(HttpConnectionTest, UnreachableAddressRaisesBeforeAnyRequest)
{
    // Zero reachability flags mean no route to the host, which the call must notice before it
    // opens a connection.
    Reachability::setProvider(std::make_shared<FixedReachability>(0));
    auto handler = std::make_shared<RecordingHandler>();
    EXPECT_THROW(
        HttpConnection::callHttpUrl(sim.bootstrapUrl(), QStringLiteral("ping"), pingParams(), handler),
        OutOfCoverageException);
    // The exception comes at once, so this wait is for what must not follow: a late connection, or
    // an ending reported to the handler on top of the exception.
    ptest::spin(100ms);
    EXPECT_EQ(sim.connectionsAccepted(), 0);
    EXPECT_EQ(handler->endings(), 0);
    EXPECT_TRUE(logText().contains(QStringLiteral("not reachable")));
}

TEST_F(HttpConnectionTest, DelegateBuildsThePacketFromWhatArrived)
{
    auto handler = std::make_shared<RecordingHandler>();
    // The delegate is driven by hand in the order of a real connection: response, data in pieces,
    // end. The packet is handed over only at the end.
    auto delegate = HttpConnectionDelegate::HttpConnectionDelegateWithPacketHandler(handler);
    HttpResponse response;
    response.setStatus(401, QStringLiteral("Unauthorized"));
    response.setHeaders({{QStringLiteral("X-Mixed-Case"), QStringLiteral("v")},
                         {QStringLiteral("CL"), QStringLiteral("12")}});
    delegate->connectionDidReceiveResponse(response);
    delegate->connectionDidReceiveData("ab");
    delegate->connectionDidReceiveData("cd");
    delegate->connectionDidFinishLoading();
    ASSERT_EQ(handler->answers.size(), 1u);
    const auto& packet = handler->answers.front();
    EXPECT_EQ(packet->responseCode(), 401);
    // The two pieces are joined in the order they came. The packet is marked as compressed by its
    // "CL" header, yet data() still gives the bytes as received.
    EXPECT_EQ(packet->data(), "abcd");
    EXPECT_EQ(packet->headerValue(QStringLiteral("x-mixed-case")), "v");
    EXPECT_TRUE(packet->isCompressed());
    // The 401 did not stop the packet from being delivered; the status is refused only when this
    // check is called.
    EXPECT_THROW(packet->validateResponseCodeOK(), UnexpectedResponseCodeException);
    EXPECT_EQ(delegate->responseData(), "abcd");
}
