/*
 * Opens files, pictures and links in a shown window and checks what the user would see: the viewer
 * that comes up, its alert, its bars, the saved copy, the outgoing mail or the new chat form. A
 * case makes a FileTransfer with received() or byLink(), hands it to a screen, calls settle() and
 * fetches the modal screen with presented(). Loading goes on after that, so results are polled
 * with waitUntil before they are compared. Movie player, desktop, mail program and chat forms are
 * recorders that note what they are given. Cases that open several documents close one before the
 * next, since presented() reads whatever the home screen still shows.
 */
#include "ViewersTestSupport.h"

#include "chat/ScreenNavigator.h"
#include "content/LinkForwarder.h"
#include "media/DocWebViewController.h"
#include "media/FileInfoController.h"
#include "media/FullScreenZoomImageView.h"
#include "media/ImageViewController.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/web/PdfDocumentView.h"
#include "RecordingMailProgram.h"
#include "screenkit/RemoteImageCache.h"
#include "screenkit/RemoteImageView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QWheelEvent>

namespace {

using Shown = DocWebViewController::Shown;

// The desktop's handler of local files, as the client hands them over.
class FileOpenings : public QObject {
    Q_OBJECT
public:
    // The handler is registered by scheme for the whole process, so while this object lives a file
    // URL given to QDesktopServices lands in open() and no application starts.
    FileOpenings() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Gives the scheme back to the desktop, so that a later case does not find its openings caught
    // here.
    ~FileOpenings() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public Q_SLOTS:
    // Called by its name through the meta-object, so it has to stay a slot that takes one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// ---- opening files

// Web pages open in the web view's document form (the web tests).
TEST_F(ViewersTest, EachKindOfDocumentOpensInItsOwnViewAndNothingOfItRuns)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        Shown shown;
        const char* text; // what a text view shows
        // Null means that no alert may show: the row then expects an empty alertText().
        const char* alert = nullptr;
        bool offersApplication = false;
    };
    // archive.zip and letter.docx start with the same four bytes, yet only the second expects an
    // open button, because the name decides that. broken.pdf has the name and the header of a PDF
    // and still has to end as Info with an alert.
    const Case cases[] = {
        {"document.pdf", SimPages::pdfDocument(), Shown::Pdf, nullptr},
        {"notes.txt", SimPages::textDocument(), Shown::Text, "cheese & olives"},
        {"broken.pdf", QByteArrayLiteral("%PDF-1.4 not really"), Shown::Info, nullptr,
         "The file is no PDF document that can be read."},
        {"archive.zip", QByteArrayLiteral("PK\x03\x04 zip bytes"), Shown::Info, nullptr},
        {"letter.docx", QByteArrayLiteral("PK\x03\x04 office bytes"), Shown::Info, nullptr, nullptr, true},
        {"run.sh", QByteArrayLiteral("#!/bin/sh\necho hi\n"), Shown::Info, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto transfer = received(QString::fromLatin1(c.name), c.bytes);
        FileInfoController::viewDoc(transfer);
        settle();
        auto* viewer = presented<DocWebViewController>();
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->title(), QString::fromLatin1(c.name));
        // Loading runs on after settle(), so the final form is polled. The 90 seconds are an upper
        // limit for a slow machine and not a fixed wait.
        ASSERT_TRUE(ptest::waitUntil([&] { return viewer->shown() == c.shown; }, std::chrono::seconds(90)))
            << "the viewer shows " << int(viewer->shown());
        if (c.shown == Shown::Pdf) {
            EXPECT_EQ(viewer->pdfView()->pageCount(), 1);
            // Pages render in the background: the text is sharp (some pixel near black) once done.
            // Only the screenshot waits for it; a loaded machine may leave it soft.
            QWidget* pages = viewer->pdfView()->pdfView()->viewport();
            ptest::waitUntil(
                [&] {
                    const QImage shot = pages->grab().toImage();
                    // Looks at every second pixel in both directions, a quarter of the picture:
                    // 2500 reads for 100 by 100. qGray runs from 0 to 255, so a value under 40 is
                    // nearly black.
                    for (int y = 0; y < shot.height(); y += 2)
                        for (int x = 0; x < shot.width(); x += 2)
                            if (qGray(shot.pixel(x, y)) < 40)
                                return true;
                    return false;
                },
                std::chrono::milliseconds(5000));
            Screenshot::save(*window, QStringLiteral("document-pdf"));
        }
        if (c.text != nullptr) {
            EXPECT_TRUE(viewer->textView()->text().contains(QString::fromUtf8(c.text)));
        }
        // Compares both ways: a missing button fails for letter.docx, and a button too many fails
        // for the other rows.
        EXPECT_EQ(viewer->openButton() != nullptr, c.offersApplication);
        if (c.shown == Shown::Info && QByteArray(c.name) == "archive.zip")
            Screenshot::save(*window, QStringLiteral("document-no-preview"));
        if (c.offersApplication)
            Screenshot::save(*window, QStringLiteral("document-office"));
        EXPECT_EQ(alertText(), c.alert ? QString::fromLatin1(c.alert) : QString());
        if (c.alert)
            ptest::answerAlert(QStringLiteral("OK"));
        // Closing has to take the whole modal controller away, otherwise presented() would find
        // this viewer again in the next round.
        clickItem(*viewer->navigationItem()->leftBarButtonItem());
        settle();
        EXPECT_EQ(home->modalViewController(), nullptr);
    }
}

TEST_F(ViewersTest, AnOfficeDocumentOpensInTheDesktopsApplicationWhenAsked)
{
    // In place before the document is opened, so that a handover nobody asked for would be
    // recorded as well.
    FileOpenings desktop;
    auto letter = received(QStringLiteral("letter.odt"), QByteArrayLiteral("PK\x03\x04 office bytes"));
    FileInfoController::viewDoc(letter);
    settle();
    auto* viewer = presented<DocWebViewController>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return viewer->shown() == Shown::Info; }));
    EXPECT_TRUE(desktop.opened.isEmpty()) << "nothing leaves the client unasked";
    ASSERT_NE(viewer->openButton(), nullptr);
    clickView(viewer->openButton());
    settle();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0], letter->fileUrl());
    // Read back through the URL that the desktop got, which proves that it leads to the received
    // bytes and not just to the right name.
    EXPECT_EQ(ptest::readFile(desktop.opened[0].toLocalFile()), QByteArrayLiteral("PK\x03\x04 office bytes"));
    EXPECT_EQ(alertText(), QString());

    // The saved file went meanwhile: told, and nothing is handed over.
    ASSERT_TRUE(QFile::remove(letter->fileUrl().toLocalFile()));
    // The viewer has been open since before the file was removed, so this passes only if the file
    // is looked for at each click and not once on opening.
    clickView(viewer->openButton());
    settle();
    EXPECT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(alertText(), QStringLiteral("File not found"));
    ptest::answerAlert(QStringLiteral("OK"));

    // Only documents are ever handed over: a program or a launcher would run.
    for (const char* name : {"letter.docx", "sheet.XLSX", "notes.rtf"})
        EXPECT_TRUE(DocWebViewController::opensInDesktopApplication(QLatin1String(name))) << name;
    // Scripts, launchers, programs, archives, web pages and a name without an extension are
    // refused. sheet.XLSX among the accepted ones shows that upper case makes no difference.
    for (const char* name : {"run.sh", "app.desktop", "tool.exe", "archive.zip", "letter", "page.html"})
        EXPECT_FALSE(DocWebViewController::opensInDesktopApplication(QLatin1String(name))) << name;
}

TEST_F(ViewersTest, ADocumentOfferedByLinkIsDownloadedFirstAndAnAnswerOtherThan200ShowsNothingOfIt)
{
    const QByteArray pdf = SimPages::pdfDocument();
    auto good =
        byLink(QStringLiteral("document.pdf"), QStringLiteral("document.pdf"), std::uint32_t(pdf.size()));
    FileInfoController::viewDoc(good);
    settle();
    auto* viewer = presented<DocWebViewController>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return viewer->shown() == Shown::Pdf; }));
    // The spinner has to stop on success here and also after the 404 below; a stop on only one of
    // the two paths would leave it turning.
    EXPECT_FALSE(viewer->spinner()->isAnimating());
    EXPECT_EQ(good->state(), FileTransfer::StateDone);
    EXPECT_EQ(good->data(), pdf);
    // The second document opens in the same type of viewer, so the first one is closed to keep
    // presented() from returning it again.
    viewer->doClose();
    settle();

    // The simulator answers 404 with a page of its own: none of it becomes the file.
    auto missing = byLink(QStringLiteral("report.pdf"), QStringLiteral("missing.pdf"), 1234);
    FileInfoController::viewDoc(missing);
    settle();
    viewer = presented<DocWebViewController>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return viewer->shown() == Shown::Info; }));
    // This alert is not answered here; TearDown answers whatever is still showing.
    EXPECT_EQ(alertText(), QStringLiteral("404 - Not Found"));
    // After the failure the transfer is an offer by link again, neither done nor holding part of a
    // file.
    EXPECT_EQ(missing->state(), FileTransfer::StateLinkOnly);
    EXPECT_TRUE(missing->data().isEmpty());
    EXPECT_FALSE(viewer->spinner()->isAnimating());
}

TEST_F(ViewersTest, AFailedDownloadOrAFileThatCannotBeReadIsToldOnce)
{
    // A port nothing listens on: the connection is refused.
    quint16 closedPort = 0;
    {
        // Listening without a port number lets the system choose a free one. The probe closes at
        // the end of the block, which leaves a port number that nobody serves.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Takes the same steps as byLink(), which cannot be used because it points at the simulator
    // and that one would answer.
    auto refused = FileTransfer::initForReceiveFile(me, QStringLiteral("ann@example.org"), QStringLiteral("notes.txt"),
                                                    10, QString(), QString());
    const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/notes.txt").arg(closedPort);
    refused->setLinkURL(refusedUrl);
    refused->updateState(FileTransfer::StateLinkOnly, 0);

    // A saved file whose place now holds something that cannot be read as a file.
    auto unreadable = received(QStringLiteral("plan.txt"), QByteArrayLiteral("the plan"));
    const QString savedPath = unreadable->fileUrl().toLocalFile();
    ASSERT_TRUE(QFile::remove(savedPath));
    // A folder under the file's name still exists as a path but cannot be read as a file. That
    // leads to the reading error and not to "File not found", which a removed file gives.
    ASSERT_TRUE(QDir().mkdir(savedPath));

    struct Case {
        const char* name;
        std::shared_ptr<FileTransfer> transfer;
        // An empty title or message is not compared, so the refused row checks only its title and
        // the 404 row only its message.
        QString title;
        QString message;
    };
    const Case cases[] = {
        {"404", byLink(QStringLiteral("report.pdf"), QStringLiteral("missing.pdf"), 1234), QString(),
         QStringLiteral("404 - Not Found")},
        {"refused", refused, QStringLiteral("Failed To Open"), QString()},
        {"unreadable", unreadable, QStringLiteral("Unable to Open Document"),
         QStringLiteral("The file could not be read.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileInfoController::viewDoc(c.transfer);
        settle();
        auto* viewer = presented<DocWebViewController>();
        ASSERT_NE(viewer, nullptr);
        // Waits for the form and the alert together, as the two need not appear in the same turn
        // of the event loop.
        ASSERT_TRUE(ptest::waitUntil([&] { return viewer->shown() == Shown::Info && ptest::showingAlert(); }, std::chrono::seconds(20)));
        AlertView* alert = ptest::showingAlert();
        if (!c.title.isEmpty()) {
            EXPECT_EQ(alert->title(), c.title);
        }
        if (!c.message.isEmpty()) {
            EXPECT_EQ(alert->message(), c.message);
        }
        EXPECT_FALSE(viewer->spinner()->isAnimating());
        ptest::answerAlert(QStringLiteral("OK"));
        settle();
        EXPECT_EQ(ptest::showingAlert(), nullptr) << "told once, not by the transfer as well";
        viewer->doClose();
        settle();
    }
    // Only the start of the log entry is compared; the error text after it is left open.
    EXPECT_TRUE(Log::logContent().contains(QStringLiteral("open file failed, fileURL=") + refusedUrl + QStringLiteral(", error=")));
}

TEST_F(ViewersTest, APictureDocumentIsLaidOutAtItsWidthOnBlackAndScaledToTheView)
{
    struct Case {
        const char* name;
        std::shared_ptr<FileTransfer> transfer;
        // The width the page is laid out at before it is scaled to the view: the picture's own 300
        // for the local one, the viewer's constant for the remote one, whatever its pixels are.
        int layoutWidth;
        QSize pixels;
    };
    const QByteArray remotePicture = SimPages::picture();
    const QSize remotePixels = QImage::fromData(remotePicture).size();
    const Case cases[] = {
        {"local", received(QStringLiteral("photo.png"), ptest::pngData(300, 120, 0xffd02020)), 300, QSize(300, 120)},
        {"remote", byLink(QStringLiteral("picture.png"), QStringLiteral("picture.png"), std::uint32_t(remotePicture.size())),
         DocWebViewController::kRemotePictureWidth, remotePixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built and presented by hand, because viewDoc() opens a picture in ImageViewController
        // instead.
        auto viewer = std::make_shared<DocWebViewController>(c.transfer);
        home->presentModalViewController(std::make_shared<NavigationController>(viewer), false);
        settle();
        ASSERT_TRUE(ptest::waitUntil([&] { return viewer->shown() == Shown::Picture; }, std::chrono::seconds(20)));
        // Brings the layout up to date before the frames are read.
        window->layoutIfNeeded();
        EXPECT_EQ(viewer->pictureLayoutWidth(), c.layoutWidth);
        EXPECT_EQ(viewer->pictureView()->backgroundColor(), Color::blackColor());
        const QRectF shown = viewer->pictureImageView()->frame();
        const qreal width = viewer->pictureView()->bounds().width();
        EXPECT_EQ(shown.topLeft(), QPointF(0, 0)) << "no margin";
        EXPECT_DOUBLE_EQ(shown.width(), width);
        // The height keeps the proportions: 300 by 120 pixels in a view 1000 wide come out 400
        // high. width is a qreal, so the division does not cut off the fraction.
        EXPECT_NEAR(shown.height(), width * c.pixels.height() / c.pixels.width(), 0.5);
        EXPECT_EQ(alertText(), QString());
        if (QByteArray(c.name) == "local")
            Screenshot::save(*window, QStringLiteral("document-picture"));
        home->dismissModalViewController(false);
        settle();
    }
}

TEST_F(ViewersTest, AFileThatIsGoneSaysFileNotFoundAndAudioGoesToTheMoviePlayer)
{
    auto gone = received(QStringLiteral("gone.txt"), QByteArrayLiteral("soon gone"));
    ASSERT_TRUE(QFile::remove(gone->fileUrl().toLocalFile()));
    FileInfoController::viewDoc(gone);
    settle();
    EXPECT_EQ(alertText(), QStringLiteral("File not found"));
    // A missing file is found out before anything is presented, so no empty viewer stands behind
    // the alert.
    EXPECT_EQ(home->modalViewController(), nullptr);

    auto song = received(QStringLiteral("song.mp3"), QByteArrayLiteral("ID3 not much of a song"));
    FileInfoController::viewDoc(song);
    // The player is called from within viewDoc(), so there is nothing to wait for. The size is
    // asserted because the next lines index the list.
    ASSERT_EQ(application->movies.size(), 1u);
    EXPECT_EQ(application->movies[0].url, song->fileUrl());
    EXPECT_TRUE(application->movies[0].isAudio);
    auto clip = received(QStringLiteral("clip.mp4"), QByteArrayLiteral("ftyp not much of a clip"));
    FileInfoController::viewDoc(clip);
    // The recorder keeps the song's entry, so the clip is the second one, at index 1.
    ASSERT_EQ(application->movies.size(), 2u);
    EXPECT_FALSE(application->movies[1].isAudio);
}

// ---- the picture viewer

class ImageViewerTest : public ViewersTest {
protected:
    void SetUp() override
    {
        // Has to come first, as the pointer move below needs the window that the base sets up.
        ViewersTest::SetUp();
        // The pointer stays where a case before left it, and a move to where it already is
        // brings no event: start from a corner no case moves to.
        QTest::mouseMove(window->widget()->windowHandle(), QPoint(1, 1));
    }
    void TearDown() override
    {
        // The delay is static and outlives the viewer, so the 0.05 that some cases set must not
        // carry over into the next one.
        ImageViewController::setAutoHideDelay(0);
        ViewersTest::TearDown();
    }
    // Gives null if the transfer came up in another kind of screen, so the cases assert on the
    // result before they use it.
    ImageViewController* openPicture(const std::shared_ptr<FileTransfer>& transfer)
    {
        FileInfoController::viewDoc(transfer);
        settle();
        return presented<ImageViewController>();
    }
    void doubleClick(const QPointF& inWindow)
    {
        // Through the windowing system, which tells a double click by time and place.
        QTest::mouseDClick(window->widget()->windowHandle(), Qt::LeftButton, {}, inWindow.toPoint());
    }
};

TEST_F(ImageViewerTest, AReceivedPictureIsFittedAndDoubleTapsZoomInAndBackOut)
{
    // A square picture in a window of 1024 by 768: fitted to the height, behind the bars.
    auto viewer = openPicture(received(QStringLiteral("photo.png"), SimPages::picture()));
    ASSERT_NE(viewer, nullptr);
    FullScreenZoomImageView* zoom = viewer->imageScrollView();
    const QSizeF picture = zoom->image().size();
    ASSERT_GT(picture.height(), 0);
    // The smaller ratio lets the whole picture fit. A square of 512 pixels gives min(2, 1.5) = 1.5
    // and is shown 768 by 768.
    const qreal fitted = std::min(1024 / picture.width(), 768 / picture.height());
    EXPECT_TRUE(zoom->isUsingLargeImage());
    EXPECT_FALSE(viewer->spinner()->isAnimating());
    EXPECT_NEAR(zoom->minimumZoomScale(), fitted, 1e-6);
    EXPECT_NEAR(zoom->maximumZoomScale(), 4 * fitted, 1e-6);
    EXPECT_NEAR(zoom->zoomScale(), fitted, 1e-6);
    // The picture view covers the whole window with the bars lying over it, so the fitted size is
    // reckoned from 1024 by 768 and not from the space between the bars.
    EXPECT_EQ(zoom->frame(), window->bounds());

    // Its one-to-one scale is below twice the fitted one: the double tap zooms to that.
    doubleClick(QPointF(512, 384));
    // With a fitted scale of 1.5 the wait ends above 2.25, and the next line then wants 3.
    ASSERT_TRUE(ptest::waitUntil([&] { return zoom->zoomScale() > fitted * 1.5; }));
    EXPECT_NEAR(zoom->zoomScale(), 2 * fitted, 1e-6);
    EXPECT_TRUE(viewer->areBarsHidden()) << "a double tap hides the bars";
    Screenshot::save(*window, QStringLiteral("image-viewer-zoomed"));

    // Ctrl and the wheel zoom further, up to four times the fitted size.
    QTest::keyPress(window->widget()->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    // The eight turns together have to take the scale from twice to four times the fitted one.
    // Whatever they would add beyond that is cut off at the maximum.
    for (int i = 0; i < 8; ++i) {
        // An angle of 120 is one notch of a common wheel. Ctrl is set in the event and also held
        // down through the windowing system, so both ways of asking for it agree.
        QWheelEvent turn(QPointF(512, 384), window->widget()->mapToGlobal(QPointF(512, 384)), QPoint(),
                         QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window->widget(), &turn);
    }
    QTest::keyRelease(window->widget()->windowHandle(), Qt::Key_Control);
    ptest::runDueCalls();
    EXPECT_NEAR(zoom->zoomScale(), 4 * fitted, 1e-6);

    // Zooms back from four times the fitted scale, and from a point off the centre: the offset
    // must still return to zero and leave no part of the picture shifted.
    doubleClick(QPointF(300, 300));
    ASSERT_TRUE(ptest::waitUntil([&] { return std::abs(zoom->zoomScale() - fitted) < 1e-6; }));
    EXPECT_EQ(zoom->contentOffset(), QPointF(0, 0));
}

TEST_F(ImageViewerTest, APictureStillOnItsWayLoadsOnceAndThenZooms)
{
    auto transfer = byLink(QStringLiteral("later.png"), QStringLiteral("picture.png"), 1000);
    auto viewer = openPicture(transfer);
    ASSERT_NE(viewer, nullptr);
    // A picture offered by link has one address for both sizes. One request therefore has to serve
    // both, which the count below proves.
    EXPECT_EQ(viewer->smallImageUrl(), viewer->largeImageUrl());
    FullScreenZoomImageView* zoom = viewer->imageScrollView();
    ASSERT_TRUE(ptest::waitUntil([&] { return zoom->isUsingLargeImage(); }));
    EXPECT_FALSE(zoom->isShowingBlank());
    EXPECT_FALSE(viewer->spinner()->isAnimating());
    EXPECT_NEAR(zoom->maximumZoomScale(), 4 * zoom->minimumZoomScale(), 1e-6);
    // Gives a second load that may be waiting its chance to start before the requests are counted.
    ptest::runDueCalls();
    EXPECT_EQ(sim.pages().requestCount(QStringLiteral("picture.png")), 1);
    // The cache is one instance for the whole process, so an empty picture is put under this
    // address to keep the loaded one from reaching later cases.
    RemoteImageCache::instance().cacheImage(Image(), QByteArray(), viewer->largeImageUrl());
}

TEST_F(ImageViewerTest, TheBarsHideWhenTheUserIsIdleAndASingleTapBringsThemBack)
{
    ImageViewController::setAutoHideDelay(0.05);
    application->idle = 0; // the user is busy: the bars stay
    auto viewer = openPicture(received(QStringLiteral("photo.png"), SimPages::picture()));
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->areBarsHidden());
    // Long enough for the 0.05 delay to run out. Bars that are still there prove that the idle
    // time decides and not the timer alone.
    ptest::spin(std::chrono::milliseconds(200));
    EXPECT_FALSE(viewer->areBarsHidden());

    // The recorder returns this field whenever it is asked. No event is sent, so the bars hide
    // only if the viewer has gone on checking after it found the user busy.
    application->idle = 5;
    ASSERT_TRUE(ptest::waitUntil([&] { return viewer->areBarsHidden(); }));

    // Busy again before the tap, so that the bars it brings back do not hide by themselves before
    // the second tap.
    application->idle = 0;
    click(QPointF(400, 400));
    ASSERT_TRUE(ptest::waitUntil([&] { return !viewer->areBarsHidden(); }));
    // Read while the bars show, so token - 1 below belongs to a show before this one.
    const int token = viewer->navBarToken();
    click(QPointF(400, 400));
    ASSERT_TRUE(ptest::waitUntil([&] { return viewer->areBarsHidden(); }));
    // The timer of the show that came before is spent and changes nothing.
    viewer->autoHideNavBar(token - 1);
    // The second tap has already hidden the bars, so an outdated call that switched them over
    // would show up here.
    EXPECT_TRUE(viewer->areBarsHidden());
}

TEST_F(ImageViewerTest, MovingTheMouseBringsTheHiddenBarsBack)
{
    ImageViewController::setAutoHideDelay(0.05);
    // Idle from start to end: the bars hide, come back only because of the mouse move, and hide
    // once more.
    application->idle = 5;
    auto viewer = openPicture(received(QStringLiteral("photo.png"), SimPages::picture()));
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(ptest::waitUntil([&] { return viewer->areBarsHidden(); }));
    // SetUp left the pointer at (1, 1), so this is a real change of place and brings an event.
    QTest::mouseMove(window->widget()->windowHandle(), QPoint(300, 300));
    ASSERT_TRUE(ptest::waitUntil([&] { return !viewer->areBarsHidden(); }));
    // Idle again, they go again.
    ASSERT_TRUE(ptest::waitUntil([&] { return viewer->areBarsHidden(); }));
}

// ---- the info screen

TEST_F(ViewersTest, TheInfoScreenOffersWhatFitsTheTransfer)
{
    auto picture = received(QStringLiteral("photo.png"), SimPages::picture());
    // With a link besides its saved bytes this picture qualifies for the actions of both kinds.
    picture->setLinkURL(SimPages::url(sim.bootstrapUrl(), QStringLiteral("picture.png")));
    auto linkOnly = byLink(QStringLiteral("report.pdf"), QStringLiteral("document.pdf"), 100);
    auto note = received(QStringLiteral("vnote0101120000.caf"), QByteArrayLiteral("caff"));
    // The first key forms a section of its own and the other three share the second section, in
    // this order.
    const QString details[] = {"filename", "buddy", "time", "details"};
    struct Case {
        std::shared_ptr<FileTransfer> transfer;
        std::vector<QString> actions;
    };
    // Forwarding the document needs the bytes, forwarding the link needs a link. The offer by link
    // has no bytes and keeps a single action, and the note has no link to forward.
    const Case cases[] = {
        {picture, {"save.image", "reload.file", "forward.doc", "forward.link"}},
        {linkOnly, {"forward.link"}},
        {note, {"reply", "forward.doc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transfer->fileName().toStdString());
        // Not presented at all: the sections follow from the transfer and can be asked for right
        // after construction.
        FileInfoController info(c.transfer, nullptr);
        const auto keys = info.sectionKeys();
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(keys[0], std::vector<QString>{details[0]});
        EXPECT_EQ(keys[1], (std::vector<QString>{details[1], details[2], details[3]}));
        EXPECT_EQ(keys[2], c.actions);
    }
    FileInfoController info(note, nullptr);
    EXPECT_EQ(info.cellForKey(QStringLiteral("reply"))->textLabel()->text(), QStringLiteral("Reply"));

    auto shown = FileInfoController::launch(picture, {}, nullptr);
    settle();
    // A table that belongs to a window is on screen; the same question gives null at the end, once
    // the popover has closed.
    ASSERT_NE(shown->tableView()->window(), nullptr);
    Screenshot::save(*window, QStringLiteral("file-info"));
    // The file row opens the file and closes the popover.
    clickView(shown->cellForKey(QStringLiteral("filename")));
    settle();
    EXPECT_NE(presented<ImageViewController>(), nullptr);
    EXPECT_EQ(shown->tableView()->window(), nullptr);
}

TEST_F(ViewersTest, SavingAPictureShowsTheSpinnerUntilItIsWrittenUnderItsOwnName)
{
    // The sender's name climbs out of its folder. Only its last part may be used, so the copy has
    // to lie directly in the pictures folder as photo.png.
    auto picture = received(QStringLiteral("../../photo.png"), SimPages::picture());
    auto info = FileInfoController::launch(picture, {}, nullptr);
    settle();
    // The second save meets the file of the first and must not overwrite it: the number goes
    // before the extension.
    for (const char* expected : {"photo.png", "photo 2.png"}) {
        clickView(info->cellForKey(QStringLiteral("save.image")));
        // Asked right after the click without settle(), since the spinner turns only until the
        // file is written.
        EXPECT_TRUE(info->savePhotoSpinner()->isAnimating());
        ASSERT_TRUE(ptest::waitUntil([&] { return !info->savePhotoSpinner()->isAnimating(); }));
        EXPECT_EQ(info->cellForKey(QStringLiteral("save.image"))->accessoryView(), nullptr);
        const QString path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
                             QLatin1Char('/') + QString::fromLatin1(expected);
        EXPECT_EQ(ptest::readFile(path), SimPages::picture()) << expected;
    }
    EXPECT_EQ(ptest::showingAlert(), nullptr);
}

// ---- forwarding

class RecordingNewChatForms : public ScreenNavigator {
public:
    // Notes the arguments and returns a plain controller, which is enough for the forwarder to
    // present.
    std::shared_ptr<ViewController> newIMFormWithInitialMessage(const QString& link,
                                                                const std::shared_ptr<FileTransfer>& file,
                                                                const QString& imTitle,
                                                                const QString& smsTitle) override
    {
        links.push_back(link);
        files.push_back(file);
        // Both titles go into one string, so a single comparison covers the one for IM and the one
        // for SMS.
        titles.push_back(imTitle + QLatin1Char('|') + smsTitle);
        auto form = std::make_shared<ViewController>();
        form->setTitle(imTitle);
        return form;
    }
    // Each of the three lists grows by one entry a call, whether a link or a file is forwarded. A
    // file forwarded after a link is therefore at index 1.
    std::vector<QString> links;
    std::vector<std::shared_ptr<FileTransfer>> files;
    std::vector<QString> titles;
};

class ForwardingTest : public ViewersTest {
protected:
    void SetUp() override
    {
        ViewersTest::SetUp();
        forms = std::make_shared<RecordingNewChatForms>();
        // Replaces the empty navigator that ViewersTest::SetUp installs, and so has to come after
        // it.
        ForwardingScreens::install(forms);
    }
    // Shows the forward sheet from a view of the window and answers it.
    void forwardAndAnswer(const std::shared_ptr<LinkForwarder>& forwarder, const char* answer)
    {
        // The forwarder gets this view as a raw pointer. The local reference keeps it alive until
        // the sheet has been answered, and only then is it taken out of the window.
        auto anchor = std::make_shared<View>(QRectF(400, 300, 40, 40));
        home->view()->addSubview(anchor);
        std::weak_ptr<LinkForwarder> weak = forwarder;
        forwarder->handleForward({nullptr, anchor.get(), std::nullopt});
        settle();
        ActionSheet* sheet = ptest::showingActionSheet();
        // ASSERT returns from the function it stands in, which is why this helper has to return
        // void.
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), QStringLiteral("Forward"));
        EXPECT_TRUE(ptest::answerActionSheet(QString::fromLatin1(answer)));
        settle();
        anchor->removeFromSuperview();
    }

    // Built with the fixture and so in place before SetUp runs.
    ptest::RecordingMailProgram mail;
    // Shared with the installed navigator, so a case reads the records of the very object that the
    // forwarder calls.
    std::shared_ptr<RecordingNewChatForms> forms;
};

TEST_F(ForwardingTest, ALinkGoesToTheMailAsItsBodyAndNothingInItAddsASubjectOrAnAttachment)
{
    const QString link = QStringLiteral("http://example.org/a?b=1&subject=x&attach=/etc/passwd");
    forwardAndAnswer(LinkForwarder::initWithUrl(link), "Email");
    // The whole link is one argument after --body. Its subject and attach parts stay text and do
    // not become options of the mail program.
    EXPECT_EQ(mail.waitForMail(), (QStringList{"--utf8", "--body", link}));
    EXPECT_TRUE(forms->links.empty());
}

TEST_F(ForwardingTest, ALinkOrAFileByIMOpensTheNewChatFormWithItAsFirstMessage)
{
    const QString link = QStringLiteral("http://example.org/a?b=1&subject=x&attach=/etc/passwd");
    forwardAndAnswer(LinkForwarder::initWithUrl(link), "IM");
    ASSERT_EQ(forms->links.size(), 1u);
    EXPECT_EQ(forms->links[0], link);
    EXPECT_EQ(forms->titles[0], QStringLiteral("Forward Link|Forward Via SMS"));
    // The form does not stand alone: it comes wrapped in a navigation controller that is presented
    // as a form sheet.
    auto* nav = dynamic_cast<NavigationController*>(home->modalViewController());
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->modalPresentationStyle(), ModalPresentationStyle::FormSheet);
    // Clears the first form away so that the second forward starts from the bare home screen.
    home->dismissModalViewController(false);
    settle();

    auto file = received(QStringLiteral("notes.txt"), SimPages::textDocument());
    forwardAndAnswer(LinkForwarder::initWithFileTransfer(file), "IM");
    // Two entries, because forwarding the link has already added one.
    ASSERT_EQ(forms->files.size(), 2u);
    EXPECT_EQ(forms->files[1], file) << "the transfer itself, not a link";
    EXPECT_EQ(forms->titles[1], QStringLiteral("Forward|Forward Via SMS"));
    EXPECT_TRUE(mail.mails().empty());
}

TEST_F(ForwardingTest, AFileGoesToTheMailAttachedUnderItsBaseNameAndAFileThatCannotBeReadIsReported)
{
    auto file = received(QStringLiteral("../../secret/notes.txt"), SimPages::textDocument());
    forwardAndAnswer(LinkForwarder::initWithFileTransfer(file), "Email");
    const QStringList args = mail.waitForMail();
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], QStringLiteral("--utf8"));
    EXPECT_EQ(args[1], QStringLiteral("--attach"));
    // Only the last part of the path is compared, as the folder is up to the client. That the path
    // leads to the right content is checked by reading it.
    EXPECT_EQ(QFileInfo(args[2]).fileName(), QStringLiteral("notes.txt"));
    EXPECT_EQ(ptest::readFile(args[2]), SimPages::textDocument());

    auto gone = received(QStringLiteral("gone.txt"), QByteArrayLiteral("soon gone"));
    ASSERT_TRUE(QFile::remove(gone->fileUrl().toLocalFile()));
    forwardAndAnswer(LinkForwarder::initWithFileTransfer(gone), "Email");
    EXPECT_EQ(alertText(), QStringLiteral("File not found"));
    // Still only the mail from the first half: a file that is missing does not lead to a mail
    // without its attachment.
    EXPECT_EQ(mail.mails().size(), 1u);
}

TEST_F(ForwardingTest, CancellingTheChoiceOpensNothingAndLetsTheForwarderGo)
{
    auto forwarder = LinkForwarder::initWithUrl(QStringLiteral("http://example.org/"));
    std::weak_ptr<LinkForwarder> weak = forwarder;
    forwardAndAnswer(forwarder, "Cancel");
    // Drops the last reference the case holds and runs the due calls, so whatever was put off can
    // finish. If the sheet or a callback still kept the forwarder, the weak pointer would not have
    // expired.
    forwarder.reset();
    ptest::runDueCalls();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(forms->links.empty());
    EXPECT_EQ(home->modalViewController(), nullptr);
    EXPECT_TRUE(mail.mails().empty());
}

} // namespace

#include "ViewersTest.moc"
