// `make run` as a new user meets it: the demo scenario's account, added the way run.sh adds it,
// signs on, its roster shows and its peers act. The scenario's minute runs ten times faster.
#include "RoadFixture.h"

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
    // Within the scenario's minute the peers speak, invite and offer a file.
    EXPECT_TRUE(ptest::waitUntil([&] {
        const QString log = profile.log();
        return log.contains(QLatin1String("I'm back. Coming to the lounge?")) &&
               log.contains(QLatin1String("fileName=welcome.txt")) &&
               log.contains(QLatin1String("SAVE OPEN INVITES"));
    }));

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
}

} // namespace
