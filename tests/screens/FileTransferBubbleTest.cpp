/*
 * Tests the balloon that stands for a file transfer in a chat transcript: its status line,
 * spinner, thumbnail and size, and what a tap on it does. A simulator plays the server, so an
 * accepted offer, a link download or a resend runs over a real exchange. Taps go from the window
 * through the transcript table to the balloon, which either raises an alert or starts a download.
 * Finished files reach a recording navigator in place of a real viewer. Work is queued, so the
 * tests run due calls or wait for a state before they check.
 */
#include "MediaTestSupport.h"

#include "chat/Bubble.h"
#include "chat/BubbleStyle.h"
#include "chat/BubbleStyleProvider.h"
#include "chat/BubbleTableView.h"
#include "chat/BubbleTableViewCell.h"
#include "chat/FileTransferBubbleGut.h"
#include "chat/MessageViewItem.h"
#include "chat/ScreenNavigator.h"
#include "chat/TranscriptHost.h"
#include "media/UIButtonInTable.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TouchEvent.h"
#include "settings/ChatWallpaperChoice.h"

#include "AlertAnswering.h"
#include "ScreenClicks.h"

using mediatest::MediaScreenTest;

namespace {

// Gives the transcript its chat and reports it as active and visible. It also records the touches
// the transcript passes on, with whether the latest was already marked as handled, which tells a
// tap the balloon consumed from one meant for the chat window.
class Host : public TranscriptHost {
public:
    std::shared_ptr<ChatStream> chatStream() override { return chat; }
    bool isActive() override { return true; }
    bool isVisibleChat() override { return true; }
    void transcriptTouchesEnded(const TouchSet&, TouchEvent* event) override
    {
        ++passedOn;
        lastHandled = event != nullptr && event->isAlreadyHandled();
    }
    std::shared_ptr<ChatStream> chat;
    int passedOn = 0;
    bool lastHandled = false;
};

// The file screens, written down.
class Presenter : public ScreenNavigator {
public:
    // Only noted, so a test can tell which file was opened and how many times without a viewer
    // covering the window.
    void viewDoc(const std::shared_ptr<FileTransfer>& transfer) override { viewed.push_back(transfer); }
    void showFileDetails(const std::shared_ptr<FileTransfer>& transfer, View*) override
    {
        details.push_back(transfer);
    }
    std::vector<std::shared_ptr<FileTransfer>> viewed;
    std::vector<std::shared_ptr<FileTransfer>> details;
};

} // namespace

// Bob's chat at the simulator shown in a transcript of the chat pane's size.
class FileTransferBubbleTest : public MediaScreenTest {
protected:
    void SetUp() override
    {
        MediaScreenTest::SetUp();
        BubbleStyleProvider::install();
        // A picture wallpaper, whatever the stored choice.
        ChatWallpaperChoice::shared().setList([](const QString&) { return ChatWallpaper(); });
        // Set after the base setup, which is what makes bob's chat available.
        host.chat = bob;
    }
    void TearDown() override
    {
        // The table was given a plain pointer to the host, so it is detached before being
        // released. A test that never showed a transcript has no table.
        if (table)
            table->setChatController(nullptr);
        table.reset();
        // Takes back the wallpaper override made in SetUp; the choice is shared and would
        // otherwise reach later tests.
        ChatWallpaperChoice::shared().setList({});
        MediaScreenTest::TearDown();
    }
    // Follows the order of a screen appearing: size and parent first, then the chat, then
    // willAppear. Layout runs again after the due calls because those can change the rows.
    void showTranscript()
    {
        table = BubbleTableView::initBubbleTableView(presenter);
        table->setFrame(window->bounds());
        window->addSubview(table);
        table->setChatController(&host);
        table->willAppear();
        window->layoutIfNeeded();
        ptest::runDueCalls();
        window->layoutIfNeeded();
    }
    // Finds the balloon's content by the identity of its message, whether or not its row has a
    // cell. It returns null when the message is not in the transcript or its content is of another
    // kind.
    FileTransferBubbleGut* gutOf(const std::shared_ptr<FileTransfer>& t)
    {
        for (const auto& item : table->messageItems())
            if (item->message() == t)
                return dynamic_cast<FileTransferBubbleGut*>(item->bubbleDelegate());
        return nullptr;
    }
    // Unlike gutOf, this needs a cell on screen: a message scrolled out of sight gives null. Tests
    // with several messages therefore scroll to the bottom before tapping.
    Bubble* bubbleOf(const std::shared_ptr<FileTransfer>& t)
    {
        for (const auto& item : table->messageItems())
            if (item->message() == t)
                if (BubbleTableViewCell* cell = table->cellForMessageItem(item.get()))
                    return cell->bubble();
        return nullptr;
    }
    // A tap in the balloon, right of the thumbnail.
    void tap(const std::shared_ptr<FileTransfer>& t)
    {
        window->layoutIfNeeded();
        Bubble* bubble = bubbleOf(t);
        ASSERT_NE(bubble, nullptr);
        // The thumbnail is 48 wide, so 120 in from the left edge is past it and inside the
        // balloon, which is at least 240 wide.
        ptest::clickOn(bubble, QPointF(bubble->bounds().left() + 120, bubble->bounds().center().y()));
    }
    // An offer of bob's that the simulator knows.
    std::shared_ptr<FileTransfer> offer(const QString& name, const QByteArray& data)
    {
        // The token ties the chat's transfer to the simulator's file, so accepting or declining it
        // leads to a real call there.
        const QString token = sim.offerFile(me->key(), QStringLiteral("bob"), name, data);
        return bob->receiveFileRequest(name, std::uint32_t(data.size()), token, QString());
    }
    // Such a transfer has no token, only a link, and starts in the link-only state with nothing
    // received. A tap then downloads by the link without asking first.
    std::shared_ptr<FileTransfer> linkOffer(const QString& name, const QString& link, std::uint32_t length)
    {
        auto t = bob->receiveFileRequest(name, length, QString(), QString());
        t->setLinkURL(link);
        t->updateState(FileTransfer::StateLinkOnly, 0);
        return t;
    }

    Host host;
    std::shared_ptr<Presenter> presenter = std::make_shared<Presenter>();
    std::shared_ptr<BubbleTableView> table;
};

TEST_F(FileTransferBubbleTest, EachStateShowsItsStatusSpinnerAndInfoButton)
{
    // One row for each state and direction. The size reads 20.0 kb because 20480 / 1024 = 20;
    // while transferring, the 512 bytes so far come first and stay in bytes. In these rows the
    // info button belongs to states where nothing is in progress, and it never appears together
    // with the spinner.
    const struct {
        std::int32_t state;
        bool outgoing;
        const char* status;
        bool spinning;
        bool info;
    } cases[] = {
        {FileTransfer::StateConnecting, true, "Connecting...  20.0 kb", false, false},
        {FileTransfer::StateRequested, false, "Incoming request... 20.0 kb", true, false},
        {FileTransfer::StateRequested, true, "Requesting...  20.0 kb", true, false},
        {FileTransfer::StateDeclined, true, "Declined - 20.0 kb", false, true},
        {FileTransfer::StateTransferring, false, "512 bytes / 20.0 kb", true, false},
        {FileTransfer::StateDone, true, "Sent - 20.0 kb", false, true},
        {FileTransfer::StateDone, false, "Received - 20.0 kb", false, true},
        {FileTransfer::StateFailed, true, "Failed - 20.0 kb", false, true},
        {FileTransfer::StateLinkOnly, false, "20.0 kb", false, true},
    };
    std::vector<std::shared_ptr<FileTransfer>> transfers;
    const QByteArray bytes(20480, 'x');
    for (const auto& c : cases) {
        std::shared_ptr<FileTransfer> t;
        if (c.outgoing) {
            // The state's number goes into the name to tell the files apart; where a state occurs
            // in both directions, the different prefixes do so.
            t = FileTransfer::initForSendFile(*bob, QStringLiteral("notes-%1.txt").arg(c.state), bytes);
            t->setChatID(bob->chatID());
            bob->addMessage(t);
        } else {
            t = bob->receiveFileRequest(QStringLiteral("report-%1.pdf").arg(c.state), 20480, QString(),
                                        QString());
            if (c.state == FileTransfer::StateLinkOnly)
                t->setLinkURL(QStringLiteral("http://127.0.0.1:1/files/1"));
            // A received file that is done must have its bytes, so they are added before the state
            // is set.
            if (c.state == FileTransfer::StateDone)
                t->appendDataForReceiving(bytes);
        }
        transfers.push_back(t);
    }
    showTranscript();
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        const auto& c = cases[i];
        // States change after the transcript is on screen, so the balloons have to follow updates
        // and not merely draw their first state.
        transfers[i]->updateState(c.state, c.state == FileTransfer::StateTransferring ? 512 : 0);
        // A finished transfer is updated a second time with its full length, since the first call
        // passed 0 for it.
        if (c.state == FileTransfer::StateDone)
            transfers[i]->updateState(c.state, 20480);
    }
    ptest::runDueCalls();
    table->scrollToBottom(false);
    window->layoutIfNeeded();
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        const auto& c = cases[i];
        FileTransferBubbleGut* gut = gutOf(transfers[i]);
        ASSERT_NE(gut, nullptr) << i;
        EXPECT_EQ(transfers[i]->localizedStatusDescription(), QLatin1String(c.status)) << i;
        // Status text comes from the transfer and is checked for each case; the spinner and button
        // exist only for balloons that have been laid out.
        if (gut->activityView() == nullptr)
            continue; // not on screen
        EXPECT_EQ(gut->activityView()->isAnimating(), c.spinning) << c.status;
        // The button is hidden by transparency, so alpha tells whether it shows.
        EXPECT_EQ(gut->detailDisclosureButton()->alpha(), c.info ? 1 : 0) << c.status;
    }
    Screenshot::save(*window, QStringLiteral("media-file-balloons"));
}

TEST_F(FileTransferBubbleTest, AnOfferAcceptedArrivesAndOpensDeclinedIsDenied)
{
    // The header is 9 bytes long, which with 4000 more makes the 4009 that the alert must state.
    const QByteArray data = QByteArray("%PDF-1.4 ") + QByteArray(4000, 'p');
    auto accepted = offer(QStringLiteral("plan.pdf"), data);
    auto declined = offer(QStringLiteral("other.pdf"), "nope");
    showTranscript();

    tap(accepted);
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Incoming File"));
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("File: plan.pdf\nSize: 4009 bytes"));
    Screenshot::save(*window, QStringLiteral("media-file-offer-alert"));
    // Either the touch never reached the host, or it did and was marked as handled. Both mean that
    // the chat window will not act on it.
    EXPECT_TRUE(host.lastHandled || host.passedOn == 0) << "the tap is the balloon's";
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Accept")));
    // Checked straight after the answer, before anything waits, while the download is still under
    // way.
    EXPECT_TRUE(gutOf(accepted)->isDirectDownloadInProgress());
    ASSERT_TRUE(ptest::waitUntil([&] { return accepted->state() == FileTransfer::StateDone; }));
    EXPECT_EQ(accepted->data(), data) << "received whole";
    // Opening may follow the finished state by a moment, so it has its own wait.
    ASSERT_TRUE(ptest::waitUntil([&] { return !presenter->viewed.empty(); }));
    EXPECT_EQ(presenter->viewed.front(), accepted) << "opened as soon as it arrived";
    EXPECT_FALSE(gutOf(accepted)->isDirectDownloadInProgress());

    // The thumbnail asks too; its touch is marked handled so the chat window leaves it alone.
    host.passedOn = 0;
    clickView(gutOf(declined)->thumbnailButton());
    ptest::runDueCalls();
    EXPECT_TRUE(host.passedOn == 0 || host.lastHandled);
    ASSERT_NE(ptest::showingAlert(), nullptr);
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Cancel")));
    EXPECT_EQ(declined->state(), FileTransfer::StateDeclined);
    // The local state changes at once, but the refusal reaches the simulator later and has to be
    // waited for.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("denyfiletransfer")) == 1; }));
    ptest::runDueCalls();
    // The one entry is the accepted file from the first half of the test.
    EXPECT_EQ(presenter->viewed.size(), 1u) << "a declined file never opens";
}

TEST_F(FileTransferBubbleTest, TheAcceptAlertAnsweredAfterTheOfferFailedDoesNothing)
{
    auto t = offer(QStringLiteral("late.txt"), "late");
    showTranscript();
    tap(t);
    // Fails the transfer while its alert is still up, so the answer refers to an offer that no
    // longer stands.
    t->updateState(FileTransfer::StateFailed, 0);
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Accept")));
    ptest::runDueCalls();
    EXPECT_EQ(t->state(), FileTransfer::StateFailed);
    // No call to fetch the file was made, so the state was checked before acting and not merely
    // restored afterwards.
    EXPECT_EQ(sim.callCount(QStringLiteral("receivefile")), 0);
}

TEST_F(FileTransferBubbleTest, ADownloadByLinkOpensWhenDoneAndBadAnswersKeepTheLink)
{
    const QByteArray pdf = QByteArray("%PDF-1.4 ") + QByteArray(3000, 'q');
    sim.pictures().add(QStringLiteral("report.pdf"), {.contentType = "application/pdf", .body = pdf});
    SimPicture cut{.contentType = "application/pdf", .body = pdf.left(1000)};
    // Announces the full 3009 bytes but serves only 1000, so the download ends short of its
    // promised length.
    cut.length = SimPicture::Length::Announced;
    cut.announced = pdf.size();
    sim.pictures().add(QStringLiteral("cut.pdf"), cut);
    const struct {
        const char* name;
        const char* served;
        bool received;
        // Null means no alert is expected. An empty string means one must appear, with its wording
        // left open.
        const char* alert;
    } cases[] = {
        {"whole", "report.pdf", true, nullptr},
        {"404", "missing.pdf", false, "404 - Not Found"},
        {"truncated body", "cut.pdf", false, ""},
    };
    for (const auto& c : cases) {
        presenter->viewed.clear();
        auto t = linkOffer(QStringLiteral("%1.pdf").arg(QLatin1String(c.name)),
                           SimPictures::url(sim.bootstrapUrl(), QLatin1String(c.served)),
                           std::uint32_t(pdf.size()));
        // The table is built once and kept; the later cases add their messages to a transcript
        // already on screen.
        if (!table)
            showTranscript();
        // Each new offer goes in at the end, and tap needs its row to have a cell.
        table->scrollToBottom(false);
        window->layoutIfNeeded();
        tap(t);
        // A download that fails ends this wait as well, so all three cases pass through here and
        // are told apart below.
        ASSERT_TRUE(ptest::waitUntil([&] { return !t->isDownloading(); })) << c.name;
        ptest::runDueCalls();
        if (c.received) {
            EXPECT_EQ(t->state(), FileTransfer::StateDone) << c.name;
            EXPECT_EQ(t->data(), pdf) << c.name;
            EXPECT_EQ(presenter->viewed.size(), 1u) << c.name << ": opened when the download ended";
            continue;
        }
        // A failed download goes back to the link-only state with a count of zero and no partial
        // bytes, so the same balloon can be tapped again.
        EXPECT_EQ(t->state(), FileTransfer::StateLinkOnly) << c.name;
        EXPECT_EQ(t->completedLength(), 0u) << c.name;
        EXPECT_TRUE(t->data().isEmpty()) << c.name << ": the bytes are dropped";
        EXPECT_TRUE(presenter->viewed.empty()) << c.name;
        EXPECT_EQ(alerts->shown.size(), 1) << c.name;
        if (c.alert && *c.alert) {
            EXPECT_EQ(alerts->shown.value(0).second, QLatin1String(c.alert)) << c.name;
        }
        // Emptied so that the next case again counts exactly one alert.
        alerts->shown.clear();
    }
}

TEST_F(FileTransferBubbleTest, AFailedFileIsResentAfterTheQuestion)
{
    const QByteArray bytes("resend me please");
    auto failed = FileTransfer::initForSendFile(*bob, QStringLiteral("again.txt"), bytes);
    failed->setChatID(bob->chatID());
    bob->addMessage(failed);
    // Put into the failed state before the transcript is shown; a tap on a failed outgoing file
    // asks whether to resend.
    failed->updateState(FileTransfer::StateFailed, 0);
    showTranscript();
    tap(failed);
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("Do you want to resend the file?"));
    Screenshot::save(*window, QStringLiteral("media-file-resend-alert"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Yes")));
    // Looks at what the simulator received, which proves that the bytes were sent again and not
    // just that the balloon changed.
    const auto file = receivedFile(QStringLiteral("^again\\.txt$"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->data, bytes);

    // Without its file there is nothing to resend.
    QFile::remove(failed->fileUrl().toLocalFile());
    tap(failed);
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Yes")));
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("File Not Found"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
}

TEST_F(FileTransferBubbleTest, TapsDoNothingWhileTouchIsOff)
{
    auto t = offer(QStringLiteral("quiet.txt"), "shh");
    showTranscript();
    gutOf(t)->setTouchEnabled(false);
    // Turning touch off has to cover both ways in: the thumbnail button is disabled, and the
    // balloon declines the touch by returning false. The tap through the window then confirms that
    // no alert appears.
    EXPECT_FALSE(gutOf(t)->thumbnailButton()->isEnabled());
    EXPECT_FALSE(gutOf(t)->handleTouchEnded(QPointF(100, 20), nullptr));
    tap(t);
    EXPECT_EQ(ptest::showingAlert(), nullptr);
}

TEST_F(FileTransferBubbleTest, SizesAndThumbnails)
{
    auto shortName = bob->receiveFileRequest(QStringLiteral("a.txt"), 10, QString(), QString());
    // Built without a table or host, since size and thumbnail depend only on the transfer.
    FileTransferBubbleGut shortGut(shortName, nullptr, presenter);
    // At least 240 wide, and wide enough for the longest status line ("Incoming request... 10 bytes").
    EXPECT_GE(shortGut.size(500).width(), 240);
    EXPECT_LT(shortGut.size(500).width(), 500);
    EXPECT_EQ(shortGut.size(500).height(), 48);
    auto longName = bob->receiveFileRequest(
        QStringLiteral("a rather long file name that wraps over more than one line of the balloon.txt"), 10,
        QString(), QString());
    FileTransferBubbleGut longGut(longName, nullptr, presenter);
    // The long name takes the full 500 offered and the height remains 48, so the name adds no
    // height to the balloon.
    EXPECT_EQ(longGut.size(500), QSizeF(500, 48));

    const struct {
        const char* name;
        const char* picture; // the bundled picture, or null for a drawn one
    } cases[] = {
        {"clip.mov", "file_video_48.png"},
        {"song.mp3", "file_sound_48.png"},
        {"notes", "file_48.png"},
        {"photo.jpg", nullptr}, // offered by link: the file icon with its extension
        {"paper.pdf", nullptr},
    };
    for (const auto& c : cases) {
        // The files are offered by link and hold no data, so the thumbnail has to come from the
        // name's extension alone.
        auto t = bob->receiveFileRequest(QLatin1String(c.name), 10, QString(), QString());
        t->setLinkURL(QStringLiteral("http://127.0.0.1:1/x"));
        t->updateState(FileTransfer::StateLinkOnly, 0);
        FileTransferBubbleGut gut(t, nullptr, presenter);
        const Image thumb = gut.thumbnail();
        ASSERT_FALSE(thumb.isNull()) << c.name;
        if (c.picture)
            EXPECT_TRUE(thumb.isSameObject(Image::named(QLatin1String(c.picture)))) << c.name;
        else
            EXPECT_EQ(thumb.size(), QSizeF(48, 48)) << c.name;
    }
    // A received picture shows itself.
    const QByteArray png = ptest::pngData(96, 64, 0xFF336699);
    auto received =
        bob->receiveFileRequest(QStringLiteral("p.png"), std::uint32_t(png.size()), QString(), QString());
    received->appendDataForReceiving(png);
    received->updateState(FileTransfer::StateDone, std::uint32_t(png.size()));
    FileTransferBubbleGut photoGut(received, nullptr, presenter);
    // The picture is scaled to fit 48 by 48 with its proportions kept: 96 by 64 is halved to 48 by
    // 32.
    EXPECT_EQ(photoGut.thumbnail().size(), QSizeF(48, 32));
    // The transfer is complete, so its progress fills the whole width it is given.
    EXPECT_DOUBLE_EQ(photoGut.calculateProgressWidth(100), 100);
}
