/*
 * Shows the wallpapers as rows of tiles under a header with camera and album buttons, and makes
 * the tapped or picked picture the chat wallpaper. A tapped tile carries its wallpaper as a token,
 * which goes straight to ChatWallpaperChoice. A camera or album picture comes back through the
 * picker's delegate calls and is stored before it is chosen. While a picker is open the screen
 * owns itself through self_, and closePicker() must run to end that.
 */
#include "settings/SelectWallpaperController.h"

#include "foundation/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "screenkit/RemoteImageView.h"
#include "settings/ButtonCell.h"
#include "settings/ChatWallpaperChoice.h"
#include "settings/SettingsTable.h"
#include "settings/Wallpaper.h"
#include "shell/Alerts.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/CellFactory.h"
#include "shell/EditScreenCloser.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/PopoveredNav.h"
#include "shell/UIViewControllerPelluneCategory.h"

namespace {

// One identifier for each kind of row, so that a reused cell always has the subviews its row
// expects.
const QString kHeaderCell = QStringLiteral("headerCell");
const QString kItemCell = QStringLiteral("itemCell");
const QString kEmptyCell = QStringLiteral("emptyCell");

// Makes the row itself invisible and unselectable; taps are taken by the buttons and tiles inside
// it.
void clearRow(TableViewCell& cell)
{
    cell.setOpaque(false);
    cell.setBackgroundColor(Color::clearColor());
    cell.setSelectionStyle(TableViewCellSelectionStyle::None);
}

} // namespace

SelectWallpaperController::SelectWallpaperController() : UITableViewPelluneController(TableViewStyle::Plain)
{
    InstanceCount::created("SelectWallpaperController");
    setTitle(SettingsTable::text("setting.title.wallpaper", "Wallpaper"));
}

SelectWallpaperController::~SelectWallpaperController()
{
    InstanceCount::destroyed("SelectWallpaperController");
}

const std::vector<std::shared_ptr<Wallpaper>>& SelectWallpaperController::wallpaperItems() const
{
    return Wallpaper::wallpaperItems();
}

int SelectWallpaperController::itemsCount() const
{
    return int(wallpaperItems().size());
}

int SelectWallpaperController::itemsRowCount() const
{
    // Rounds up, so that a last row that is only partly filled still counts: 9 wallpapers at 4 per
    // row give (9 + 3) / 4 = 3 rows. itemsPerRow() must not be 0.
    return (itemsCount() + itemsPerRow() - 1) / itemsPerRow();
}

// Gives null past the end of the list, which itemCell() relies on for the unfilled places of the
// last row.
std::shared_ptr<Wallpaper> SelectWallpaperController::wallpaperAtIndex(int index) const
{
    return index >= 0 && index < itemsCount() ? wallpaperItems()[size_t(index)] : nullptr;
}

void SelectWallpaperController::viewDidLoad()
{
    UITableViewPelluneController::viewDidLoad();
    tableView()->setSeparatorStyle(TableViewCellSeparatorStyle::None);
}

void SelectWallpaperController::viewWillAppear(bool animated)
{
    UITableViewPelluneController::viewWillAppear(animated);
    tableView()->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    view()->setBackgroundColor(BackgroundsAndColors::instance()->plainTableBackgroundColor);
    tableView()->reloadData();
    if (PopoverController* popover = PopoveredNav::currentPopover(*this))
        PopoverControllerPelluneCategory::refreshContentSizeAnimated(*popover, true);
}

void SelectWallpaperController::willRotateToInterfaceOrientation(InterfaceOrientation, double)
{
    tableView()->reloadData();
}

int SelectWallpaperController::numberOfRowsInSection(TableView*, int section)
{
    return section == 1 ? itemsRowCount() : 1;
}

double SelectWallpaperController::heightForRowAtIndexPath(TableView*, const IndexPath& path)
{
    // Section 0 is the header, whose buttons ButtonCell puts at 20 to 60, leaving 15 below them;
    // section 1 holds the tiles, and what follows is a thin empty row.
    return path.section == 0 ? 75 : path.section == 1 ? 79 : 3;
}

std::shared_ptr<TableViewCell> SelectWallpaperController::cellForRowAtIndexPath(TableView* table,
                                                                                const IndexPath& path)
{
    if (path.section == 0)
        return headerCell(table);
    if (path.section == 1)
        return itemCell(table, path.row);
    std::shared_ptr<TableViewCell> cell = table->dequeueReusableCellWithIdentifier(kEmptyCell);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kEmptyCell);
        clearRow(*cell);
    }
    return cell;
}

std::shared_ptr<TableViewCell> SelectWallpaperController::headerCell(TableView* table)
{
    // A reused header needs no refilling, as its buttons do not depend on the row or on the chosen
    // wallpaper.
    if (std::shared_ptr<TableViewCell> cell = table->dequeueReusableCellWithIdentifier(kHeaderCell))
        return cell;
    auto cell = std::make_shared<ButtonCell>(kHeaderCell);
    clearRow(*cell);
    // Without a camera the button is not added at all, and ButtonCell then finds no view under its
    // tag and gives the albums button the whole width.
    if (ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera)) {
        auto camera = CellFactory::buttonRoundedRect();
        camera->setTag(ButtonCell::kCameraTag);
        camera->setTitle(SettingsTable::text("button.take.picture", "Take Picture"));
        camera->addAction(
            ControlEventTouchUpInside, [this] { launchCamera(); }, lifetime());
        cell->contentView()->addSubview(camera);
    }
    auto albums = CellFactory::buttonRoundedRect();
    albums->setTag(ButtonCell::kAlbumsTag);
    albums->setTitle(SettingsTable::text("button.photo.albums", "Choose Picture"));
    albums->addAction(
        ControlEventTouchUpInside, [this] { launchAlbum(); }, lifetime());
    cell->contentView()->addSubview(albums);
    cell->contentView()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    return cell;
}

std::shared_ptr<TableViewCell> SelectWallpaperController::itemCell(TableView* table, int row)
{
    std::shared_ptr<TableViewCell> cell = table->dequeueReusableCellWithIdentifier(kItemCell);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kItemCell);
        clearRow(*cell);
        // The tiles are made once per cell, with their actions; which wallpaper each one stands
        // for is set anew below whenever the cell is used.
        for (int k = 0; k < kTilesPerCell; ++k) {
            auto tile =
                std::make_shared<RemoteImageView>(QRectF(3 + kTilePitch * k, 3, kTileSize, kTileSize));
            tile->setEnabled(true);
            tile->setHighlightEnabled(true);
            // The action belongs to the tile, so it captures a plain pointer; a shared one would
            // make the tile keep itself alive.
            RemoteImageView* raw = tile.get();
            tile->addAction(
                ControlEventTouchUpInside, [this, raw] { doSelectWallpaper(raw); }, lifetime());
            tile->setBackgroundColor(Color::whiteColor());
            tile->setOpaque(true);
            tile->setContentMode(ContentMode::ScaleAspectFill);
            tile->setAutoresizingMask(0);
            tile->setTag(kTileTag + k);
            cell->contentView()->addSubview(tile);
        }
    }
    for (int k = 0; k < itemsPerRow(); ++k) {
        auto* tile = dynamic_cast<RemoteImageView*>(cell->contentView()->viewWithTag(kTileTag + k));
        if (tile == nullptr)
            continue;
        // A reused cell still shows the pictures of its former row, so each tile is emptied before
        // it is filled.
        tile->unsetImage();
        // With 4 per row, tile 1 of row 2 shows wallpaper 2 * 4 + 1 = 9.
        const std::shared_ptr<Wallpaper> wallpaper = wallpaperAtIndex(row * itemsPerRow() + k);
        if (wallpaper) {
            wallpaper->setThumbnailImageOn(*tile);
            // The token shares ownership of the wallpaper, so a tap needs neither the row nor the
            // index.
            tile->setToken(wallpaper);
        } else {
            // Clears the wallpaper of the former row, so that doSelectWallpaper() finds nothing to
            // choose in an empty place.
            tile->setToken(std::any());
        }
        tile->setEnabled(bool(wallpaper));
        tile->setHighlightEnabled(bool(wallpaper));
    }
    return cell;
}

void SelectWallpaperController::doSelectWallpaper(RemoteImageView* tile)
{
    // The pointer form of any_cast gives null for an empty token or one of another type, where the
    // reference form would throw.
    const auto* wallpaper =
        tile != nullptr ? std::any_cast<std::shared_ptr<Wallpaper>>(&tile->token()) : nullptr;
    if (wallpaper == nullptr || !*wallpaper)
        return;
    // Closing may drop the last other reference to this screen, so one is held until the method
    // returns.
    const auto keep = shared_from_this();
    ChatWallpaperChoice::shared().choose((*wallpaper)->imageNameForPreferences());
    EditScreenCloser::closeEditViewControllerForModal(*this, false);
}

void SelectWallpaperController::doCancel()
{
    const auto keep = shared_from_this();
    EditScreenCloser::closeEditViewControllerForModal(*this, false);
}

void SelectWallpaperController::launchCamera()
{
    launchPicker(ImagePickerSourceType::Camera);
}

void SelectWallpaperController::launchAlbum()
{
    launchPicker(ImagePickerSourceType::PhotoLibrary);
}

void SelectWallpaperController::launchPicker(ImagePickerSourceType sourceType)
{
    if (!ImagePickerController::isSourceTypeAvailable(sourceType)) {
        Alerts::showError(SettingsTable::text("title.error", "Error"),
                          SettingsTable::text("error.source.type.unavailable", "Source Type Unavailable"));
        return;
    }
    // The picker answers later through a plain delegate pointer, and closing the popover below may
    // release the screen. This reference to itself keeps it alive until closePicker() takes it
    // away.
    self_ = shared_from_this();
    // A picker still open from an earlier launch is dismissed first, as picker_ holds only one.
    if (picker_)
        picker_->dismiss();
    picker_ = std::make_unique<ImagePickerController>();
    picker_->setSourceType(sourceType);
    picker_->setAllowsEditing(false);
    picker_->setDelegate(this);
    Window* window = Window::keyWindow();
    picker_->present(window != nullptr ? window->widget() : nullptr);
    UIViewControllerPelluneCategory::closePopover(*this);
}

bool SelectWallpaperController::processAndSetImage(const Image& image)
{
    // The picture is stored before the name is chosen, because choosing makes the windows ask for
    // it. When storing fails, the earlier choice stays in force.
    if (!Wallpaper::storeCustomImage(image))
        return false;
    ChatWallpaperChoice::shared().choose(QLatin1String(Wallpaper::kCustomName));
    return true;
}

void SelectWallpaperController::imagePickerControllerDidFinishPickingMediaWithInfo(
    ImagePickerController*, const ImagePickerInfo& info)
{
    // closePicker() empties self_, so the screen is held here for the closing that follows it.
    const auto keep = shared_from_this();
    if (info.originalImage.isNull())
        Alerts::showError(SettingsTable::text("title.error", "Error"),
                          SettingsTable::text("error.picture.unreadable", "The picture could not be read."));
    else if (!processAndSetImage(Image(info.originalImage)))
        Alerts::showError(
            SettingsTable::text("title.error", "Error"),
            SettingsTable::text("error.wallpaper.not.saved", "The wallpaper could not be saved."));
    // Reached after a failure as well: the error is shown, then the picker and this screen both
    // close. A cancelled picker closes alone and leaves this screen as it was.
    closePicker();
    EditScreenCloser::closeEditViewControllerForModal(*this, false);
}

void SelectWallpaperController::imagePickerControllerDidCancel(ImagePickerController*)
{
    closePicker();
}

// Moves picker_ and self_ into the delayed call, which leaves both members empty and ends the
// screen's hold on itself. A second call finds nothing to dismiss, and launchPicker() may set both
// again.
void SelectWallpaperController::closePicker()
{
    // The picker calls from its own stack; it goes once the call is over, and the screen with it.
    std::shared_ptr<ImagePickerController> picker(picker_.release());
    std::shared_ptr<ViewController> self = std::move(self_);
    // The call captures both pointers, so the picker and its delegate outlive the delegate method
    // that is still running.
    RunLoop::performLater(Owner(), 0, [picker, self] {
        if (picker)
            picker->dismiss();
    });
}
