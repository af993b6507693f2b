// Moving the session to a new relay address, the sign-on spinner gate and the connecting overlay.
#include "AlertAnswering.h"
#include "DelegateTestSupport.h"

#include "platform/ui/Screenshot.h"
#include "shell/ConnectingOverlay.h"
#include "shell/LoginSpinnerGate.h"
#include "shell/ReloginHandler.h"
#include "shell/RoundedBackgroundView.h"

using namespace dtest;

namespace {
// Two relay simulators take part: the inherited `sim`, where the session starts, and `other`,
// which stands for the new address. A test seeds one account, launches the delegate, moves the
// preference or starts a sign-on, and then judges the outcome by the calls each relay counted and
// by the state of the delegate's overlay. Things that should happen are waited for; things that
// should not are checked after spinning the run loop for a while, since a late call would
// otherwise go unseen.
const QString kAlice = QStringLiteral("aim:alice");
} // namespace

class ReloginAndSpinnerTest : public DelegateTest {
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        other.loadScenario(makeScenario());
        ASSERT_TRUE(other.start());
        // The delay is a static setting, so it reaches handlers the tests create later; TearDown
        // sets it to 0 again.
        ReloginHandler::setLoginDelay(0.2);
    }
    void TearDown() override
    {
        ReloginHandler::setLoginDelay(0);
        DelegateTest::TearDown();
        // Stopped last, so the new relay still runs while the base class tears down a test that
        // may have signed on there.
        other.stop();
    }

    std::shared_ptr<UserAccount> alice() const { return user().existingUserAccountFromKey(kAlice); }
    bool overlayShowing() const
    {
        // A delegate without an overlay counts as not showing one, so this can be asked before any
        // spinner was started.
        return delegate->connectingOverlay() && delegate->connectingOverlay()->isShowing();
    }
    void moveRelayTo(const RelaySim& to)
    {
        const auto changes = [] { return logText().count(QLatin1String("NSUserDefaults CHANGED")); };
        // The count before the change is the baseline: log lines of earlier preference changes
        // must not end the wait. A time-out here fails the test but returns only from this helper,
        // so the calling test runs on.
        const qsizetype before = changes();
        setPreference(QStringLiteral("bootstrapUrl"), to.bootstrapUrl());
        ASSERT_TRUE(ptest::waitUntil([&] { return changes() > before; }));
    }

    // The relay the user moves to.
    RelaySim other;
};

TEST_F(ReloginAndSpinnerTest, PromptNamesTheNewAddressAndNoDoesNothing)
{
    seedAccounts({kAlice}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(kAlice));
    moveRelayTo(other);
    ReloginHandler::create()->promptForRelogin();
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Server"));
    EXPECT_EQ(
        ptest::showingAlert()->message(),
        QStringLiteral(
            "Server change will not take effect until after reconnect. Do you want to reconnect now to %1 ?")
            .arg(other.bootstrapUrl()));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("No")));
    // Longer than the 0.2 s login delay, so a relogin started in spite of the answer would show in
    // the counts.
    ptest::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(sim.callCount(QStringLiteral("disconnect")), 0);
    EXPECT_EQ(other.callCount(QStringLiteral("signon")), 0);
}

TEST_F(ReloginAndSpinnerTest, YesWithNoAccountOnlineDoesNothing)
{
    seedAccounts({kAlice}, false);
    launch();
    moveRelayTo(other);
    ReloginHandler::create()->promptForRelogin();
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Yes")));
    ptest::spin(std::chrono::milliseconds(300));
    // Both relays are counted, as the handler must neither sign the offline account on at the new
    // address nor fall back to the old one.
    EXPECT_EQ(other.callCount(QStringLiteral("signon")), 0);
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 0);
}

TEST_F(ReloginAndSpinnerTest, WithoutASocketTheAccountsSignOnAtTheNewAddressAtOnce)
{
    seedAccounts({kAlice}, false);
    launch();
    // Marked online with no session behind it: nothing to sign off.
    alice()->updateStatus(4, QString());
    // The old relay failed once; that address is no place for the new sign-on.
    SQL::store(QStringLiteral("lastSvrUrlOnErr"), sim.bootstrapUrl());
    moveRelayTo(other);
    auto handler = ReloginHandler::create();
    handler->startRelogin();
    // With no sign-off to wait for, the list is already empty when startRelogin returns; only the
    // sign-on's arrival at the relay is waited for.
    EXPECT_TRUE(handler->reloginAccounts().isEmpty());
    ASSERT_TRUE(ptest::waitUntil([&] { return other.callCount(QStringLiteral("signon")) == 1; }));
    EXPECT_TRUE(waitSignedOn(kAlice));
    // Zero here shows that the stored error address did not draw the sign-on back to the old
    // relay.
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 0);
    EXPECT_EQ(sim.callCount(QStringLiteral("disconnect")), 0);
}

TEST_F(ReloginAndSpinnerTest, WithASocketTheAccountsSignOffThenOnAtTheNewAddress)
{
    seedAccounts({kAlice}, true);
    launch();
    ASSERT_TRUE(waitSignedOn(kAlice));
    moveRelayTo(other);
    // The handler is not kept by the caller, yet the sign-off and the later sign-on must both
    // still follow.
    ReloginHandler::create()->startRelogin();
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("disconnect")) == 1; }));
    ASSERT_TRUE(ptest::waitUntil([&] { return other.callCount(QStringLiteral("signon")) == 1; }));
    EXPECT_TRUE(waitSignedOn(kAlice));
    // The account must belong to the session the new relay handed out last, not to the one it had
    // before the move.
    EXPECT_EQ(other.sessionOfAccount(kAlice), other.lastSessionToken());
}

TEST_F(ReloginAndSpinnerTest, SpinnerShowsOnlyForASignOnThatOutlastsTheDelay)
{
    seedAccounts({kAlice}, false);
    launch();
    Server& server = *delegate->server();

    // Reported before the delay: never shown.
    auto quick = LoginSpinnerGate::signOn(server, {alice()}, 4, QString(), 30.0);
    // With a delay of 30 s the report arrives long before the spinner is due, so the gate finishes
    // without ever starting it.
    ASSERT_TRUE(ptest::waitUntil([&] { return quick->isTaskDone(); }));
    EXPECT_FALSE(quick->isSpinnerStarted());
    EXPECT_FALSE(overlayShowing());
    ASSERT_TRUE(waitSignedOn(kAlice));

    // Nothing left to sign on: nothing was sent, so there is no report to wait for.
    auto none = LoginSpinnerGate::signOn(server, {alice()}, 4, QString(), 0);
    EXPECT_TRUE(none->isTaskDone());
    // A delay of 0 would let the spinner start on an early run-loop turn; the spin gives it that
    // chance before the checks.
    ptest::spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(none->isSpinnerStarted());
    EXPECT_FALSE(overlayShowing());
}

TEST_F(ReloginAndSpinnerTest, SpinnerOfASlowSignOnComesDownWithItsReport)
{
    seedAccounts({kAlice}, false);
    launch();
    // The sign-on goes over HTTP: unanswered, it ends with the request's time-out.
    HttpConnection::setRequestTimeout(1.0);
    sim.dropAnswer(QStringLiteral("signon"));
    auto slow = LoginSpinnerGate::signOn(*delegate->server(), {alice()}, 4, QString(), 0);
    // The delay of 0 brings the overlay up while the dropped request is still open, which leaves
    // about a second to inspect it.
    ASSERT_TRUE(ptest::waitUntil([&] { return overlayShowing(); }));
    EXPECT_EQ(delegate->connectingOverlay()->text(), QStringLiteral("Connecting..."));
    EXPECT_TRUE(delegate->connectingOverlay()->isTurning());
    Screenshot::save(*delegate->window(), QStringLiteral("connecting-overlay"));
    ASSERT_TRUE(ptest::waitUntil([&] { return slow->isTaskDone(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(overlayShowing());
    // An alert may follow the failed sign-on. It is answered if it comes, but its absence is no
    // failure.
    if (ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }))
        ptest::answerAlert(QStringLiteral("OK"));
}

TEST_F(ReloginAndSpinnerTest, SpinnerOfAGateThatGoesAwayComesDownWithIt)
{
    seedAccounts({kAlice}, false);
    launch();
    auto gate = LoginSpinnerGate::create();
    gate->startSpinner();
    EXPECT_TRUE(overlayShowing());
    // This drops the test's reference with the spinner still running; no report or stop call
    // follows, so the gate's end alone must take the overlay down.
    gate.reset();
    EXPECT_FALSE(overlayShowing());
}

TEST_F(ReloginAndSpinnerTest, ConnectionStatesDriveTheOverlay)
{
    seedAccounts({kAlice}, false);
    launch();
    // Posting the state directly drives the delegate without any real connection having to fail or
    // recover.
    const auto post = [](std::int32_t state) { ServerConnectionStateNotification.post({}, state); };
    post(Server::ConnectionError);
    EXPECT_TRUE(delegate->isNetworkActivityIndicatorVisible());
    // An error alone turns on the activity indicator; the overlay waits for the relogin state.
    EXPECT_FALSE(overlayShowing());
    post(Server::ConnectionRelogin);
    EXPECT_TRUE(overlayShowing());
    EXPECT_EQ(delegate->connectingOverlay()->text(), QStringLiteral("Connecting..."));
    const QRectF frame = delegate->connectingOverlay()->container()->frame();
    // Centred across the window and 80 points down: in a window 1024 wide the left edge would be
    // (1024 - 110) / 2 = 457.
    EXPECT_EQ(frame, QRectF((delegate->window()->bounds().width() - 110) / 2, 80, 110, 110));
    post(Server::ConnectionGood);
    EXPECT_FALSE(overlayShowing());
    // The good state ends both signs, including the indicator that the earlier error switched on.
    EXPECT_FALSE(delegate->isNetworkActivityIndicatorVisible());

    // Done with a text: the checkmark shows, then the overlay goes.
    delegate->startGlobalSpinner(QStringLiteral("Saving..."));
    delegate->stopGlobalSpinner(QStringLiteral("Saved"));
    EXPECT_TRUE(overlayShowing());
    EXPECT_FALSE(delegate->connectingOverlay()->isTurning());
    EXPECT_EQ(delegate->connectingOverlay()->text(), QStringLiteral("Saved"));
    // No further call is made, so the overlay has to hide by itself after the text was shown.
    EXPECT_TRUE(ptest::waitUntil([&] { return !overlayShowing(); }));
}
