#pragma once

#include <QCameraDevice>
#include <QDialog>
#include <QImage>
#include <QUrl>

#include <functional>

class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QMediaRecorder;
class QPushButton;
class QVideoWidget;

// The capture screen of a camera: its live picture, "Take Photo", "Record Video" while videos are
// wanted (the button then stops the recording) and Cancel. A camera that cannot start says so
// on the screen and offers only Cancel. It never blocks the run loop (opened with open()).
class CameraCaptureDialog : public QDialog {
    Q_OBJECT
public:
    using PhotoTaken = std::function<void(const QImage& photo)>;
    using VideoRecorded = std::function<void(const QUrl& file)>;

    // The default camera when no device is given; videos are written into videoFolder.
    CameraCaptureDialog(QWidget* parent, bool photos, bool videos, const QString& videoFolder,
                        const QCameraDevice& device = defaultCamera());
    ~CameraCaptureDialog() override;

    void onPhoto(PhotoTaken taken) { photoTaken_ = std::move(taken); }
    void onVideo(VideoRecorded recorded) { videoRecorded_ = std::move(recorded); }

    // Empty while the camera works.
    const QString& failure() const { return failure_; }
    QPushButton* photoButton() const { return photoButton_; }
    QPushButton* videoButton() const { return videoButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* messageLabel() const { return message_; }

    void takePhoto();
    void toggleRecording();

private:
    static QCameraDevice defaultCamera();
    void failed(const QString& why);

    QCamera* camera_ = nullptr;
    QMediaCaptureSession* session_ = nullptr;
    QImageCapture* imageCapture_ = nullptr;
    QMediaRecorder* recorder_ = nullptr;
    QVideoWidget* preview_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* photoButton_ = nullptr;
    QPushButton* videoButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QString failure_;
    PhotoTaken photoTaken_;
    VideoRecorded videoRecorded_;
};
