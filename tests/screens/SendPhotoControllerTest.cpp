/*
 * Drives the sending of photos and videos as a user would: a launch call opens the sheet or the
 * file dialog, a file is chosen, and the result is read back from the simulator's received files,
 * the names noted by the chat window and the spinner calls noted by the recording parts. Scaling,
 * naming a video's extension and saving a shot are also called directly, without a dialog. Dialogs
 * and transfers do not finish within the call that starts them, so the tests wait for a dialog or
 * a file before they look at it.
 */
#include "MediaTestSupport.h"

#include "media/SendPhotoController.h"
#include "platform/ui/Screenshot.h"

#include "AlertAnswering.h"
#include "LentParts.h"

#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using mediatest::MediaScreenTest;

namespace {

// A photo as a camera writes it: stored in its sensor's orientation, red on the left half and
// blue on the right, with the orientation tag that says how to turn it.
QString writePhoto(const QString& path, int width, int height,
                   QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone)
{
    // The image starts with undefined pixels, and the two rectangles below cover it completely. An
    // odd width leaves no gap: 1025 gives 512 red columns and 513 blue ones.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, Qt::red);
    p.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    p.end();
    QImageWriter writer(path, "jpeg");
    // For a JPEG this only records the orientation beside the pixels, which stay as painted. A
    // reader has to apply the turn itself, and that is what the upright test depends on.
    writer.setTransformation(turn);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

// The limits are loose because JPEG does not give back the exact colours that were painted.
bool isRed(QRgb c)
{
    return qRed(c) > 180 && qBlue(c) < 80;
}

bool isBlue(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 80;
}

} // namespace

class SendPhotoControllerTest : public MediaScreenTest {
protected:
    // Creates the folder when it is absent, so a test can write into it at once. Calling it again
    // is harmless, since mkpath also succeeds on an existing folder.
    QString pictures() const
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QDir().mkpath(folder);
        return folder;
    }
    screenstest::RecordingParts parts;
    // Must stay below parts: members are built in the order of declaration and destroyed in
    // reverse, so the parts exist before they are lent and outlive the controller.
    SendPhotoController controller{&chatWindow, screenstest::lending(parts)};
};

TEST_F(SendPhotoControllerTest, WithoutCameraOnlyTheAlbumsAreOffered)
{
    auto anchor = std::make_shared<View>(QRectF(700, 700, 40, 40));
    window->addSubview(anchor);
    controller.launch(anchor.get());
    ActionSheet* sheet = ptest::showingActionSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->numberOfButtons(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), QStringLiteral("Choose Picture"));
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), QStringLiteral("Cancel"));
    // Without a camera there is no button for it, so its index is -1 and the albums move up to
    // index 0.
    EXPECT_EQ(controller.cameraIndex(), -1);
    EXPECT_EQ(controller.albumIndex(), 0);
    Screenshot::save(*window, QStringLiteral("media-photo-sheet"));

    // The camera asked for anyway: the source is unavailable.
    controller.launchPicker(ImagePickerSourceType::Camera, anchor.get());
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("Source Type Unavailable"));
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
}

TEST_F(SendPhotoControllerTest, APhotoFromTheAlbumsIsSentUprightFittedAndWhole)
{
    // Stored 3000 wide and 2000 high with a quarter turn in the tag, so a viewer shows it 2000
    // wide and 3000 high.
    const QString path = writePhoto(pictures() + QStringLiteral("/beach.jpg"), 3000, 2000,
                                    QImageIOHandler::TransformationRotate90);
    auto anchor = std::make_shared<View>(QRectF(700, 700, 40, 40));
    window->addSubview(anchor);
    controller.launch(anchor.get());
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Choose Picture")));
    ASSERT_TRUE(ptest::waitUntil([] { return openFileDialog() != nullptr; }));
    // Both sides are made absolute so that two spellings of the same folder compare equal.
    EXPECT_EQ(QDir(openFileDialog()->directory()).absolutePath(), QDir(pictures()).absolutePath());
    chooseInDialog(path);
    ASSERT_TRUE(ptest::waitUntil([] { return openFileDialog() == nullptr; })) << "the picker closes";

    // The name on the wire is made by the sender, img and ten digits, and has nothing of beach.jpg
    // in it.
    const auto file = receivedFile(QStringLiteral("^img\\d{10}\\.jpg$"));
    ASSERT_TRUE(file) << "sent and received whole at the simulator";
    const QImage sent = QImage::fromData(file->data, "JPEG");
    // Upright first (2000 by 3000), then fitted: 682 by 1024.
    EXPECT_EQ(sent.size(), QSize(682, 1024));
    // Rows 100 and 900 lie far from the seam between the colours, which falls at about row 512 of
    // 1024, so blur from scaling or JPEG cannot reach the samples.
    EXPECT_TRUE(isRed(sent.pixel(340, 100))) << "the left of the sensor is the top of the photo";
    EXPECT_TRUE(isBlue(sent.pixel(340, 900)));
    EXPECT_EQ(chatWindow.sentNames.size(), 1);
    EXPECT_EQ(parts.spinner, (QStringList{QStringLiteral("start Processing..."), QStringLiteral("stop")}))
        << "the spinner turns while the photo is made ready, and only then";
}

TEST_F(SendPhotoControllerTest, PhotosAreScaledOnlyWhenTheyDoNotFit)
{
    // The longer side is brought down to 1024 and the other side is cut to a whole number: 2000 *
    // 1024 / 3000 is 682.67 and gives 682, and 400 * 1024 / 1025 is 399.6 and gives 399. Photos
    // with both sides within 1024 keep their size, the limit itself included.
    const struct {
        int w, h;
        QSize sent;
    } cases[] = {
        {3000, 2000, {1024, 682}},
        {800, 600, {800, 600}},
        {1024, 1024, {1024, 1024}},
        {1025, 400, {1024, 399}},
    };
    for (const auto& c : cases) {
        // The same file is written over for each case, so it has to be read and checked before the
        // next turn of the loop.
        const QString path = writePhoto(pictures() + QStringLiteral("/p.jpg"), c.w, c.h);
        const ImagePickerInfo info = ImagePickerController::infoForFile(path);
        ASSERT_EQ(info.mediaType, kMediaTypeImage);
        EXPECT_EQ(SendPhotoController::fittedPhoto(info.originalImage).size(), c.sent) << c.w << "x" << c.h;
    }
}

TEST_F(SendPhotoControllerTest, AVideoIsSentFromItsFileNamedByItsType)
{
    // An MPEG-4 file by its content, under a name without extension.
    QByteArray mp4("\0\0\0\x18"
                   "ftypmp42\0\0\0\0mp42isom",
                   24);
    // The length is passed because the bytes begin with zeros, which would end a C string. The
    // literal is split after the hex escape because the f of "free" is itself a hex digit and
    // would be read as part of the escape. With the padding the file comes to 24 + 8 + 200000 =
    // 200032 bytes.
    mp4 += QByteArray("\0\0\0\x08"
                      "free",
                      8) +
           QByteArray(200000, 'm');
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    QDir().mkpath(videos);
    const QString path = videos + QStringLiteral("/holiday clip");
    ptest::writeFile(path, mp4);
    EXPECT_EQ(ImagePickerController::infoForFile(path).mediaType, kMediaTypeMovie);

    controller.launchPicker(ImagePickerSourceType::PhotoLibrary, static_cast<View*>(nullptr));
    ASSERT_TRUE(ptest::waitUntil([] { return openFileDialog() != nullptr; }));
    chooseInDialog(path);
    ASSERT_TRUE(ptest::waitUntil([&] { return !chatWindow.sentNames.isEmpty(); }));
    const auto file = receivedFile(QStringLiteral("^video\\d{10}\\.mp4$"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->data, mp4);
    EXPECT_TRUE(parts.spinner.isEmpty()) << "a video goes from its file, without the spinner";

    // A video that cannot be read sends nothing, and the user hears why.
    const int before = int(sim.receivedFiles().size());
    // Called directly because a file that does not exist cannot be chosen in the dialog.
    controller.sendMedia(QUrl::fromLocalFile(videos + QStringLiteral("/gone.mov")));
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("The video could not be read."));
    Screenshot::save(*window, QStringLiteral("media-video-unreadable"));
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    // Lets postponed calls run first, so that a late send would show in the counts below.
    ptest::runDueCalls();
    EXPECT_EQ(int(sim.receivedFiles().size()), before);
    EXPECT_EQ(chatWindow.sentNames.size(), 1);
}

TEST_F(SendPhotoControllerTest, ExtensionsComeFromTheTypeAndAreNeverAPath)
{
    const QString folder = ptest::testHome();
    // The first two types are told by their content. The rest hold no known content, so the name
    // decides: M4V is put in lower case, and a name without an extension falls back to mov.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* extension;
    } cases[] = {
        {"a.mov",
         QByteArray("\0\0\0\x14"
                    "ftypqt  \0\0\0\0qt  ",
                    20),
         "mov"},
        {"b",
         QByteArray("\0\0\0\x18"
                    "ftypmp42\0\0\0\0mp42isom",
                    24),
         "mp4"},
        {"c.weird/../x", QByteArray(10, 'z'), "x"},
        {"e", QByteArray(10, 'z'), "mov"},
        {"d.M4V", QByteArray(10, 'z'), "m4v"},
    };
    for (const auto& c : cases) {
        // Slashes become underscores so that the file lies directly in the test's folder.
        // "c.weird/../x" is thus written as "c.weird_.._x"; after its last dot comes "_x", and the
        // expected extension is "x", without the underscore.
        const QString path = folder + QLatin1Char('/') +
                             QString::fromLatin1(c.name).replace(QLatin1Char('/'), QLatin1Char('_'));
        ptest::writeFile(path, c.bytes);
        const QString ext = SendPhotoController::extensionForMovie(path);
        EXPECT_EQ(ext, QLatin1String(c.extension)) << c.name;
        EXPECT_FALSE(ext.contains(QLatin1Char('/')) || ext.contains(QLatin1Char('.'))) << c.name;
    }
}

TEST_F(SendPhotoControllerTest, CancellingThePickerSendsNothing)
{
    controller.launchPicker(ImagePickerSourceType::PhotoLibrary, static_cast<View*>(nullptr));
    ASSERT_TRUE(ptest::waitUntil([] { return openFileDialog() != nullptr; }));
    QTest::keyClick(openFileDialog(), Qt::Key_Escape);
    ASSERT_TRUE(ptest::waitUntil([] { return openFileDialog() == nullptr; }));
    // An absence is being checked, so whatever is still due must run before the counts mean
    // anything.
    ptest::runDueCalls();
    EXPECT_TRUE(chatWindow.sentNames.isEmpty());
    EXPECT_TRUE(sim.receivedFiles().isEmpty());
}

TEST_F(SendPhotoControllerTest, ACameraShotIsKeptInThePicturesFolderAndAVideoThatCannotBeReadIsOnlyLogged)
{
    const QDir pictures(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    const auto saved = [&] { return pictures.entryList(QDir::Files); };
    const QStringList before = saved();
    QImage shot(64, 48, QImage::Format_RGB32);
    shot.fill(Qt::darkGreen);
    // Two saves directly after one another, so names made from a coarse time alone would clash and
    // the second shot would replace the first.
    SendPhotoController::saveToPictures(shot, QUrl());
    SendPhotoController::saveToPictures(shot, QUrl());
    const QStringList after = saved();
    ASSERT_EQ(after.size(), before.size() + 2) << "two shots, two files, none over another";
    // Files that were there before are skipped, so only the two new ones are examined.
    for (const QString& name : after) {
        if (before.contains(name))
            continue;
        EXPECT_TRUE(name.endsWith(QLatin1String(".jpg"))) << name.toStdString();
        EXPECT_EQ(QImage(pictures.filePath(name)).size(), QSize(64, 48)) << "kept whole";
    }

    QTemporaryDir scratch;
    const QString gone = QDir(scratch.path()).filePath(QStringLiteral("video-gone.mp4"));
    // A null image together with a file address takes the video path. The file was never created
    // in the scratch folder, so the save must fail, leaving the pictures folder as it was and a
    // line in the log.
    SendPhotoController::saveToPictures(QImage(), QUrl::fromLocalFile(gone));
    EXPECT_EQ(saved().size(), after.size());
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("unable to save video ") + gone));
}
