// The chat part of the road: a contact opened from the buddy list, a message typed and sent,
// confirmed, answered; an unread chat off screen; the status set to away; history after a restart.
#include "RoadFixture.h"

namespace {

class ChatRoadTest : public RoadFixture {
protected:
    static inline const QString kInput = QStringLiteral("chatInput");
    static inline const QString kLastStatus = QStringLiteral("lastOutgoingStatus");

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
        return !client.waitForId(kInput).isEmpty();
    }
};

TEST_F(ChatRoadTest, AMessageIsSentOnceConfirmedAnsweredAndKeptForTheNextStart)
{
    if (!openAnn())
        GTEST_SKIP()
            << "opening a contact, typing, balloons and the chat list come with the chat window and the "
               "chat list; the driver finds the chat input by the identifier \"chatInput\"";

    ASSERT_TRUE(client.clickId(kInput));
    ASSERT_TRUE(client.type(QStringLiteral("Hello Ann")));
    client.screenshot(QStringLiteral("chat-01-typed"));
    ASSERT_TRUE(client.key(QStringLiteral("Return")));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.delivered(QStringLiteral("Hello Ann")) == 1; }));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hello Ann")).isEmpty()) << "the balloon shows";
    EXPECT_FALSE(client
                     .waitFor(QStringLiteral("find ") + kLastStatus,
                              [](const QJsonObject& v) {
                                  return v.value(QStringLiteral("value")).toString() ==
                                         QLatin1String("confirmed");
                              })
                     .isEmpty())
        << "the status picture reaches confirmed";
    client.screenshot(QStringLiteral("chat-02-confirmed"));

    // Ann answers in the chat on screen; Ben writes in one that is not.
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 ann@jabber.example Hi there").arg(kAccount)),
              QStringLiteral("ok"));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hi there")).isEmpty()) << "the answer's balloon";
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 ben@jabber.example Lunch?").arg(kAccount)),
              QStringLiteral("ok"));
    EXPECT_TRUE(client.waitForValue(QStringLiteral("Ben"), QStringLiteral("1")))
        << "Ben's chat shows one unread";
    client.screenshot(QStringLiteral("chat-03-answered-and-unread"));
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

TEST_F(ChatRoadTest, AMessageTypedWhileTheServerIsDownIsDeliveredOnceItIsBack)
{
    if (!openAnn())
        GTEST_SKIP()
            << "typing to a contact comes with the chat window; the driver finds the chat input by the "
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
