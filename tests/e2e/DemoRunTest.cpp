// `make run` as a new user meets it: the demo scenario's account, added the way run.sh adds it,
// signs on, its roster shows and its peers act. The scenario's minute runs ten times faster.
#include "RoadFixture.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

class DemoRunTest : public RoadFixture {
protected:
    QString scenarioPath() const override
    {
        return qEnvironmentVariable("PELLUNE_SOURCE_DIR") +
               QStringLiteral("/tools/relaysim/scenarios/demo.scenario");
    }
    QStringList simArguments() const override
    {
        return {QStringLiteral("--time-scale"), QStringLiteral("10")};
    }
};

TEST_F(DemoRunTest, TheDemoAccountSignsOnItsRosterShowsInGroupsAndItsPeersAct)
{
    ASSERT_TRUE(addAccountByProgram(QStringLiteral("aim:demo"), QStringLiteral("demo")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(QStringLiteral("aim:demo")); }))
        << "not signed on";
    for (const char* text :
         {"Bots (2/2)", "Echo Bot", "File Bot", "Friends (2/2)", "Alice", "Bob", "Offline (1)", "carol"})
        EXPECT_FALSE(client.waitForLabel(QString::fromLatin1(text)).isEmpty()) << text << " is not shown";
    EXPECT_TRUE(client.waitForValue(QStringLiteral("Echo Bot"), QStringLiteral("I repeat what you say")));
    EXPECT_TRUE(client.waitForValue(QStringLiteral("Bob"), QStringLiteral("In a meeting")));
    // Alice comes back from lunch two seconds in.
    EXPECT_TRUE(client.waitForValue(QStringLiteral("Alice"), QStringLiteral("Back at my desk")));
    client.screenshot(QStringLiteral("demo-01-buddy-list"));
    // Within the scenario's minute a stranger asks to add the account: the answer reaches the server.
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Authorization Request")).isEmpty());
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Deny")));
    EXPECT_TRUE(ptest::waitUntil([&] { return sim.count(QStringLiteral("denycontact")) == 1; }))
        << "the refusal did not reach the server";

    // The chats they started show in the chat list beside the buddy list's own rows.
    for (const char* name : {"Echo Bot", "Alice", "File Bot"})
        EXPECT_TRUE(ptest::waitUntil([&] {
            if (client.labels().count(QString::fromLatin1(name)) >= 2)
                return true;
            ptest::spin(std::chrono::milliseconds(50));
            return !client.running();
        }) && client.labels().count(QString::fromLatin1(name)) >= 2)
            << name << "'s chat is not listed";
    client.screenshot(QStringLiteral("demo-02-chat-list"));

    // Their chats, opened from their rows in the chat list (right of the buddy list), hold what
    // they sent.
    const auto openChat = [&](const QString& name) {
        QJsonObject row;
        for (const QJsonValue& v :
             client.ask(QStringLiteral("labels")).value(QStringLiteral("labels")).toArray())
            if (v.toObject().value(QStringLiteral("text")).toString() == name &&
                v.toObject().value(QStringLiteral("x")).toDouble() >
                    row.value(QStringLiteral("x")).toDouble(-1))
                row = v.toObject();
        return client.click(row);
    };
    ASSERT_TRUE(openChat(QStringLiteral("Alice")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("I'm back. Coming to the lounge?")).isEmpty());
    ASSERT_TRUE(openChat(QStringLiteral("File Bot")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("A little file for you")).isEmpty()) << "the file offer";
    client.screenshot(QStringLiteral("demo-03-file-offer"));
}

} // namespace
