#pragma once

#include "platform/media/ImagePickerController.h"
#include "shell/UIViewPelluneController.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <memory>

class ActivityIndicator;
class BuddyIconSelectionDelegate;
class Button;
class Icon;
class IconButton;
class UserAccount;
class View;

// Picks the icon an own account shows its contacts: one of its recent icons (the current one
// first), with Show All also those of the other accounts, no icon, or a picture from the photo
// albums (a camera where one exists). The picture goes to the account editor prepared for the
// account's service: at most 64 pixels as JPEG for AIM and ICQ, 32 as PNG for Google Talk, 128
// as PNG otherwise.
class BuddyIconSelectionController : public UIViewPelluneController, private ImagePickerControllerDelegate {
public:
    static constexpr qreal kThumbnailSide = 80;
    static constexpr qreal kThumbnailsTop = 100;
    static constexpr int kColumns = 4;
    // JPEG icons longer than this are sent all the same; the server may shrink them.
    static constexpr qsizetype kOscarIconBytes = 7168;

    // The editor must be a BuddyIconSelectionDelegate; it is watched, not held.
    explicit BuddyIconSelectionController(const std::shared_ptr<ViewController>& accountController);
    ~BuddyIconSelectionController() override;

    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }

    // The account's icons to offer: its current icon first (once), then its history.
    static QList<std::shared_ptr<Icon>> recentItems(const std::shared_ptr<UserAccount>& account);
    // What the service takes: the largest side in pixels and whether as JPEG (else PNG).
    struct IconLimits {
        int maxSide = 128;
        bool jpeg = false;
        bool operator==(const IconLimits&) const = default;
    };
    static IconLimits iconLimits(const UserAccount& account);
    // The picture fitted to the account's limits and encoded for it; empty for no picture.
    static QByteArray preparedIconData(const QImage& image, const UserAccount& account);

    void updateIcons(bool includeOtherAccounts);
    void doShowAll();
    void doHideAll();
    void doSelectIcon(IconButton* button);
    void processAndSetImage(const QImage& image);
    void launchCamera();
    void launchAlbum();
    void launchPicker(ImagePickerSourceType source);
    void closePicker();
    void doCancel();

    View* thumbnailsView() const { return thumbnailsView_.get(); }
    const QList<std::shared_ptr<IconButton>>& thumbnails() const { return thumbnails_; }
    Button* showAllButton() const { return showAllButton_.get(); }
    Button* cameraButton() const { return cameraButton_.get(); }
    Button* albumButton() const { return albumButton_.get(); }
    ActivityIndicator* spinner() const { return spinner_.get(); }
    ImagePickerController* picker() const { return picker_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void layout();
    void layoutButtons();
    void addIconsForAccount(const std::shared_ptr<UserAccount>& account, int& row, int& column,
                            qreal& totalHeight);
    void addIcon(const std::shared_ptr<Icon>& icon, const std::shared_ptr<UserAccount>& account, int& row,
                 int& column, qreal& totalHeight);
    void setShowAllTitle(bool showingAll);
    void sendToEditor(const QByteArray& data);
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController* picker,
                                                            const ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ImagePickerController* picker) override;

    std::weak_ptr<ViewController> accountController_;
    std::shared_ptr<UserAccount> userAccount_;
    std::shared_ptr<View> thumbnailsView_;
    QList<std::shared_ptr<IconButton>> thumbnails_;
    std::shared_ptr<Button> showAllButton_;
    std::shared_ptr<ActivityIndicator> spinner_;
    std::shared_ptr<Button> cameraButton_;
    std::shared_ptr<Button> albumButton_;
    std::unique_ptr<ImagePickerController> picker_;
    bool showingAll_ = false;
};
