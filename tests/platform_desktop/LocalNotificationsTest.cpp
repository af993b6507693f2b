/*
 * Runs LocalNotifications against a fake server on the test bus and checks what is sent, what
 * cancelAll() closes and which button presses come back. Each test makes a Notifier, presents
 * notifications and then polls the server's records or the client's ids, since the answers arrive
 * through the event loop. A second named connection plays another program, whose notification must
 * be left alone.
 */
#include "platform/desktop/LocalNotifications.h"
#include "platform/desktop/ApplicationBadge.h"
#include "platform/media/SystemSounds.h"

#include <gtest/gtest.h>

#include <QDBusMessage>

#include "DesktopTestBus.h"
#include "FakeNotificationServer.h"
#include "TestSupport.h"

namespace {

// The client's notifications with the server's capabilities known.
struct Notifier {
    explicit Notifier(QStringList capabilities = {QStringLiteral("body"), QStringLiteral("body-markup"),
                                                  QStringLiteral("actions")})
        : server(std::move(capabilities))
    {
        // The capabilities decide whether the body is escaped, so a test begins only once they
        // have arrived.
        EXPECT_TRUE(ptest::waitUntil([&] { return client.knowsServer(); }));
    }
    // Declared before the client, so the server is there when the client is built and is destroyed
    // after it.
    FakeNotificationServer server;
    LocalNotifications client;
};

// Another program's notification on the same server.
uint raiseForeign(const QDBusConnection& bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Arguments in Notify's order: name, id to replace (0 for a new one), icon, summary, body,
    // actions, hints and timeout (-1 leaves it to the server). The D-Bus signature follows from
    // the C++ types, so the 0 has to be a uint.
    call << QStringLiteral("other") << uint(0) << QString() << QStringLiteral("hello")
         << QStringLiteral("there") << QStringList() << QVariantMap() << int(-1);
    const QDBusMessage reply = desktoptest::callAndWait(bus, call);
    // 0 is not a valid id, so callers can read it as a failed call.
    return reply.arguments().isEmpty() ? 0 : reply.arguments().first().toUInt();
}

} // namespace

TEST(LocalNotificationsTest, NotifyCarriesEscapedTextTheButtonOnlyWhenAskedAndOurOwnSound)
{
    ASSERT_FALSE(desktoptest::busAddress().isEmpty());
    // The list is flat, with each key followed by its label. "default" is the click on the bubble
    // itself and "view" the button, and both carry the same text; "View" is what an empty
    // alertAction turns into.
    const QStringList withButton = {QStringLiteral("default"), QStringLiteral("View"), QStringLiteral("view"),
                                    QStringLiteral("View")};
    // body, hasAction and action go into the notification; sentBody and actions are what the
    // server should have received.
    struct Case {
        const char* label;
        bool serverReadsMarkup;
        QString body;
        bool hasAction;
        QString action;
        QString sentBody;
        QStringList actions;
    };
    // The last two rows belong together. With body-markup announced, angle brackets, ampersands
    // and quotes go out as entities; without it the same kind of text goes out unchanged, as such
    // a server would show the entities literally.
    const Case cases[] = {
        {"plain", true, QStringLiteral("Message Sent"), false, QString(), QStringLiteral("Message Sent"), {}},
        {"with button", true, QStringLiteral("Send Message Error"), true, QString(),
         QStringLiteral("Send Message Error"), withButton},
        {"named button",
         true,
         QStringLiteral("x"),
         true,
         QStringLiteral("Open"),
         QStringLiteral("x"),
         {QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("view"), QStringLiteral("Open")}},
        {"markup escaped",
         true,
         QStringLiteral("<b>bob</b> & <a href=\"x\">"),
         false,
         QString(),
         QStringLiteral("&lt;b&gt;bob&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;"),
         {}},
        {"server without markup",
         false,
         QStringLiteral("<b>bob</b> & co"),
         false,
         QString(),
         QStringLiteral("<b>bob</b> & co"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new pair for each case, so the list starts empty and a size of 1 means the
        // notification just presented.
        Notifier n(c.serverReadsMarkup ? QStringList{QStringLiteral("body-markup")}
                                       : QStringList{QStringLiteral("body")});
        LocalNotification notification;
        notification.alertBody = c.body;
        notification.hasAction = c.hasAction;
        notification.alertAction = c.action;
        n.client.presentNow(notification);
        ASSERT_TRUE(ptest::waitUntil([&] { return n.server.shown().size() == 1; }));
        const FakeNotificationServer::Shown& shown = n.server.shown()[0];
        EXPECT_EQ(shown.body, c.sentBody);
        EXPECT_EQ(shown.actions, c.actions);
        EXPECT_EQ(shown.summary, QStringLiteral("Pellune IM"));
        EXPECT_EQ(shown.appName, QStringLiteral("Pellune IM"));
        EXPECT_EQ(shown.hints.value(QStringLiteral("suppress-sound")), QVariant(true)) << "we play the sound";
        EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")), QVariant(QStringLiteral("pellune")));
    }

    // Sound and badge take effect even without text, which raises no bubble at all.
    Notifier n;
    ApplicationBadge badge;
    n.client.setBadge(&badge);
    // The list of played sounds is static and may still hold sounds from earlier in the same
    // process.
    SystemSounds::clearPlayed();
    LocalNotification silent;
    silent.soundName = QStringLiteral("default_sent.caf");
    silent.applicationIconBadgeNumber = 4;
    n.client.presentNow(silent);
    // Serves as a marker as well. Calls from one connection arrive in order, so had the silent
    // notification raised a bubble, that one would be at index 0 instead of "marker".
    LocalNotification unknownSound;
    unknownSound.soundName = QStringLiteral("../../etc/passwd");
    unknownSound.alertBody = QStringLiteral("marker");
    n.client.presentNow(unknownSound);
    ASSERT_TRUE(ptest::waitUntil([&] { return n.server.shown().size() == 1; }));
    EXPECT_EQ(n.server.shown()[0].body, QStringLiteral("marker")) << "the silent one raised nothing";
    // Two notifications named a sound and one was played: the name that climbs out of the folder
    // was turned down.
    ASSERT_EQ(SystemSounds::played().size(), 1u) << "a name outside the sounds plays nothing";
    EXPECT_EQ(SystemSounds::played()[0].name, QStringLiteral("default_sent.caf"));
    EXPECT_EQ(badge.number(), 4);
}

TEST(LocalNotificationsTest, CancelAllClosesOnlyOursIncludingOnesWhoseIdIsStillComing)
{
    ASSERT_FALSE(desktoptest::busAddress().isEmpty());
    Notifier n;
    QDBusConnection other = desktoptest::connectTo(QStringLiteral("other-program"));
    const uint foreign = raiseForeign(other);
    ASSERT_NE(foreign, 0u);

    LocalNotification notification;
    notification.alertBody = QStringLiteral("one");
    n.client.presentNow(notification);
    n.client.presentNow(notification);
    // Waits until both ids are known, so that the cancel meets two notifications with an id and
    // then one without.
    ASSERT_TRUE(ptest::waitUntil([&] { return n.client.shownIds().size() == 2; }));
    n.client.presentNow(notification);
    n.client.cancelAll(); // the third one's id has not come back yet
    notification.alertBody = QStringLiteral("after");
    n.client.presentNow(notification);

    // The server's records are then: 0 the foreign one, 1 to 3 the cancelled ones, 4 "after".
    // Three closed and one id left is the end state; both are awaited because closings and ids
    // travel separately.
    ASSERT_TRUE(ptest::waitUntil([&] {
        int closed = 0;
        for (const auto& s : n.server.shown())
            closed += s.closed ? 1 : 0;
        return closed == 3 && n.client.shownIds().size() == 1;
    }));
    ASSERT_EQ(n.server.shown().size(), 5u);
    EXPECT_FALSE(n.server.find(foreign)->closed) << "another program's notification stays";
    EXPECT_FALSE(n.server.shown()[4].closed) << "the one raised after the cancel stays";
    EXPECT_EQ(n.server.shown()[4].body, QStringLiteral("after"));
    // Qt keeps named connections for the whole process, and the next test opens this name again.
    QDBusConnection::disconnectFromBus(other.name());
}

TEST(LocalNotificationsTest, ActivationHandsBackTheUserInfoOfOurNotificationOnly)
{
    ASSERT_FALSE(desktoptest::busAddress().isEmpty());
    // Servers report a click on the bubble as "default" and one on the button as "view"; both have
    // to activate.
    for (const QString& key : {QStringLiteral("default"), QStringLiteral("view")}) {
        SCOPED_TRACE(key.toStdString());
        Notifier n;
        std::vector<QVariantMap> activated;
        n.client.setActivationHandler([&](const QVariantMap& info) { activated.push_back(info); });
        QDBusConnection other = desktoptest::connectTo(QStringLiteral("other-program"));
        const uint foreign = raiseForeign(other);

        LocalNotification notification;
        notification.alertBody = QStringLiteral("New Incoming Message");
        notification.hasAction = true;
        // The entry with an empty value is there to show that the map comes back whole, empty
        // values included.
        notification.userInfo = {{QStringLiteral("f"), QStringLiteral("aim:me/bob")},
                                 {QStringLiteral("r"), QString()}};
        n.client.presentNow(notification);
        // An ActionInvoked signal carries only the id, so the client has to know its own before
        // the signals are sent.
        ASSERT_TRUE(ptest::waitUntil([&] { return n.client.shownIds().size() == 1; }));
        const uint ours = n.client.shownIds().first();

        // Signals of one sender arrive in order: when ours has come, the others have too.
        n.server.invokeAction(foreign, key);
        // The foreign id has a valid key and this one a valid id with an unknown key, so each
        // check is tested by itself. Only the third signal may count, which makes the expected
        // size 1.
        n.server.invokeAction(ours, QStringLiteral("something-else"));
        n.server.invokeAction(ours, key);
        ASSERT_TRUE(ptest::waitUntil([&] { return !activated.empty(); }));
        ASSERT_EQ(activated.size(), 1u);
        EXPECT_EQ(activated[0], notification.userInfo);
        QDBusConnection::disconnectFromBus(other.name());
    }
}
