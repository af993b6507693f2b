// Pictures of the chats pane for people to look at: landscape and portrait, the input in its
// three states over a chat, a picture wallpaper behind the messages.
#include "ChatWindowTestSupport.h"

using cwtest::ChatWindowTest;

namespace {

// Fills two chats with scripted messages, opens the chats pane and writes pictures of it under
// fixed names. Each test fills the chats first, then opens the window, shows one chat and brings
// the input into the wanted state with keys or taps before it saves. Little is checked beyond the
// input's state and that a picture was written, since the result is meant for the eye.
class ChatPaneScreenshotTest : public ChatWindowTest {
protected:
    // Times count from an hour before the run. Ann's messages stand at 0, 40, 90 and 2000 seconds,
    // so the last is 1600 seconds old and none lies in the future.
    void fillChat()
    {
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
        add(annChat, QStringLiteral("Are we still on for lunch today?"), false, start);
        add(annChat, QStringLiteral("Yes! The place at www.example.org/lunch opens at noon."), true,
            start.addSecs(40));
        add(annChat, QStringLiteral("Perfect :-) I'll book a table for two."), false, start.addSecs(90));
        auto sent = add(annChat, QStringLiteral("See you there"), true, start.addSecs(2000));
        sent->setOutgoingMessageState(InstantMessage::OutgoingConfirmed);
        add(bobChat, QStringLiteral("Did you see the game last night?"), false, start);
    }
    void save(const char* name)
    {
        settle();
        // An EXPECT, so a picture that can't be written fails the test but the ones after it are
        // still tried.
        EXPECT_FALSE(Screenshot::save(*window, QLatin1String(name)).isEmpty());
    }
};

} // namespace

TEST_F(ChatPaneScreenshotTest, ThePaneInLandscapeAndPortrait)
{
    fillChat();
    open();
    ChatController& c = show(annChat);
    waitForFocus(c);
    type(QStringLiteral("Running five minutes late"));
    save("chat-pane-landscape");

    // The landscape window goes before the portrait one is made. The reference c came from the
    // first window, so it must not be used from here on.
    window.reset();
    open(QSizeF(768, 1024));
    auto buddies = std::make_shared<BarButtonItem>(Image::named(QStringLiteral("tab_buddies.png")),
                                                   BarButtonItemStyle::Bordered);
    pane().showPopoverButtonItem(buddies);
    show(bobChat);
    save("chat-pane-portrait");
}

TEST_F(ChatPaneScreenshotTest, TheInputInItsThreeStatesOverAChat)
{
    fillChat();
    open();
    ChatController& c = show(annChat);
    waitForFocus(c);
    ASSERT_EQ(inputOf(c).fieldState(), AlphaInput::FieldHidden);
    save("chat-input-hidden");
    type(QStringLiteral("On my way, save me a seat by the window"));
    ASSERT_EQ(inputOf(c).fieldState(), AlphaInput::FieldPanel);
    save("chat-input-panel");
    tapMessages(c);
    ASSERT_EQ(inputOf(c).fieldState(), AlphaInput::FieldMinimized);
    save("chat-input-minimised");
}

TEST_F(ChatPaneScreenshotTest, APictureWallpaperBehindTheMessages)
{
    ChatWallpaper picture;
    picture.fullImage = cwtest::bandsPicture(QSize(800, 800));
    // The key here and the name passed to setBackgroundImage must be the same string.
    wallpapers->known = {{QStringLiteral("bands.jpg"), picture}};
    ChatController::setBackgroundImage(QStringLiteral("bands.jpg"));
    fillChat();
    open();
    show(annChat);
    save("chat-wallpaper");
}
