#include "platform/media/ImagePickerController.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/ui/Window.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QWidget>

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type)
{
    return type != ImagePickerSourceType::Camera;
}

ImagePickerController::ImagePickerController(ImagePickerSourceType sourceType) : sourceType_(sourceType) {}

ImagePickerController::~ImagePickerController()
{
    if (dialog_)
        dialog_->deleteLater();
}

QString ImagePickerController::picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

void ImagePickerController::present()
{
    if (!isSourceTypeAvailable(sourceType_) || dialog_)
        return;
    Window* window = Window::keyWindow();
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    auto* dialog = new QFileDialog(window != nullptr ? window->widget() : nullptr,
                                   QStringLiteral("Photo Albums"), picturesFolder(),
                                   QStringLiteral("Pictures (%1)").arg(patterns.join(QLatin1Char(' '))));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog_ = dialog;
    self_ = shared_from_this();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [this](const QString& path) { guarded("picture picked", [&] { picked(path); }); });
    QObject::connect(dialog, &QFileDialog::rejected, dialog,
                     [this] { guarded("picture not picked", [&] { cancelled(); }); });
    // Not exec(): the client's run loop goes on while the dialog is up.
    dialog->open();
}

void ImagePickerController::dismiss()
{
    if (dialog_) {
        dialog_->disconnect();
        dialog_->close();
    }
    dialog_.clear();
    delegate_.reset();
    self_.reset();
}

Image ImagePickerController::imageFromFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileBytes) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("picture not taken: %1 is no file of at most %2 bytes")
                        .arg(info.fileName())
                        .arg(kMaxFileBytes));
        return Image();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("picture not read: %1").arg(file.errorString()));
        return Image();
    }
    const Image image = Image::fromData(file.readAll());
    if (image.isNull())
        platformLog(PlatformLogLevel::Error, QStringLiteral("picture not readable: %1").arg(info.fileName()));
    return image;
}

void ImagePickerController::picked(const QString& path)
{
    const auto keep = std::move(self_);
    const auto delegate = std::move(delegate_);
    dialog_.clear();
    const Image image = imageFromFile(path);
    if (delegate)
        delegate->imagePickerControllerDidFinishPickingImage(this, image);
}

void ImagePickerController::cancelled()
{
    const auto keep = std::move(self_);
    const auto delegate = std::move(delegate_);
    dialog_.clear();
    if (delegate)
        delegate->imagePickerControllerDidCancel(this);
}
