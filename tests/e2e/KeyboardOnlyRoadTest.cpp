// The main road with the keyboard alone, on a real X server: a new user adds an account, signs it
// on, finds contacts, sends to them, switches between their chats and ends one, never touching the
// mouse.
#include "XRoadFixture.h"

#include <QFile>

namespace {

using namespace std::chrono_literals;

class KeyboardOnlyRoadTest : public XRoadFixture {
protected:
    // Keys, then the client has handled them all.
    bool keys(const QString& text)
    {
        const bool typed = client.keysOnX(text);
        EXPECT_TRUE(typed) << client.xError().toStdString();
        return typed && client.settleOnX();
    }
};

TEST_F(KeyboardOnlyRoadTest, AnAccountIsAddedAndSignedOnAndChatsAreFoundSentSwitchedAndEnded)
{
    ASSERT_TRUE(client.start());
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Add Account")).isEmpty());
    ASSERT_TRUE(client.activateOnX()) << "the window never got the keyboard";

    // The services: the first arrow shows where the keys are, three more come to Jabber.
    ASSERT_TRUE(keys(QStringLiteral("{Down}{Down}{Down}{Down}")));
    client.screenshot(QStringLiteral("keyboard-road-01-service"));
    // Return and the username at once, as a typist who knows the form goes on: the keys wait for its field.
    ASSERT_TRUE(keys(QStringLiteral("\nme@jabber.example\tsecret")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("me@jabber.example")).isEmpty())
        << "Return opened the service's form and the username went into its field";
    client.screenshot(QStringLiteral("keyboard-road-02-form"));
    ASSERT_TRUE(keys(QStringLiteral("\n")));
    ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Add Account"))) << "Return saved the form";
    ASSERT_TRUE(ptest::waitUntil([&] {
        return QFile::exists(profile.documents.filePath(QStringLiteral("pelluneIMAccounts")));
    })) << "the account is saved";

    // The accounts come up with the new one offline: to its status row, and Available.
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Offline")).isEmpty());
    ASSERT_TRUE(keys(QStringLiteral("{Down}{Down}")));
    client.screenshot(QStringLiteral("keyboard-road-03-accounts"));
    ASSERT_TRUE(keys(QStringLiteral("\n")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Invisible")).isEmpty()) << "Return opened the statuses";
    // From Offline at the top, one down.
    ASSERT_TRUE(keys(QStringLiteral("{Down}{Down}")));
    client.screenshot(QStringLiteral("keyboard-road-04-status"));
    ASSERT_TRUE(keys(QStringLiteral("\n")));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "signed on";
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty()) << "no roster";
    // The chosen status closes its screen by itself; Escape then closes the accounts.
    ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Invisible")));
    ASSERT_TRUE(keys(QStringLiteral("{Escape}")));
    ASSERT_TRUE(client.waitForLabelGone(QStringLiteral("Accounts")));

    // Ctrl+F, a name, Return: the chat opens with its input holding the keys.
    ASSERT_TRUE(keys(QStringLiteral("{Ctrl+f}ann")));
    client.screenshot(QStringLiteral("keyboard-road-05-found"));
    ASSERT_TRUE(keys(QStringLiteral("\n")));
    ASSERT_FALSE(client.waitForLabel(kEmptyInput).isEmpty()) << "the chat's input did not come up";
    ASSERT_TRUE(keys(QStringLiteral("hello ann\n")));
    // Another, found with the arrows in the results: "e" is in every user name, Ben comes second.
    ASSERT_TRUE(keys(QStringLiteral("{Ctrl+f}e{Down}{Down}")));
    client.screenshot(QStringLiteral("keyboard-road-06-results"));
    ASSERT_TRUE(keys(QStringLiteral("\n")));
    ASSERT_FALSE(client.waitForLabel(kEmptyInput).isEmpty());
    ASSERT_TRUE(keys(QStringLiteral("hello ben\n")));
    // Back to the first chat and on, typed ahead of the switch.
    ASSERT_TRUE(keys(QStringLiteral("{Ctrl+Tab}again ann\n")));
    EXPECT_TRUE(delivered({QStringLiteral("hello ann"), QStringLiteral("hello ben"), QStringLiteral("again ann")}));
    client.screenshot(QStringLiteral("keyboard-road-07-sent"));

    // Ctrl+W: the chat's menu, its ring on the first harmless choice; End Chat stands above it.
    ASSERT_TRUE(keys(QStringLiteral("{Ctrl+w}")));
    ASSERT_FALSE(client.waitForLabel(QStringLiteral("End Chat")).isEmpty()) << "Ctrl+W opened the chat's menu";
    client.screenshot(QStringLiteral("keyboard-road-08-menu"));
    ASSERT_TRUE(keys(QStringLiteral("{Up}\n")));
    EXPECT_TRUE(client.waitForLabelGone(QStringLiteral("again ann"))) << "Return on End Chat ended Ann's chat";
    ptest::spin(1s);
    client.screenshot(QStringLiteral("keyboard-road-09-ended"));
}

} // namespace
