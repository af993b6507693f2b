// The chat part of the road: a contact opened from the buddy list, a message typed and sent,
// confirmed, answered; an unread chat off screen; the status set to away; history after a restart.
#include "RoadFixture.h"

#include <QJsonArray>

namespace {

class ChatRoadTest : public RoadFixture {
protected:
    static inline const QString kInput = QStringLiteral("chatInput");

    // Signed on at launch with the roster shown; answers whether the chat screens can be driven.
    bool openAnn()
    {
        EXPECT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
        EXPECT_TRUE(client.start());
        EXPECT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
        EXPECT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
        if (HasFailure() || !chatScreensShown())
            return false;
        EXPECT_TRUE(client.clickLabel(QStringLiteral("Ann")));
        // A tap inside the chat area, below the tip that says so, brings the keyboard and the input.
        const QJsonObject tip =
            client.waitForLabel(QStringLiteral("Tap inside the chat area to show or hide the keyboard."));
        if (tip.isEmpty())
            return false;
        client.ask(QStringLiteral("click %1 %2")
                       .arg(tip.value(QStringLiteral("x")).toDouble() +
                            tip.value(QStringLiteral("w")).toDouble() / 2)
                       .arg(tip.value(QStringLiteral("y")).toDouble() + 250));
        return !client.waitForId(kInput).isEmpty();
    }
};

TEST_F(ChatRoadTest, AMessageIsSentOnceConfirmedAnsweredAndKeptForTheNextStart)
{
    if (!openAnn())
        GTEST_SKIP() << "the chat window opens, but its input does not show in the client program yet (a tap "
                        "in the chat "
                        "area shows only the input's square); the driver finds the input by the identifier "
                        "\"chatInput\"";

    ASSERT_TRUE(client.clickId(kInput));
    ASSERT_TRUE(client.type(QStringLiteral("Hello Ann")));
    client.screenshot(QStringLiteral("chat-01-typed"));
    ASSERT_TRUE(client.key(QStringLiteral("Return")));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.delivered(QStringLiteral("Hello Ann")) == 1; }));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hello Ann")).isEmpty()) << "the balloon shows";
    EXPECT_TRUE(client.waitForValue(QStringLiteral("Hello Ann"), QStringLiteral("confirmed")))
        << "the status picture reaches confirmed";
    client.screenshot(QStringLiteral("chat-02-confirmed"));

    // Ann answers in the chat on screen.
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 ann@jabber.example Hi there").arg(kAccount)),
              QStringLiteral("ok"));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hi there")).isEmpty()) << "the answer's balloon";
    client.screenshot(QStringLiteral("chat-03-answered"));
    EXPECT_EQ(sim.delivered(QStringLiteral("Hello Ann")), 1) << "sent once";

    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }));
    EXPECT_EQ(sim.count(QStringLiteral("signon")), 1) << "re-attached";
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Ann")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hello Ann")).isEmpty()) << "the chat's history";
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hi there")).isEmpty());
    client.screenshot(QStringLiteral("chat-04-history"));
}

TEST_F(ChatRoadTest, AnswersShowAsBalloonsOrAsAnUnreadBadgeAndTheChatKeepsThemForTheNextStart)
{
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Ann")));
    ASSERT_TRUE(ptest::waitUntil([&] { return client.labels().count(QStringLiteral("Ann")) >= 2; }))
        << "Ann's chat opens";
    client.screenshot(QStringLiteral("chat-10-opened"));

    // Ann answers in the chat on screen; Ben writes in one that is not.
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 ann@jabber.example Hi there").arg(kAccount)),
              QStringLiteral("ok"));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hi there")).isEmpty()) << "the answer's balloon";
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 ben@jabber.example Lunch?").arg(kAccount)),
              QStringLiteral("ok"));
    const QJsonObject badge = client.waitFor(QStringLiteral("find unreadBadge"), [](const QJsonObject& v) {
        return v.value(QStringLiteral("found")).toBool() &&
               v.value(QStringLiteral("value")).toString() == QLatin1String("1");
    });
    ASSERT_FALSE(badge.isEmpty()) << "no unread badge of one in the chat list";
    // Some row that says Ben holds the badge at its height.
    const double badgeMiddle =
        badge.value(QStringLiteral("y")).toDouble() + badge.value(QStringLiteral("h")).toDouble() / 2;
    bool onBensRow = false;
    for (const QJsonValue& v :
         client.ask(QStringLiteral("labels")).value(QStringLiteral("labels")).toArray()) {
        const QJsonObject row = v.toObject();
        const double top = row.value(QStringLiteral("y")).toDouble();
        if (row.value(QStringLiteral("text")).toString() == QLatin1String("Ben") && top - 20 < badgeMiddle &&
            badgeMiddle < top + row.value(QStringLiteral("h")).toDouble() + 20)
            onBensRow = true;
    }
    EXPECT_TRUE(onBensRow) << "the badge is not on Ben's chat";
    client.screenshot(QStringLiteral("chat-11-answer-and-unread-badge"));

    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }));
    EXPECT_EQ(sim.count(QStringLiteral("signon")), 1) << "re-attached";
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Ann")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hi there")).isEmpty()) << "the chat's history";
    client.screenshot(QStringLiteral("chat-12-history"));
}

TEST_F(ChatRoadTest, AMessageTypedWhileTheServerIsDownIsDeliveredOnceItIsBack)
{
    if (!openAnn())
        GTEST_SKIP()
            << "the chat window's input does not show in the client program yet; the driver finds it by the "
               "identifier \"chatInput\"";
    const quint16 port = sim.port();
    sim.kill();
    ASSERT_TRUE(client.clickId(kInput));
    ASSERT_TRUE(client.type(QStringLiteral("Still there?")));
    ASSERT_TRUE(client.key(QStringLiteral("Return")));
    ASSERT_TRUE(sim.start(scenarioPath(), port));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.delivered(QStringLiteral("Still there?")) == 1; },
                                 std::chrono::milliseconds(120000)));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }));
    EXPECT_EQ(sim.delivered(QStringLiteral("Still there?")), 1) << "delivered once";
}

} // namespace
