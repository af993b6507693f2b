/*
 * Checks the balloon styles against real settings, wallpaper and colour theme rather than stubs. A
 * test changes one of these, lets the change spread, and then asks the same style object again, so
 * what is tested is that a long-lived style follows the change. Sizes are compared with numbers
 * worked out by hand, colours by name or by sampling a pixel of the finished image. Image identity
 * shows whether a balloon was kept or built again. The settings are shared by the whole process,
 * so the fixture takes its colour and theme keys out after each test.
 */
#include "chat/GroupChatIncomingBubbleStyle.h"
#include "chat/GroupChatOutgoingBubbleStyle.h"
#include "chat/IncomingBubbleStyle.h"
#include "chat/OutgoingBubbleStyle.h"
#include "platform/core/NotificationCenter.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/ImageHelpers.h"

#include "TranscriptTestSupport.h"

using screenstest::TranscriptTest;

namespace {

class BubbleStyleTest : public TranscriptTest {
protected:
    // The value is stored first and Preferences is invalidated before settle(), so that whatever
    // reacts while the events run reads the new value and not a remembered one.
    static void setSetting(const QString& key, const QVariant& value)
    {
        UserDefaults::standardUserDefaults().setObject(value, key);
        // As the application delegate does first on every change of the defaults.
        Preferences::invalidate();
        settle();
    }
    void TearDown() override
    {
        // The keys are removed, not set back to a value, so the next test meets the defaults.
        // Preferences has to be invalidated before refresh(), which would otherwise work from the
        // old theme, and the base class goes last because settle() still needs its fixture.
        for (const char* key : {"outgoingBubbleColor", "incomingBubbleColor", "colorScheme"})
            UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
        Preferences::invalidate();
        BackgroundsAndColors::refresh();
        settle();
        TranscriptTest::TearDown();
    }
};

} // namespace

TEST_F(BubbleStyleTest, BalloonsAndRowsTakeTheirSizesFromTheText)
{
    const auto outgoing = OutgoingBubbleStyle::outgoingStyle();
    const auto incoming = IncomingBubbleStyle::incomingStyle();
    const auto roomIn = GroupChatIncomingBubbleStyle::groupChatIncomingStyle();
    const auto roomOut = GroupChatOutgoingBubbleStyle::groupChatOutgoingStyle();
    // A balloon is 36 wider and 12 higher than its text, and text narrower than 14 counts as 14:
    // 20 gives 56, 13.9 gives 50. A row is the balloon's height cut to a whole number plus an
    // extra: 45.7 becomes 45, then 0 without an icon, 10 with one, 6 for an own room message
    // without an icon, and 22 for a received room message.
    struct Case {
        const char* name;
        bool icons;
        BubbleStyle* style;
        QSizeF text;
        QSizeF balloon;
        qreal row;
    } const cases[] = {
        {"empty text", true, incoming.get(), QSizeF(0, 0), QSizeF(50, 12), 22},
        {"empty text in a room", true, roomIn.get(), QSizeF(0, 0), QSizeF(50, 12), 34},
        {"narrower than 14", true, outgoing.get(), QSizeF(13.9, 22), QSizeF(50, 34), 44},
        {"14 wide", true, outgoing.get(), QSizeF(14, 22), QSizeF(50, 34), 44},
        {"20 wide", true, outgoing.get(), QSizeF(20, 22), QSizeF(56, 34), 44},
        {"fractional height is cut", false, incoming.get(), QSizeF(100, 33.7), QSizeF(136, 45.7), 45},
        {"own room message without icon", false, roomOut.get(), QSizeF(100, 33.7), QSizeF(136, 45.7), 51},
        {"own room message with icon", true, roomOut.get(), QSizeF(100, 33.7), QSizeF(136, 45.7), 55},
        {"room message always has icon and name", false, roomIn.get(), QSizeF(100, 33.7), QSizeF(136, 45.7),
         67},
    };
    // The icon setting must be in place before the row is measured, since it changes the height.
    // QSizeF compares with a small tolerance, so 33.7 + 12 matches 45.7, while the row height has
    // to match exactly.
    for (const Case& c : cases) {
        setSetting(QStringLiteral("chatShowIcon"), c.icons);
        EXPECT_EQ(c.style->bubbleSizeForTextSize(c.text), c.balloon) << c.name;
        EXPECT_EQ(c.style->rowHeightForTextSize(c.text), c.row) << c.name;
    }
    setSetting(QStringLiteral("chatShowIcon"), true);
    EXPECT_EQ(incoming->textWidthPortrait(), 410);
    EXPECT_EQ(incoming->textWidthLandscape(), 410);
    // The desktop's transcript is as wide as its window: the wrap width follows it.
    EXPECT_EQ(incoming->textWidthForTableWidth(768), 410);
    // The width grows in proportion: 1152 is one and a half times 768, and 615 one and a half
    // times 410. At 100 that proportion would give about 53, so the lower limit of 120 applies.
    EXPECT_EQ(incoming->textWidthForTableWidth(1152), 615);
    EXPECT_EQ(incoming->textWidthForTableWidth(100), 120);
    // Without the icon the text gains 35. Received room messages ignore the setting and keep
    // theirs.
    setSetting(QStringLiteral("chatShowIcon"), false);
    EXPECT_EQ(incoming->textWidthPortrait(), 445);
    EXPECT_FALSE(incoming->isShowingBuddyIcon());
    EXPECT_TRUE(roomIn->isShowingBuddyIcon());
    EXPECT_TRUE(incoming->isLeftAligned());
    EXPECT_FALSE(roomOut->isLeftAligned());
}

TEST_F(BubbleStyleTest, BalloonColoursFollowTheirSettings)
{
    const auto outgoing = OutgoingBubbleStyle::outgoingStyle();
    const auto roomOut = GroupChatOutgoingBubbleStyle::groupChatOutgoingStyle();
    const auto incoming = IncomingBubbleStyle::incomingStyle();
    EXPECT_EQ(outgoing->colorName(), QStringLiteral("green"));
    EXPECT_EQ(incoming->colorName(), QStringLiteral("gray"));
    ASSERT_FALSE(outgoing->rawImage().isNull());
    EXPECT_EQ(outgoing->capImage().leftCapWidth(), 24);
    EXPECT_EQ(outgoing->capImage().topCapHeight(), 15);

    setSetting(QStringLiteral("outgoingBubbleColor"), QStringLiteral("blue"));
    // Both kinds of own balloon follow the one setting, while received balloons keep their own
    // colour.
    EXPECT_EQ(outgoing->colorName(), QStringLiteral("blue"));
    EXPECT_EQ(roomOut->colorName(), QStringLiteral("blue"));
    EXPECT_TRUE(outgoing->rawImage().isSameObject(Image::named(QStringLiteral("balloon_blue.png"))));
    EXPECT_EQ(incoming->colorName(), QStringLiteral("gray"));

    // The same colour again changes nothing.
    const Image cap = outgoing->capImage();
    // The cap image from before this second write is still held, so identity tells a kept image
    // from an equal one built anew.
    setSetting(QStringLiteral("outgoingBubbleColor"), QStringLiteral("blue"));
    EXPECT_TRUE(outgoing->capImage().isSameObject(cap));
    for (const char* colour : {"gray", "green", "orange", "pink", "purple", "yellow", "selected"})
        EXPECT_FALSE(Image::named(QStringLiteral("balloon_%1.png").arg(QLatin1String(colour))).isNull())
            << colour;
}

TEST_F(BubbleStyleTest, TheOpaqueBalloonIsBuiltOnTheSolidWallpaperColour)
{
    const auto incoming = IncomingBubbleStyle::incomingStyle();
    // Here the style is told directly; further down only the notification is posted, which also
    // shows that the style listens for it. Without a solid colour there is nothing to build on,
    // and the opaque image is the plain one itself.
    wallpaper->set(false);
    incoming->onWallpaperChanged();
    EXPECT_TRUE(incoming->opaqueCapImage().isSameObject(incoming->capImage()));

    wallpaper->set(true, Color(0.8, 0.1, 0.1));
    ChatWallpaperChangedNotification.post();
    const Image red = incoming->opaqueCapImage();
    EXPECT_FALSE(red.isSameObject(incoming->capImage()));
    EXPECT_EQ(red.leftCapWidth(), 24);
    // The corner outside the balloon shows the wallpaper colour, opaque.
    const Color corner = ImageHelpers::colorAtPoint(red, QPointF(0.2, 0.2));
    EXPECT_NEAR(corner.red(), 0.8, 0.02);
    EXPECT_NEAR(corner.alpha(), 1.0, 0.01);
    EXPECT_TRUE(incoming->opaqueCapImage().isSameObject(red)) << "kept until the wallpaper changes";

    // A second colour shows that the kept image is dropped on a change, not just built once.
    wallpaper->set(true, Color(0.1, 0.1, 0.8));
    ChatWallpaperChangedNotification.post();
    EXPECT_NEAR(ImageHelpers::colorAtPoint(incoming->opaqueCapImage(), QPointF(0.2, 0.2)).blue(), 0.8, 0.02);
}

TEST_F(BubbleStyleTest, TheOpaqueBalloonFollowsAChangeOfColourTheme)
{
    // Adds up the differences of the three channels and leaves alpha out. Being off by 0.01 in
    // every channel already comes to about 0.03, the limit used below.
    const auto distance = [](const Color& a, const Color& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const auto incoming = IncomingBubbleStyle::incomingStyle();
    // A solid wallpaper of no colour of its own: the theme's colour shows around the balloon.
    wallpaper->set(true);
    ChatWallpaperChangedNotification.post();
    const Color before = BackgroundsAndColors::instance()->flatBackgroundColorForTile();
    EXPECT_LT(distance(ImageHelpers::colorAtPoint(incoming->opaqueCapImage(), QPointF(0.2, 0.2)), before),
              0.03);

    // No wallpaper notification is posted this time: the kept image has to go because of the theme
    // change alone.
    setSetting(QStringLiteral("colorScheme"), QStringLiteral("pink"));
    BackgroundsAndColors::refresh();
    settle();
    const Color after = BackgroundsAndColors::instance()->flatBackgroundColorForTile();
    // If both themes had the same colour, the last check would pass even with the old image, so
    // the test stops here.
    ASSERT_GT(distance(after, before), 0.05) << "the themes differ";
    EXPECT_LT(distance(ImageHelpers::colorAtPoint(incoming->opaqueCapImage(), QPointF(0.2, 0.2)), after),
              0.03);
}
