// The main road as a new user meets it: the client program with an empty profile against the
// simulator program, driven by clicks and keys on its window only.
#include "RoadFixture.h"

#include <QFile>

namespace {

// The tests follow a user from an empty profile to a kept session. Two fill in the first account
// on the form, one moving between fields with Tab and one with clicks; the third has the account
// added by the program, to reach the sign-on at launch and the re-attach after a quit. Results are
// read from the window's labels, the profile's files and log, and the simulator's request counts.
// Steps build on each other, so those that later ones need are ASSERTs, which end the test.
class RoadTest : public RoadFixture {};

TEST_F(RoadTest, TheAccountFormIsFilledAndSavedWithTheKeyboard)
{
    ASSERT_TRUE(client.start());
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Add Account")).isEmpty());
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Jabber")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Save")).isEmpty());
    // The form opens in its first field: type, Tab, type, Return.
    ASSERT_TRUE(client.type(QStringLiteral("me@jabber.example")));
    ASSERT_TRUE(client.key(QStringLiteral("Tab")));
    ASSERT_TRUE(client.type(QStringLiteral("secret")));
    // Looked for after the password is typed: had Tab not moved on, both texts would have gone
    // into the first field.
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("me@jabber.example")).isEmpty())
        << "the name landed in its own field";
    client.screenshot(QStringLiteral("road-keys-account-form"));
    ASSERT_TRUE(client.key(QStringLiteral("Return")));
    ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Add Account"))) << "Return saved the form";
    // Polled, since the form may close before the file is written.
    EXPECT_TRUE(ptest::waitUntil([&] {
        return QFile::exists(profile.documents.filePath(QStringLiteral("pelluneIMAccounts")));
    })) << "the account is saved";
}

TEST_F(RoadTest, TheFirstLaunchOpensTheAddAccountFormAndAJabberAccountIsSavedThenSignsOn)
{
    ASSERT_TRUE(client.start());
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Add Account")).isEmpty())
        << "no add-account form at first launch";
    client.screenshot(QStringLiteral("road-01-add-account"));

    ASSERT_TRUE(client.clickLabel(QStringLiteral("Jabber")));
    ASSERT_TRUE(client.clickId(QStringLiteral("usernameCell")));
    ASSERT_TRUE(client.type(QStringLiteral("me@jabber.example")));
    ASSERT_TRUE(client.clickId(QStringLiteral("passwordCell")));
    ASSERT_TRUE(client.type(QStringLiteral("secret")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("me@jabber.example")).isEmpty())
        << "the name shows as typed";
    // A look at the labels as they are now, which means something only because the wait above has
    // shown that the form displays what was typed.
    EXPECT_FALSE(client.labels().contains(QStringLiteral("secret"))) << "the password never shows";
    client.screenshot(QStringLiteral("road-02-jabber-account-form"));

    ASSERT_TRUE(client.clickLabel(QStringLiteral("Save")));
    ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Add Account"))) << "the form closes";
    // The account goes online only when a status is chosen below.
    EXPECT_EQ(sim.count(QStringLiteral("signon")), 0) << "saving alone signs nothing on";
    EXPECT_TRUE(ptest::waitUntil([&] {
        return QFile::exists(profile.documents.filePath(QStringLiteral("pelluneIMAccounts")));
    })) << "the account is saved";
    // Read after the accounts file exists, so the log covers the save as well as the typing.
    EXPECT_FALSE(profile.log().contains(QLatin1String("secret"))) << "no password in the log";

    ASSERT_TRUE(chatScreensShown()) << "the chats pane is a stand-in";
    // Save asks for the accounts popover: the new account's status row, then Available.
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Offline")));
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Available")));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "signed on";
    EXPECT_EQ(sim.count(QStringLiteral("signon")), 1);
    client.screenshot(QStringLiteral("road-03-signed-on"));
    expectRosterInGroups();

    // A chosen status closes its screen by itself, a moment later; the account's status row,
    // Available now, opens it again for Away.
    ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Invisible"))) << "the status screen closes";
    // "Available" is also a choice on the status screen. With that screen gone, the click can only
    // reach the account's row.
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Available")));
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Away")));
    // The simulator is asked for the account's mode, so the change must have reached the server
    // and not just the window.
    EXPECT_TRUE(ptest::waitUntil(
        [&] { return sim.ask(QStringLiteral("mode ") + kAccount) == QLatin1String("away"); }));
}

TEST_F(RoadTest, AnAccountSignedOnAtLaunchShowsItsRosterInItsGroupsAndTheNextStartReattaches)
{
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
    expectRosterInGroups();
    EXPECT_TRUE(client.waitForValue(QStringLiteral("Ben"), QStringLiteral("At lunch")))
        << "a contact's status message";
    client.screenshot(QStringLiteral("road-04-buddy-list"));
    EXPECT_EQ(sim.count(QStringLiteral("signon")), 1);

    // Closing the window quits; the session is kept for the next start.
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    // The quit detaches from the session and does not disconnect it, which is what leaves the next
    // start something to re-attach to.
    EXPECT_EQ(sim.count(QStringLiteral("deattach")), 1);
    EXPECT_EQ(sim.count(QStringLiteral("disconnect")), 0);

    // The log goes on across runs, so its size here marks where the second run begins. Without the
    // cut, lines from the first run could satisfy or spoil the checks below.
    const qsizetype logBefore = profile.log().size();
    const auto secondLog = [&] { return profile.log().mid(logBefore); };
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return secondLog().contains(QLatin1String("try reattaching")) && sim.listening(kAccount); }));
    expectRosterInGroups();
    // Still the one sign-on from the first start. The log line waited for above tells only of an
    // attempt; this count and the absence of "reattach failed" show that it worked.
    EXPECT_EQ(sim.count(QStringLiteral("signon")), 1) << "re-attached, not signed on again";
    EXPECT_FALSE(secondLog().contains(QLatin1String("reattach failed")));
    client.screenshot(QStringLiteral("road-05-reattached"));
}

} // namespace
