#pragma once

#include "platform/media/CameraCaptureDialog.h"

#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class ImagePickerController;

class QWidget;

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

// Media type names of the picker.
inline const QString kMediaTypeImage = QStringLiteral("public.image");
inline const QString kMediaTypeMovie = QStringLiteral("public.movie");

// What the user picked: a picture (upright, as its orientation tag says), or a movie's file.
struct ImagePickerInfo {
    QString mediaType;
    QImage originalImage;
    QImage editedImage;
    QUrl mediaURL;
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController* picker,
                                                                    const ImagePickerInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController* picker) = 0;
};

// Picks a photo or a video. On the desktop the photo albums are a file dialog opened on the
// user's Pictures folder with the Videos folder beside it, and the camera (offered only while
// Qt Multimedia lists a video input) is a capture screen; neither blocks the run loop.
class ImagePickerController {
public:
    // Pictures of more pixels than this are refused as unreadable (a small file can ask for
    // gigabytes).
    static constexpr qint64 kMaxPixels = qint64(1) << 26;

    ImagePickerController();
    ~ImagePickerController();
    ImagePickerController(const ImagePickerController&) = delete;
    ImagePickerController& operator=(const ImagePickerController&) = delete;

    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    static QStringList availableMediaTypesForSourceType(ImagePickerSourceType type);
    // What a picked file holds: its picture read upright, or its movie's address; a file that is
    // neither gives an empty media type.
    static ImagePickerInfo infoForFile(const QString& path);

    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerSourceType type) { sourceType_ = type; }
    const QStringList& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(const QStringList& types) { mediaTypes_ = types; }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
    ImagePickerControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ImagePickerControllerDelegate* delegate) { delegate_ = delegate; }

    // Opens the dialog over the window widget; the answer comes through the delegate.
    void present(QWidget* parent);
    void dismiss();
    bool isShowing() const;
    QFileDialog* dialog() const { return dialog_; }
    CameraCaptureDialog* cameraDialog() const { return camera_; }
    // The folder recorded videos are written to before they are handed on.
    static QString recordingFolder();

private:
    void picked(const QString& path);
    void presentCamera(QWidget* parent);
    void cancelled();

    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    QStringList mediaTypes_{kMediaTypeImage};
    bool allowsEditing_ = false;
    ImagePickerControllerDelegate* delegate_ = nullptr;
    QPointer<QFileDialog> dialog_;
    QPointer<CameraCaptureDialog> camera_;
};
