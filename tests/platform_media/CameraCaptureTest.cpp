// This machine has no camera: what can be tried is the way without one and a camera that fails
// to start.
#include "platform/media/CameraCaptureDialog.h"
#include "platform/media/ImagePickerController.h"

#include "platform/core/PlatformLog.h"
#include "platform/ui/Screenshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include "TestSupport.h"

namespace {

// Counts the two ways a picker can end, so a test can check that one happened exactly once and the
// other not at all.
class RecordingPickerDelegate : public ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController*, const ImagePickerInfo&) override
    {
        ++picked;
    }
    void imagePickerControllerDidCancel(ImagePickerController*) override { ++cancelled; }
    int picked = 0;
    int cancelled = 0;
};

TEST(CameraCaptureTest, TheCameraIsOfferedExactlyWhenQtListsAVideoInput)
{
    // The expectation comes from Qt's own device list, so the test holds on machines with and
    // without a camera.
    const bool hasCamera = !QMediaDevices::videoInputs().isEmpty();
    EXPECT_EQ(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera), hasCamera);
    EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::Camera).isEmpty(),
              !hasCamera);
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
}

TEST(CameraCaptureTest, ACameraThatCannotStartSaysSoAndOffersOnlyCancel)
{
    QStringList log;
    // The sink is global and writes into a local list, so it has to be taken out again before this
    // test returns.
    setPlatformLogSink([&](PlatformLogLevel, const QString& line) { log << line; });
    QTemporaryDir videos;
    // A device Qt does not know cannot start.
    auto* dialog = new CameraCaptureDialog(nullptr, true, true, videos.path(), QCameraDevice());
    // Watches from before the dialog opens, so that a rejection at any later moment is counted.
    QSignalSpy rejected(dialog, &QDialog::rejected);
    int photos = 0;
    dialog->onPhoto([&](const QImage&) { ++photos; });
    // open() returns at once, unlike exec(), so the test can go on and wait for the failure.
    dialog->open();
    ASSERT_TRUE(ptest::waitUntil([&] { return !dialog->failure().isEmpty(); }));
    EXPECT_FALSE(dialog->messageLabel()->isHidden());
    EXPECT_TRUE(dialog->messageLabel()->text().startsWith(QStringLiteral("The camera could not be started")));
    EXPECT_FALSE(dialog->photoButton()->isEnabled());
    EXPECT_FALSE(dialog->videoButton()->isEnabled());
    dialog->grab().save(QDir(Screenshot::artifactsFolder()).filePath(QStringLiteral("camera-failed.png")));
    EXPECT_TRUE(log.filter(QStringLiteral("the camera could not be started")).size() == 1) << "logged once";
    // Calls the slots directly, past the disabled buttons: without a running camera they must do
    // nothing, and no photo may be delivered.
    dialog->takePhoto();
    dialog->toggleRecording();
    EXPECT_EQ(photos, 0);
    // Cancel has to keep working after the failure, as it is the way out that is left to the user.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);
    setPlatformLogSink({});
}

TEST(CameraCaptureTest, ThePickersCameraWithoutACameraEndsAsACancel)
{
    // With a camera attached, present() would start the real device and the failure expected below
    // would not occur.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "a camera is attached";
    ImagePickerController picker;
    RecordingPickerDelegate delegate;
    picker.setDelegate(&delegate);
    picker.setSourceType(ImagePickerSourceType::Camera);
    // Asking for images alone is what hides the video button. The photo button stays visible even
    // though the camera failed.
    picker.setMediaTypes({kMediaTypeImage});
    picker.present(nullptr);
    ASSERT_NE(picker.cameraDialog(), nullptr);
    EXPECT_TRUE(picker.isShowing());
    // Checked without a wait: the failure is already set when present() returns.
    EXPECT_FALSE(picker.cameraDialog()->failure().isEmpty());
    EXPECT_FALSE(picker.cameraDialog()->photoButton()->isHidden());
    EXPECT_TRUE(picker.cameraDialog()->videoButton()->isHidden()) << "no videos asked for";
    QTest::mouseClick(picker.cameraDialog()->cancelButton(), Qt::LeftButton);
    // A camera that fails does not cancel by itself. The delegate is told once the user presses
    // Cancel.
    EXPECT_EQ(delegate.cancelled, 1);
    EXPECT_EQ(delegate.picked, 0);
    picker.dismiss();
    EXPECT_FALSE(picker.isShowing());
}

} // namespace
