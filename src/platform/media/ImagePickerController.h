#pragma once

#include "platform/graphics/Image.h"

#include <QPointer>
#include <QString>

#include <memory>

class ImagePickerController;
class QFileDialog;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // A null image: the chosen file could not be read as a picture.
    virtual void imagePickerControllerDidFinishPickingImage(ImagePickerController* picker,
                                                            const Image& image) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController* picker) = 0;
};

// Picks one picture for the client. The photo albums are the user's Pictures folder, shown in a
// file dialog that leaves the run loop running; the camera exists only where the machine has one
// and a capture screen, which this desktop build lacks. The picker keeps its delegate and itself
// alive until the user has picked or cancelled. Pictures larger than the decoder's pixel cap, or
// than kMaxFileBytes, are refused as unreadable. Main thread.
class ImagePickerController : public std::enable_shared_from_this<ImagePickerController> {
public:
    static constexpr qint64 kMaxFileBytes = 64ll * 1024 * 1024;

    static bool isSourceTypeAvailable(ImagePickerSourceType type);

    explicit ImagePickerController(ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary);
    ~ImagePickerController();

    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setDelegate(std::shared_ptr<ImagePickerControllerDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }

    // Shows the dialog on the application window; nothing for a source that is not available.
    void present();
    // Closes the dialog without telling the delegate.
    void dismiss();
    bool isPresented() const { return !dialog_.isNull(); }
    // The folder the dialog opens in.
    static QString picturesFolder();
    // The picture in the file, or a null image (logged) when it cannot be read.
    static Image imageFromFile(const QString& path);

private:
    void picked(const QString& path);
    void cancelled();

    ImagePickerSourceType sourceType_;
    std::shared_ptr<ImagePickerControllerDelegate> delegate_;
    QPointer<QFileDialog> dialog_;
    std::shared_ptr<ImagePickerController> self_;
};
