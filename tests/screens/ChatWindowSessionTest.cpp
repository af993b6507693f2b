// The chat window against the relay simulator: the application signed on, a text typed and sent
// with Return goes out once, its status picture follows it to confirmed, and the echo peer's
// answer comes in as a balloon.
#include "../platform_media/TestAudioDevices.h"
#include "../shell/DelegateTestSupport.h"

#include "AlertAnswering.h"
#include "FileDialogDriving.h"
#include "HandedNavigator.h"
#include "ScreenClicks.h"
#include "chat/AlphaInput.h"
#include "chat/BorderView.h"
#include "chat/Bubble.h"
#include "chat/BubbleStyleProvider.h"
#include "chat/BubbleTableView.h"
#include "chat/BubbleTableViewCell.h"
#include "chat/ChatController.h"
#include "chat/ChatHeadingView.h"
#include "chat/ChatMenuView.h"
#include "chat/ChatScreens.h"
#include "chat/ChatView.h"
#include "chat/ChatsContainerController.h"
#include "chat/DrawerChatWindow.h"
#include "chat/MessageViewItem.h"
#include "content/ContentSplicer.h"
#include "media/FileInfoController.h"
#include "media/VoiceNoteController.h"
#include "model/FileTransfer.h"
#include "model/InstantMessage.h"
#include "model/Resource.h"
#include "model/TextSplicerPort.h"
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "screenkit/RemoteImageView.h"
#include "shell/GUIErrorAlerts.h"
#include "shell/GUIModeImages.h"
#include "shell/PelluneSplitViewController.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Drives the launched application's own window with Qt clicks and keys, then checks the outcome in
// the model, in the views and in what the simulator received. SetUp puts the ports and chat
// screens in place, launches, signs on as aim:alice and keeps Bob's account for the tests. A test
// then gets a chat stream from user(), has the delegate show its window and lets due calls run
// before it looks at anything. The one navigator joins the screens to the delegate, so it is
// filled during launch and emptied again in TearDown before the delegate's own teardown.
class ChatWindowSessionTest : public dtest::DelegateTest {
protected:
    // The navigator lends the delegate's parts from launch on, as the application hands them.
    void aboutToLaunch(PelluneDelegate& launching) override { navigator->setParts(&launching); }
    // The order matters: ports, screens and the seeded account come before launch() so that the
    // application starts with them, and the waits come after it. An ASSERT that fails here skips
    // the test body, but TearDown still runs, so TearDown must cope with a half-finished setup.
    void SetUp() override
    {
        DelegateTest::SetUp();
        TextSplicerPort::install(std::make_shared<ContentSplicer>());
        BubbleStyleProvider::install();
        GUIErrorAlerts::install();
        GUIModeImages::install();
        // This is the same navigator that aboutToLaunch fills with the delegate's parts; with a
        // second one the screens would not reach the delegate.
        screens = ChatScreens::install(navigator);
        seedAccounts({QStringLiteral("aim:alice")}, true);
        launch();
        screenstest::handOver(*navigator, *delegate);
        ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
        // The account lookup gives null until Bob is known to the model, so being signed on is not
        // enough to go on. The key is the account's key, a bar and the contact's name.
        ASSERT_TRUE(ptest::waitUntil(
            [] { return user().buddyAccountFromKey(QStringLiteral("aim:alice|bob")) != nullptr; }, kLimit));
        bob = user().buddyAccountFromKey(QStringLiteral("aim:alice|bob"));

        // The application's own window: the split view with the chats pane as its detail.
        window = delegate->window();
        // Exposure and activation are both needed: the tests send keys to
        // QApplication::focusWidget(), which has nothing to give while no widget of the
        // application holds the focus.
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        window->widget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->widget()));
        // Identity, not mere likeness: the tests reach the pane through screens->chatsContainer()
        // and rely on it being the very controller that the split view shows.
        ASSERT_EQ(&delegate->splitViewController()->chatsContainer().viewController(),
                  static_cast<ViewController*>(screens->chatsContainer().get()));
    }
    // Undoes SetUp while the delegate is still there: the navigator gives its parts back first,
    // then the screens go, then the ports they use, and the base class comes last.
    void TearDown() override
    {
        screenstest::takeBack(*navigator);
        ChatScreens::uninstall();
        // The pointer came from the delegate, so it is dropped before the base teardown can leave
        // it dangling.
        window = nullptr;
        screens.reset();
        ErrorAlertPort::install(nullptr);
        ModeImagePort::install(nullptr);
        TextSplicerPort::install(nullptr);
        DelegateTest::TearDown();
    }

    // Finds the cell by walking the table's items and comparing message pointers, so another
    // message with the same text does not match. Null when no item holds the message, which lets a
    // test poll this until the balloon has come.
    BubbleTableViewCell* cellOf(ChatController& c, const std::shared_ptr<InstantMessage>& m)
    {
        BubbleTableView& table = *c.chatView()->bubble();
        for (const auto& item : table.messageItems())
            if (item->message() == m)
                return table.cellForMessageItem(item.get());
        return nullptr;
    }

    void clickView(const View& view) { ptest::clickOn(&view, std::nullopt, window); }

    // Made together with the fixture because aboutToLaunch and SetUp both use it, and const so
    // that the screens, the delegate and the tests cannot end up with different navigators.
    const std::shared_ptr<ScreenNavigator> navigator = std::make_shared<ScreenNavigator>();
    std::shared_ptr<ChatScreens> screens;
    std::shared_ptr<BuddyAccount> bob;
    // Borrowed from the delegate and not owned here; null outside the span between SetUp and
    // TearDown.
    Window* window = nullptr;
};

} // namespace

TEST_F(ChatWindowSessionTest, ATypedTextGoesOutOnceIsConfirmedAndTheEchoComesBack)
{
    const std::shared_ptr<ChatStream> stream = user().chatStreamForPeerAccount(bob, true);
    delegate->showChatController(delegate->chatController(stream), nullptr);
    // The shared pointer returned here is a temporary, so the raw pointer is good for as long as
    // the application itself keeps the chat window.
    auto* shown = dynamic_cast<ChatController*>(delegate->visibleChatController().get());
    ASSERT_NE(shown, nullptr) << "the chat screens' window, not a stand-in";
    ChatController& c = *shown;
    // The keys below go to whatever widget has the focus, so the test waits until that is the chat
    // input's own editor.
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return QApplication::focusWidget() == c.chatView()->input()->textView()->editor(); }));

    std::vector<std::int32_t> states;
    // Declared after states and therefore destroyed before it; the observer writes into that
    // vector by reference.
    Lifetime observing;
    NotificationCenter::defaultCenter().addObserver(
        observing, QStringLiteral("PelluneMsgOutgoingStateChange"), {}, [&](const Notification& n) {
            if (auto m = n.objectAs<InstantMessage>())
                states.push_back(m->outgoingMessageState());
        });
    // Forgets the calls made up to here, so that the count of sendmessage at the end covers this
    // one text.
    sim.clearCalls();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hello bob"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    std::shared_ptr<InstantMessage> sent;
    // Looks through the loaded messages afresh at each poll. Finding the text is not enough: the
    // wait goes on until that message is confirmed, and sent keeps it for the checks below.
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            for (const auto& m : stream->loadedMessages())
                if (m->isOutgoing() && m->text() == QStringLiteral("hello bob"))
                    sent = m;
            return sent && sent->outgoingMessageState() == InstantMessage::OutgoingConfirmed;
        },
        kLimit));
    EXPECT_EQ(c.chatView()->input()->text(), QString());

    // The answer: an incoming balloon under the sent one.
    std::shared_ptr<InstantMessage> echo;
    // Waits for the cell as well as for the message, because the model can hold the answer before
    // the table has a balloon for it, and the cell is dereferenced below.
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            for (const auto& m : stream->loadedMessages())
                if (m->isIncoming() && m->text() == QStringLiteral("echo: hello bob"))
                    echo = m;
            return echo && cellOf(c, echo) != nullptr;
        },
        kLimit));
    // Frames are compared next, so pending layout has to be done first.
    window->layoutIfNeeded();
    BubbleTableViewCell* answer = cellOf(c, echo);
    BubbleTableViewCell* mine = cellOf(c, sent);
    ASSERT_NE(mine, nullptr);
    // The vertical axis points down, so the larger top is the lower cell.
    EXPECT_GT(answer->frame().top(), mine->frame().top());
    EXPECT_LT(answer->bubble()->frame().center().x(), mine->bubble()->frame().center().x())
        << "the peer's balloon on the left, the own one on the right";
    EXPECT_EQ(stream->unreadMessageCount(), 0) << "read on arrival in the chat on screen";

    // Counted after the confirmation and the echo, so a second sending up to that point would show
    // as 2.
    EXPECT_EQ(sim.callCount(QStringLiteral("sendmessage")), 1);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), InstantMessage::OutgoingConfirmed);
    // Sending may stand anywhere in the list while confirmed must be the last entry; repeated
    // notices in between do not fail the test.
    EXPECT_TRUE(std::find(states.begin(), states.end(), InstantMessage::OutgoingSending) != states.end())
        << "sending on the way";
    ASSERT_NE(mine->statusView(), nullptr);
    // Compares image identity rather than pixels, which works because the named image is handed
    // out as a shared object.
    EXPECT_TRUE(mine->statusView()->image().isSameObject(Image::named(QStringLiteral("msg_confirmed.png"))));

    // The whole window as the user sees it, turned both ways, once the answer slid in.
    ptest::runDueCalls();
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("chat-split-landscape")).isEmpty());
    // Turns the window to portrait, 768 wide and 1024 high. The chat list keeps its fixed width,
    // so the chat view must get exactly what is left of the 768.
    window->setFrame(QRectF(0, 0, 768, 1024));
    ptest::runDueCalls();
    window->layoutIfNeeded();
    EXPECT_EQ(c.view()->frame().width(), 768 - ChatsContainerController::kChatListWidth);
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("chat-split-portrait")).isEmpty());
}

TEST_F(ChatWindowSessionTest, EndChatMovesThePanelToTheNextChatAndTheLastLeavesNoActiveChats)
{
    const auto carol = user().buddyAccountFromKey(QStringLiteral("aim:alice|carol"));
    ASSERT_NE(carol, nullptr);
    ChatsContainerController& pane = *screens->chatsContainer();
    // The order decides what the panel shows: Carol's window is brought last, so hers is the
    // visible one and Bob's is open behind it.
    for (const auto& contact : {bob, carol})
        delegate->showChatController(delegate->chatControllerForBuddyAccount(contact), nullptr);
    ptest::runDueCalls();
    ASSERT_EQ(pane.visibleChatController()->chatStream(), user().chatStreamForPeerAccount(carol, false));
    EXPECT_EQ(pane.noChatsLabel()->alpha(), 0);

    // One keyboard notice reaches the window once, whoever else hears it.
    int edits = 0;
    Lifetime observing;
    ChatViewToEditNotification.observe(observing, {}, [&] { ++edits; });
    // The keyboard covers the lowest 352 of 768, so its top edge is at 416. Two chat windows exist
    // at this point, yet the notification must be counted once and not once for each window.
    Keyboard::simulateShow(QRectF(0, 768 - 352, 1024, 352));
    Keyboard::simulateHide();
    EXPECT_EQ(edits, 1);

    // Ends whichever chat is shown, by way of the manage button and its sheet. Due calls run after
    // the click so that the sheet is up before it is answered, and again after the answer so that
    // the closing takes effect.
    const auto endShown = [&] {
        window->layoutIfNeeded();
        // The button's centre is converted with a null target view, which gives window
        // coordinates, the ones a click on the window's widget needs. Layout runs just before,
        // since the button may have moved when the panel changed chats.
        QTest::mouseClick(window->widget(), Qt::LeftButton, {},
                          pane.manageItem()
                              ->view()
                              ->convertPointToView(pane.manageItem()->view()->bounds().center(), nullptr)
                              .toPoint());
        ptest::runDueCalls();
        ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("End Chat")));
        ptest::runDueCalls();
    };
    endShown();
    // Carol's chat has ended, so the panel must fall back to Bob's, the one still open.
    ASSERT_TRUE(ptest::waitUntil([&] {
        const auto shown = pane.visibleChatController();
        return shown && shown->chatStream() == user().chatStreamForPeerAccount(bob, false);
    }));
    EXPECT_FALSE(user().hasActiveChat(carol));

    endShown();
    ASSERT_TRUE(ptest::waitUntil([&] { return pane.visibleChatController() == nullptr; }));
    // Polled because the label does not have to reach its final strength at once. Comparing with
    // == is sound here, as 0.5 has an exact binary form.
    ASSERT_TRUE(ptest::waitUntil([&] { return pane.noChatsLabel()->alpha() == 0.5; }))
        << "\"No Active Chats\" at half strength once nothing is open";
    // The blank pane holds the current wallpaper (the default picture) and no chat.
    const auto& left = pane.chatPanel()->wrappedView()->subviews();
    // Fatal on purpose: front() below is undefined on an empty list.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(dynamic_cast<RemoteImageView*>(left.front().get()), nullptr);
}

TEST_F(ChatWindowSessionTest, TypingThatNoFieldTakesGoesIntoTheShownChatsInputAfterItsDraft)
{
    const auto stream = user().chatStreamForPeerAccount(bob, true);
    const std::shared_ptr<ChatControllerInterface> shownWindow = delegate->chatController(stream);
    delegate->showChatController(shownWindow, nullptr);
    ptest::runDueCalls();
    ChatsContainerController& pane = *screens->chatsContainer();
    const auto shown = std::dynamic_pointer_cast<ChatController>(pane.visibleChatController());
    ASSERT_NE(shown, nullptr);
    AlphaInput& input = *shown->chatView()->input();
    // The trailing space belongs to the draft and makes the join visible: typed letters must land
    // after it, not replace it or come before it.
    input.setInitialText(QStringLiteral("draft "));
    ptest::runDueCalls();
    // As at a start that shows the last chat: nothing has the keys.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // The window's widget takes the focus itself, so the next key arrives at the window and not at
    // a text field.
    window->widget()->setFocus();
    ptest::runDueCalls();

    // Only the first letter is sent to the window. It has to be passed on to the input and move
    // the focus there, so the following letters go to whatever has the focus by then, as a real
    // keyboard would send them.
    QTest::keyClicks(window->widget(), QStringLiteral("a"));
    ptest::runDueCalls();
    if (QWidget* focused = QApplication::focusWidget())
        QTest::keyClicks(focused, QStringLiteral("bc"));
    ptest::runDueCalls();
    // The draft "draft " plus the redirected "a" plus "bc" typed in the input gives "draft abc"; a
    // lost or doubled first letter would show here.
    EXPECT_EQ(input.text(), QStringLiteral("draft abc"));
    EXPECT_TRUE(input.textView()->isFirstResponder()) << "the input is where the keys go now";
}

TEST_F(ChatWindowSessionTest, APhotoFromTheAttachSheetAndAVoiceNoteReplyGoThroughTheChatWindow)
{
    const std::shared_ptr<ChatStream> stream = user().chatStreamForPeerAccount(bob, true);
    const std::shared_ptr<ChatControllerInterface> bobWindow = delegate->chatController(stream);
    delegate->showChatController(bobWindow, nullptr);
    ptest::runDueCalls();
    ChatsContainerController& pane = *screens->chatsContainer();

    // A picture from the albums, picked in the file dialog, reaches the simulator as a file of
    // Bob's chat.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The size is the mark by which the picture is recognised on the other side; JPEG is lossy, so
    // colours would not compare exactly.
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(qRgb(40, 120, 200));
    const QString path = folder + QStringLiteral("/lake.jpg");
    ASSERT_TRUE(picture.save(path, "JPEG"));
    clickView(*pane.attachItem()->view());
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Choose Picture")));
    // The dialog opens some time after the sheet is answered, so it has to be there before a path
    // is put into it.
    ASSERT_TRUE(ptest::waitUntil([] { return filedialogtest::openFileDialog() != nullptr; }));
    filedialogtest::chooseInDialog(path);
    // The file goes out under a name of its own: img, ten digits and .jpg, as in
    // img0101120000.jpg. The chosen lake.jpg would not match.
    const QRegularExpression photoName(QStringLiteral("^img\\d{10}\\.jpg$"));
    // Decodes the received bytes and compares the size. Bytes that do not decode give a null
    // image, whose size is not 640 by 480, so the wait goes on.
    ASSERT_TRUE(ptest::waitUntil(
        [&] {
            for (const SimReceivedFile& f : sim.receivedFiles())
                if (photoName.match(f.fileName).hasMatch())
                    return QImage::fromData(f.data, "JPEG").size() == QSize(640, 480);
            return false;
        },
        kLimit))
        << "sent whole through the chat";
    // Files and texts share the stream's message list; the cast picks out the transfers, and the
    // outgoing check keeps a received file from counting.
    bool inTranscript = false;
    for (const auto& m : stream->loadedMessages())
        if (auto file = std::dynamic_pointer_cast<FileTransfer>(m))
            inTranscript = inTranscript || (file->isOutgoing() && photoName.match(file->fileName()).hasMatch());
    EXPECT_TRUE(inTranscript);

    // Reply to Bob's voice note from its info screen: the recorder opens over Bob's chat window.
    mediatest::TestAudioDevices devices;
    // The sizes must agree: 4 is given here, the four bytes of "RIFF" are appended, and the Done
    // state reports 4 again.
    const auto note = FileTransfer::initForReceiveFile(bob->userAccount(), bob->username(),
                                                       QStringLiteral("vnote0101120000.wav"), 4,
                                                       QStringLiteral("tk"), QString());
    // Walks the transfer through the steps of a real receipt, connecting, data, then done, so that
    // the info screen opens on a finished note.
    note->updateState(FileTransfer::StateConnecting, 0);
    note->appendDataForReceiving(QByteArrayLiteral("RIFF"));
    note->updateState(FileTransfer::StateDone, 4);
    // The info screen gets the same navigator as the chat screens, which is how its reply can find
    // Bob's chat window. The shared pointer is held to the end because the popover's closing is
    // checked through it.
    const std::shared_ptr<FileInfoController> info = FileInfoController::launch(note, {}, navigator);
    ptest::runDueCalls();
    TableViewCell* reply = info->cellForKey(QStringLiteral("reply"));
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(reply->window(), nullptr) << "the info popover is on screen";
    clickView(*reply);
    ptest::runDueCalls();
    // The recorder sits inside a navigation controller, so the modal controller is cast first and
    // the recorder is taken from its top.
    auto* nav = dynamic_cast<NavigationController*>(bobWindow->viewController().modalViewController());
    ASSERT_NE(nav, nullptr) << "presented from the chat window";
    auto* recorder = dynamic_cast<VoiceNoteController*>(nav->topViewController());
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->chat(), stream);
    // A view without a window is off the screen: the popover must have closed when the recorder
    // opened, not lie under it.
    EXPECT_EQ(info->tableView()->window(), nullptr) << "the info popover closed";
    window->layoutIfNeeded();
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("chat-voice-note-reply")).isEmpty());
    recorder->cancel();
    ptest::runDueCalls();
    EXPECT_EQ(bobWindow->viewController().modalViewController(), nullptr);
}

TEST_F(ChatWindowSessionTest, TheHiddenDrawerReachesTheApplicationsWindows)
{
    const auto carol = user().buddyAccountFromKey(QStringLiteral("aim:alice|carol"));
    ASSERT_NE(carol, nullptr);
    const std::shared_ptr<ChatStream> bobStream = user().chatStreamForPeerAccount(bob, true);
    const std::shared_ptr<ChatStream> carolStream = user().chatStreamForPeerAccount(carol, true);
    const std::shared_ptr<ChatControllerInterface> bobWindow = delegate->chatController(bobStream);
    const std::shared_ptr<ChatControllerInterface> carolWindow = delegate->chatController(carolStream);
    ChatsContainerController& pane = *screens->chatsContainer();
    delegate->showChatController(bobWindow, nullptr);
    ptest::runDueCalls();
    // A cast to a reference throws when the type is wrong, so the lines after it need no null
    // check.
    auto& shown = dynamic_cast<ChatController&>(bobWindow->viewController());
    ASSERT_NE(shown.drawer(), nullptr);
    EXPECT_EQ(shown.drawer()->superview(), shown.view().get());
    EXPECT_FALSE(shown.isToolbarShown()) << "nothing on the desktop opens it";

    // The drawer's way to the application's windows and to the one on screen.
    ASSERT_NE(shown.drawer()->chatWindows(), nullptr) << "the window hands its drawer the chat windows";
    ChatWindows& windows = *shown.drawer()->chatWindows();
    const std::shared_ptr<DrawerChatWindow> carolInDrawer = windows.chatControllerForChat(carolStream);
    // Both sides are brought to the drawer's interface before comparing, since pointers to
    // different bases of one object may differ. The drawer must get the application's existing
    // window for Carol, not a second one.
    EXPECT_EQ(carolInDrawer.get(), dynamic_cast<DrawerChatWindow*>(carolWindow.get()));
    EXPECT_TRUE(windows.isVisibleViewController(&shown));
    // Carol's window exists but is not in the pane, so existing must not be taken for being
    // visible.
    EXPECT_FALSE(windows.isVisibleViewController(carolInDrawer.get()));

    // Its switch shows the other window in the pane; its End Chat asks first.
    shown.switchToChat(carolInDrawer);
    ptest::runDueCalls();
    EXPECT_EQ(pane.visibleChatController(), carolWindow);
    auto& carols = dynamic_cast<ChatController&>(carolWindow->viewController());
    // Called on Carol's controller directly, with the pane's heading handed over as the view. It
    // must only ask; the chat stays active until the sheet is answered.
    carols.closeChat(pane.headingView());
    ptest::runDueCalls();
    EXPECT_TRUE(user().hasActiveChat(carol)) << "not before the answer";
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("End Chat")));
    ptest::runDueCalls();
    ASSERT_TRUE(ptest::waitUntil([&] { return !user().hasActiveChat(carol); }));
    // With Carol's chat gone the pane returns to Bob's window, the same object as before the
    // switch.
    ASSERT_TRUE(ptest::waitUntil([&] { return pane.visibleChatController() == bobWindow; }));
}

// The chat heading's status line keeps its descenders inside the heading whatever the window's
// size and scale.
TEST_F(ChatWindowSessionTest, TheHeadingDrawsAStatusWithDescendersWholeAtEverySizeAndScale)
{
    // The letters g, j, p and y reach below the baseline, which is where a line that is too low or
    // too tight gets cut.
    const QString status = QStringLiteral("gone jogging, happy days");
    bob->addResourceAllFields(QStringLiteral("desk"), ModeAvailable, status, 1);
    const std::shared_ptr<ChatStream> stream = user().chatStreamForPeerAccount(bob, true);
    delegate->showChatController(delegate->chatController(stream), nullptr);
    ASSERT_NE(screens->chatsContainer()->headingView(), nullptr);
    // Four sizes at two scales make eight drawings; the last size is portrait, the others
    // landscape.
    const QSizeF sizes[] = {{1024, 768}, {800, 600}, {1440, 900}, {768, 1024}};
    for (const QSizeF& size : sizes) {
        window->setFrame(QRectF(QPointF(0, 0), size));
        ptest::runDueCalls();
        window->layoutIfNeeded();
        for (const qreal scale : {1.0, 2.0}) {
            // Names the case in a failure message, for example "1024x768 at 2x".
            SCOPED_TRACE(std::to_string(int(size.width())) + "x" + std::to_string(int(size.height())) + " at " +
                         std::to_string(int(scale)) + "x");
            // Empties the record first, so that cuts noted in earlier drawing are not blamed on
            // this size and scale.
            CutTextRecord::take();
            // Texts that fit are recorded too while this is on. Without them a status that was not
            // drawn at all would pass, as it leaves no cut behind.
            CutTextRecord::setKeepingWhole(true);
            Graphics::beginImageContext(window->bounds().size(), true, scale);
            window->renderInContext(*Graphics::current());
            Graphics::endImageContext();
            const std::vector<CutTextRecord::Entry> drawn = CutTextRecord::takeWhole();
            CutTextRecord::setKeepingWhole(false);
            // The view's name is checked along with the text, because the same status drawn
            // elsewhere in the window would prove nothing about the heading.
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const CutTextRecord::Entry& e) {
                return e.text == status && e.view.contains(QStringLiteral("ChatHeadingView"));
            })) << "the status line is drawn in the heading";
            // Goes through the cut texts of the whole window, not just the heading's. ADD_FAILURE
            // does not stop the test, so one run lists them for the remaining sizes and scales as
            // well.
            for (const CutTextRecord::Entry& e : CutTextRecord::take())
                ADD_FAILURE() << e.view.toStdString() << ": \"" << e.text.toStdString() << "\" drawn as \""
                              << e.shown.toStdString() << "\"";
        }
        // Outside the scale loop, so there is one picture for each size, such as
        // chat-heading-status-800x600.
        Screenshot::save(*window, QStringLiteral("chat-heading-status-%1x%2")
                                      .arg(int(size.width()))
                                      .arg(int(size.height())));
    }
}
