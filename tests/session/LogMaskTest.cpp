/*
 * Checks that credentials are replaced by **** before call parameters, packet headers or XML are
 * logged. Most tests call LogMask directly and compare its output; NoLoggedDumpHoldsASecret
 * instead sends whole answers through InvocationBasedPacketHandler and searches the log that
 * results. Secrets planted in the input must be gone, while the names and ordinary values around
 * them must survive, since a log without them would be of no use. The fixture starts a fresh log
 * for each test and shuts it down afterwards.
 */
#include "SessionTestSupport.h"

#include "session/InvocationBasedPacketHandler.h"
#include "session/LogMask.h"

using namespace stest;

namespace {

class LogMaskTest : public ::testing::Test {
protected:
    void SetUp() override { freshLog(); }
    void TearDown() override { Log::shutdown(); }
};

// One list for both searches. An input holds only some of these values, and looking for the others
// does no harm.
const char* const kSecrets[] = {"S3ssionTok", "Pa55word", "FbAcc3ss", "PushT0k",
                                "Xf3rTok",    "Ch4tTok",  "T0kAttr"};

} // namespace

TEST_F(LogMaskTest, SecretNamesOfTheCalls)
{
    // Exact comparison with a few words would not be enough here: the names come with number
    // suffixes (password12), with prefixes (x_fbAccessToken) and in different letter case
    // (pushtoken beside chatToken).
    for (const char* name :
         {"token", "password", "password0", "password12", "fbaccessToken0", "fbsessionkey1", "pushtoken",
          "transfertoken", "chatToken", "ftToken", "transferToken", "sessionToken", "tk", "verificationNum",
          "pwd", "pass", "x_fbAccessToken", "set-cookie"})
        EXPECT_TRUE(LogMask::isSecretName(QLatin1String(name))) << name;
    // A number suffix does not make a name secret by itself, so user0 stays readable although
    // password0 does not. A bare "0" and the empty name are not secret either.
    for (const char* name : {"user0", "service0", "call", "account", "reqid", "code", "cl", "lastStanza",
                             "Murrovan-Last-StanzaId", "msg", "contact", "deviceid", "0", ""})
        EXPECT_FALSE(LogMask::isSecretName(QLatin1String(name))) << name;
}

TEST_F(LogMaskTest, ParametersKeepNamesAndMaskValues)
{
    const CallParameters params{{QStringLiteral("call"), QStringLiteral("signon")},
                                {QStringLiteral("user0"), QStringLiteral("alice")},
                                {QStringLiteral("password0"), QStringLiteral("Pa55word")},
                                {QStringLiteral("token"), QStringLiteral("S3ssionTok")},
                                {QStringLiteral("pushtoken"), QString()}};
    // The result is in name order, not in the order the parameters were given. A secret without a
    // value stays empty instead of becoming ****, so the log still shows that nothing was sent.
    EXPECT_EQ(LogMask::parameters(params),
              QLatin1String("call=signon&password0=****&pushtoken=&token=****&user0=alice"));
}

TEST_F(LogMaskTest, XmlAttributesAndTokenElementsAreMasked)
{
    // The secrets appear in each form the mask has to recognise: as the text of sessionToken, as
    // an attribute in double quotes, in single quotes, and with spaces around the equals sign.
    const QString xml = QStringLiteral(
        "<body callResult=\"success\"><sessionToken socketUrl=\"socket://relay:5222\" startingStanzaId=\"3\">"
        "S3ssionTok</sessionToken><ft a=\"aim:bob\" tk='Xf3rTok' n=\"a.txt\"/><ri tk = \"Ch4tTok\" rm=\"r\"/>"
        "<transfer response=\"accept\" transferToken=\"T0kAttr\"/><account "
        "error=\"false\">aim:bob</account></body>");
    const QString masked = LogMask::xml(xml);
    for (const char* secret : kSecrets)
        EXPECT_FALSE(masked.contains(QLatin1String(secret))) << secret << " in " << masked.toStdString();
    for (const char* kept : {"socket://relay:5222", "aim:bob", "a.txt", "accept", "startingStanzaId=\"3\""})
        EXPECT_TRUE(masked.contains(QLatin1String(kept))) << kept << " missing from " << masked.toStdString();
    // Only the value is replaced. The single quotes stay, so the masked XML keeps its shape.
    EXPECT_TRUE(masked.contains(QLatin1String("tk='****'")));
    EXPECT_TRUE(masked.contains(
        QLatin1String("<sessionToken socketUrl=\"socket://relay:5222\" startingStanzaId=\"3\">****"
                      "</sessionToken>")));
    EXPECT_EQ(LogMask::xml(QString()), QString());
}

TEST_F(LogMaskTest, NoLoggedDumpHoldsASecret)
{
    const QByteArray body = "<body callResult=\"success\"><sessionToken>S3ssionTok</sessionToken>"
                            "<ft tk=\"Xf3rTok\"/></body>";
    const auto packet = plainAnswer("reqid=4&code=200&pl=t&token=PushT0k", body);
    EXPECT_TRUE(packet->description().contains(QLatin1String("token=****")));

    // The default check dumps the answer and then, failing on the children, the XML.
    InvocationBasedPacketHandler handler(QStringLiteral("signon"));
    handler.packetResponseReceived(packet);
    // An error answer dumps the document too.
    InvocationBasedPacketHandler(QStringLiteral("x"))
        .packetResponseReceived(plainAnswer("code=200&pl=t", "<sessionToken>Ch4tTok</sessionToken>"));

    const QString log = logText();
    // Both headings are looked for before the secrets, because the search below would also pass on
    // a log in which nothing was dumped.
    EXPECT_TRUE(log.contains(QLatin1String("got packet response: ")));
    EXPECT_TRUE(log.contains(QLatin1String("-- START XML --")));
    for (const char* secret : kSecrets)
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret << " in log:\n" << log.toStdString();
}

TEST_F(LogMaskTest, TheHeadOfALargeDocumentIsMaskedAndCutWhereATagBegins)
{
    const QString token = QStringLiteral("<sessionToken>abc123secret</sessionToken>");
    QString body = QStringLiteral("<body>") + token;
    // Grows the body to at least four times the logged length, so the cut falls somewhere among
    // many similar elements, each with a numbered secret of its own.
    for (int i = 0; body.size() < 4 * LogMask::kLoggedXmlLength; ++i)
        body += QStringLiteral("<m a=\"aim:alice\" f=\"bob\" tk=\"secret%1\">hello %1</m>").arg(i);
    body += QStringLiteral("</body>");
    const QString head = LogMask::xmlHead(body);
    // The extra 100 characters leave room for the note that follows the cut.
    EXPECT_LT(head.size(), LogMask::kLoggedXmlLength + 100);
    EXPECT_FALSE(head.contains(QStringLiteral("abc123secret")));
    EXPECT_FALSE(head.contains(QStringLiteral("tk=\"secret")));
    const qsizetype note = head.lastIndexOf(QStringLiteral("... ("));
    // QString::left returns the whole string for a negative length, so a missing note has to end
    // the test before the next check.
    ASSERT_GT(note, 0);
    EXPECT_TRUE(head.left(note).endsWith(QStringLiteral("</m>"))) << "cut inside a tag";
    EXPECT_TRUE(head.endsWith(QStringLiteral(" more characters)")));
    // A short one is the whole document, masked.
    EXPECT_EQ(LogMask::xmlHead(QStringLiteral("<body>") + token + QStringLiteral("</body>")),
              LogMask::xml(QStringLiteral("<body>") + token + QStringLiteral("</body>")));
}
