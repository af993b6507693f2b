#pragma once

#include "platform/media/ImagePickerController.h"
#include "shell/UITableViewPelluneController.h"

#include <memory>
#include <vector>

class RemoteImageView;
class Wallpaper;

// The wallpaper picker: buttons for the camera (where there is one) and the photo albums above a
// grid of thumbnail tiles, four to a row. A tile chooses its wallpaper for every chat; a picture
// from the albums becomes the custom wallpaper. The screen closes with its choice.
class SelectWallpaperController : public UITableViewPelluneController, public ImagePickerControllerDelegate {
public:
    static constexpr int kTileTag = 100;
    static constexpr int kTilesPerCell = 6;
    static constexpr qreal kTileSize = 76;
    static constexpr qreal kTilePitch = 79;

    SelectWallpaperController();
    ~SelectWallpaperController() override;

    const std::vector<std::shared_ptr<Wallpaper>>& wallpaperItems() const;
    int itemsPerRow() const { return 4; }
    int itemsCount() const;
    int itemsRowCount() const;
    std::shared_ptr<Wallpaper> wallpaperAtIndex(int index) const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;

    int numberOfSectionsInTableView(TableView* table) override { return 3; }
    int numberOfRowsInSection(TableView* table, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    double heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView*, const IndexPath&) override
    {
        return std::nullopt;
    }

    void doSelectWallpaper(RemoteImageView* tile);
    void doCancel();
    void launchCamera();
    void launchAlbum();
    void launchPicker(ImagePickerSourceType sourceType);
    // The picture as the custom wallpaper, chosen for every chat; false when it could not be kept.
    bool processAndSetImage(const Image& image);
    ImagePickerController* picker() const { return picker_.get(); }

    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController* picker,
                                                            const ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ImagePickerController* picker) override;

private:
    void closePicker();
    std::shared_ptr<TableViewCell> headerCell(TableView* table);
    std::shared_ptr<TableViewCell> itemCell(TableView* table, int row);

    std::unique_ptr<ImagePickerController> picker_;
    // The screen lives while its picker shows, also once the settings have closed.
    std::shared_ptr<ViewController> self_;
};
