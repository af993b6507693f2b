/*
 * Checks that registering for push notifications ends in the error callback, delivered from the
 * event loop and only while the caller's Lifetime exists.
 */
#include "platform/desktop/PushRegistration.h"
#include "platform/core/Lifetime.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(PushRegistrationTest, FailsOnALaterTurnAndNeverGivesAToken)
{
    Lifetime owner;
    int tokens = 0;
    QStringList errors;
    PushRegistration::registerForRemoteNotifications(
        owner, [&](const QByteArray&) { ++tokens; }, [&](const QString& error) { errors << error; });
    EXPECT_TRUE(errors.isEmpty()) << "not while the caller is still running";
    ASSERT_TRUE(ptest::waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("push notifications are not available on the desktop")});
    EXPECT_EQ(tokens, 0);

    // A caller that went away hears nothing: its answer, due first, is dropped.
    bool goneHeard = false;
    {
        Lifetime gone;
        // The Lifetime ends with this block, before the event loop has had a turn to deliver the
        // answer.
        PushRegistration::registerForRemoteNotifications(gone, {}, [&](const QString&) { goneHeard = true; });
    }
    PushRegistration::registerForRemoteNotifications(owner, {},
                                                     [&](const QString& error) { errors << error; });
    // One error is left from the first call, so 2 means the last request was answered. The dropped
    // one was queued before it and has had its turn.
    ASSERT_TRUE(ptest::waitUntil([&] { return errors.size() == 2; }));
    EXPECT_FALSE(goneHeard);
}
