/*
 * Carries a photo or video from the choice of source to the chat's delegate. launch() builds an
 * action sheet and remembers the item or view it came from; the chosen button opens a picker
 * anchored to the same place. The picked media is stored and offered to the delegate first, and if
 * it declines, sendImage() or sendMedia() prepares and sends it. Work that follows a sheet button
 * or a pick is queued on the run loop with lifetime_, not done inside the callback.
 */
#include "media/SendPhotoController.h"

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "media/FileInfoController.h"
#include "media/SendPhotoDelegate.h"
#include "model/FileTransfer.h"
#include "platform/core/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "screenkit/Navigator.h"
#include "shell/ActionSheetLauncher.h"
#include "shell/Alerts.h"
#include "shell/ScreenParts.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// The view wins over the item, and the key window stands in when neither leads to a window. Null
// means the dialog gets no parent.
QWidget* dialogParent(BarButtonItem* item, View* view)
{
    View* anchor = view != nullptr ? view : (item != nullptr ? item->view() : nullptr);
    Window* window =
        anchor != nullptr && anchor->window() != nullptr ? anchor->window() : Window::keyWindow();
    return window != nullptr ? window->widget() : nullptr;
}

} // namespace

SendPhotoController::SendPhotoController(SendPhotoDelegate* delegate, std::shared_ptr<Navigator> navigator)
    : delegate_(delegate), navigator_(std::move(navigator))
{
}

SendPhotoController::~SendPhotoController()
{
    // The sheet holds a plain pointer to this controller and is shared, so it may outlive it;
    // clearing the delegate stops a late click from reaching a destroyed object.
    if (sheet_)
        sheet_->setDelegate(static_cast<ActionSheetDelegate*>(nullptr));
    Log::info(QStringLiteral("deallocating send photo controller"));
}

void SendPhotoController::buildSheet()
{
    // A sheet being replaced must not report clicks any more, because its button numbers would be
    // compared with the indexes of the new sheet.
    if (sheet_)
        sheet_->setDelegate(static_cast<ActionSheetDelegate*>(nullptr));
    sheet_ = std::make_shared<ActionSheet>(QString(), this);
    // -1 marks a source that is not offered. The indexes depend on what is available: without a
    // camera, the album button takes the first place.
    cameraIndex_ = albumIndex_ = -1;
    if (ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera))
        cameraIndex_ = sheet_->addButtonWithTitle(localized("button.camera", "Camera"));
    if (ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary))
        albumIndex_ = sheet_->addButtonWithTitle(localized("button.photo.albums", "Choose Picture"));
    sheet_->setCancelButtonIndex(sheet_->addButtonWithTitle(localized("button.cancel", "Cancel")));
}

void SendPhotoController::launch(BarButtonItem* sender)
{
    buildSheet();
    // One of the two sender fields is set and the other cleared, so a later picker is not anchored
    // to the sender of an earlier launch.
    senderItem_ = sender;
    senderView_ = nullptr;
    ActionSheetLauncher::showActionSheet(*sheet_, sender);
}

void SendPhotoController::launch(View* sender)
{
    buildSheet();
    senderItem_ = nullptr;
    senderView_ = sender;
    ActionSheetLauncher::showActionSheet(*sheet_, sender);
}

void SendPhotoController::actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex)
{
    // The test for >= 0 matters because a click reported as -1 would otherwise match a source that
    // has no button. Whatever matches neither source counts as a cancel, and the delegate's answer
    // is not used here.
    if (buttonIndex == cameraIndex_ && cameraIndex_ >= 0) {
        RunLoop::performLater(lifetime_, 0, [this] { launchCamera(); });
    } else if (buttonIndex == albumIndex_ && albumIndex_ >= 0) {
        RunLoop::performLater(lifetime_, 0, [this] { launchAlbum(); });
    } else if (delegate_ != nullptr) {
        delegate_->handleSendPhotoCancelled(this);
    }
}

void SendPhotoController::launchCamera()
{
    openPicker(ImagePickerSourceType::Camera);
}

void SendPhotoController::launchAlbum()
{
    openPicker(ImagePickerSourceType::PhotoLibrary);
}

void SendPhotoController::openPicker(ImagePickerSourceType sourceType)
{
    if (senderView_ != nullptr)
        launchPicker(sourceType, senderView_);
    else
        launchPicker(sourceType, senderItem_);
}

void SendPhotoController::launchPicker(ImagePickerSourceType sourceType, View* sender)
{
    senderView_ = sender;
    senderItem_ = nullptr;
    // A null item tells the other overload to keep the view just remembered. The cast is needed to
    // choose between the two overloads, as a bare nullptr fits both.
    launchPicker(sourceType, static_cast<BarButtonItem*>(nullptr));
}

void SendPhotoController::launchPicker(ImagePickerSourceType sourceType, BarButtonItem* sender)
{
    if (sender != nullptr) {
        senderItem_ = sender;
        senderView_ = nullptr;
    }
    if (!ImagePickerController::isSourceTypeAvailable(sourceType)) {
        Alerts::showError(localized("title.error", "Error"),
                          localized("error.source.type.unavailable", "Source Type Unavailable"));
        return;
    }
    picker_ = std::make_unique<ImagePickerController>();
    picker_->setSourceType(sourceType);
    // imageOnly_ is tested first, so it wins if both flags are set, and the picker then keeps its
    // default media types.
    if (!imageOnly_) {
        picker_->setMediaTypes(videoOnly_
                                   ? QStringList{kMediaTypeMovie}
                                   : ImagePickerController::availableMediaTypesForSourceType(sourceType));
    }
    picker_->setDelegate(this);
    picker_->setAllowsEditing(false);
    picker_->present(dialogParent(senderItem_, senderView_));
}

void SendPhotoController::closePickerAnimated(bool)
{
    if (picker_)
        picker_->dismiss();
}

void SendPhotoController::imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController*,
                                                                             const ImagePickerInfo& info)
{
    // An edited picture takes precedence over the original, and below a picture takes precedence
    // over a media URL.
    selectedImage_ = info.editedImage.isNull() ? info.originalImage : info.editedImage;
    selectedMediaURL_ = info.mediaURL;
    // Saving comes before the delegate is asked, so a camera shot is kept even when the delegate
    // takes over. Album picks are not copied back.
    if (picker_ && picker_->sourceType() == ImagePickerSourceType::Camera && Preferences::isSaveCameraPicToPhotoRoll())
        saveToPictures(selectedImage_, selectedMediaURL_);
    if (!selectedImage_.isNull()) {
        if (delegate_ != nullptr && delegate_->handleMediaSelectedForSendPhotoController(this))
            return;
        if (ScreenParts* parts = screenParts(navigator_))
            parts->startGlobalSpinner(localized("msg.processing", "Processing..."));
        // The local copy fixes what is sent, even if another pick replaces selectedImage_ before
        // the queued call runs. The spinner started above is stopped at the end of sendImage().
        const QImage image = selectedImage_;
        RunLoop::performLater(lifetime_, 0, [this, image] { sendImage(image); });
    } else if (!selectedMediaURL_.isEmpty()) {
        if (delegate_ != nullptr && delegate_->handleMediaSelectedForSendPhotoController(this))
            return;
        const QUrl url = selectedMediaURL_;
        RunLoop::performLater(lifetime_, 0, [this, url] { sendMedia(url); });
    }
    // Also reached when the pick held neither picture nor URL; the picker then just closes.
    closePickerAnimated(true);
}

// The desktop's album is the Pictures folder; a shot is kept there whole, before it is scaled.
void SendPhotoController::saveToPictures(const QImage& photo, const QUrl& video)
{
    QString error;
    if (!photo.isNull()) {
        const QByteArray jpeg = Image(photo).jpegData(0.92);
        if (jpeg.isEmpty() || FileInfoController::savePicture(QStringLiteral("photo.jpg"), jpeg, &error).isEmpty())
            Log::error([&] {
                return QStringLiteral("unable to save photo, %1")
                    .arg(jpeg.isEmpty() ? QStringLiteral("not encoded") : error);
            });
        return;
    }
    if (video.isEmpty())
        return;
    const QString path = video.toLocalFile();
    QFile file(path);
    // The array also carries the outcome: it stays null after a failed open, which skips the save,
    // and is cleared after a failed save, so both failures end in the one log call below.
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        bytes = file.readAll();
    if (!bytes.isNull() && FileInfoController::savePicture(QFileInfo(path).fileName(), bytes, &error).isEmpty())
        bytes.clear();
    if (bytes.isEmpty())
        Log::error([&] {
            return QStringLiteral("unable to save video %1, %2")
                .arg(path, error.isEmpty() ? QStringLiteral("empty file") : error);
        });
}

void SendPhotoController::imagePickerControllerDidCancel(ImagePickerController*)
{
    // The picker is closed here unless a delegate answers true, which leaves the closing to it.
    if (delegate_ == nullptr || !delegate_->handleSendPhotoCancelled(this))
        closePickerAnimated(true);
}

QImage SendPhotoController::fittedPhoto(const QImage& image)
{
    // Pictures are shrunk but not enlarged: 4000 by 3000 becomes 1024 by 768, while 800 by 600
    // comes back unchanged.
    if (image.width() <= kMaxPhotoSide && image.height() <= kMaxPhotoSide)
        return image;
    return image.scaled(kMaxPhotoSide, kMaxPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void SendPhotoController::sendImage(const QImage& image)
{
    const QByteArray jpeg =
        Image(fittedPhoto(image)).jpegData(Preferences::imageTransferCompressionQuality());
    if (jpeg.isEmpty()) {
        Log::error(QStringLiteral("unable to encode the photo"));
    } else if (delegate_ != nullptr) {
        delegate_->sendFile(FileTransfer::fileName(QStringLiteral("img"), QStringLiteral("jpg")), jpeg);
    }
    // Runs after a failed encoding too, so the spinner does not stay up when nothing was sent.
    if (ScreenParts* parts = screenParts(navigator_))
        parts->stopGlobalSpinner();
}

QString SendPhotoController::extensionForMovie(const QString& path)
{
    // A file not recognised as video keeps the suffix of its name. An MP4 file named without a
    // suffix gets the preferred one of its type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const QString own = QFileInfo(path).suffix().toLower();
    QString suffix = own;
    // The type decides; the name's own extension only when the type knows it too (".mov" for a
    // QuickTime file rather than the type's first choice ".qt").
    if (type.name().startsWith(QLatin1String("video/")) && !type.suffixes().contains(own))
        suffix = type.preferredSuffix();
    // Only the letters and digits of a plain extension: never a path or a second dot.
    QString plain;
    for (QChar c : suffix)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            plain += c.toLower();
    // A suffix with nothing usable left becomes "mov", and a long one is cut to eight characters.
    return plain.isEmpty() ? QStringLiteral("mov") : plain.left(8);
}

void SendPhotoController::sendMedia(const QUrl& url)
{
    const QString path = url.toLocalFile();
    QFile file(path);
    // Opening is just a test that the file can be read. It is closed again below, because the
    // delegate is given the path and not the contents.
    if (!url.isLocalFile() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        Log::error(
            [&] { return QStringLiteral("unable to read video %1: %2").arg(path, file.errorString()); });
        Alerts::showError(localized("title.error", "Error"),
                          localized("error.video.unreadable", "The video could not be read."));
        return;
    }
    file.close();
    if (delegate_ != nullptr)
        delegate_->sendFileFromPath(FileTransfer::fileName(QStringLiteral("video"), extensionForMovie(path)),
                                    path);
}
