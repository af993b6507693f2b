// What the chats pane opens of the settings and the chat log: its settings button, a wallpaper
// chosen there showing behind the chat, and the manage sheet's Email Chat Log.
#include "ChatWindowTestSupport.h"

#include "chat/EmailChatLogController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "screenkit/RemoteImageView.h"
#include "settings/ChatWallpaperChoice.h"
#include "settings/SelectWallpaperController.h"
#include "settings/SettingsController.h"
#include "settings/Wallpaper.h"

#include "AlertAnswering.h"
#include "RecordingMailProgram.h"
#include "SettingsRowFinder.h"

#include <QFile>

namespace {

// Opens the settings from the chats pane and reaches their screens through the popover's
// navigation controller. The helpers ask the pane for its current popover on every call, so they
// follow along when a new one is opened.
class SettingsFromChatsPaneTest : public cwtest::ChatWindowTest {
protected:
    void SetUp() override
    {
        cwtest::ChatWindowTest::SetUp();
        // The client's own wallpaper list in place of the test's names.
        ChatWallpaperChoice::shared().setList({});
    }
    void TearDown() override
    {
        // Cleans up what a test may have left open. It comes before the base class's part, while
        // the pane can still be asked for its popover.
        EmailChatLogController::stopAll();
        if (PopoverController* popover = pane().settingsPopover())
            popover->dismissPopover(false);
        cwtest::ChatWindowTest::TearDown();
    }
    // Null when there is no popover or when its content is not a navigation controller, so callers
    // check it before going on.
    NavigationController* settingsNav()
    {
        PopoverController* popover = pane().settingsPopover();
        return popover != nullptr ? dynamic_cast<NavigationController*>(popover->contentViewController())
                                  : nullptr;
    }
    // Taps the row titled so on the settings screen on top.
    void tapRow(const QString& title)
    {
        // A failed ASSERT returns from this helper only. The test continues, which is why the
        // tests check the screen they expect after each tap.
        ASSERT_NE(settingsNav(), nullptr);
        auto* screen = dynamic_cast<TableViewController*>(settingsNav()->topViewController());
        ASSERT_NE(screen, nullptr);
        TableViewCell* cell = stest::rowTitled(*screen, title);
        ASSERT_NE(cell, nullptr) << "no row " << title.toStdString();
        clickView(*cell);
    }
};

} // namespace

TEST_F(SettingsFromChatsPaneTest, TheSettingsButtonOpensFreshSettingsAndAWallpaperChosenThereShowsBehindTheChat)
{
    open();
    // The chat stays open through the whole test, so the checks on it show that a choice reaches a
    // chat already on screen.
    ChatController& ann = show(annChat);
    clickItem(pane().settingsItem());
    PopoverController* first = pane().settingsPopover();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isPopoverVisible());
    ASSERT_NE(settingsNav(), nullptr);
    EXPECT_NE(dynamic_cast<SettingsController*>(settingsNav()->topViewController()), nullptr);
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("chats-pane-settings")).isEmpty());
    // The button does nothing while its popover shows.
    clickItem(pane().settingsItem());
    // The same pointer as before: the second click neither replaced the popover nor closed it.
    EXPECT_EQ(pane().settingsPopover(), first);
    EXPECT_TRUE(first->isPopoverVisible());

    tapRow(QStringLiteral("Wallpaper"));
    auto* picker = dynamic_cast<SelectWallpaperController*>(settingsNav()->topViewController());
    ASSERT_NE(picker, nullptr);
    TableViewCell* tiles = picker->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 1));
    ASSERT_NE(tiles, nullptr);
    // A cell holds several tiles, told apart by a tag that starts from kTileTag. In this row the
    // tile at + 1 is the fish wallpaper.
    View* fish = tiles->contentView()->viewWithTag(SelectWallpaperController::kTileTag + 1);
    ASSERT_NE(fish, nullptr);
    clickView(*fish);
    // The choice closes the popover and changes the chat's background; both must be done before
    // they are checked.
    settle();
    EXPECT_FALSE(first->isPopoverVisible()) << "the popover goes with the choice";
    EXPECT_EQ(Preferences::chatScreenBackground(), QStringLiteral("wallpaper_fish.jpg"));
    ASSERT_NE(ann.backgroundView(), nullptr);
    // Compares sizes only, against the full image, so a smaller preview shown in its place would
    // be noticed.
    EXPECT_EQ(ann.backgroundView()->defaultImage().pixelSize(),
              Wallpaper::wallpaperForName(QStringLiteral("wallpaper_fish.jpg"))->fullImage().pixelSize());
    EXPECT_FALSE(ChatController::isSolidBackground());
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("chats-pane-fish-wallpaper")).isEmpty());

    // Opened again: a new screen, and a colour chosen there is the chat's at once.
    clickItem(pane().settingsItem());
    ASSERT_NE(pane().settingsPopover(), nullptr);
    EXPECT_TRUE(pane().settingsPopover()->isPopoverVisible());
    tapRow(QStringLiteral("Wallpaper"));
    // Looked up again because the earlier picker belonged to the popover that was closed.
    picker = dynamic_cast<SelectWallpaperController*>(settingsNav()->topViewController());
    ASSERT_NE(picker, nullptr);
    tiles = picker->tableView()->cellForRowAtIndexPath(IndexPath::forRow(3, 1));
    ASSERT_NE(tiles, nullptr);
    clickView(*tiles->contentView()->viewWithTag(SelectWallpaperController::kTileTag + 3));
    settle();
    EXPECT_EQ(Preferences::chatScreenBackground(), QStringLiteral("#808080"));
    // A colour takes the picture's view away and is set on the chat view itself, so both sides of
    // the change are checked.
    EXPECT_EQ(ann.backgroundView(), nullptr) << "a colour is no picture";
    EXPECT_TRUE(ChatController::isSolidBackground());
    EXPECT_EQ(ann.chatView()->backgroundColor(), Wallpaper::colorFromColorString(QStringLiteral("#808080")));
}

TEST_F(SettingsFromChatsPaneTest, EmailChatLogOfTheManageSheetMailsTheChatAsAFile)
{
    // Set up before the sheet is used, so that it is in place when the mail program is started,
    // and kept until the end of the test.
    ptest::RecordingMailProgram mail;
    // The messages are dated 60 and 30 seconds ago, so both lie in the past and in a fixed order.
    const QDateTime at = QDateTime::currentDateTime().addSecs(-60);
    add(annChat, QStringLiteral("Are we still on for lunch?"), false, at);
    add(annChat, QStringLiteral("Yes, at noon"), true, at.addSecs(30));
    settle();
    open();
    show(annChat);
    clickItem(pane().manageItem());
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Email Chat Log")));
    settle();
    // The arguments the mail program was started with. An empty list means that it never ran, so
    // this is checked before any option is looked up.
    const QStringList call = mail.waitForMail();
    ASSERT_FALSE(call.isEmpty()) << "the mail program was never started";
    EXPECT_TRUE(ptest::RecordingMailProgram::option(call, QStringLiteral("--subject"))
                    .startsWith(QStringLiteral("Chat: ")));
    const QString file = ptest::RecordingMailProgram::option(call, QStringLiteral("--attach"));
    EXPECT_TRUE(file.endsWith(QStringLiteral("/chat.txt"))) << file.toStdString();
    // The attachment is passed as a path, so the file must still be on disk after the mail program
    // has been started.
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Looks for the message texts alone, so the layout of the log around them can change without
    // breaking the test.
    EXPECT_TRUE(text.contains(QStringLiteral("Are we still on for lunch?"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Yes, at noon"))) << text.toStdString();
}
