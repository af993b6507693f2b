/*
 * Wires a Qt Multimedia capture session to a dialog: the camera feeds the session, which serves
 * the preview, the still capture and the video recorder. Button clicks only start or stop work;
 * results arrive later through signals, and the lambdas connected in the constructor pass them to
 * the onPhoto and onVideo callbacks. The first camera failure is kept in failure_, which makes
 * takePhoto and toggleRecording return early from then on.
 */
#include "platform/media/CameraCaptureDialog.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"

#include <QCamera>
#include <QDir>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaRecorder>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoWidget>

QCameraDevice CameraCaptureDialog::defaultCamera()
{
    return QMediaDevices::defaultVideoInput();
}

CameraCaptureDialog::CameraCaptureDialog(QWidget* parent, bool photos, bool videos, const QString& videoFolder,
                                         const QCameraDevice& device)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Camera"));
    // Closing the dialog deletes it, so code that keeps a pointer to it needs one that notices,
    // such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    preview_ = new QVideoWidget(this);
    preview_->setMinimumSize(480, 360);
    message_ = new QLabel(this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->hide();
    photoButton_ = new QPushButton(QStringLiteral("Take Photo"), this);
    videoButton_ = new QPushButton(QStringLiteral("Record Video"), this);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    // An unwanted button is hidden, not left out, so the accessors return a real button whatever
    // was asked for.
    photoButton_->setVisible(photos);
    videoButton_->setVisible(videos);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(cancelButton_);
    buttons->addStretch();
    buttons->addWidget(videoButton_);
    buttons->addWidget(photoButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview_, 1);
    layout->addWidget(message_);
    layout->addLayout(buttons);

    connect(cancelButton_, &QPushButton::clicked, this, [this] { guarded("camera cancel", [&] { reject(); }); });
    connect(photoButton_, &QPushButton::clicked, this, [this] { guarded("take photo", [&] { takePhoto(); }); });
    connect(videoButton_, &QPushButton::clicked, this,
            [this] { guarded("record video", [&] { toggleRecording(); }); });

    camera_ = new QCamera(device, this);
    session_ = new QMediaCaptureSession(this);
    imageCapture_ = new QImageCapture(this);
    recorder_ = new QMediaRecorder(this);
    session_->setCamera(camera_);
    session_->setImageCapture(imageCapture_);
    session_->setRecorder(recorder_);
    session_->setVideoOutput(preview_);
    // With no folder, or one that cannot be made, the recorder keeps Qt's own output location. The
    // finished file is therefore identified by actualLocation(), not by this path.
    if (!videoFolder.isEmpty() && QDir().mkpath(videoFolder))
        recorder_->setOutputLocation(QUrl::fromLocalFile(QDir(videoFolder).filePath(QStringLiteral("video"))));

    connect(camera_, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
        if (error != QCamera::NoError)
            guarded("camera error", [&] { failed(text); });
    });
    connect(imageCapture_, &QImageCapture::imageCaptured, this, [this](int, const QImage& photo) {
        guarded("photo taken", [&] {
            if (photoTaken_)
                photoTaken_(photo);
        });
    });
    // Unlike a camera failure, a failed photo leaves failure_ empty and the buttons enabled, so
    // the user can try again.
    connect(imageCapture_, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString& text) {
                platformLog(PlatformLogLevel::Error, QStringLiteral("the photo could not be taken: %1").arg(text));
                message_->setText(QStringLiteral("The photo could not be taken: %1").arg(text));
                message_->show();
            });
    // The button's text follows the recorder's real state and not the click, so it is also right
    // when recording stops by itself.
    connect(recorder_, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
        guarded("recorder state", [&] {
            videoButton_->setText(state == QMediaRecorder::RecordingState ? QStringLiteral("Stop")
                                                                         : QStringLiteral("Record Video"));
            // Stopping does not prove there is a usable file: the state also changes after an
            // error. The address is handed on only without an error and with a known location.
            if (state == QMediaRecorder::StoppedState && recorder_->error() == QMediaRecorder::NoError &&
                !recorder_->actualLocation().isEmpty() && videoRecorded_)
                videoRecorded_(recorder_->actualLocation());
        });
    });
    connect(recorder_, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString& text) {
        platformLog(PlatformLogLevel::Error, QStringLiteral("the video could not be recorded: %1").arg(text));
        message_->setText(QStringLiteral("The video could not be recorded: %1").arg(text));
        message_->show();
    });

    // The camera starts after the handlers are connected, so an error signalled during start
    // reaches failed().
    camera_->start();
    // Some back ends set the error at once without a signal.
    if (camera_->error() != QCamera::NoError)
        failed(camera_->errorString());
}

CameraCaptureDialog::~CameraCaptureDialog()
{
    // A recording still running is stopped while the session, camera and recorder exist; they are
    // children of the dialog and are destroyed after this body.
    if (recorder_ && recorder_->recorderState() != QMediaRecorder::StoppedState)
        recorder_->stop();
}

void CameraCaptureDialog::failed(const QString& why)
{
    // One fault can be reported both by the signal and by the check after start(); the first
    // reason is kept and later ones are ignored.
    if (!failure_.isEmpty())
        return;
    // An empty failure_ means the camera works, so a failure without text must still store
    // something.
    failure_ = why.isEmpty() ? QStringLiteral("unknown error") : why;
    platformLog(PlatformLogLevel::Error, QStringLiteral("the camera could not be started: %1").arg(failure_));
    camera_->stop();
    preview_->hide();
    message_->setText(QStringLiteral("The camera could not be started (%1).").arg(failure_));
    message_->show();
    photoButton_->setEnabled(false);
    videoButton_->setEnabled(false);
}

void CameraCaptureDialog::takePhoto()
{
    // The capture object is not ready while the camera is inactive or an earlier photo is in
    // progress, so a quick second click does nothing.
    if (!failure_.isEmpty() || !imageCapture_->isReadyForCapture())
        return;
    imageCapture_->capture();
}

void CameraCaptureDialog::toggleRecording()
{
    if (!failure_.isEmpty())
        return;
    // The text of the button is not touched here; it changes when the recorder reports its new
    // state.
    if (recorder_->recorderState() == QMediaRecorder::RecordingState)
        recorder_->stop();
    else
        recorder_->record();
}
