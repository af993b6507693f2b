// Keys as a user types them on a real X server, at full speed: each reaches the focus the user
// sees, in order, Return included.
#include "XRoadFixture.h"

#include <QJsonArray>

#include <map>

namespace {

using namespace std::chrono_literals;

class KeyRoadTest : public XRoadFixture {
protected:
    static inline const QString kAnn = QStringLiteral("ann@jabber.example");
    static inline const QString kBen = QStringLiteral("ben@jabber.example");
    static inline const QString kCleo = QStringLiteral("cleo@jabber.example");
};

TEST_F(KeyRoadTest, MessagesTypedInOneBurstGoOutWholeEachByItsReturn)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("first of a burst\nsecond of it\n")))
        << client.xError().toStdString();
    ASSERT_TRUE(client.keysOnX(QStringLiteral("typed a key every 5 ms\n"), 5ms));
    EXPECT_TRUE(delivered({QStringLiteral("first of a burst"), QStringLiteral("second of it"),
                           QStringLiteral("typed a key every 5 ms")}));
    client.screenshot(QStringLiteral("keys-01-burst"));
}

TEST_F(KeyRoadTest, KeysTypedOnASheetNeverReachTheChatBehindIt)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.clickTipOnX(QStringLiteral("Accounts")));
    ASSERT_TRUE(client.clickTipOnX(QStringLiteral("Add Account")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Jabber")).isEmpty()) << "no Add Account sheet";
    ASSERT_TRUE(client.keysOnX(QStringLiteral("oops typed behind the sheet\n")));
    ASSERT_TRUE(client.settleOnX());
    client.screenshot(QStringLiteral("keys-02-sheet"));
    EXPECT_TRUE(delivered({}));
    // Escape closes the sheet, and any page the keys opened in it first.
    const auto covered = [&] {
        return !client.ask(QStringLiteral("label Cleo")).value(QStringLiteral("hit")).toBool();
    };
    for (int i = 0; i < 3 && covered(); ++i) {
        ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
        ptest::waitUntil([&] { return !covered(); }, 1000ms);
    }
    ASSERT_FALSE(covered()) << "the sheet stays";
    ASSERT_TRUE(client.keysOnX(QStringLiteral("after the sheet\n")));
    EXPECT_TRUE(delivered({QStringLiteral("after the sheet")}));
}

TEST_F(KeyRoadTest, TheComposeMenuTakesTheKeysFromTheChatInputAndTheFormItOpensTheKeysTypedOn)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.clickTipOnX(QStringLiteral("New Chat")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Go To Chat Room")).isEmpty()) << "no compose menu";
    // The ring walks the menu, Return takes New Chat, and what is typed on at once is the name.
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Down}{Up}\nali")));
    EXPECT_TRUE(client.waitForLabelGone(QStringLiteral("Go To Chat Room")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("ali")).isEmpty()) << "the name is not in the form";
    client.screenshot(QStringLiteral("keys-03-compose"));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
    EXPECT_TRUE(client.waitForLabelGone(QStringLiteral("ali")));
    EXPECT_TRUE(delivered({}));
}

TEST_F(KeyRoadTest, TheLinkMenuTakesTheKeysFromTheChatInput)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    const QString link = QStringLiteral("http://example.com/page");
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 %2 %3").arg(kAccount, kAnn, link)), QStringLiteral("ok"));
    ASSERT_TRUE(client.clickLabelOnX(link));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Open in Browser")).isEmpty()) << "no link menu";
    // Down to Copy, and Return takes it: the menu goes, and what was typed on it is nobody's.
    ASSERT_TRUE(client.keysOnX(QStringLiteral("x{Down}{Down}{Down}\n")));
    EXPECT_TRUE(client.waitForLabelGone(QStringLiteral("Open in Browser")));
    EXPECT_TRUE(delivered({}));
    // The input has the keys again.
    ASSERT_TRUE(client.keysOnX(QStringLiteral("after the menu\n")));
    EXPECT_TRUE(delivered({QStringLiteral("after the menu")}));
}

TEST_F(KeyRoadTest, OneClickOnALinkOpensItsMenuWhateverTheInputShows)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    const QString link = QStringLiteral("http://example.com/page");
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 %2 %3").arg(kAccount, kAnn, link)), QStringLiteral("ok"));
    ASSERT_FALSE(client.waitForLabel(link).isEmpty());
    // Where a click lands on the link: its middle, and a point near each end of its line.
    const auto clickLink = [&](double across, bool twice) {
        const QJsonObject view = client.waitForLabel(link);
        const QPoint at = client.screenPoint(
            QPointF(view.value(QStringLiteral("x")).toDouble() + view.value(QStringLiteral("w")).toDouble() * across,
                    view.value(QStringLiteral("y")).toDouble() + view.value(QStringLiteral("h")).toDouble() / 2));
        return client.typer()->click(at) && (!twice || client.typer()->click(at));
    };
    struct Case {
        const char* state;
        QString keys; // brings the input to that state
        double across;
        bool twice;
    };
    const Case cases[] = {
        {"the empty panel", QString(), 0.5, false},
        {"the panel with a draft", QStringLiteral("draft"), 0.1, false},
        {"the panel, clicked twice", QString(), 0.9, true},
        {"the folded draft", QStringLiteral("{Escape}"), 0.5, false},
        {"the folded draft, clicked twice", QString(), 0.5, true},
    };
    for (const Case& c : cases) {
        if (!c.keys.isEmpty()) {
            ASSERT_TRUE(client.keysOnX(c.keys) && client.settleOnX());
        }
        ptest::spin(400ms);
        ASSERT_TRUE(clickLink(c.across, c.twice));
        EXPECT_FALSE(client.waitForLabel(QStringLiteral("Open in Browser")).isEmpty()) << "no link menu over " << c.state;
        client.screenshot(QStringLiteral("keys-10-link-menu"));
        ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
        ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Open in Browser"))) << c.state;
    }
    // The draft stayed through it all, and goes out with what is typed on, on a line of its own.
    ASSERT_TRUE(client.keysOnX(QStringLiteral("sent\n")));
    EXPECT_TRUE(delivered({QStringLiteral("draft\nsent")}));
}

TEST_F(KeyRoadTest, KeysTypedRightAfterASwitchGoToTheChatSwitchedTo)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.clickLabelOnX(QStringLiteral("Ben")));
    ASSERT_TRUE(ptest::waitUntil([&] { return client.labels().count(QStringLiteral("Ben")) >= 2; }));
    ptest::spin(500ms);
    QString burst;
    for (int round = 1; round <= 3; ++round)
        burst += QStringLiteral("{Ctrl+Shift+Tab}to ann %1\n{Ctrl+Tab}to ben %1\n").arg(round);
    ASSERT_TRUE(client.keysOnX(burst));
    // And a key every millisecond.
    burst.clear();
    for (int round = 4; round <= 5; ++round)
        burst += QStringLiteral("{Ctrl+Shift+Tab}to ann %1\n{Ctrl+Tab}to ben %1\n").arg(round);
    ASSERT_TRUE(client.keysOnX(burst, 1ms));
    QStringList toAnn;
    QStringList toBen;
    for (int round = 1; round <= 5; ++round) {
        toAnn << QStringLiteral("to ann %1").arg(round);
        toBen << QStringLiteral("to ben %1").arg(round);
    }
    EXPECT_TRUE(delivered(toAnn, kAnn));
    EXPECT_TRUE(delivered(toBen, kBen));
    client.screenshot(QStringLiteral("keys-04-switch"));
}

TEST_F(KeyRoadTest, ACtrlTabRightAfterAReturnStepsFromTheChatShown)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Ctrl+f}ben\nhi ben\n")));
    ASSERT_TRUE(delivered({QStringLiteral("hi ben")}, kBen));
    // Each Return moves its chat to the top of the list, and the Ctrl+Tab typed on at once goes
    // to the other chat, not to the one the list showed as chosen before it moved.
    ASSERT_TRUE(client.keysOnX(
        QStringLiteral("{Ctrl+f}ann\nhi ann\n{Ctrl+Tab}to ben\n{Ctrl+Tab}to ann\n{Ctrl+Shift+Tab}again ben\n")));
    EXPECT_TRUE(delivered({QStringLiteral("hi ann"), QStringLiteral("to ann")}, kAnn));
    EXPECT_TRUE(delivered({QStringLiteral("hi ben"), QStringLiteral("to ben"), QStringLiteral("again ben")}, kBen));
}

TEST_F(KeyRoadTest, KeysTypedRightAfterTheReturnThatOpensAChatGoToThatChat)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    QStringList toAnn;
    QStringList toBen;
    QStringList toCleo;
    // At full speed and a little slower: a chat shown takes the keys a few turns of the run loop
    // later, and typing on must not outrun it.
    for (const int gap : {0, 2, 10}) {
        // Found by Ctrl+F: Return opens the result selected ("e" finds all three, Ann first), or
        // the only one.
        const QString found = QStringLiteral("{Ctrl+f}e{Down}{Down}\nfound ben %1\n"
                                             "{Ctrl+f}cleo\nfound cleo %1\n"
                                             "{Ctrl+f}e{Down}\nfound ann %1\n")
                                  .arg(gap);
        // A row of the buddy list: Ann, Ben, then Cleo under the next group.
        const QString row = QStringLiteral("{Ctrl+f}{Escape}{Home}{Down}{Down}\nrow cleo %1\n"
                                           "{Ctrl+f}{Escape}{Home}{Down}\nrow ben %1\n"
                                           "{Ctrl+f}{Escape}{Home}\nrow ann %1\n")
                                .arg(gap);
        ASSERT_TRUE(client.keysOnX(found + row, std::chrono::milliseconds(gap)));
        toAnn << QStringLiteral("found ann %1").arg(gap) << QStringLiteral("row ann %1").arg(gap);
        toBen << QStringLiteral("found ben %1").arg(gap) << QStringLiteral("row ben %1").arg(gap);
        toCleo << QStringLiteral("found cleo %1").arg(gap) << QStringLiteral("row cleo %1").arg(gap);
    }
    EXPECT_TRUE(delivered(toAnn, kAnn));
    EXPECT_TRUE(delivered(toBen, kBen));
    EXPECT_TRUE(delivered(toCleo, kCleo));
    client.screenshot(QStringLiteral("keys-05-opened-by-return"));
}

TEST_F(KeyRoadTest, KeysTypedRightAfterTheReturnOnAChatListRowGoToItsChat)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("first ann\n")));
    ASSERT_TRUE(client.clickLabelOnX(QStringLiteral("Ben")));
    ASSERT_TRUE(ptest::waitUntil([&] { return client.labels().count(QStringLiteral("Ben")) >= 2; }));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("first ben\n")));
    ASSERT_TRUE(delivered({QStringLiteral("first ann"), QStringLiteral("first ben")}));
    // The chat list's names, top to bottom: the column at the window's right edge.
    const auto listed = [&] {
        const double column =
            client.ask(QStringLiteral("window")).value(QStringLiteral("w")).toDouble() - 250;
        std::map<double, QString> byTop;
        for (const QJsonValue label :
             client.ask(QStringLiteral("labels")).value(QStringLiteral("labels")).toArray()) {
            const QJsonObject view = label.toObject();
            const QString text = view.value(QStringLiteral("text")).toString();
            if ((text == QLatin1String("Ann") || text == QLatin1String("Ben")) &&
                view.value(QStringLiteral("x")).toDouble() > column)
                byTop[view.value(QStringLiteral("y")).toDouble()] = text;
        }
        QStringList names;
        for (const auto& [top, name] : byTop)
            names << name;
        return names;
    };
    const auto atList = [&] {
        return client.ask(QStringLiteral("window")).value(QStringLiteral("responder")).toString() ==
               QLatin1String("TableView chatList");
    };
    QStringList toAnn{QStringLiteral("first ann")};
    QStringList toBen{QStringLiteral("first ben")};
    QString shown = QStringLiteral("Ben");
    for (const int gap : {0, 2, 10}) {
        // Tab goes on from the input to the header's buttons and then the chat list.
        for (int tab = 0; tab < 8 && !atList(); ++tab)
            ASSERT_TRUE(client.keysOnX(QStringLiteral("{Tab}")) && client.settleOnX());
        ASSERT_TRUE(atList()) << "Tab never came to the chat list";
        const QStringList rows = listed();
        ASSERT_EQ(rows.size(), 2) << rows.join(QLatin1Char(',')).toStdString();
        // Home or End to the other chat's row, Return, and the next message at once.
        const QString end = rows.front() == shown ? QStringLiteral("{End}") : QStringLiteral("{Home}");
        shown = shown == QLatin1String("Ben") ? QStringLiteral("Ann") : QStringLiteral("Ben");
        ASSERT_TRUE(
            client.keysOnX(end + QStringLiteral("\nrow %1\n").arg(gap), std::chrono::milliseconds(gap)));
        (shown == QLatin1String("Ann") ? toAnn : toBen) << QStringLiteral("row %1").arg(gap);
        ASSERT_TRUE(delivered(toAnn, kAnn));
        ASSERT_TRUE(delivered(toBen, kBen));
    }
    client.screenshot(QStringLiteral("keys-09-chat-list-row"));
}

TEST_F(KeyRoadTest, AnAlertThatComesUpWhileTheUserTypesLetsTheTypingGoOn)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    const QString text = QStringLiteral("a message typed on while a request comes in, right to its end");
    ASSERT_TRUE(client.keysOnX(QStringLiteral("a ")));
    ASSERT_EQ(sim.ask(QStringLiteral("request %1 zed@jabber.example hello").arg(kAccount)),
              QStringLiteral("ok"));
    ASSERT_TRUE(client.keysOnX(text.mid(2) + QStringLiteral("\n"), 10ms));
    EXPECT_TRUE(delivered({text}));
    const QJsonObject alert = client.waitForLabel(QStringLiteral("Authorization Request"));
    EXPECT_FALSE(alert.isEmpty()) << "the alert came and went";
    client.screenshot(QStringLiteral("keys-06-alert"));
    // After a pause the alert has the keys.
    ptest::spin(std::chrono::milliseconds(700));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
    EXPECT_TRUE(client.waitForLabelGone(QStringLiteral("Authorization Request")));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("after it\n")));
    EXPECT_TRUE(delivered({text, QStringLiteral("after it")}));
}

TEST_F(KeyRoadTest, TheFirstClickAfterEscapeOnAnInnerPageOfAPopoverIsTaken)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.clickTipOnX(QStringLiteral("Settings")));
    ASSERT_TRUE(client.clickLabelOnX(QStringLiteral("About PelluneIM")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Version")).isEmpty()) << "no About page";
    // Escape closes the popover from its inner page too, and the click right after is Ben's.
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
    ASSERT_TRUE(client.clickLabelOnX(QStringLiteral("Ben"))) << "the buddy list stays covered";
    EXPECT_TRUE(client.waitForLabelGone(QStringLiteral("Version")));
    EXPECT_TRUE(ptest::waitUntil([&] { return client.labels().count(QStringLiteral("Ben")) >= 2; }))
        << "Ben's chat did not open";
    client.screenshot(QStringLiteral("keys-07-after-escape"));

    // The same from the accounts popover's page of an account.
    ASSERT_TRUE(client.clickTipOnX(QStringLiteral("Accounts")));
    ASSERT_TRUE(client.clickLabelOnX(QStringLiteral("Available")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Invisible")).isEmpty()) << "no page of the account";
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
    ASSERT_TRUE(client.clickLabelOnX(QStringLiteral("Cleo"))) << "the buddy list stays covered";
    EXPECT_TRUE(client.waitForLabelGone(QStringLiteral("Invisible")));
    EXPECT_TRUE(ptest::waitUntil([&] { return client.labels().count(QStringLiteral("Cleo")) >= 2; }))
        << "Cleo's chat did not open";
}

TEST_F(KeyRoadTest, TheSecondEscapeTypedFastGoesOnPastAClosingPopoverOrAlert)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    QStringList sent;
    for (const char* front : {"popover", "alert"}) {
        // A draft in the open panel; the second Escape folds it, so what is typed next goes on a
        // line of its own.
        ASSERT_TRUE(client.keysOnX(QStringLiteral("draft")) && client.settleOnX());
        QString shown;
        if (QLatin1String(front) == QLatin1String("popover")) {
            ASSERT_TRUE(client.clickTipOnX(QStringLiteral("Settings")));
            shown = QStringLiteral("About PelluneIM");
        } else {
            ASSERT_EQ(sim.ask(QStringLiteral("request %1 zed@jabber.example hello").arg(kAccount)),
                      QStringLiteral("ok"));
            shown = QStringLiteral("Authorization Request");
        }
        ASSERT_FALSE(client.waitForLabel(shown).isEmpty()) << "no " << front;
        // Past the pause after which a new alert has the keys.
        ptest::spin(700ms);
        ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}{Escape}")));
        EXPECT_TRUE(client.waitForLabelGone(shown)) << "the " << front << " stays";
        ptest::spin(500ms);
        client.screenshot(QStringLiteral("keys-11-escape-escape"));
        ASSERT_TRUE(client.keysOnX(QStringLiteral("%1\n").arg(QLatin1String(front))));
        sent << QStringLiteral("draft\n%1").arg(QLatin1String(front));
        EXPECT_TRUE(delivered(sent)) << "after the " << front;
    }
}

TEST_F(KeyRoadTest, TheChatInputHasTheKeysAgainAfterASheetWhoseFormTookThem)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(openChatOnX(QStringLiteral("Ann")));
    ASSERT_TRUE(client.keysOnX(QStringLiteral("one\n")));
    ASSERT_TRUE(delivered({QStringLiteral("one")}));
    // Add Account from the accounts, and a service's form, whose user name takes the keys.
    ASSERT_TRUE(client.clickTipOnX(QStringLiteral("Accounts")));
    ASSERT_TRUE(client.clickTipOnX(QStringLiteral("Add Account")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Jabber")).isEmpty()) << "no Add Account sheet";
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Down}{Down}{Down}{Down}\n")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Save")).isEmpty()) << "no form";
    ASSERT_TRUE(client.keysOnX(QStringLiteral("{Escape}")));
    ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Add Account")));
    // Escape folds the input again, with what was typed as its draft, and what comes next goes
    // on a line of its own; the input had the typing but not its Escape.
    ASSERT_TRUE(client.keysOnX(QStringLiteral("draft{Escape}second\n")));
    EXPECT_TRUE(delivered({QStringLiteral("one"), QStringLiteral("draft\nsecond")}));
    client.screenshot(QStringLiteral("keys-12-after-the-sheet"));
}

TEST_F(KeyRoadTest, TheCustomAwayMessageIsSavedByCtrlReturn)
{
    ASSERT_TRUE(startSignedOn());
    ASSERT_TRUE(client.clickTipOnX(QStringLiteral("Accounts")));
    ASSERT_TRUE(client.clickLabelOnX(QStringLiteral("Available"))) << "no status row";
    // The custom message row right under Away.
    const QJsonObject away = client.waitForLabel(QStringLiteral("Away"));
    ASSERT_FALSE(away.isEmpty());
    ASSERT_TRUE(client.typer()->click(client.screenPoint(QPointF(
        away.value(QStringLiteral("x")).toDouble() + 40,
        away.value(QStringLiteral("y")).toDouble() + away.value(QStringLiteral("h")).toDouble() + 20))));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Custom Away Message")).isEmpty()) << "no editor";
    ASSERT_TRUE(client.keysOnX(QStringLiteral("back at five{Ctrl+Return}")));
    EXPECT_TRUE(client.waitForLabelGone(QStringLiteral("Custom Away Message"))) << "the editor stays";
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("back at five")).isEmpty()) << "not saved";
    EXPECT_TRUE(ptest::waitUntil([&] {
        return sim.ask(QStringLiteral("mode ") + kAccount) == QLatin1String("away");
    })) << "the saved message is not the status";
    client.screenshot(QStringLiteral("keys-08-custom-away"));
}

} // namespace
