/*
 * Covers scenarios from text to effect: the demo file has to load, faulty JSON has to be refused
 * with an error that names the place, and peer scripts have to put their events into a signed-on
 * session. SimScenario parses, and the fixture's simulator then takes the result through
 * loadScenario. A last test compares the SimXml builders with literal XML, without a simulator.
 */
#include "SimFixture.h"

#include <QFileInfo>

namespace {

TEST(Scenario, DemoScenarioLoads)
{
    // The source directory comes from the environment, so the test run has to set that variable
    // for the file to be found.
    const QString path =
        qEnvironmentVariable("PELLUNE_SOURCE_DIR") + "/tools/relaysim/scenarios/demo.scenario";
    QString error;
    const auto scenario = SimScenario::fromFile(path, &error);
    ASSERT_TRUE(scenario.has_value()) << error.toStdString();
    EXPECT_GE(scenario->accounts.size(), 3);
    // At least one contact must echo, in whichever account it stands.
    bool echoing = false;
    for (const SimAccount& account : scenario->accounts) {
        for (const SimContact& contact : account.contacts)
            echoing = echoing || contact.echo;
    }
    EXPECT_TRUE(echoing);
}

TEST(Scenario, MistakesAreNamedWithTheirPlace)
{
    struct Case {
        const char* json;
        const char* error;
    };
    // Each error text is a prefix, so the parser may add detail after it. Indexes count from 0,
    // and nested places are joined by dots, down to the single script entry.
    const Case cases[] = {
        {"[1]", "not a JSON object"},
        {R"({"key": "short"})", "key: the cipher key is 16 bytes"},
        {R"({"accounts": [{"service": "aim"}]})", "accounts[0]: an account needs"},
        {R"({"accounts": [{"service": "aim", "user": "a", "contacts": [{"user": "b", "script": [{"type": "dance"}]}]}]})",
         "accounts[0].contacts[0].script[0]: unknown event type \"dance\""},
        {R"({"accounts": [{"service": "aim", "user": "a", "icon": {"color": "blue"}}]})",
         "accounts[0]: icon needs"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a message left from the case before cannot satisfy this
        // one.
        QString error;
        EXPECT_FALSE(SimScenario::fromJson(c.json, &error).has_value()) << c.json;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

using ScenarioScripts = SimFixture;

TEST_F(ScenarioScripts, PeerScriptsRunAfterSignOn)
{
    const auto scenario =
        SimScenario::fromJson(R"({"accounts": [{"service": "aim", "user": "eve", "password": "x",
        "contacts": [{"user": "zed", "mode": "available",
                      "script": [{"type": "message", "after": 2, "text": "ping from zed"},
                                 {"type": "contactRequest", "from": "yan", "after": 3, "text": "add me"}]}]}]})",
                              nullptr);
    ASSERT_TRUE(scenario.has_value());
    sim.loadScenario(*scenario);
    // Shrinks the scripted delays of 2 and 3 so the test need not sit them out; it is set before
    // the sign-on that starts the scripts.
    sim.setScriptTimeScale(0.001);
    QString xml;
    // The user is given as "Eve" while the scenario says "eve"; the stanza expected below carries
    // the lower-case form.
    QList<QPair<QString, QString>> params = {
        {"call", "signon"}, {"accounts", "1"}, {"service0", "aim"}, {"user0", "Eve"}, {"password0", "x"}};
    const auto signedOn = raw::post(sim.port(), params);
    ASSERT_TRUE(signedOn.has_value());
    const QString token = sim.lastSessionToken();
    // The check below looks at a single batch, so the scripted events must be queued before the
    // client attaches and collects it.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.queuedStanzas(token) >= 4; }));
    raw::Client client;
    const raw::Answer batch = attach(client, token);
    EXPECT_TRUE(batch.xml.contains(">ping from zed</m>")) << batch.xml.toStdString();
    EXPECT_TRUE(batch.xml.contains("<ce a=\"aim:eve\" c=\"yan\" t=\"addreq\">add me</ce>"));
}

TEST(SimXmlShapes, ElementsAreWrittenAsTheParserReadsThem)
{
    // Empty arguments leave their attribute out altogether instead of writing it empty.
    EXPECT_EQ(SimXml::buddyIcon("aim:a", {}, "h", {}), "<bi a=\"aim:a\" h=\"h\"/>");
    EXPECT_EQ(SimXml::roomEvent("aim:a", "r", "j", 5), "<re a=\"aim:a\" rm=\"r\" t=\"j\" ts=\"5\"/>");
    EXPECT_EQ(SimXml::threadEvent("hoxa:x", "t1", "l", 5, {"p", "q"}),
              "<te a=\"hoxa:x\" tid=\"t1\" t=\"l\" ts=\"5\"><b>p</b><b>q</b></te>");
    // Without a text the message still has separate start and end tags, unlike the self-closing
    // icon and room elements.
    EXPECT_EQ(SimXml::message({.account = "aim:a",
                               .from = "b",
                               .ts = 9,
                               .fileUrl = "http://h/f",
                               .fileName = "f",
                               .fileLength = 3}),
              "<m a=\"aim:a\" f=\"b\" ts=\"9\" ft_url=\"http://h/f\" ft_name=\"f\" ft_length=\"3\"></m>");
    EXPECT_EQ(SimXml::failure("a\"b"), "<body callResult=\"error\" msg=\"a&quot;b\"></body>");
    // U+0001 is not allowed in XML 1.0 and is dropped, while the tab is legal and stays.
    EXPECT_EQ(SimXml::escape(QStringLiteral("x\x01y\tz")), "xy\tz");
}

} // namespace
