/*
 * Lets the user choose a picture or a movie through a file dialog or the camera window and reports
 * the result to one delegate. present() closes an earlier window, then opens the one that suits
 * the source type without waiting for it. A chosen path is examined by infoForFile, while camera
 * results are put into an ImagePickerInfo directly. Both windows delete themselves on close, so
 * they are held in QPointers, and their handlers use this, so the destructor calls dismiss() to
 * detach them.
 */
#include "platform/media/ImagePickerController.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/media/CameraCaptureDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QMediaDevices>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

// Qt can name a standard folder that does not exist on disk. An empty result stands for that case,
// and present() tests for it.
QString folder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    return QDir(path).exists() ? path : QString();
}

// These suffixes only shape the dialog's filter. Whether a picked file counts as a movie is
// decided by its MIME type in infoForFile.
const QStringList& movieSuffixes()
{
    static const QStringList suffixes{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"),
                                      QStringLiteral("avi"), QStringLiteral("mpg"), QStringLiteral("mpeg"),
                                      QStringLiteral("3gp"), QStringLiteral("mkv"), QStringLiteral("webm"),
                                      QStringLiteral("ogv")};
    return suffixes;
}

// The picture patterns come from the image readers Qt has at run time, so the list varies with the
// installed plugins. An unknown media type adds no pattern.
QStringList patterns(const QStringList& mediaTypes)
{
    QStringList out;
    if (mediaTypes.contains(kMediaTypeImage)) {
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            out << QStringLiteral("*.") + QString::fromLatin1(format);
    }
    if (mediaTypes.contains(kMediaTypeMovie)) {
        for (const QString& suffix : movieSuffixes())
            out << QStringLiteral("*.") + suffix;
    }
    return out;
}

} // namespace

ImagePickerController::ImagePickerController() = default;

ImagePickerController::~ImagePickerController()
{
    dismiss();
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type)
{
    if (type == ImagePickerSourceType::Camera)
        return !QMediaDevices::videoInputs().isEmpty();
    // The library and the saved album are both served by the file dialog, which needs no device.
    return true;
}

QString ImagePickerController::recordingFolder()
{
    // This only builds the path; the camera dialog creates the folder when it is constructed.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("recordings"));
}

void ImagePickerController::presentCamera(QWidget* parent)
{
    camera_ = new CameraCaptureDialog(parent, mediaTypes_.contains(kMediaTypeImage), mediaTypes_.contains(kMediaTypeMovie),
                                      recordingFolder());
    // Neither camera callback closes the window, so several results can arrive before the user
    // cancels or dismiss() is called.
    camera_->onPhoto([this](const QImage& photo) {
        ImagePickerInfo info;
        info.mediaType = kMediaTypeImage;
        info.originalImage = photo;
        if (delegate_ != nullptr)
            delegate_->imagePickerControllerDidFinishPickingMediaWithInfo(this, info);
    });
    camera_->onVideo([this](const QUrl& file) {
        ImagePickerInfo info;
        info.mediaType = kMediaTypeMovie;
        info.mediaURL = file;
        if (delegate_ != nullptr)
            delegate_->imagePickerControllerDidFinishPickingMediaWithInfo(this, info);
    });
    // With the window itself as context object, the connection ends when the window is deleted.
    QObject::connect(camera_, &QDialog::rejected, camera_, [this] { guarded("camera", [&] { cancelled(); }); });
    camera_->open();
}

QStringList ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType type)
{
    if (!isSourceTypeAvailable(type))
        return {};
    return {kMediaTypeImage, kMediaTypeMovie};
}

ImagePickerInfo ImagePickerController::infoForFile(const QString& path)
{
    ImagePickerInfo info;
    // The type is found from the file's content as well as its name, so a suffix alone does not
    // settle it.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
    if (mime.name().startsWith(QLatin1String("video/"))) {
        info.mediaType = kMediaTypeMovie;
        info.mediaURL = QUrl::fromLocalFile(path);
        return info;
    }
    // An empty media type is the signal for an unusable file, and the failure paths below return
    // it too.
    if (!mime.name().startsWith(QLatin1String("image/")))
        return info;
    QImageReader reader(path);
    // Turned upright as the camera's orientation tag says, before anyone scales it.
    reader.setAutoTransform(true);
    // The size is asked for before the pixels are decoded, so an oversized picture is refused
    // before memory is taken for it. The limit is 67,108,864 pixels: 8000 by 6000 (48,000,000)
    // passes, 10000 by 8000 (80,000,000) does not. The product is computed in 64 bits because two
    // int sides could overflow.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("picture too large or unreadable: %1").arg(path));
        return info;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("unable to read picture %1: %2").arg(path, reader.errorString()));
        return info;
    }
    // The type is set only once the picture has been read, so a picture type comes with a valid
    // image.
    info.mediaType = kMediaTypeImage;
    info.originalImage = image;
    return info;
}

void ImagePickerController::present(QWidget* parent)
{
    // At most one window is open for a picker; presenting again replaces the earlier one without
    // reporting a cancel.
    dismiss();
    if (sourceType_ == ImagePickerSourceType::Camera) {
        presentCamera(parent);
        return;
    }
    const QString pictures = folder(QStandardPaths::PicturesLocation);
    const QString videos = folder(QStandardPaths::MoviesLocation);
    const bool movies = mediaTypes_.contains(kMediaTypeMovie);
    const bool images = mediaTypes_.contains(kMediaTypeImage);
    const QString title = movies && images ? QStringLiteral("Choose a Picture or Video")
                          : movies         ? QStringLiteral("Choose a Video")
                                           : QStringLiteral("Choose a Picture");
    // The dialog starts in the pictures folder, or in the videos folder if there is none, or else
    // in the home folder.
    dialog_ = new QFileDialog(parent, title,
                              pictures.isEmpty() ? (videos.isEmpty() ? QDir::homePath() : videos) : pictures);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    QList<QUrl> places;
    for (const QString& place : {pictures, videos})
        if (!place.isEmpty())
            places << QUrl::fromLocalFile(place);
    dialog_->setSidebarUrls(places);
    // Qt expects the patterns inside the parentheses to be separated by spaces, as in "(*.png
    // *.mov)".
    dialog_->setNameFilter(
        QStringLiteral("Photos and videos (%1)").arg(patterns(mediaTypes_).join(QLatin1Char(' '))));
    QObject::connect(dialog_, &QFileDialog::fileSelected, dialog_,
                     [this](const QString& path) { guarded("picker", [&] { picked(path); }); });
    QObject::connect(dialog_, &QFileDialog::rejected, dialog_,
                     [this] { guarded("picker", [&] { cancelled(); }); });
    dialog_->open();
}

void ImagePickerController::picked(const QString& path)
{
    ImagePickerInfo info = infoForFile(path);
    // A kind the picker was not asked for counts as nothing picked.
    if (!info.mediaType.isEmpty() && !mediaTypes_.contains(info.mediaType))
        info = ImagePickerInfo();
    if (info.mediaType.isEmpty())
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("picked file is no picture or movie: %1").arg(path));
    // The delegate is called for an unusable file as well, with an empty info, so it must test
    // mediaType before using the rest.
    if (delegate_ != nullptr)
        delegate_->imagePickerControllerDidFinishPickingMediaWithInfo(this, info);
}

void ImagePickerController::cancelled()
{
    if (delegate_ != nullptr)
        delegate_->imagePickerControllerDidCancel(this);
}

void ImagePickerController::dismiss()
{
    // The member is cleared first, so code reached from close() no longer sees this window.
    // Disconnecting comes before close() because closing a dialog rejects it, which would
    // otherwise reach the delegate as a cancel by the user.
    if (CameraCaptureDialog* camera = camera_) {
        camera_ = nullptr;
        QObject::disconnect(camera, nullptr, nullptr, nullptr);
        camera->close();
    }
    if (dialog_ == nullptr)
        return;
    // The same order applies to the file dialog: forget it, detach it, then close it.
    QFileDialog* dialog = dialog_;
    dialog_ = nullptr;
    QObject::disconnect(dialog, nullptr, nullptr, nullptr);
    dialog->close();
}

bool ImagePickerController::isShowing() const
{
    // The pointers turn null when the windows delete themselves, so a closed window needs no
    // bookkeeping here.
    return (dialog_ != nullptr && dialog_->isVisible()) || (camera_ != nullptr && camera_->isVisible());
}
