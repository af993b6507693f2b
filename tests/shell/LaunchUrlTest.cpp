// Launch URLs and pushed payloads open a contact's chat (or a room); anything malformed, unknown
// or unsafe opens nothing and leaves no placeholder contact behind.
#include "DelegateTestSupport.h"

#include "shell/ChatControllerInterface.h"

namespace {

using dtest::DelegateTest;

// Starts each test with a launched delegate, one AIM account, two Jabber accounts and one chat
// room. The two Jabber accounts make the choice visible: a Jabber chat has to open on jo, the one
// set online, although jim is seeded first.
class LaunchUrlTest : public DelegateTest {
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        // Pounces are removed after a delay. A short one keeps the wait at the end of the payload
        // test brief.
        AppLifecycle::setTimings({.pounceRemoval = 0.01});
        // The accounts are seeded before the launch, and the status and room calls below need the
        // user that is running after it.
        seedAccounts({QStringLiteral("aim:alice"), QStringLiteral("jabber:jim@jabber.example"),
                      QStringLiteral("jabber:jo@jabber.example")},
                     false);
        launch();
        // The second Jabber account is the online one.
        user()
            .existingUserAccountFromKey(QStringLiteral("jabber:jo@jabber.example"))
            ->updateStatus(4, QString());
        delegate->createChatroom(QStringLiteral("lounge"),
                                 user().existingUserAccountFromKey(QStringLiteral("aim:alice")));
    }
    void TearDown() override
    {
        // The timings are set on the class and not on this fixture's delegate, so they are put
        // back for the tests that follow.
        AppLifecycle::setTimings({});
        DelegateTest::TearDown();
    }

    // The key of the one-to-one chat's contact on screen, or the room's name; empty for none.
    QString shown() const
    {
        const auto controller = delegate->visibleChatController();
        const auto stream = controller ? controller->chatStream() : nullptr;
        if (!stream)
            return QString();
        // The room check comes first, and its prefix keeps a room's name from being mistaken for a
        // contact key.
        if (const auto room = std::dynamic_pointer_cast<GroupChat>(stream))
            return QStringLiteral("room ") + room->room();
        const auto peer = stream->peerAccount();
        return peer ? peer->key() : QString();
    }
    // Clears the screen between cases, so that a case which opens nothing reads as empty instead
    // of showing the chat of the case before.
    void closeShown() { delegate->showChatController(nullptr, nullptr); }
};

// An opened chat is named by the account's key, a bar and the normalized handle: "Some%20One"
// becomes "someone" on aim:alice. Service names match in either case, and gtalk goes to a Jabber
// account. Direction controls are dropped from a handle, and one made up only of them counts as
// empty. A control character such as %0A refuses the whole URL.
TEST_F(LaunchUrlTest, UrlsOpenTheContactsChatOnItsServiceAndBadOnesOpenNothing)
{
    const QString longHandle = QString(300, QLatin1Char('x'));
    struct Case {
        QString url;
        QString opened; // the contact whose chat opens; empty: nothing
    } cases[] = {
        {QStringLiteral("pellune://chat/aim/Bob"), QStringLiteral("aim:alice|bob")},
        {QStringLiteral("pellune://CHAT/aim/bob"), QStringLiteral("aim:alice|bob")},
        {QStringLiteral("pellune://chat/AIM/Some%20One"), QStringLiteral("aim:alice|someone")},
        {QStringLiteral("pellune://chat/gtalk/Friend@gmail.com"),
         QStringLiteral("jabber:jo@jabber.example|friend@gmail.com")},
        {QStringLiteral("pellune://chat/aim"), QString()},
        {QStringLiteral("pellune://chat/aim/"), QString()},
        {QStringLiteral("pellune://chat/zw/bob"), QString()},
        {QStringLiteral("pellune://chat/addressbook/bob"), QString()},
        {QStringLiteral("pellune://chat/nosuchservice/bob"), QString()},
        {QStringLiteral("pellune://chat/msn/bob"), QString()},
        {QStringLiteral("pellune://chat/aim/%E2%80%AEbob%E2%80%AC"), QStringLiteral("aim:alice|bob")},
        {QStringLiteral("pellune://chat/aim/b%E2%81%A6o%E2%81%A9%E2%80%8Fb"), QStringLiteral("aim:alice|bob")},
        {QStringLiteral("pellune://chat/aim/%E2%80%AE%E2%80%AA"), QString()},
        {QStringLiteral("pellune://chat/aim/bo%0Ab"), QString()},
        {QStringLiteral("pellune://chat/aim/bo%7Fb"), QString()},
        {QStringLiteral("pellune://chat/aim/") + longHandle, QString()},
        {QStringLiteral("pellune://other/aim/bob"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        closeShown();
        // Taken anew for each case, because a URL that opens a chat may add its contact to the
        // list.
        const qsizetype contacts = user().buddyAccounts().size();
        // The result is true even for a URL that opens nothing, so only the screen and the contact
        // count tell the two apart.
        EXPECT_TRUE(delegate->handleOpenURL(QUrl(c.url)));
        EXPECT_EQ(shown(), c.opened);
        if (c.opened.isEmpty()) {
            EXPECT_EQ(user().buddyAccounts().size(), contacts) << "no placeholder contact";
        }
    }
    // An empty URL is the one that is reported as not handled.
    EXPECT_FALSE(delegate->doHandleURL(QUrl()));
}

// The sender arrives under "f" as account key, one slash and handle, so "aim:alice/Bob" opens
// aim:alice|bob. No slash, a second slash or an empty handle opens nothing. A room under "r" takes
// precedence over the sender, and a payload with "dc" opens nothing even with a valid sender.
TEST_F(LaunchUrlTest, PushedPayloadsOpenTheSendersChatOrRoom)
{
    const QString longHandle = QString(257, QLatin1Char('y'));
    const auto carol = user().buddyAccountFromKey(QStringLiteral("aim:alice|carol"), true);
    // Gives the pounce case something to remove; the last line of the test waits for that.
    user().addPounceForBuddyAccount(carol);
    struct Case {
        const char* name;
        QVariantMap payload;
        QString opened;
    } cases[] = {
        {"sender", {{QStringLiteral("f"), QStringLiteral("aim:alice/Bob")}}, QStringLiteral("aim:alice|bob")},
        {"sender and room",
         {{QStringLiteral("f"), QStringLiteral("aim:alice/bob")},
          {QStringLiteral("r"), QStringLiteral("Lounge")}},
         QStringLiteral("room lounge")},
        {"pounce",
         {{QStringLiteral("bp"), 1}, {QStringLiteral("f"), QStringLiteral("AIM:alice/carol")}},
         QStringLiteral("aim:alice|carol")},
        {"disconnect notice",
         {{QStringLiteral("dc"), 1}, {QStringLiteral("f"), QStringLiteral("aim:alice/bob")}},
         QString()},
        {"no slash", {{QStringLiteral("f"), QStringLiteral("aim:alice")}}, QString()},
        {"two slashes", {{QStringLiteral("f"), QStringLiteral("aim:alice/bob/x")}}, QString()},
        {"unknown account", {{QStringLiteral("f"), QStringLiteral("aim:nobody/bob")}}, QString()},
        {"too long", {{QStringLiteral("f"), QStringLiteral("aim:alice/") + longHandle}}, QString()},
        {"direction controls", {{QStringLiteral("f"), QStringLiteral("aim:alice/\u202Ebob\u2069")}},
         QStringLiteral("aim:alice|bob")},
        {"control character", {{QStringLiteral("f"), QStringLiteral("aim:alice/bo\tb")}}, QString()},
        {"empty handle", {{QStringLiteral("f"), QStringLiteral("aim:alice/")}}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeShown();
        // Reset before each payload, so the check below proves that this very call turned the
        // sound off. It is expected for refused payloads as well.
        delegate->serverEvents().setDisableReceiveMessageSound(false);
        const qsizetype contacts = user().buddyAccounts().size();
        delegate->handleRemoteNotification(c.payload);
        EXPECT_TRUE(delegate->serverEvents().isReceiveMessageSoundDisabled())
            << "what was pushed does not ring again";
        EXPECT_EQ(shown(), c.opened);
        if (c.opened.isEmpty()) {
            EXPECT_EQ(user().buddyAccounts().size(), contacts) << "no placeholder contact";
        }
    }
    // The removal runs after the delay set in SetUp, not inside the notification call, so the test
    // has to wait for it.
    EXPECT_TRUE(ptest::waitUntil([&] { return !user().isPounceSetForBuddyAccount(*carol); }));
}

// The same payload is sent twice, and only the state of the app differs. While active, it leads to
// a connection check and no chat; while away, it opens the sender's chat.
TEST_F(LaunchUrlTest, APushWhileActiveOnlyChecksTheConnectionAndOneWhileAwayOpensItsChat)
{
    const QVariantMap payload{{QStringLiteral("f"), QStringLiteral("aim:alice/bob")}};
    ASSERT_TRUE(delegate->isActive());
    delegate->didReceiveRemoteNotification(payload);
    EXPECT_EQ(shown(), QString()) << "the message comes through the session";
    EXPECT_TRUE(logText().contains(QLatin1String("calling check server connection")));

    // Going to the background is what makes the delegate inactive; the assertion after it guards
    // the second half of the test.
    delegate->disconnectServerOnBackground();
    ASSERT_FALSE(delegate->isActive());
    delegate->didReceiveRemoteNotification(payload);
    EXPECT_EQ(shown(), QStringLiteral("aim:alice|bob"));
    // Handling the push also made the delegate active again.
    EXPECT_TRUE(delegate->isActive());
}

TEST_F(LaunchUrlTest, AUrlBeforeTheChatsAreLoadedOpensAfterTheLoad)
{
    // Begins again from a fresh start, because SetUp has already launched a delegate and this test
    // needs the time before loading ends.
    restart();
    delegate = std::make_unique<PelluneDelegate>();
    PelluneDelegate::LaunchOptions options;
    // QUrl turns the host to lower case, so the log line checked at the end reads "chat".
    options.url = QUrl(QStringLiteral("pellune://Chat/aim/bob"));
    options.sourceApplication = QStringLiteral("test");
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(options));
    // The contact is already worked out from the URL but only kept for later, so nothing is on
    // screen yet.
    ASSERT_TRUE(delegate->launchChatOnLoad().has_value());
    EXPECT_EQ(delegate->launchChatOnLoad()->contact->key(), QStringLiteral("aim:alice|bob"));
    EXPECT_EQ(shown(), QString());
    ASSERT_TRUE(ptest::waitUntil([&] { return delegate->isLoaded(); }, kLimit));
    EXPECT_EQ(shown(), QStringLiteral("aim:alice|bob"));
    // The kept chat is cleared once the load has opened it.
    EXPECT_FALSE(delegate->launchChatOnLoad().has_value());
    EXPECT_TRUE(logText().contains(QLatin1String("launch URL pellune://chat/aim/bob from test")));
}

} // namespace
