// The chat input on a real X server with real keys: docked at the bottom of the chat with the newest
// balloon above it at every window size and after resizes, a folded draft that shows and is never
// glued onto the next message, and a Return while the account is offline that says so.
#include "XRoadFixture.h"

namespace {

using namespace std::chrono_literals;

class InputRoadTest : public XRoadFixture {
protected:
    void SetUp() override
    {
        // A screen with room for the largest window tried; the fixture keeps a server started.
        x.start(QStringLiteral("1920x1080x24"));
        XRoadFixture::SetUp();
    }

    static double bottom(const QJsonObject& v)
    {
        return v.value(QStringLiteral("y")).toDouble() + v.value(QStringLiteral("h")).toDouble();
    }
    static double right(const QJsonObject& v)
    {
        return v.value(QStringLiteral("x")).toDouble() + v.value(QStringLiteral("w")).toDouble();
    }
    static double top(const QJsonObject& v) { return v.value(QStringLiteral("y")).toDouble(); }
    static double left(const QJsonObject& v) { return v.value(QStringLiteral("x")).toDouble(); }

    bool resizeTo(int width, int height)
    {
        client.ask(QStringLiteral("resize %1 %2").arg(width).arg(height));
        const bool sized = !client
                                .waitFor(QStringLiteral("window"),
                                         [&](const QJsonObject& w) {
                                             return w.value(QStringLiteral("w")).toInt() == width &&
                                                    w.value(QStringLiteral("h")).toInt() == height;
                                         })
                                .isEmpty();
        client.settleOnX();
        return sized;
    }

    // The open panel's text lies across the chat's width at its bottom edge, uncovered, and the
    // newest balloon shows whole just above it.
    void expectDockedBelow(const QString& newest)
    {
        const QJsonObject chat = client.waitForId(QStringLiteral("chatView"));
        const QJsonObject input = client.waitForId(QStringLiteral("chatInput"));
        ASSERT_FALSE(input.isEmpty()) << "the panel is not open";
        EXPECT_TRUE(input.value(QStringLiteral("hit")).toBool()) << "the panel is covered";
        EXPECT_NEAR(left(input), left(chat) + 13, 2);
        EXPECT_NEAR(right(input), right(chat) - 8, 2);
        EXPECT_NEAR(bottom(input), bottom(chat) - 20, 2) << "not at the bottom edge";
        const QJsonObject balloon = client.waitForLabel(newest);
        ASSERT_FALSE(balloon.isEmpty()) << "the newest balloon is not shown";
        EXPECT_TRUE(balloon.value(QStringLiteral("hit")).toBool()) << "the newest balloon is covered";
        EXPECT_LE(bottom(balloon), top(input));
        EXPECT_GT(bottom(balloon), top(input) - 60) << "not just above the panel";
    }
};

TEST_F(InputRoadTest, TheInputSitsAtTheBottomOfTheChatWithTheNewestBalloonAboveItAtEverySize)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("the first of three\nthe second\nthe third of them\n")));
    ASSERT_TRUE(delivered({QStringLiteral("the first of three"), QStringLiteral("the second"),
                           QStringLiteral("the third of them")}));
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 ann@jabber.example an answer from Ann").arg(kAccount)),
              QStringLiteral("ok"));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("an answer from Ann")).isEmpty());
    ASSERT_TRUE(client.keysOnX(QStringLiteral("a reply on its way")));

    struct Size {
        int width;
        int height;
    };
    // Up, to the whole screen, and down again: the window's edge moves each time.
    for (const Size s :
         {Size{1024, 768}, Size{800, 600}, Size{1440, 900}, Size{1920, 1080}, Size{1024, 768}}) {
        SCOPED_TRACE(s.width);
        ASSERT_TRUE(resizeTo(s.width, s.height));
        ASSERT_NO_FATAL_FAILURE(expectDockedBelow(QStringLiteral("an answer from Ann")));
        client.screenshot(QStringLiteral("input-docked-%1").arg(s.width));
    }

    // Folded, its square keeps the chat's bottom right corner through the resizes, and says
    // what it holds.
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
    for (const Size s : {Size{1440, 900}, Size{800, 600}}) {
        SCOPED_TRACE(s.width);
        ASSERT_TRUE(resizeTo(s.width, s.height));
        const QJsonObject chat = client.waitForId(QStringLiteral("chatView"));
        const QJsonObject draft = client.waitForId(QStringLiteral("chatDraft"));
        ASSERT_FALSE(draft.isEmpty()) << "the folded draft does not show";
        EXPECT_EQ(draft.value(QStringLiteral("text")).toString(), QStringLiteral("a reply on its way"));
        EXPECT_TRUE(draft.value(QStringLiteral("hit")).toBool());
        EXPECT_NEAR(bottom(draft), bottom(chat) - 2, 2);
        EXPECT_NEAR(right(draft), right(chat) - 2 - 28, 2) << "the words end at the square of the \"+\"";
        client.screenshot(QStringLiteral("input-folded-%1").arg(s.width));
    }
}

TEST_F(InputRoadTest, AFoldedDraftShowsItselfAndTheNextMessageIsNeverGluedOntoIt)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("draft one{Escape}")));
    const QJsonObject draft = client.waitForLabel(QStringLiteral("draft one"));
    ASSERT_FALSE(draft.isEmpty()) << "the folded draft does not show";
    EXPECT_TRUE(draft.value(QStringLiteral("hit")).toBool());
    client.screenshot(QStringLiteral("input-folded-draft"));

    // Typed at full speed into the folded draft: it shows, the new text on a line of its own.
    ASSERT_TRUE(client.keysOnX(QStringLiteral("second message\n")));
    ASSERT_TRUE(delivered({QStringLiteral("draft one\nsecond message")}));
    // A Return into a folded draft only shows it; the next sends what was seen. The input is
    // then empty: the next message goes alone.
    ASSERT_TRUE(client.keysOnX(QStringLiteral("draft two{Escape}\n")));
    ASSERT_FALSE(client.waitForId(QStringLiteral("chatInput")).isEmpty()) << "the draft did not show";
    client.settleOnX();
    EXPECT_EQ(sim.deliveries().size(), 1) << "a draft went out unseen";
    ASSERT_TRUE(client.keysOnX(QStringLiteral("\nthird alone\n"), 5ms));
    EXPECT_TRUE(delivered({QStringLiteral("draft one\nsecond message"), QStringLiteral("draft two"),
                           QStringLiteral("third alone")}));
}

TEST_F(InputRoadTest, AReturnWhileTheAccountIsOfflineSaysSoAndTheTextStays)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    // The accounts button at the toolbar's right end, then the account's status row: Offline.
    const QJsonObject window = client.ask(QStringLiteral("window"));
    ASSERT_TRUE(client.typer()->click(
        client.screenPoint(QPointF(window.value(QStringLiteral("w")).toDouble() - 31, 22))));
    ASSERT_TRUE(client.clickLabelOnX(QStringLiteral("Available")));
    ASSERT_TRUE(client.clickLabelOnX(QStringLiteral("Offline")));
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return sim.ask(QStringLiteral("mode ") + kAccount) == QLatin1String("offline"); }));
    ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Invisible"))) << "the status screen stays";
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
    ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Accounts")));

    // The next start shows the last chat, the account still offline, and the accounts to sign
    // on with; with those put away nothing has the keys, and the keys typed at once go to the
    // chat shown, Return too.
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(client.activateOnX());
    ASSERT_FALSE(client.waitForLabel(kEmptyInput).isEmpty()) << "the last chat is not shown";
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Accounts")).isEmpty());
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
    ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Accounts")));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("typed while offline\n")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Send Message Error")).isEmpty()) << "nothing says why";
    client.screenshot(QStringLiteral("input-offline-refused"));

    // Escape answers the alert once the typing has paused (keys typed on as it comes up still go
    // to the field they were meant for); the next folds the input, which kept the text.
    ptest::spin(700ms);
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
    EXPECT_TRUE(client.waitForLabelGone(QStringLiteral("Send Message Error")));
    // An alert that fades out still takes the keys until it is gone.
    client.settleOnX();
    ptest::spin(400ms);
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("typed while offline")).isEmpty())
        << "the folded input does not show the text it kept";
    EXPECT_TRUE(sim.deliveries().isEmpty());
}

} // namespace
