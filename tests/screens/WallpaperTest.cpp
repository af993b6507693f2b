/*
 * Checks the chat wallpaper from the built-in list and the picker grid to the view drawn behind a
 * chat. A choice travels as one string in the user defaults: the picker or ChatController stores
 * it, Preferences reads it, and Wallpaper or the list set in ChatWallpaperChoice turns it back
 * into a picture or colour. A picture from the albums is also written to a file, scaled if it is
 * large. Both the string and the file outlast a test, so the fixture removes them first. Tests
 * that write to the defaults directly invalidate Preferences before reading through it.
 */
#include "../platform_ui/ControllerTestSupport.h"

#include "RelaySim.h"

#include "chat/ChatController.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "screenkit/RemoteImageView.h"
#include "settings/ButtonCell.h"
#include "settings/ChatWallpaperChoice.h"
#include "settings/MakerSite.h"
#include "settings/SelectWallpaperController.h"
#include "settings/Wallpaper.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"

#include "AlertAnswering.h"
#include "FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

namespace {

// The value under this key is a picture's file name, a colour such as #808080 or flatTable, or the
// word custom for the user's own picture.
const QString kChatBackground = QStringLiteral("chatBackground");

// Gives a window to show the picker in and counts the change notifications in changes, so a test
// can tell one announcement from none or two.
class WallpaperTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        ctest::WindowTest::SetUp();
        // An earlier test may have left a choice and a custom picture. Both are removed before the
        // preferences are invalidated, so that the next read finds the default.
        UserDefaults::standardUserDefaults().removeObjectForKey(kChatBackground);
        QFile::remove(Wallpaper::customImagePath());
        Preferences::invalidate();
        // The lambda holds this, so the observation is tied to watching, a member of the same
        // fixture, and does not outlive the counter it raises.
        ChatWallpaperChangedNotification.observe(watching, {}, [this] { ++changes; });
    }

    // The picker in a popover from a plain button, as the settings show it.
    SelectWallpaperController* openInPopover()
    {
        // Can be called again in the same test: the members are replaced. The plain pointer
        // returned is owned by picker, so pointers to the controller, its table or its cells
        // should not be kept across a second call.
        picker = std::make_shared<SelectWallpaperController>();
        popover = PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(
            EditScreenCloser::navigationControllerPelluneStyle(picker));
        button = addCountingButton(*window, QRectF(20, 20, 100, 40), taps);
        PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
            *popover, button->bounds(), button.get());
        settle();
        return picker.get();
    }
    // Finds a tile in the grid, which is section 1, by row and by its place k in that row; the
    // place is coded in the view's tag as kTileTag + k. The result is null when the row has no
    // cell or the tag belongs to no RemoteImageView, so tests assert on it before use.
    RemoteImageView* tile(int row, int k)
    {
        TableViewCell* cell = picker->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 1));
        return cell != nullptr ? dynamic_cast<RemoteImageView*>(cell->contentView()->viewWithTag(
                                     SelectWallpaperController::kTileTag + k))
                               : nullptr;
    }
    // Chooses the file in the open dialog the way a user does: its name, then Return.
    void chooseInDialog(const QString& fileName)
    {
        // Waits for the dialog to appear, and after typing for it to disappear, because it opens
        // and closes through the event loop. A failed ASSERT here leaves this helper alone; the
        // calling test carries on with its next line.
        ASSERT_TRUE(ptest::waitUntil([] { return ptest::shownFileDialog() != nullptr; }));
        ASSERT_TRUE(ptest::typeIntoFileDialog(fileName));
        ASSERT_TRUE(ptest::waitUntil([] { return ptest::shownFileDialog() == nullptr; }));
        settle();
    }
    // Reads the store directly, past Preferences, so that a test can check what was written apart
    // from what the preferences report.
    static QString stored() { return UserDefaults::standardUserDefaults().stringForKey(kChatBackground); }

    Lifetime watching;
    int changes = 0;
    int taps = 0;
    std::shared_ptr<SelectWallpaperController> picker;
    std::shared_ptr<PopoverController> popover;
    std::shared_ptr<Button> button;
};

} // namespace

TEST_F(WallpaperTest, TheBuiltInListNamesColoursAndWebAddresses)
{
    // The order of this list is part of what is tested: pictures at 0 to 12, solid colours at 13
    // to 15. The grid tests below work out from these positions which wallpaper a tile shows.
    const auto& items = Wallpaper::wallpaperItems();
    ASSERT_EQ(items.size(), 16u);
    const QStringList pictures{"light",        "fish",     "lavender_dusk", "maple", "cobbles",
                               "bamboo",       "dew_drop", "eiffel",        "rocks", "wave",
                               "temple_water", "spa",      "honeycomb"};
    // Both names come from one base: fish gives wallpaper_fish_thumbnail.jpg for the tile and
    // wallpaper_fish.jpg for the preferences.
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        const QString base = QStringLiteral("wallpaper_") + pictures[i];
        EXPECT_EQ(items[size_t(i)]->thumbnailImageName(), base + QStringLiteral("_thumbnail.jpg"));
        EXPECT_EQ(items[size_t(i)]->imageNameForPreferences(), base + QStringLiteral(".jpg"));
        EXPECT_FALSE(items[size_t(i)]->isSolid());
        EXPECT_FALSE(Image::named(items[size_t(i)]->thumbnailImageName()).isNull()) << "the thumbnail ships";
        // Compares pointers: looking a name up gives the list's own object, not an equal copy.
        EXPECT_EQ(Wallpaper::wallpaperForName(base + QStringLiteral(".jpg")), items[size_t(i)]);
    }
    // SetUp() removed the stored choice, so the preference falls back to its default, which is
    // honeycomb at position 12.
    EXPECT_EQ(items[12], Wallpaper::wallpaperForName(Preferences::chatScreenBackground())) << "the default";
    // A solid colour has no picture in the resources and none on the web, so both the address and
    // the image are empty, whatever its name is.
    for (size_t i = 13; i < 16; ++i) {
        EXPECT_TRUE(items[i]->isSolid());
        EXPECT_EQ(items[i]->fullImageUrlPath(), QString());
        EXPECT_TRUE(items[i]->fullImage().isNull());
    }
    EXPECT_EQ(items[13]->imageNameForPreferences(), QStringLiteral("flatTable"));
    EXPECT_EQ(items[14]->imageNameForPreferences(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(items[15]->imageNameForPreferences(), QStringLiteral("#808080"));
    EXPECT_EQ(Wallpaper::wallpaperForName(QStringLiteral("wallpaper_small_screen_only.jpg")), nullptr);
    // The word custom resolves even though SetUp() deleted the picture file, so finding the object
    // says nothing about there being an image.
    EXPECT_EQ(Wallpaper::wallpaperForName(QStringLiteral("custom")), Wallpaper::customWallpaper());
    EXPECT_TRUE(Wallpaper::customWallpaper()->isCustom());
    // The custom wallpaper gives an empty name for the preferences, so the word custom cannot be
    // taken from it when the choice is stored.
    EXPECT_EQ(Wallpaper::customWallpaper()->imageNameForPreferences(), QString());

    struct ColourCase {
        const char* text;
        Color expected;
    };
    // Eight digits put alpha first: #80FF0000 has alpha 0x80, which is 128 / 255, and full red.
    // Six digits mean an opaque colour, and upper or lower case makes no difference. Two names
    // stand for colours of the app; a wrong length, a digit that is not hexadecimal or some other
    // word gives a null colour.
    const ColourCase colours[] = {
        {"#808080", Color(128 / 255.0, 128 / 255.0, 128 / 255.0, 1)},
        {"#80FF0000", Color(1, 0, 0, 128 / 255.0)},
        {"#ffffff", Color(1, 1, 1, 1)},
        {"groupTable", BackgroundsAndColors::instance()->groupTableBackgroundColor},
        {"flatTable", BackgroundsAndColors::instance()->flatBackgroundColorForTile()},
        {"#1234", Color()},
        {"#GG0000", Color()},
        {"red", Color()},
    };
    for (const ColourCase& c : colours) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Wallpaper::colorFromColorString(QLatin1String(c.text)), c.expected);
        const QString logged = QStringLiteral("invalid color: %1").arg(QLatin1String(c.text));
        // Tested in both directions: a text that gives no colour must be logged, and a valid one
        // must not be. The message contains the text itself, so lines logged for earlier cases do
        // not disturb the check.
        EXPECT_EQ(Log::logContent().contains(logged), c.expected.isNull());
    }
    EXPECT_EQ(items[15]->colorOverride().alpha(), 1.0) << "an opaque grey";

    // The web folder: "@2x" before the extension on a dense screen; a name without one as it is.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("https://site.example/"),
                                                   QStringLiteral("makerWebSite"));
    // The address was written straight to the store, so values read earlier are dropped before the
    // addresses are built from it.
    Preferences::invalidate();
    const auto spa = items[11];
    // The stored address ends in a slash, yet a single one stands before wallpapers in the result.
    EXPECT_EQ(spa->fullImageUrlPath(2.0f),
              QStringLiteral("https://site.example/wallpapers/wallpaper_spa@2x.jpg"));
    EXPECT_EQ(spa->fullImageUrlPath(1.0f),
              QStringLiteral("https://site.example/wallpapers/wallpaper_spa.jpg"));
    // With no extension in the name there is no place to put the scale mark, so scale 2 gives the
    // same address as scale 1 would.
    const Wallpaper bare(QStringLiteral("t.jpg"), QStringLiteral("plain"), false);
    EXPECT_EQ(bare.fullImageUrlPath(2.0f), QStringLiteral("https://site.example/wallpapers/plain"));
}

TEST_F(WallpaperTest, TheGridShowsFourTilesARowUnderTheAlbumsButtonAlone)
{
    openInPopover();
    ASSERT_TRUE(popover->isPopoverVisible());
    TableView* table = picker->tableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(table->numberOfRowsInSection(1), 4) << "16 wallpapers, four a row";
    EXPECT_EQ(table->numberOfRowsInSection(2), 1);
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 0)).height(), 75);
    // 79 is a gap of 3 above a tile of 76. The last section is a single row of height 3, which
    // closes the grid with the same gap.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 1)).height(), 79);
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(0, 2)).height(), 3);

    // No camera here: the albums button alone, across the row.
    TableViewCell* header = table->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->contentView()->viewWithTag(ButtonCell::kCameraTag), nullptr);
    auto* albums = dynamic_cast<Button*>(header->contentView()->viewWithTag(ButtonCell::kAlbumsTag));
    ASSERT_NE(albums, nullptr);
    EXPECT_EQ(albums->titleForState(ControlStateNormal), QStringLiteral("Choose Picture"));
    const qreal width = header->contentView()->bounds().width();
    // A margin of 10 on both sides takes 20 from the width, and the result is cut to a whole
    // number of points.
    EXPECT_EQ(albums->frame(), QRectF(10, 20, std::trunc(width - 20), 40));

    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < SelectWallpaperController::kTilesPerCell; ++k) {
            // Row and place are folded into one number for the failure message: 23 is row 2, place
            // 3.
            SCOPED_TRACE(row * 10 + k);
            RemoteImageView* t = tile(row, k);
            ASSERT_NE(t, nullptr);
            // Tiles start 79 apart, 76 for the tile and 3 for the gap: place 3 runs from 240 to
            // 316, and place 4 would start at 319.
            EXPECT_EQ(t->frame(), QRectF(3 + 79 * k, 3, 76, 76));
            // A cell may hold more tiles than the four that fit the popover. Those further right
            // carry no wallpaper and no image, and they must lie outside the visible width so that
            // the user does not meet an empty tile.
            if (k < 4) {
                EXPECT_TRUE(t->isEnabled());
                // The pointer form of any_cast gives null for a token of another type instead of
                // throwing, so the assertion after it catches a wrong type as well.
                const auto* shown = std::any_cast<std::shared_ptr<Wallpaper>>(&t->token());
                ASSERT_NE(shown, nullptr);
                // List position is row * 4 + k, so row 2, place 3 shows item 11.
                EXPECT_EQ(*shown, Wallpaper::wallpaperItems()[size_t(row * 4 + k)]);
                EXPECT_FALSE(t->defaultImage().isNull());
                EXPECT_EQ(t->contentMode(), ContentMode::ScaleAspectFill);
            } else {
                EXPECT_FALSE(t->token().has_value());
                EXPECT_TRUE(t->image().isNull());
                EXPECT_GE(t->frame().left(), PopoverControllerPelluneCategory::kPopoverWidth - 20)
                    << "beyond the popover";
            }
        }
    // A solid colour's tile is one point of the colour, stretched.
    EXPECT_EQ(tile(3, 3)->defaultImage().size(), QSizeF(1, 1));
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("wallpaper-grid")).isEmpty());

    // Asking for the camera that is not there says so.
    picker->launchCamera();
    // The controller was called directly, as the header has no camera button to click in this
    // setup.
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Error"));
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("Source Type Unavailable"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
}

TEST_F(WallpaperTest, ATileChoosesItsWallpaperForEveryChatAndThePickerCloses)
{
    struct Case {
        int row, k;
        const char* stored;
    };
    // By row * 4 + k these are items 1, 14 and 13: a picture, a colour code and a named colour,
    // the three kinds of string that a tile can store.
    for (const Case& c : {Case{0, 1, "wallpaper_fish.jpg"}, Case{3, 2, "#FFFFFF"}, Case{3, 1, "flatTable"}}) {
        SCOPED_TRACE(c.stored);
        openInPopover();
        // The counter runs on through the loop, so the number before the click is kept and exactly
        // one more is expected.
        const int before = changes;
        clickView(tile(c.row, c.k));
        settle();
        EXPECT_EQ(stored(), QLatin1String(c.stored));
        // Compared with the store as well as with the preferences, because a choice has to show up
        // in Preferences without the test invalidating it.
        EXPECT_EQ(Preferences::chatScreenBackground(), QLatin1String(c.stored));
        EXPECT_EQ(changes, before + 1) << "the chats hear of it";
        EXPECT_FALSE(popover->isPopoverVisible()) << "the popover goes with the choice";
    }

    // Pushed on a navigation stack, the picker pops itself instead.
    auto base = std::make_shared<ViewController>();
    // A plain controller lies under the picker, so there is something to return to, and the check
    // at the end can see that the picker has left the stack.
    auto nav = std::make_shared<NavigationController>(base);
    window->setRootViewController(nav);
    picker = std::make_shared<SelectWallpaperController>();
    nav->pushViewController(picker, false);
    settle();
    // Row 2, place 3 is item 11, the spa picture.
    clickView(tile(2, 3));
    settle();
    EXPECT_EQ(stored(), QStringLiteral("wallpaper_spa.jpg"));
    EXPECT_EQ(nav->topViewController(), base.get());
}

TEST_F(WallpaperTest, APictureFromTheAlbumsBecomesTheCustomWallpaperAndARestartKeepsIt)
{
    // The dialog is expected to open in this folder, so the folder and both files have to be there
    // before the albums button is clicked.
    const QString pictures = QDir::home().filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    ptest::writeFile(QDir(pictures).filePath(QStringLiteral("beach.png")),
                     ptest::pngData(3264, 2448, 0xff3080c0));
    ptest::writeFile(QDir(pictures).filePath(QStringLiteral("broken.png")), "not a picture at all");
    openInPopover();
    TableViewCell* header = picker->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    clickView(header->contentView()->viewWithTag(ButtonCell::kAlbumsTag));
    settle();
    EXPECT_FALSE(popover->isPopoverVisible()) << "the settings make way for the albums";
    QFileDialog* dialog = ptest::shownFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose a Picture"));
    EXPECT_EQ(dialog->directory(), QDir(pictures));
    chooseInDialog(QStringLiteral("beach.png"));

    ASSERT_TRUE(QFile::exists(Wallpaper::customImagePath()));
    // The file's name ends in .img, which tells nothing of its format; the reader recognises PNG
    // from the content.
    QImageReader reader(Wallpaper::customImagePath());
    EXPECT_EQ(reader.format(), QByteArray("png"));
    // The width decides the scale here: 960 / 3264 turns the height of 2448 into 720, so the
    // proportions are kept.
    EXPECT_EQ(reader.size(), QSize(960, 720)) << "a large photo is stored scaled to fit 960 x 960";
    EXPECT_EQ(stored(), QStringLiteral("custom"));
    // One announcement for the whole way from the dialog to the stored picture: storing the file
    // and storing the choice do not count twice.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Wallpaper::wallpaperForName(stored())->fullImage().size(), QSizeF(960, 720));

    // A restart reads the choice and the picture back.
    UserDefaults::resetStandardUserDefaults();
    // Dropping the defaults object and the preferences makes the next read come from what was
    // saved, as in a newly started program. Without this the check could pass on values still in
    // memory.
    Preferences::invalidate();
    const auto chosen = Wallpaper::wallpaperForName(Preferences::chatScreenBackground());
    ASSERT_EQ(chosen, Wallpaper::customWallpaper());
    EXPECT_EQ(chosen->fullImage().pixelSize(), QSize(960, 720));

    // A file that is no picture is told and changes nothing.
    openInPopover();
    // Fetched again because openInPopover() has made a new picker with a new table; the earlier
    // cell belongs to the old one.
    header = picker->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    clickView(header->contentView()->viewWithTag(ButtonCell::kAlbumsTag));
    chooseInDialog(QStringLiteral("broken.png"));
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("The picture could not be read."));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    // The unreadable file must leave three things as they were: the stored word, the picture file
    // and the number of announcements.
    EXPECT_EQ(stored(), QStringLiteral("custom"));
    EXPECT_EQ(QImageReader(Wallpaper::customImagePath()).size(), QSize(960, 720))
        << "the earlier picture stays";
    EXPECT_EQ(changes, 1);

    // A built-in choice survives a restart as well.
    ChatController::setBackgroundImage(QStringLiteral("#808080"));
    // The same restart for a choice that has no file of its own: the string alone must lead back
    // to item 15.
    UserDefaults::resetStandardUserDefaults();
    Preferences::invalidate();
    EXPECT_EQ(Wallpaper::wallpaperForName(Preferences::chatScreenBackground()),
              Wallpaper::wallpaperItems()[15]);
}

TEST_F(WallpaperTest, OnlyAPictureLargerBothWaysIsScaledAndEachReplacesTheLastWhole)
{
    struct Case {
        int width, height;
        QSize stored;
    };
    // Scaling needs both sides above 960. 1000 x 900 and 2000 x 800 stay as they are because their
    // height is below it, while 1920 x 1920 is halved. The picture of 640 x 480 comes last on
    // purpose, since the check after the loop expects to find it.
    for (const Case& c :
         {Case{3264, 2448, {960, 720}}, Case{1000, 900, {1000, 900}}, Case{2000, 800, {2000, 800}},
          Case{1920, 1920, {960, 960}}, Case{640, 480, {640, 480}}}) {
        SCOPED_TRACE(c.width);
        QImage pixels(c.width, c.height, QImage::Format_RGB32);
        // A new QImage of a given size holds undefined pixels until it is filled.
        pixels.fill(0xff40a060);
        ASSERT_TRUE(Wallpaper::storeCustomImage(Image(pixels)));
        EXPECT_EQ(QImageReader(Wallpaper::customImagePath()).size(), c.stored);
    }
    // Nothing to store leaves the picture there as it was, and no file half written beside it.
    EXPECT_FALSE(Wallpaper::storeCustomImage(Image()));
    EXPECT_EQ(QImageReader(Wallpaper::customImagePath()).size(), QSize(640, 480));
    // The pattern would also match a temporary file with the same beginning, so the list shows
    // that the final file stands alone.
    EXPECT_EQ(QDir(Util::docPath()).entryList({QStringLiteral("custom_wallpaper*")}, QDir::Files),
              QStringList{QStringLiteral("custom_wallpaper.img")});
}

TEST_F(WallpaperTest, AFullPictureTheResourcesLackComesFromTheWebFolder)
{
    // Resources without the full wave picture; the simulator's web folder has it.
    QTemporaryDir resources;
    QTemporaryDir web;
    // Read before the environment is changed, as afterwards the resource root is the temporary
    // folder, which has no full picture to copy.
    const QString real = Paths::resourceRoot();
    ASSERT_TRUE(QFile::copy(QDir(real).filePath(QStringLiteral("wallpaper_wave_thumbnail.jpg")),
                            QDir(resources.path()).filePath(QStringLiteral("wallpaper_wave_thumbnail.jpg"))));
    ASSERT_TRUE(QFile::copy(QDir(real).filePath(QStringLiteral("wallpaper_wave.jpg")),
                            QDir(web.path()).filePath(QStringLiteral("wallpaper_wave.jpg"))));
    // Kept so that the end of the test can put the environment back for the tests that follow.
    const QByteArray before = qgetenv("PELLUNE_RESOURCE_DIR");
    qputenv("PELLUNE_RESOURCE_DIR", resources.path().toUtf8());
    // Makes Paths look at the variable again; a root found earlier would otherwise still be used.
    Paths::reset();
    RelaySim sim;
    ASSERT_TRUE(sim.start());
    sim.staticFolders().add(QStringLiteral("/wallpapers/"), web.path());
    // The value comes first and the key second, here and in the other setString() calls.
    UserDefaults::standardUserDefaults().setString(sim.bootstrapUrl(), QStringLiteral("makerWebSite"));
    Preferences::invalidate();

    ChatController::setBackgroundImage(QStringLiteral("wallpaper_wave.jpg"));
    const auto wave = Wallpaper::wallpaperForName(Preferences::chatScreenBackground());
    ASSERT_NE(wave, nullptr);
    // The wallpaper is found by its name although its file is missing: a null image together with
    // an address tells the caller to show the thumbnail and load the rest.
    EXPECT_TRUE(wave->fullImage().isNull());
    EXPECT_EQ(wave->fullImageUrlPath(1.0f),
              sim.bootstrapUrl() + QStringLiteral("/wallpapers/wallpaper_wave.jpg"));

    // As the chat windows are told of it, and show it: the thumbnail, until the full picture has come.
    const std::optional<ChatWallpaper> told = ChatWallpaperChoice::shared().wallpaper();
    ASSERT_TRUE(told.has_value());
    EXPECT_TRUE(told->fullImage.isNull());
    EXPECT_EQ(told->thumbnailImageName, QStringLiteral("wallpaper_wave_thumbnail.jpg"));
    EXPECT_EQ(told->fullImageUrlPath, wave->fullImageUrlPath());
    auto background = std::make_shared<RemoteImageView>(QRectF(0, 0, 768, 704));
    background->setDefaultImage(Image::named(told->thumbnailImageName));
    // Scale 1 is asked for because the web folder was given the plain file name and no @2x
    // variant.
    background->setUrlPath(wave->fullImageUrlPath(1.0f));
    window->addSubview(background);
    // Before the download ends the view shows its default image, the 76 x 76 thumbnail; once
    // loaded, image() gives the full 1024 x 1024 picture instead.
    EXPECT_EQ(background->image().size(), QSizeF(76, 76));
    ASSERT_TRUE(ptest::waitUntil([&] { return background->isLoaded(); }));
    EXPECT_EQ(background->image().pixelSize(), QSize(1024, 1024));
    // One request in total: neither the lookups nor the check of the chat's wallpaper above
    // fetched the picture on their own.
    EXPECT_EQ(sim.staticFolders().requestCount(QStringLiteral("/wallpapers/wallpaper_wave.jpg")), 1);
    background->removeFromSuperview();

    // qgetenv() returns the same empty array for a variable that is unset and for one that is
    // empty, so an empty value is taken as unset and the variable is removed.
    qputenv("PELLUNE_RESOURCE_DIR", before);
    if (before.isEmpty())
        qunsetenv("PELLUNE_RESOURCE_DIR");
    // Resets the paths again, so that later tests find the real resources and not the temporary
    // folder.
    Paths::reset();
}

TEST_F(WallpaperTest, TheChatsAskTheWallpaperListSetNowForTheNameStoredNow)
{
    // A list that answers every name with one colour.
    const auto oneColour = [](Color colour) {
        // The colour is captured by value because the list lives on in the shared choice after
        // oneColour() has returned.
        return [colour](const QString&) {
            ChatWallpaper one;
            one.colorOverride = colour;
            one.solid = true;
            return std::optional<ChatWallpaper>(one);
        };
    };
    ChatWallpaperChoice& choice = ChatWallpaperChoice::shared();
    choice.setList(oneColour(Color::redColor()));
    EXPECT_EQ(ChatController::wallpaperColor(), Color::redColor());
    // Between the two lists neither the stored name nor the preferences change, so the new colour
    // shows that the list is asked again and its answer is not kept.
    choice.setList(oneColour(Color::blueColor()));
    EXPECT_EQ(ChatController::wallpaperColor(), Color::blueColor()) << "not the list before";
    // Without a list there is no colour to give, but the default name still leads to a picture, so
    // addBackgroundView() below returns a view.
    choice.setList(nullptr);
    EXPECT_TRUE(ChatController::wallpaperColor().isNull()) << "the default picture of the resources";
    auto pane = std::make_shared<View>(QRectF(0, 0, 300, 200));
    EXPECT_NE(ChatController::addBackgroundView(*pane), nullptr);

    // A name written to the store by someone else, not through the chats.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("no_such_picture.jpg"), kChatBackground);
    Preferences::invalidate();
    // Still without a list, but now under a name that the resources lack: there is no wallpaper
    // and no background view, so callers have to expect null from addBackgroundView().
    EXPECT_FALSE(ChatController::wallpaper().has_value());
    EXPECT_EQ(ChatController::addBackgroundView(*pane), nullptr);
}
