/*
 * Checks which sounds AlertUtils plays and how far apart, using a clock and an active flag held by
 * the fixture so that no test has to wait. A test moves the time, asks for an alert and reads the
 * names from the list of played sounds. Changed settings are written to the user defaults and the
 * preferences invalidated; after changing sound names the tests also call refreshAlertSounds().
 */
#include "foundation/Preferences.h"
#include "platform/core/SteadyClock.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/SystemSounds.h"
#include "shell/AlertUtils.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

class AlertUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reads the field at each call, so adding to now is enough to move the time.
        SteadyClock::setForTests([this] { return now; });
        AlertUtils::setApplicationActiveQuery([this] { return active; });
        AlertUtils::onApplicationLaunched();
        // Empties the list after the launch call, so that nothing played during it counts as heard
        // by a test.
        SystemSounds::clearPlayed();
    }
    void TearDown() override
    {
        AlertUtils::onApplicationShutdown();
        // Both functions capture the fixture and would point to a dead object if they stayed
        // installed after it.
        SteadyClock::setForTests({});
        AlertUtils::setApplicationActiveQuery({});
    }
    void set(const char* key, const QVariant& value)
    {
        UserDefaults::standardUserDefaults().setObject(value, QString::fromLatin1(key));
        Preferences::invalidate();
    }
    // Reading also empties the list, so each check sees only what was played since the previous
    // one.
    QStringList heard()
    {
        QStringList out;
        for (const auto& p : SystemSounds::played())
            out << p.name;
        SystemSounds::clearPlayed();
        return out;
    }

    double now = 1000;
    bool active = true;
};

} // namespace

TEST_F(AlertUtilsTest, SentSoundsKeepASecondApart)
{
    AlertUtils::playSentAlert();
    now += 0.5;
    AlertUtils::playSentAlert();
    // The time is now 1001.2, which is 1.2 after the first sound but only 0.7 after the refused
    // one. It plays, so a refused alert does not start the gap again.
    now += 0.7;
    AlertUtils::playSentAlert();
    EXPECT_EQ(heard(), QStringList({QStringLiteral("default_sent.caf"), QStringLiteral("default_sent.caf")}));
    set("soundOnSend", false);
    // Well past the gap, so the silence can only come from the setting.
    now += 5;
    AlertUtils::playSentAlert();
    EXPECT_TRUE(heard().isEmpty());
}

TEST_F(AlertUtilsTest, ReceivedAlertsKeepFiveSecondsApartAndFollowTheSettings)
{
    set("vibrateOn", true);
    AlertUtils::playReceivedAlert();
    now += 2;
    AlertUtils::playReceivedAlert();
    now += 2;
    AlertUtils::playReceivedAlert();
    EXPECT_EQ(heard(), QStringList({QStringLiteral("vibrate"), QStringLiteral("default_received.caf")}));
    // Exactly 1005 against a first alert at 1000: the limit itself is enough, and the refused
    // alerts at 1002 and 1004 did not push it back.
    now += 1;
    AlertUtils::playReceivedAlert();
    EXPECT_EQ(heard().size(), 2) << "five seconds after the first";

    // Only vibration with receive sounds off while active; the background sound while not.
    set("soundOnReceive", false);
    now += 10;
    AlertUtils::playReceivedAlert();
    EXPECT_EQ(heard(), QStringList({QStringLiteral("vibrate")}));
    active = false;
    now += 10;
    AlertUtils::playReceivedAlert();
    // The background sound is heard although receive sounds are still off.
    EXPECT_EQ(heard(), QStringList({QStringLiteral("vibrate"), QStringLiteral("default_received.caf")}));

    // Ringer off: no background sound, so the received sound (when on) plays even in the background.
    set("ringerWhenInactive", QStringLiteral("off"));
    set("soundOnReceive", true);
    set("vibrateOn", false);
    AlertUtils::refreshAlertSounds();
    EXPECT_EQ(AlertUtils::receivedInactiveId(), SystemSounds::kNone);
    now += 10;
    AlertUtils::playReceivedAlert();
    EXPECT_EQ(heard(), QStringList({QStringLiteral("default_received.caf")}));

    set("ringerWhenInactive", QStringLiteral("pop.caf"));
    set("soundThemePrefix", QStringLiteral("aim"));
    AlertUtils::refreshAlertSounds();
    now += 10;
    AlertUtils::playReceivedAlert();
    // Receive sounds are on here too, yet one name is heard: in the background the inactive sound
    // replaces the received one instead of adding to it.
    EXPECT_EQ(heard(), QStringList({QStringLiteral("pop.caf")}));
    AlertUtils::testSendSound();
    AlertUtils::playScrollPullArmedSound();
    AlertUtils::playScrollPullDisarmedSound();
    AlertUtils::playScrollRefreshSound();
    // The theme prefix changes the sent sound's name, while the scroll sounds keep theirs.
    EXPECT_EQ(heard(), QStringList({QStringLiteral("aim_sent.caf"), QStringLiteral("scroll_down.caf"),
                                    QStringLiteral("scroll_up.caf"), QStringLiteral("scroll_refresh.caf")}));
    // A theme without files gives no sounds and no failures.
    set("soundThemePrefix", QStringLiteral("missing"));
    AlertUtils::refreshAlertSounds();
    EXPECT_EQ(AlertUtils::sentId(), SystemSounds::kNone);
    now += 10;
    AlertUtils::playSentAlert();
    EXPECT_TRUE(heard().isEmpty());
}
