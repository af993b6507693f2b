/*
 * Feeds numbers and busy states to the application badge and checks what comes out: the window
 * title, the update sent to the launcher over the bus, and the tray picture with its tool tip. The
 * title changes within the call and is compared at once, while the launcher update travels over
 * the bus and has to be waited for. The picture and tool tip are asked from the badge itself, so
 * no real tray is needed.
 */
#include "platform/desktop/ApplicationBadge.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Screenshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

#include "DesktopTestBus.h"
#include "LauncherListener.h"
#include "TestSupport.h"

TEST(ApplicationBadgeTest, NumberGoesBeforeTheTitleAndToTheLauncher)
{
    ASSERT_FALSE(desktoptest::busAddress().isEmpty());
    LauncherListener dock;
    ApplicationBadge badge;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pellune IM"));
    badge.setWindow(&window);

    struct Step {
        int number;
        QString title;
        qint64 count;
        bool visible;
    };
    const Step steps[] = {
        {3, QStringLiteral("(3) Pellune IM"), 3, true},
        {12, QStringLiteral("(12) Pellune IM"), 12, true},
        {0, QStringLiteral("Pellune IM"), 0, false},
        {-4, QStringLiteral("Pellune IM"), 0, false}, // as 0: no change, nothing sent
        {1, QStringLiteral("(1) Pellune IM"), 1, true},
    };
    // Counts the updates that should have been sent: 3, 12, 0 and 1 make four, since -4 follows 0
    // and changes nothing.
    size_t expectedUpdates = 0;
    int last = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.number);
        badge.setNumber(step.number);
        EXPECT_EQ(window.windowTitle(), step.title);
        // Waiting for an update here would time out. Had -4 sent one after all, the next step
        // would notice, because the fourth update would carry count 0 instead of 1.
        if (std::max(0, step.number) == last)
            continue;
        last = step.number;
        ++expectedUpdates;
        ASSERT_TRUE(ptest::waitUntil([&] { return dock.updates().size() == expectedUpdates; }));
        const LauncherListener::Update& update = dock.updates().back();
        EXPECT_EQ(update.uri, QStringLiteral("application://pellune.desktop"));
        EXPECT_EQ(update.properties.value(QStringLiteral("count")).toLongLong(), step.count);
        // toLongLong() would convert a smaller integer too, so the type that went over the bus is
        // checked separately.
        EXPECT_EQ(update.properties.value(QStringLiteral("count")).userType(), QMetaType::LongLong);
        EXPECT_EQ(update.properties.value(QStringLiteral("count-visible")), QVariant(step.visible));
    }

    // A title the window gets later keeps the number before it.
    window.setWindowTitle(QStringLiteral("Pellune IM - bob"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("(1) Pellune IM - bob"));
    // Clearing the number gives back the latest title, not the one the window had when the badge
    // was attached.
    badge.setNumber(0);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pellune IM - bob"));
}

TEST(ApplicationBadgeTest, TrayPictureShowsTheCountAndTheActivityMark)
{
    ApplicationBadge badge;
    EXPECT_FALSE(badge.hasTray()) << "the offscreen platform has no tray";
    const std::shared_ptr<ActivityIndicator> mark = badge.activityMark();
    EXPECT_TRUE(mark->isHidden());
    EXPECT_LE(mark->frame().width(), 20.0);

    struct Case {
        const char* name;
        int number;
        bool busy;
        QString toolTip;
    };
    // The last row goes from 120 to 0 while the busy state stays on, so the number has to vanish
    // without taking the activity mark with it.
    const Case cases[] = {
        {"tray-idle", 0, false, QStringLiteral("Pellune IM")},
        {"tray-5-unread", 5, false, QStringLiteral("Pellune IM\n5 unread")},
        {"tray-120-unread-busy", 120, true, QStringLiteral("Pellune IM\n120 unread\nnetwork activity")},
        {"tray-busy", 0, true, QStringLiteral("Pellune IM\nnetwork activity")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        badge.setNumber(c.number);
        badge.setNetworkActivityIndicatorVisible(c.busy);
        EXPECT_EQ(badge.toolTip(), c.toolTip);
        EXPECT_EQ(mark->isAnimating(), c.busy);
        EXPECT_EQ(mark->isHidden(), !c.busy);
        const QImage image = badge.trayImage();
        // Saved under the row's name for looking at by eye; the checks below use the image in
        // memory.
        image.save(QDir(Screenshot::artifactsFolder())
                       .filePath(QString::fromLatin1(c.name) + QStringLiteral(".png")));
        // The red badge fills the top right corner; the busy mark's white disc the lower left.
        const QColor badgeSpot = image.pixelColor(image.width() - 19, 5);
        // Comparing with the condition tests both ways: the spot must be red with a number and
        // must not be red without one.
        EXPECT_EQ(badgeSpot.red() > 180 && badgeSpot.green() < 90, c.number > 0);
        const QColor busySpot = image.pixelColor(6, image.height() - 15);
        EXPECT_EQ(busySpot.red() > 230 && busySpot.green() > 230 && busySpot.blue() > 230, c.busy);
    }
}
