#pragma once

#include "platform/core/Lifetime.h"
#include "platform/media/ImagePickerController.h"
#include "platform/ui/ActionSheet.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>

class BarButtonItem;
class Navigator;
class SendPhotoDelegate;
class View;

// Lets the user pick a photo or a video for one chat and hands it, as a named file, to the chat
// window. Photos are turned upright, scaled to fit 1024 by 1024 and sent as JPEG; videos are
// sent from their file under a name whose extension comes from the file's type. A photo is made
// ready under the spinner the navigator lends.
class SendPhotoController : public ActionSheetDelegate, public ImagePickerControllerDelegate {
public:
    static constexpr int kMaxPhotoSide = 1024;

    SendPhotoController(SendPhotoDelegate* delegate, std::shared_ptr<Navigator> navigator);
    ~SendPhotoController() override;
    SendPhotoController(const SendPhotoController&) = delete;
    SendPhotoController& operator=(const SendPhotoController&) = delete;

    // The choice of source in an action sheet from the item or view.
    void launch(BarButtonItem* sender);
    void launch(View* sender);
    void launchPicker(ImagePickerSourceType sourceType, BarButtonItem* sender);
    void launchPicker(ImagePickerSourceType sourceType, View* sender);
    void closePickerAnimated(bool animated);

    // The photo sent as "img<local time>.jpg".
    void sendImage(const QImage& image);
    // The video sent from its file as "video<local time>.<type's extension>"; an unreadable file
    // sends nothing and says so.
    void sendMedia(const QUrl& url);
    // A movie file's extension, from its type (the name's only when the type has none).
    static QString extensionForMovie(const QString& path);
    // A camera's photo or video kept in the Pictures folder (the desktop's album); a failure is logged.
    static void saveToPictures(const QImage& photo, const QUrl& video);
    // The picture scaled to fit 1024 by 1024 (a picture that fits is kept as it is).
    static QImage fittedPhoto(const QImage& image);

    int cameraIndex() const { return cameraIndex_; }
    int albumIndex() const { return albumIndex_; }
    const QImage& selectedImage() const { return selectedImage_; }
    const QUrl& selectedMediaURL() const { return selectedMediaURL_; }
    bool imageOnly() const { return imageOnly_; }
    void setImageOnly(bool only) { imageOnly_ = only; }
    bool videoOnly() const { return videoOnly_; }
    void setVideoOnly(bool only) { videoOnly_ = only; }
    ActionSheet* actionSheet() const { return sheet_.get(); }
    ImagePickerController* picker() const { return picker_.get(); }

    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController* picker,
                                                            const ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ImagePickerController* picker) override;

private:
    void buildSheet();
    void openPicker(ImagePickerSourceType sourceType);
    void launchCamera();
    void launchAlbum();

    SendPhotoDelegate* delegate_;
    const std::shared_ptr<Navigator> navigator_;
    int cameraIndex_ = -1;
    int albumIndex_ = -1;
    BarButtonItem* senderItem_ = nullptr;
    View* senderView_ = nullptr;
    QImage selectedImage_;
    QUrl selectedMediaURL_;
    bool imageOnly_ = false;
    bool videoOnly_ = false;
    std::shared_ptr<ActionSheet> sheet_;
    std::unique_ptr<ImagePickerController> picker_;
    Lifetime lifetime_;
};
