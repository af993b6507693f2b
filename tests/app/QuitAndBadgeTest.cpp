// Quitting logs out or detaches and saves, so the next launch starts offline or re-attaches; the
// unread total and network activity show on the application's badge.
#include "LifecycleTestSupport.h"

#include "model/Chat.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/ApplicationBadge.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Screenshot.h"
#include "shell/PelluneSplitViewController.h"

#include <QWidget>

namespace {

using ltest::LifecycleTest;

// Reads the account from the archive on disk, not from the running model, so a check sees what the
// next launch will load. A root that cannot be decoded is replaced by an empty ArchiveValue, and
// an unknown key gives null, so callers assert the result before using it.
std::shared_ptr<UserAccount> savedAccount(const QString& key)
{
    const auto accounts =
        KeyedUnarchiver::fromData(ptest::readFile(PelluneDelegate::path(QStringLiteral("pelluneIMAccounts"))))
            .decodeRoot()
            .value_or(ArchiveValue())
            .toObjectList<UserAccount>();
    for (const auto& account : accounts)
        if (account->key() == key)
            return account;
    return nullptr;
}

// Takes each timeout through a quit and a second launch. The cases differ in the closing call, in
// the saved online flag and in whether the second launch listens under the old session token.
TEST_F(LifecycleTest, QuittingLogsOutOnlyForMinusOneElseDetachesAndTheNextLaunchReattaches)
{
    struct Case {
        const char* name;
        const char* sessionTimeout;
        bool logsOut;
    } cases[] = {
        {"\"-1\": log out on exit", "-1", true},
        {"120 minutes: detach", "120", false},
        // Only "-1" logs out; 0 is no choice of the setting and stands for the default.
        {"0: the default, detach", "0", false},
    };
    const QString alice = QStringLiteral("aim:alice");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        clearDocuments();
        // The checks after the quit expect exact totals of 0 and 1, so calls counted in the
        // previous case would break them.
        sim.clearCalls();
        setPreference(QStringLiteral("sessionTimeout"), QString::fromLatin1(c.sessionTimeout));
        seedAccounts({alice}, true);
        launch();
        ASSERT_TRUE(waitSignedOn(alice));
        // Kept because a listen carrying this same token is what later proves a re-attach.
        const QString token = sim.lastSessionToken();

        delegate->applicationWillTerminate();
        EXPECT_TRUE(delegate->isTerminating());
        // One of the two calls goes out, not both: "-1" gives disconnect 1 and deattach 0, while
        // "120" and "0" give 0 and 1. There is no wait here, so the call must have reached the
        // simulator by the time applicationWillTerminate() returns.
        EXPECT_EQ(sim.callCount(QStringLiteral("disconnect")), c.logsOut ? 1 : 0);
        EXPECT_EQ(sim.callCount(QStringLiteral("deattach")), c.logsOut ? 0 : 1);
        const auto saved = savedAccount(alice);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->online(), !c.logsOut) << "saved as it will start";
        EXPECT_TRUE(QFileInfo::exists(archivePath(QStringLiteral("pelluneIMNetwork"))));

        restart();
        // These baselines are taken before the second launch, so that its calls can be told from
        // those of the first.
        const int signons = sim.callCount(QStringLiteral("signon"));
        const qsizetype callsBefore = sim.receivedCalls().size();
        launch();
        if (c.logsOut) {
            EXPECT_TRUE(ptest::waitUntil([&] {
                return logText().contains(QLatin1String("not logged in, starting in offline mode"));
            }));
            EXPECT_FALSE(user().existingUserAccountFromKey(alice)->online());
        } else {
            ASSERT_TRUE(waitSignedOn(alice));
            EXPECT_TRUE(ptest::waitUntil(
                [&] {
                    // The first launch listened under the same token, so its calls are cut off
                    // here; otherwise they alone would satisfy the search.
                    const QList<SimCall> calls = sim.receivedCalls().mid(callsBefore);
                    return std::any_of(calls.cbegin(), calls.cend(), [&](const SimCall& call) {
                        return call.name == QLatin1String("listen") && call.token == token;
                    });
                },
                kLimit))
                << "the saved session goes on";
        }
        // Holds for both branches: an offline start asks for no session, and a re-attached one
        // continues the old session.
        EXPECT_EQ(sim.callCount(QStringLiteral("signon")), signons);
    }
}

TEST_F(LifecycleTest, TheUnreadTotalAndNetworkActivityShowOnTheBadge)
{
    launch();
    ApplicationBadge* badge = app()->badge();
    ASSERT_TRUE(badge);
    QWidget* window = delegate->window()->widget();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pellune IM"));

    seedAccounts({QStringLiteral("aim:alice")}, true);
    restart();
    launch();
    ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
    // Fetched again because the earlier pointer belongs to the launch before restart(). The badge
    // pointer is used on, so the badge has to outlive a restart.
    window = delegate->window()->widget();
    for (const char* text : {"one", "two"})
        sim.runEvent(QStringLiteral("aim:alice"), SimEvent{.kind = SimEvent::Kind::Message,
                                                           .from = QStringLiteral("carol"),
                                                           .text = QString::fromLatin1(text)});
    ASSERT_TRUE(ptest::waitUntil([&] { return badge->number() == 2; }, kLimit));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("(2) Pellune IM"));
    // The launcher gets its own wait, as its update may follow the badge number. The empty() test
    // must stay first, since back() needs at least one update.
    ASSERT_TRUE(ptest::waitUntil([&] {
        return !launcher->updates().empty() &&
               launcher->updates().back().properties.value(QStringLiteral("count")).toLongLong() == 2;
    }));
    EXPECT_EQ(launcher->updates().back().uri, ApplicationBadge::launcherUri());

    // Read: the badge goes.
    chatWith(QStringLiteral("carol"))->markRead();
    ASSERT_TRUE(ptest::waitUntil([&] { return badge->number() == 0; }, kLimit));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pellune IM"));

    // Network activity: the mark in the window's top right corner turns while reconnecting.
    const auto mark = badge->activityMark();
    ASSERT_EQ(mark->superview(), delegate->splitViewController()->view().get());
    // The left edge of the mark must lie within the last 40 units of the view's width: in a view
    // 1000 wide, x has to be above 960.
    EXPECT_GT(mark->frame().x(), delegate->splitViewController()->view()->bounds().width() - 40);
    // Posting the notification is enough, no connection needs to break. The checks follow without
    // a wait, so the badge has to react while post() runs.
    ServerConnectionStateNotification.post({}, Server::ConnectionError);
    EXPECT_TRUE(badge->isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(mark->isAnimating());
    ServerConnectionStateNotification.post({}, Server::ConnectionGood);
    EXPECT_FALSE(badge->isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(mark->isAnimating());
}

} // namespace
