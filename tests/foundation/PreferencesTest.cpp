/*
 * Checks how Preferences turns stored user defaults into typed settings: what it returns for an
 * absent key, which stored texts it accepts and when it falls back. The tests write to
 * UserDefaults and read through the getters. Because Preferences keeps values it has read, a write
 * may stay unseen until invalidate(); put() joins both steps, while the cache test writes directly
 * in order to see the old value. The stored keys are cleared before and after each test, as the
 * tests share one set of defaults.
 */
#include "foundation/Preferences.h"

#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <climits>

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    static void clear()
    {
        UserDefaults& d = UserDefaults::standardUserDefaults();
        for (const QString& key : d.dictionaryRepresentation().keys())
            d.removeObjectForKey(key);
        // Removing the keys is not enough: values read earlier would still come from the cache.
        Preferences::invalidate();
    }
    // Stores one value and drops the cache, so that the next getter call reads it. Other keys stay
    // as they are, so several calls build up a combination of settings.
    static void put(const char* key, const QVariant& value)
    {
        UserDefaults::standardUserDefaults().setObject(value, QString::fromLatin1(key));
        Preferences::invalidate();
    }
};

} // namespace

TEST_F(PreferencesTest, DefaultsWhenAbsent)
{
    EXPECT_FALSE(Preferences::isAlertOnBackgroundSend());
    EXPECT_EQ(Preferences::subsequentMessageLoadCount(), 50);
    EXPECT_EQ(Preferences::initialMessageLoadCount(), 25);
    EXPECT_TRUE(Preferences::isShowBuddyIconInChat());
    EXPECT_TRUE(Preferences::isMetaChatEnabled());
    EXPECT_TRUE(Preferences::isPopupOnEveryPushMessage());
    EXPECT_EQ(Preferences::statusIconTheme(), QStringLiteral("shapes"));
    EXPECT_TRUE(Preferences::isUsingShapesForStatus());
    EXPECT_FALSE(Preferences::isUsingExchangeWorkaroundForMeta());
    EXPECT_EQ(Preferences::colorScheme(), QStringLiteral("default"));
    EXPECT_EQ(Preferences::ringerSound(), QStringLiteral("theme"));
    EXPECT_TRUE(Preferences::isPreviewEnabledForPushAlerts());
    EXPECT_TRUE(Preferences::isMetaView());
    EXPECT_TRUE(Preferences::isSaveCameraPicToPhotoRoll());
    EXPECT_EQ(Preferences::outgoingBubbleColor(), QStringLiteral("green"));
    EXPECT_EQ(Preferences::incomingBubbleColor(), QStringLiteral("gray"));
    EXPECT_EQ(Preferences::shakeSensitivity(), 2.0);
    EXPECT_FALSE(Preferences::isAttemptNativeSendFileFirst());
    EXPECT_EQ(Preferences::soundThemePrefix(), QStringLiteral("default"));
    EXPECT_TRUE(Preferences::isEnableEmoticons());
    EXPECT_FALSE(Preferences::isExcludeDisconnectsOnPush());
    EXPECT_TRUE(Preferences::isKeyboardAutocapitalization());
    EXPECT_TRUE(Preferences::isKeyboardAutocorrect());
    EXPECT_TRUE(Preferences::pushEmailNotificationAddress().isNull());
    EXPECT_EQ(Preferences::pushAlertType(), QStringLiteral("pns"));
    EXPECT_TRUE(Preferences::isPushByPNS());
    EXPECT_EQ(Preferences::autoAwayMessage(), QStringLiteral("Away from the computer..."));
    EXPECT_EQ(Preferences::autoAwayMinutes(), 0);
    EXPECT_FALSE(Preferences::isAutoAway());
    EXPECT_EQ(Preferences::chatScreenBackground(), QStringLiteral("wallpaper_honeycomb.jpg"));
    EXPECT_FALSE(Preferences::isUsingFlipForChatTransition());
    EXPECT_EQ(Preferences::sessionTimeoutMinutes(), 120);
    // Derived from the minutes above: 120 * 60 = 7200 seconds.
    EXPECT_EQ(Preferences::sessionTimeout(), 7200.0);
    EXPECT_FALSE(Preferences::isLogoutOnExit());
    EXPECT_EQ(Preferences::maxUnreadMessageCountInChatList(), 1);
    EXPECT_EQ(Preferences::tableCellDividerStyleName(), QStringLiteral("Lines"));
    EXPECT_FALSE(Preferences::isUsingAlternatingColors());
    // An absent level gives 3, whereas a stored text that is no number gives 2, as the next test
    // shows.
    EXPECT_EQ(Preferences::logLevel(), 3);
    EXPECT_EQ(Preferences::sortBy(), QStringLiteral("displayName"));
    EXPECT_EQ(Preferences::skinName(), QStringLiteral("Zol2"));
    EXPECT_EQ(Preferences::bootstrapUrl(), Preferences::defaultBootstrapUrl());
    EXPECT_TRUE(Preferences::isAllowLandscape());
    EXPECT_FALSE(Preferences::isVibrateOn());
    EXPECT_TRUE(Preferences::isSoundOnReceive());
    EXPECT_TRUE(Preferences::isSoundOnSend());
    EXPECT_FALSE(Preferences::isHideOfflineBuddies());
    EXPECT_TRUE(Preferences::isBuddyListGrouped());
    // Built from two other defaults: the ringer sound "theme" selects the sound theme prefix
    // "default", to which "_received.caf" is added.
    EXPECT_EQ(Preferences::soundForBackgroundNotificationFor(), QStringLiteral("default_received.caf"));
    EXPECT_FALSE(Preferences::failoverUrl().isEmpty());
}

TEST_F(PreferencesTest, StoredTextsFollowTheReadersRules)
{
    // The message counts turn "0", "lots" and "-5" into INT_MAX. The session timeout treats "0"
    // like an absent value and returns 120, but keeps -1. For logLevel and maxUnreadInMulti a
    // stored "0" is a real value and does not give their defaults, 3 and 1.
    struct IntCase {
        const char* key;
        QVariant stored;
        // The getters need no object, so a plain function pointer can hold each of them and one
        // loop serves rows for different settings.
        int (*getter)();
        int expected;
    } intCases[] = {
        {"initialMessageLoadCount", QStringLiteral("0"), &Preferences::initialMessageLoadCount, INT_MAX},
        {"initialMessageLoadCount", QStringLiteral("lots"), &Preferences::initialMessageLoadCount, INT_MAX},
        {"initialMessageLoadCount", QStringLiteral("100"), &Preferences::initialMessageLoadCount, 100},
        {"subsequentMessageLoadCount", QStringLiteral("-5"), &Preferences::subsequentMessageLoadCount, INT_MAX},
        {"sessionTimeout", QStringLiteral("0"), &Preferences::sessionTimeoutMinutes, 120},
        {"sessionTimeout", QStringLiteral("-1"), &Preferences::sessionTimeoutMinutes, -1},
        {"sessionTimeout", QStringLiteral("1440"), &Preferences::sessionTimeoutMinutes, 1440},
        {"logLevel", QStringLiteral("abc"), &Preferences::logLevel, 2},
        {"logLevel", QStringLiteral("0"), &Preferences::logLevel, 0},
        {"logLevel", QStringLiteral(" 4 "), &Preferences::logLevel, 4},
        {"autoAwayMinutes", QStringLiteral("2147483647"), &Preferences::autoAwayMinutes, INT_MAX},
        {"maxUnreadInMulti", QStringLiteral("0"), &Preferences::maxUnreadMessageCountInChatList, 0},
    };
    for (const IntCase& c : intCases) {
        put(c.key, c.stored);
        EXPECT_EQ(c.getter(), c.expected) << c.key << " = " << c.stored.toString().toStdString();
    }

    put("sessionTimeout", QStringLiteral("-1"));
    // -1 minute times 60 gives -60 seconds. The same stored value makes isLogoutOnExit() true,
    // which is false for the default of 120.
    EXPECT_EQ(Preferences::sessionTimeout(), -60.0);
    EXPECT_TRUE(Preferences::isLogoutOnExit());

    struct DoubleCase {
        QVariant stored;
        double expected;
    } shake[] = {{0.5, 2.0}, {1, 1.0}, {QStringLiteral("3.5"), 3.5}};
    // 0.5 is refused in favour of the default 2.0, while 1 is accepted. An integer and a text are
    // converted to double. Exact comparison works because these numbers have exact binary forms.
    for (const DoubleCase& c : shake) {
        put("shakeSensitivity", c.stored);
        EXPECT_EQ(Preferences::shakeSensitivity(), c.expected);
    }
}

TEST_F(PreferencesTest, BootstrapUrlIsTrimmedAndFallsBack)
{
    // White space is removed as well as trailing slashes, even when both are mixed: the row ending
    // in "// \n" loses the line end, the space and both slashes. "/" and the blank text have
    // nothing left after that, so they give the default.
    struct Case {
        const char* stored;
        QString expected;
    } cases[] = {
        {" http://relay.example:8080/ ", QStringLiteral("http://relay.example:8080")},
        {"http://relay.example// \n", QStringLiteral("http://relay.example")},
        {"/", Preferences::defaultBootstrapUrl()},
        {"   ", Preferences::defaultBootstrapUrl()},
    };
    for (const Case& c : cases) {
        put("bootstrapUrl", QString::fromLatin1(c.stored));
        EXPECT_EQ(Preferences::bootstrapUrl(), c.expected) << c.stored;
    }
}

TEST_F(PreferencesTest, CachedValuesWaitForInvalidate)
{
    // This read caches the default although nothing is stored, so the false written next stays
    // unseen until invalidate().
    EXPECT_TRUE(Preferences::isSoundOnSend());
    // Written without put(), which would drop the very cache that is tested here.
    UserDefaults::standardUserDefaults().setBool(false, QStringLiteral("soundOnSend"));
    UserDefaults::standardUserDefaults().setString(QStringLiteral("aim"), QStringLiteral("soundThemePrefix"));
    EXPECT_TRUE(Preferences::isSoundOnSend());
    // This test has not asked for the prefix before, so "aim" is found now and then kept: the
    // later "msn" shows only after invalidate().
    EXPECT_EQ(Preferences::soundThemePrefix(), QStringLiteral("aim"))
        << "an absent text key is read again at every call";
    UserDefaults::standardUserDefaults().setString(QStringLiteral("msn"), QStringLiteral("soundThemePrefix"));
    EXPECT_EQ(Preferences::soundThemePrefix(), QStringLiteral("aim"));
    Preferences::invalidate();
    EXPECT_FALSE(Preferences::isSoundOnSend());
    EXPECT_EQ(Preferences::soundThemePrefix(), QStringLiteral("msn"));
}

TEST_F(PreferencesTest, SoundsPushAddressAndChatBackground)
{
    // A file name is returned as it stands, "theme" is built from the theme prefix, and "off"
    // gives a null text.
    put("ringerWhenInactive", QStringLiteral("pop.caf"));
    EXPECT_EQ(Preferences::soundForBackgroundNotificationFor(), QStringLiteral("pop.caf"));
    put("ringerWhenInactive", QStringLiteral("theme"));
    put("soundThemePrefix", QStringLiteral("aim"));
    EXPECT_EQ(Preferences::soundForBackgroundNotificationFor(), QStringLiteral("aim_received.caf"));
    put("ringerWhenInactive", QStringLiteral("off"));
    EXPECT_TRUE(Preferences::soundForBackgroundNotificationFor().isNull());

    put("pushEmailAddress", QStringLiteral(" ann@example.org "));
    EXPECT_TRUE(Preferences::pushEmailNotificationAddress().isNull()) << "push type is pns";
    // Once the push type is "email" the stored address appears, trimmed. The sample address counts
    // as none even with that type.
    put("notification", QStringLiteral("email"));
    EXPECT_EQ(Preferences::pushEmailNotificationAddress(), QStringLiteral("ann@example.org"));
    put("pushEmailAddress", Preferences::samplePushEmailAddress());
    EXPECT_TRUE(Preferences::pushEmailNotificationAddress().isNull());

    Preferences::setChatScreenBackground(QStringLiteral("wallpaper_blue.jpg"));
    // No invalidate() stands between setter and getter, so the setter itself has to make the new
    // value visible.
    EXPECT_EQ(Preferences::chatScreenBackground(), QStringLiteral("wallpaper_blue.jpg"));
    // After the shared defaults are reset, the value is read under its raw key, past the
    // Preferences cache, to show that the setter really stored it.
    UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("chatBackground")),
              QStringLiteral("wallpaper_blue.jpg"));

    put("statusIcons", QStringLiteral("lights"));
    put("tableCellDividerStyle", QStringLiteral("Alternating Colors"));
    put("sendFilePreference", QStringLiteral("directpreferred"));
    EXPECT_FALSE(Preferences::isUsingShapesForStatus());
    EXPECT_TRUE(Preferences::isUsingAlternatingColors());
    EXPECT_TRUE(Preferences::isAttemptNativeSendFileFirst());
}
