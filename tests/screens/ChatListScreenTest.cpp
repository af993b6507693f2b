/*
 * Drives the chat list with synthesized mouse and key events and checks its rows, selection,
 * balloons, badges and what it asks of the chats pane. The tests build buddies, chats and messages
 * through the fixture's helpers, show the list, act, let pending work run with settle(), and then
 * read the table, the cells or what the fixture's `chats` object recorded. A chat or an invitation
 * takes a section of its own with a single row, so IndexPath{n, 0} is the nth entry. The second
 * passed to say() or invitation() decides the order, newest first, and so which section a test
 * must address. Settings written through defaults() are removed again at the end of the test that
 * wrote them.
 */
#include "chat/Bubble.h"
#include "chat/ChatController.h"
#include "chat/DrawerChatWindow.h"
#include "chat/MessageViewItem.h"
#include "chat/UnreadCell.h"
#include "chat/UnreadView.h"
#include "model/ChatRoomInvite.h"
#include "model/FileTransfer.h"
#include "model/MetaChat.h"
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/ImageView.h"
#include "screenkit/RemoteImageView.h"
#include "shell/ImageHelpers.h"

#include "DrawnTexts.h"

#include "AlertAnswering.h"
#include "ChatListTestSupport.h"

#include <QColor>

using chatlisttest::ChatListTest;

namespace {

// A pending invitation from a contact of the account, received at that second.
std::shared_ptr<ChatRoomInvite> invitation(const std::shared_ptr<UserAccount>& account, const QString& from,
                                           const QString& room, int second, const QString& text = QString())
{
    // The second also goes into the last argument, so second 5 gives "t-5" and two invitations of
    // one test stay distinct as long as their seconds differ. Callers may drop the returned
    // pointer: the tests do, and still find the invitation in the list.
    auto invite =
        std::make_shared<ChatRoomInvite>(account, from, room, text, QStringLiteral("t-%1").arg(second));
    // Counted from 08:00:00 UTC on a fixed day, so the order never depends on the clock or the
    // time zone: second 5 is 08:00:05 and sorts before second 0 in a newest-first list.
    invite->setLocalTime(QDateTime(QDate(2024, 4, 1), QTime(8, 0), Qt::UTC).addSecs(second));
    invite->setInvitationState(ChatRoomInvite::StateReceived);
    return invite;
}

// How much of the view's picture is plainly red.
int redPixels(View& view)
{
    // Renders the view off screen and looks at each pixel, so the result depends on what is really
    // drawn and not on a colour property.
    const QImage picture = ImageHelpers::imageFromUIView(view).toQImage();
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // White text or background does not count, because its green and blue of 255 are not
            // below 80, and neither do mostly transparent edge pixels. A pixel of (200, 60, 60) at
            // full opacity adds 1. The whole && chain is the condition of the ?:, so the sum grows
            // by 1 or 0.
            red += c.alpha() > 128 && c.red() > 180 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
        }
    return red;
}

// A chat window as the flip from the list reaches it.
class LastChatWindow : public ViewController, public DrawerChatWindow {
public:
    // Holds a share of the chat for as long as the window lives. The remaining overrides are
    // inert, so whatever changes on the view in a test was done from outside.
    explicit LastChatWindow(std::shared_ptr<ChatStream> chat) : chat_(std::move(chat)) {}
    std::shared_ptr<ChatStream> chatStream() override { return chat_; }
    View* drawerHostView() override { return nullptr; }
    bool isToolbarShown() override { return false; }
    void emailChat(View*) override {}
    void closeChat(View*) override {}
    void sendPhoto(View*) override {}
    void sendVoiceNote(View*) override {}
    void sendLocation(View*) override {}
    void switchToChat(const std::shared_ptr<DrawerChatWindow>&) override {}

    // The list's picture laid over the window while it turns.
    bool coveredBySnapshot()
    {
        // Looks at direct subviews only. This class adds none itself, so an ImageView found here
        // was laid over it by someone else.
        for (const auto& sub : view()->subviews())
            if (dynamic_cast<ImageView*>(sub.get()) != nullptr)
                return true;
        return false;
    }

private:
    std::shared_ptr<ChatStream> chat_;
};

} // namespace

// Checks the order once for a mixed list and then again after a message has moved one chat.
TEST_F(ChatListTest, InvitationsComeFirstNewestFirstThenChatsByTheirLatestMessage)
{
    showList();
    // Empty is told by isEmpty() or by the row count, not by the number of sections: the table
    // reports 1 section even when there is nothing to show.
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(table().numberOfSections(), 1) << "one section without rows";
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
    EXPECT_FALSE(table().indexPathForSelectedRow());

    // Ties by title, ignoring case; invitations before every chat, however old.
    const auto annChat = chatWith(buddy(QStringLiteral("ann")));
    say(annChat, QStringLiteral("a"), 10);
    say(chatWith(buddy(QStringLiteral("bob"), QStringLiteral("Bob"))), QStringLiteral("b"), 30);
    say(chatWith(buddy(QStringLiteral("beth"))), QStringLiteral("c"), 20);
    say(chatWith(buddy(QStringLiteral("alan"), QStringLiteral("Alan"))), QStringLiteral("d"), 20);
    invitation(me, QStringLiteral("zed"), QStringLiteral("lounge"), 0);
    invitation(me, QStringLiteral("yan"), QStringLiteral("den"), 5);
    postBuddyListChange();
    settle();
    // The invitations go by time, yan at 5 before zed at 0. Then come Bob at 30, Alan and beth
    // tied at 20 and so ordered by title, and ann at 10.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("yan"), QStringLiteral("zed"), QStringLiteral("Bob"),
                                    QStringLiteral("Alan"), QStringLiteral("beth"), QStringLiteral("ann")}));
    EXPECT_EQ(list->snapshotCount(), 6);

    // A message moves its chat up once the application says the list changed.
    const auto ann = std::dynamic_pointer_cast<ChatStream>(list->headingAtSection(5));
    // Second 40 puts ann ahead of Bob's 30, but the rows are sorted again only when the change is
    // posted. Until then names() still ends with ann.
    say(annChat, QStringLiteral("e"), 40);
    EXPECT_EQ(names().last(), QStringLiteral("ann")) << "no reload for a message alone";
    postBuddyListChange();
    settle();
    EXPECT_EQ(names().mid(2, 2), (QStringList{QStringLiteral("ann"), QStringLiteral("Bob")}));
    EXPECT_EQ(list->headingAtSection(2), ann);
    // A section outside the snapshot, past the end or negative, gives null, so callers may ask
    // without checking the range first.
    EXPECT_EQ(list->headingAtSection(99), nullptr);
    EXPECT_EQ(list->chatAtSection(-1), nullptr);
}

// Covers both directions: a tap on a row tells the chats pane to open a chat, and the pane's
// notifications move the selection in the list.
TEST_F(ChatListTest, ATapOpensTheChatAndTheRowOfTheChatOnScreenIsSelected)
{
    // The number is padded to two digits, c00 to c11, and is also the second of the message. The
    // newest, c11, is therefore section 0 and c00 is section 11.
    for (int i = 0; i < 12; ++i)
        say(chatWith(buddy(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')))), QStringLiteral("hi"), i);
    // Kept low so that the twelve rows don't all fit; the cases about rows out of view rely on
    // that.
    showList(QSizeF(256, 300));
    ASSERT_EQ(list->snapshotCount(), 12);

    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, rowPoint(1));
    settle();
    ASSERT_EQ(chats->shown.size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<ChatHeading>(chats->shown.back()), list->headingAtSection(1));
    EXPECT_EQ(table().indexPathForSelectedRow(), (IndexPath{1, 0})) << "the tapped row stays selected";

    // The chats pane says which chat it shows; a chat that is not listed changes nothing.
    struct Case {
        const char* what;
        int visibleSection; // -1: none; -2: a chat not in the list
        // The cases share one table, so their order counts. "hidden" clears the row left selected
        // by the tap, and "not listed" expects 3 only because the case before it selected section
        // 3.
        std::optional<int> selected;
    } cases[] = {
        {"hidden", -1, std::nullopt}, {"shown", 3, 3}, {"not listed", -2, 3}, {"out of view, below", 11, 11},
        {"out of view, above", 0, 0},
    };
    // Made directly and not through chatWith(), so no section of the list stands for it.
    auto unlisted = std::make_shared<MetaChat>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set before the notification is posted: the post carries no chat, so the pane is
        // where the list can learn which one is meant.
        chats->visible =
            c.visibleSection == -1 ? nullptr
            : c.visibleSection == -2
                ? std::static_pointer_cast<ChatStream>(unlisted)
                : std::dynamic_pointer_cast<ChatStream>(list->headingAtSection(c.visibleSection));
        (c.visibleSection == -1 ? ChatControllerHiddenNotification : ChatControllerShownNotification).post();
        settle();
        const std::optional<IndexPath> selected = table().indexPathForSelectedRow();
        // Two empty optionals compare equal, so this one line covers both a missing selection and
        // a wrong one.
        EXPECT_EQ(selected ? std::optional<int>(selected->section) : std::nullopt, c.selected);
        if (c.selected) {
            bool inView = false;
            for (const IndexPath& path : table().indexPathsForVisibleRows())
                inView = inView || path.section == *c.selected;
            EXPECT_TRUE(inView) << "scrolled to its row";
        }
    }
    // A reload selects the row again, without scrolling.
    table().setContentOffset(QPointF(0, 0));
    chats->visible = std::dynamic_pointer_cast<ChatStream>(list->headingAtSection(11));
    list->invalidateData();
    settle();
    EXPECT_EQ(table().indexPathForSelectedRow(), (IndexPath{11, 0}));
    EXPECT_EQ(table().contentOffset().y(), 0);
}

// The list hands over to the chat window shown last, as the small-screen layout flips to it: with
// the settings as they come that changes nothing beside the list; with flipping on, the window
// turns over.
TEST_F(ChatListTest, ADoubleClickHandsOverToTheLastChatWindow)
{
    // Both chats get a message because the test needs two rows: row 0 is clicked, while the window
    // shown last belongs to the chat of section 1.
    for (const char* name : {"ann", "bob"})
        say(chatWith(buddy(QLatin1String(name))), QStringLiteral("hello"));
    showList();
    ASSERT_EQ(list->snapshotCount(), 2);
    // No chat window was shown yet: the double click only opens the chat.
    QTest::mouseDClick(window->widget()->windowHandle(), Qt::LeftButton, {}, rowPoint(0));
    settle();
    EXPECT_FALSE(chats->shown.empty());
    EXPECT_EQ(window->backgroundColor(), Color::whiteColor());

    auto last =
        std::make_shared<LastChatWindow>(std::dynamic_pointer_cast<ChatStream>(list->headingAtSection(1)));
    chats->lastWindow = last;
    // Beside the list's rows, as the chats pane shows it.
    last->view()->setFrame(QRectF(0, 300, 256, 120));
    window->addSubview(last->view());
    struct Case {
        const char* what;
        bool useFlip;
        bool editing;
        bool doubleClick;
        // True only with flipping on, a double click and no edit mode. Each of the other three
        // cases has one of these conditions missing.
        bool turns;
    } const cases[] = {
        {"the settings as they come", false, false, true, false},
        {"flipping on", true, false, true, true},
        {"flipping on, a single click", true, false, false, false},
        {"flipping on, in the edit mode", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setFlag("useFlip", c.useFlip);
        if (c.editing)
            list->doEdit();
        // A turned window is left black, so without this reset the case after "flipping on" would
        // see the colour of the turn before it.
        window->setBackgroundColor(Color::whiteColor());
        chats->shown.clear();
        if (c.doubleClick)
            QTest::mouseDClick(window->widget()->windowHandle(), Qt::LeftButton, {}, rowPoint(0));
        else
            QTest::mouseClick(window->widget(), Qt::LeftButton, {}, rowPoint(0));
        // Looked at before settle(), while a turn is still under way: the snapshot covers the
        // window and input is off. After settling both would already be undone.
        EXPECT_EQ(last->coveredBySnapshot(), c.turns);
        EXPECT_EQ(last->view()->isUserInteractionEnabled(), !c.turns);
        settle();
        // Returns at once when nothing turned, since input was never switched off; otherwise it
        // waits for the end of the turn.
        ptest::waitUntil([&] { return last->view()->isUserInteractionEnabled(); });
        EXPECT_FALSE(last->coveredBySnapshot());
        EXPECT_TRUE(last->view()->isUserInteractionEnabled());
        // A turned window ends on the platform's black.
        EXPECT_EQ(window->backgroundColor(), c.turns ? Color::blackColor() : Color::whiteColor());
        // In edit mode a click opens nothing, so `shown` stays empty exactly in that case. In the
        // others the chat opens whether or not the window turns.
        EXPECT_EQ(chats->shown.empty(), c.editing) << "the click still opens the chat";
        EXPECT_EQ(list->view()->window(), window.get()) << "the list stays where it is";
        if (c.editing)
            list->doneEdit();
    }
    // The stored value would outlast the test, so it is switched off and its key is then removed,
    // which leaves the default in force.
    setFlag("useFlip", false);
    defaults().removeObjectForKey(QStringLiteral("useFlip"));
}

// The keyboard walks the list once a row was chosen, and Ctrl+Tab, Ctrl+Shift+Tab and Ctrl+Page
// Down/Up (the window's shortcuts, which the chats pane sends to the list) go round the chats.
TEST_F(ChatListTest, KeysWalkTheChatsAndSwitchThemRoundTheList)
{
    // The newest message belongs to k3, so k3 is section 0 and k0 is section 3.
    for (int i = 0; i < 4; ++i)
        say(chatWith(buddy(QStringLiteral("k%1").arg(i))), QStringLiteral("hi"), i);
    showList(QSizeF(256, 400));
    window->setShortcutHandler([this](const KeyPress& key) {
        if (key.is(Qt::Key_Tab, Qt::ControlModifier) || key.is(Qt::Key_PageDown, Qt::ControlModifier))
            return list->switchChat(1);
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, so testing for
        // Key_Tab with Shift would not match here.
        if (key.is(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier) ||
            key.is(Qt::Key_PageUp, Qt::ControlModifier))
            return list->switchChat(-1);
        return false;
    });
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(window->widget()->windowHandle(), k, m);
        settle();
    };
    // Turns the chat opened last into its section, or -1 if none was opened or it is not listed.
    // The test for empty() in the loop condition comes first, which keeps back() from being called
    // on an empty container.
    const auto lastShown = [&] {
        for (int section = 0; !chats->shown.empty() && section < list->snapshotCount(); ++section)
            if (list->headingAtSection(section) ==
                std::dynamic_pointer_cast<ChatHeading>(chats->shown.back()))
                return section;
        return -1;
    };
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, rowPoint(1));
    settle();
    ASSERT_EQ(lastShown(), 1);
    // Arrow keys and Home only move the selection, while Return opens the chat of the selected
    // row. That is why `shown` still has one entry here and gets its next one from Return.
    key(Qt::Key_Down);
    EXPECT_EQ(table().indexPathForSelectedRow(), (IndexPath{2, 0})) << "the selection moves, drawn";
    EXPECT_EQ(chats->shown.size(), 1u) << "moving opens nothing";
    key(Qt::Key_Return);
    EXPECT_EQ(lastShown(), 2);
    key(Qt::Key_Home);
    EXPECT_EQ(table().indexPathForSelectedRow(), (IndexPath{0, 0}));

    // Home left row 0 selected although section 2 was opened last. The first Ctrl+Tab must reach 1
    // and not 3, so switching starts from the selected row. With four chats the steps go 0, 1, 2,
    // 1, 0, 3, 0.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    };
    // From row 0: forward twice, back round to the last, forward round to the first.
    for (const Case& c :
         {Case{Qt::Key_Tab, Qt::ControlModifier, 1}, Case{Qt::Key_PageDown, Qt::ControlModifier, 2},
          Case{Qt::Key_PageUp, Qt::ControlModifier, 1},
          Case{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
          Case{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 3},
          Case{Qt::Key_Tab, Qt::ControlModifier, 0}}) {
        key(c.key, c.modifiers);
        EXPECT_EQ(lastShown(), c.expected);
        EXPECT_EQ(table().indexPathForSelectedRow(), (IndexPath{c.expected, 0}));
    }
}

// Runs the same checks for each way of ending a chat, then empties the list to look at the last
// row.
TEST_F(ChatListTest, AChatEndsBySwipeByItsContextMenuAndByTheDeleteKey)
{
    struct Case {
        const char* way;
        std::function<void(int)> end;
    } cases[] = {
        {"swipe",
         [this](int section) {
             swipe(section);
             // A failed ASSERT returns only from this lambda, not from the test. The check that
             // exactly one chat ended, made after the call, then stops the test itself.
             ASSERT_EQ(table().indexPathShowingDeleteConfirmation(), (IndexPath{section, 0}));
             Button* button =
                 table().cellForRowAtIndexPath(IndexPath{section, 0})->deleteConfirmationButton();
             ASSERT_NE(button, nullptr);
             click(*button);
         }},
        {"context menu",
         [this](int section) {
             QTest::mouseClick(window->widget()->windowHandle(), Qt::RightButton, {}, rowPoint(section));
             settle();
             clickMenuCommand(QStringLiteral("Delete"));
         }},
        {"Delete key on the selected row",
         [this](int section) {
             // The Delete key acts on the selected row, so the row has to be selected by a click
             // first. That click also opens the chat, which this test doesn't count.
             QTest::mouseClick(window->widget(), Qt::LeftButton, {}, rowPoint(section));
             settle();
             QTest::keyClick(window->widget(), Qt::Key_Delete);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // Throws away the accounts and chats of the previous way, so `me` has to be made anew
        // before any buddy is added. Each way then starts with three rows.
        User::resetForTesting();
        me = account(ServiceJabber, QStringLiteral("me@example.org"));
        chats->ended.clear();
        for (const char* name : {"ann", "bob", "cy"})
            say(chatWith(buddy(QLatin1String(name))), QStringLiteral("hello"));
        showList();
        ASSERT_EQ(list->snapshotCount(), 3);
        // Both are read before the chat ends, because afterwards section 1 stands for another
        // chat. The middle row also has a neighbour on either side, so ending the wrong one would
        // show.
        const auto middle = std::dynamic_pointer_cast<ChatStream>(list->headingAtSection(1));
        const QString name = names().at(1);

        c.end(1);
        settle();
        ASSERT_EQ(chats->ended.size(), 1u);
        EXPECT_EQ(chats->ended.front(), middle);
        EXPECT_FALSE(names().contains(name));
        EXPECT_EQ(table().numberOfSections(), 2);
        EXPECT_FALSE(user().viewableChats().contains(middle)) << "closed in the registry";
        EXPECT_FALSE(MenuController::sharedMenuController().isMenuVisible());
    }

    // The last row goes without its section: the table keeps one, empty.
    swipe(0);
    click(*table().cellForRowAtIndexPath(IndexPath{0, 0})->deleteConfirmationButton());
    settle();
    swipe(0);
    click(*table().cellForRowAtIndexPath(IndexPath{0, 0})->deleteConfirmationButton());
    settle();
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(table().numberOfSections(), 1);
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
    // With nothing selected the Delete key ends nothing.
    chats->ended.clear();
    QTest::keyClick(window->widget(), Qt::Key_Delete);
    EXPECT_TRUE(chats->ended.empty());
}

// The Delete key must reach the list only while the list was the last place pressed.
TEST_F(ChatListTest, APressOutsideTheListTakesTheDeleteKeyAway)
{
    say(chatWith(buddy(QStringLiteral("ann"))), QStringLiteral("a"), 1);
    say(chatWith(buddy(QStringLiteral("bob"))), QStringLiteral("b"), 2);
    // The list in a column of a wider window, as the chats pane holds it.
    auto pane = std::make_shared<ViewController>();
    show(pane, QSizeF(500, 400));
    list = MultiChatController::initMultiChatController(chats, chats);
    list->view()->setFrame(QRectF(0, 0, 256, 400));
    pane->view()->addSubview(list->view());
    // Only the list's view is added to the pane, not the list as a child controller, so the
    // appearance calls are made by hand here.
    list->beginAppearanceTransition(true, false);
    list->endAppearanceTransition();
    settle();
    ASSERT_EQ(list->snapshotCount(), 2);

    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, rowPoint(0));
    settle();
    ASSERT_TRUE(table().indexPathForSelectedRow());
    // The list covers x from 0 to 256 of the 500 wide window, so x = 400 lies in the empty part of
    // the pane.
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, QPoint(400, 200));
    QTest::keyClick(window->widget(), Qt::Key_Delete);
    settle();
    EXPECT_TRUE(chats->ended.empty()) << "the key belonged to the other pane";

    // Pressing the row again gives the key back to the list. Without this second half, a Delete
    // key that never worked would pass as well.
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, rowPoint(0));
    QTest::keyClick(window->widget(), Qt::Key_Delete);
    settle();
    EXPECT_EQ(chats->ended.size(), 1u);
    EXPECT_EQ(list->snapshotCount(), 1);
}

// A reload under an open delete button could put another chat beneath it, so a change posted
// meanwhile is held back and applied when the button closes.
TEST_F(ChatListTest, ChangesWhileADeleteButtonIsOpenWaitForTheSwipeToEnd)
{
    say(chatWith(buddy(QStringLiteral("ann"))), QStringLiteral("a"), 1);
    say(chatWith(buddy(QStringLiteral("bob"))), QStringLiteral("b"), 2);
    showList();
    swipe(0);
    ASSERT_TRUE(table().indexPathShowingDeleteConfirmation());

    say(chatWith(buddy(QStringLiteral("cy"))), QStringLiteral("c"), 3);
    postBuddyListChange();
    settle();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("bob"), QStringLiteral("ann")})) << "the rows wait";
    EXPECT_TRUE(table().indexPathShowingDeleteConfirmation());

    // A tap elsewhere closes the button; the list is rebuilt, and nothing was opened.
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, rowPoint(1));
    settle();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("cy"), QStringLiteral("bob"), QStringLiteral("ann")}));
    EXPECT_TRUE(chats->shown.empty());
}

// Follows one cell through a series of changes and checks that it is updated in place.
TEST_F(ChatListTest, TheUnreadBalloonAndBadgeFollowTheChatWithoutAReload)
{
    const auto bob = buddy(QStringLiteral("bob"), QStringLiteral("Bob"), ModeAway);
    const auto chat = chatWith(bob);
    showList();
    // These raw pointers are good only while the table keeps this very cell. The loop therefore
    // compares cells().at(0) with it before using it, and the ASSERT ends the test if a reload
    // replaced it.
    ChatCell* cell = cells().at(0);
    ChatCellView* row = cell->mainView();
    EXPECT_FALSE(row->isShowingBubble());
    EXPECT_EQ(cell->badge(), nullptr);
    // Without a balloon the name is in 16 points and takes the full height of the row; with one it
    // shrinks to 14 points to make room.
    EXPECT_EQ(row->nameLabel()->font().pointSize(), 16);
    EXPECT_EQ(row->nameLabel()->frame().height(), cell->contentView()->bounds().height());

    // The steps build on each other, so their order matters. The badge goes 1, 2, then 0 after
    // reading, 1 for the file, and 4 once the burst adds three more.
    struct Step {
        const char* what;
        std::function<void()> change;
        int badge;
        QString balloon; // empty: none
    } steps[] = {
        {"first message", [&] { say(chat, QStringLiteral("are you there?"), 1); }, 1,
         QStringLiteral("are you there?")},
        {"second message", [&] { say(chat, QStringLiteral("hello?"), 2); }, 2, QStringLiteral("hello?")},
        {"read", [&] { chat->markRead(); }, 0, QString()},
        {"a file",
         [&] { chat->receiveFileRequest(QStringLiteral("notes.txt"), 12, QStringLiteral("tok"), QString()); },
         1, QStringLiteral("Incoming file")},
        {"a burst in one turn",
         [&] {
             // Three messages without a settle() between them: the row has to end on the newest,
             // "burst 5", with all three counted.
             for (int i = 3; i <= 5; ++i)
                 say(chat, QStringLiteral("burst %1").arg(i), i);
         },
         4, QStringLiteral("burst 5")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        settle();
        ASSERT_EQ(cells().at(0), cell) << "the same row, not a reload";
        if (step.badge == 0) {
            EXPECT_EQ(cell->badge(), nullptr);
        } else {
            ASSERT_NE(cell->badge(), nullptr);
            EXPECT_EQ(cell->badge()->badgeCount(), step.badge);
            EXPECT_EQ(cell->badge()->frame().size(), QSizeF(22, 22));
        }
        EXPECT_EQ(row->isShowingBubble(), !step.balloon.isEmpty());
        if (step.balloon.isEmpty())
            continue;
        EXPECT_EQ(ChatListBubble::textForMessage(*row->bubble()->message()), step.balloon);
        // The balloon starts 50 from the left and fills the bottom 30 of the row. In a row 206
        // wide and 44 high that would be x 50, y 14, width 156, height 30.
        EXPECT_EQ(row->bubble()->frame(),
                  QRectF(50, row->bounds().height() - 30, row->bounds().width() - 50, 30))
            << "slid in from the left to its place";
        EXPECT_EQ(row->nameLabel()->font().pointSize(), 14);
    }

    // Presence redraws the row in place: half opacity while the contact is offline.
    setMode(bob, ModeOffline);
    settle();
    EXPECT_DOUBLE_EQ(row->nameLabel()->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(row->iconImageView()->alpha(), 0.5);
    setMode(bob, ModeAvailable);
    settle();
    EXPECT_DOUBLE_EQ(row->nameLabel()->alpha(), 1.0);
    EXPECT_EQ(cells().at(0), cell);
}

// Raises the count with real messages on a live row, so the badge has to resize itself without the
// cell being made again.
TEST_F(ChatListTest, AnUnreadCountOfThreeDigitsOrMoreWidensItsBadgeSoTheNumberShowsWhole)
{
    const auto bob = buddy(QStringLiteral("bob"), QStringLiteral("Bob"), ModeAway);
    const auto chat = chatWith(bob);
    showList();
    ChatCell* cell = cells().at(0);
    qreal width = 0;
    // Carried over from one count to the next, so a round adds only what is missing: 9 messages,
    // then 90, 1, 900 and 9000.
    int said = 0;
    for (const int count : {9, 99, 100, 1000, 10000}) {
        SCOPED_TRACE(count);
        for (; said < count; ++said)
            say(chat, QStringLiteral("message %1").arg(said), said);
        settle();
        ASSERT_NE(cell->badge(), nullptr);
        EXPECT_EQ(cell->badge()->badgeCount(), count);
        const QSizeF size = cell->badge()->frame().size();
        EXPECT_EQ(size.height(), 22);
        EXPECT_GE(size.width(), width) << "a longer number, a narrower badge";
        width = size.width();
        if (count < 100) {
            EXPECT_EQ(size.width(), 22);
        }
        // Recording is on just for this one rendering, so the entries taken afterwards come from
        // this picture alone. Other texts may be cut; only an entry equal to the count is an
        // error.
        CutTextRecord::setRecording(true);
        Graphics::beginImageContext(window->bounds().size(), true, 1);
        window->renderInContext(*Graphics::current());
        Graphics::endImageContext();
        CutTextRecord::setRecording(false);
        for (const CutTextRecord::Entry& cut : CutTextRecord::take())
            EXPECT_NE(cut.text, QString::number(count)) << "the badge drew its count cut: " << cut.shown.toStdString();
    }
    // Width never shrank on the way, so this holds the widest badge, the one for 10000. Up to two
    // digits it is a 22 by 22 square.
    EXPECT_GT(width, 22);
}

TEST_F(ChatListTest, ABalloonShowsOneLineOfPlainTextRedWhenSendingFailed)
{
    const QString longText =
        QStringLiteral("a rather long message that cannot fit in the small balloon of one row");
    struct Case {
        const char* what;
        QString nickname;
        QString text;
        bool outgoing;
        bool failed;
    } cases[] = {
        {"incoming", QStringLiteral("Ann"), QStringLiteral("hi"), false, false},
        {"markup in names and texts", QStringLiteral("<b>Ann</b>"), QStringLiteral("<i>hi</i> &amp;"), false,
         false},
        {"long", QStringLiteral("Ann"), longText, false, false},
        {"failed outgoing", QStringLiteral("Ann"), QStringLiteral("did not go"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        User::resetForTesting();
        me = account(ServiceJabber, QStringLiteral("me@example.org"));
        const auto chat = chatWith(buddy(QStringLiteral("ann"), c.nickname));
        const auto message = say(chat, c.text, 0, c.outgoing);
        showList();
        ChatCellView* row = cells().at(0)->mainView();
        // Name and text are plain strings, so tags and entities must appear as typed and not be
        // read as markup.
        EXPECT_EQ(row->nameLabel()->text(), c.nickname) << "as it came";
        ASSERT_TRUE(row->isShowingBubble());
        ChatListBubble* bubble = row->bubble();
        const ChatListBubble::Layout layout = bubble->layoutForSize(bubble->bounds().size());
        EXPECT_LE(layout.text.width(), bubble->bounds().width() - 28);
        // Less than two line heights of the 14 point font means that the text can't have wrapped,
        // even for the long message.
        EXPECT_LT(layout.text.height(), 2 * Font::systemFont(14).lineHeight()) << "one line";
        EXPECT_EQ(layout.balloon.x() > 0, c.outgoing) << "outgoing on the right";
        if (c.failed) {
            // There must be no red before the state changes, so that any red found after it comes
            // from the failure alone.
            EXPECT_EQ(redPixels(*bubble), 0);
            message->setOutgoingMessageState(InstantMessage::OutgoingFailed);
            settle();
        }
        EXPECT_EQ(redPixels(*bubble) > 0, c.failed);
    }
}

TEST_F(ChatListTest, AnUnreadCountWithoutAReadableMessageShowsOnlyTheBadge)
{
    const auto chat = chatWith(buddy(QStringLiteral("ann")));
    say(chat, QStringLiteral("lost"));
    // The stored history is gone (a damaged store); the counts say five unread.
    SQL::update(QStringLiteral("DELETE FROM Message"));
    // Sets the unread count without any message behind it, which leaves the row with a number to
    // show but no text for a balloon.
    chat->lazyLoadWithMessageCount(5);
    ASSERT_EQ(chat->unreadMessageCount(), 5);
    showList();
    ChatCell* cell = cells().at(0);
    EXPECT_FALSE(cell->mainView()->isShowingBubble());
    ASSERT_NE(cell->badge(), nullptr);
    EXPECT_EQ(cell->badge()->badgeCount(), 5);
    EXPECT_EQ(cell->mainView()->nameLabel()->font().pointSize(), 16) << "the name keeps the whole row";
}

// Reaches large counts by loading a number instead of sending messages, which makes 800000 as
// cheap as 9. The list is shown anew for each count.
TEST_F(ChatListTest, ABadgeWidensToItsCountSoThatNoDigitIsCut)
{
    const auto chat = chatWith(buddy(QStringLiteral("ann")));
    say(chat, QStringLiteral("first"));
    SQL::update(QStringLiteral("DELETE FROM Message"));
    qreal narrowest = 0;
    for (const int count : {9, 99, 131, 700, 10000, 800000}) {
        SCOPED_TRACE(count);
        chat->lazyLoadWithMessageCount(count);
        showList();
        ChatCell* cell = cells().at(0);
        ASSERT_NE(cell->badge(), nullptr);
        ASSERT_EQ(cell->badge()->badgeCount(), count);
        const QSizeF size = cell->badge()->frame().size();
        EXPECT_EQ(size.height(), 22);
        EXPECT_GE(size.width(), narrowest) << "a longer count is no narrower";
        narrowest = size.width();
        if (count < 100) {
            EXPECT_EQ(size.width(), 22);
        }
        // The badge takes its extra width from the text: the content has to end where the badge
        // begins, however wide that is.
        EXPECT_TRUE(cell->contentView()->frame().right() <= cell->badge()->frame().left())
            << "the row's text stays left of the badge";
        EXPECT_TRUE(ptest::textsDrawnWhole(*window).contains(QString::number(count)));
    }
    saveScreenshot(*window, QStringLiteral("chat-list-badge-of-six-digits"));
}

TEST_F(ChatListTest, GoToChatRoomOpensTheJoinFormOrAPickerOfTheCapableAccounts)
{
    showList();
    // The expected numbers are running totals, since nothing is cleared between cases. "several"
    // still expects 1 join form, the one from the case before, and adds the first picker.
    struct Case {
        const char* what;
        std::function<void()> accounts;
        size_t joinForms;
        size_t pickers;
    } cases[] = {
        {"none online", [&] { me->updateStatus(ModeOffline, QString()); }, 0, 0},
        {"one", [&] { me->updateStatus(ModeAvailable, QString()); }, 1, 0},
        {"several", [&] { account(ServiceAIM, QStringLiteral("me")); }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.accounts();
        list->newChatRoom();
        EXPECT_EQ(chats->joinForms.size(), c.joinForms);
        EXPECT_EQ(chats->pickers.size(), c.pickers);
    }
    ASSERT_EQ(chats->pickers.back().size(), 2);
    // Nothing chosen closes the picker; an account opens its form over it.
    EXPECT_TRUE(list->editSelectionSelected(nullptr, QVariant(), false));
    EXPECT_FALSE(list->editSelectionSelected(nullptr, QVariant(me->key()), false));
    EXPECT_EQ(chats->joinForms.back(), me);
}

// Tests the stack of unread messages on its own, then inside its cell, and last for an invitation.
TEST_F(ChatListTest, TheSmallScreenUnreadStackShowsTheNewestMessagesUpToTheSetting)
{
    const auto chat = chatWith(buddy(QStringLiteral("ann")));
    for (int i = 0; i < 3; ++i)
        say(chat, QStringLiteral("message %1").arg(i), i);
    // With a cap of 1 only the newest of the three messages is shown and 3 - 1 = 2 are left for
    // the line. A cap of 5 exceeds the three, so all appear, oldest first, and there is no line.
    struct Case {
        int cap;
        QStringList texts;
        QString line;
    } cases[] = {
        {1, {QStringLiteral("message 2")}, QStringLiteral("2 more...")},
        {5,
         {QStringLiteral("message 0"), QStringLiteral("message 1"), QStringLiteral("message 2")},
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        defaults().setInteger(c.cap, QStringLiteral("maxUnreadInMulti"));
        // Called after each write to the setting, so that the next view is built with the new cap
        // and not with one read earlier.
        Preferences::invalidate();
        auto unread = std::make_shared<UnreadView>(chat, chats);
        QStringList texts;
        for (const auto& bubble : unread->bubbles())
            texts << bubble->messageViewItem()->message()->text();
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(unread->moreLabel() != nullptr ? unread->moreLabel()->text() : QString(), c.line);
        EXPECT_GT(unread->height(), UnreadView::kEmptyHeight);
    }
    defaults().removeObjectForKey(QStringLiteral("maxUnreadInMulti"));
    Preferences::invalidate();

    // In its cell; read, it empties and tells its owner.
    auto unread = std::make_shared<UnreadView>(chat, chats);
    int changes = 0;
    unread->setOnChange([&changes] { ++changes; });
    auto cell = std::make_shared<UnreadCell>(QStringLiteral("unread"));
    // A first view is put in only to be replaced, so that the check below can tell replacing from
    // adding.
    cell->setUnreadView(std::make_shared<UnreadView>(chat, chats));
    cell->setUnreadView(unread);
    EXPECT_EQ(cell->contentView()->subviews().size(), 1u) << "the new view takes the old one's place";
    EXPECT_EQ(cell->contentView()->viewWithTag(UnreadCell::kUnreadViewTag), unread.get());
    chat->markRead();
    settle();
    EXPECT_EQ(unread->height(), UnreadView::kEmptyHeight);
    EXPECT_TRUE(unread->bubbles().empty());
    // Only a lower bound, since one reading may be reported in more than one step.
    EXPECT_GE(changes, 1);

    // An invitation shows its message and the room.
    auto invited = std::make_shared<UnreadView>(
        invitation(me, QStringLiteral("zed"), QStringLiteral("lounge"), 1, QStringLiteral("come along")),
        chats);
    ASSERT_EQ(invited->bubbles().size(), 1u);
    EXPECT_EQ(invited->bubbles().front()->messageViewItem()->message()->text(), QStringLiteral("come along"));
    ASSERT_NE(invited->moreLabel(), nullptr);
    EXPECT_EQ(invited->moreLabel()->text(), QStringLiteral("Room: lounge"));
}

TEST_F(ChatListTest, ScreenshotsOfUnreadBalloonsBadgesAndAnInvitation)
{
    const auto ann = chatWith(buddy(QStringLiteral("ann"), QStringLiteral("Ann Archer")));
    say(ann, QStringLiteral("Lunch at noon? The usual place by the river"), 50);
    say(ann, QStringLiteral("I can book a table"), 51);
    const auto bob = chatWith(buddy(QStringLiteral("bob"), QStringLiteral("Bob"), ModeAway));
    say(bob, QStringLiteral("see you"), 40);
    say(bob, QStringLiteral("Sent it this morning"), 41, true)
        ->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    const auto cy = chatWith(buddy(QStringLiteral("cy"), QStringLiteral("Cy Young"), ModeOffline));
    say(cy, QStringLiteral("thanks!"), 30);
    // A chat that was read, so the picture also has a row without balloon or badge, here for a
    // contact who is offline.
    cy->markRead();
    const auto dee = chatWith(buddy(QStringLiteral("dee"), QStringLiteral("Dee")));
    dee->receiveFileRequest(QStringLiteral("holiday.jpg"), 2048, QStringLiteral("tok"), QString());
    invitation(me, QStringLiteral("zed"), QStringLiteral("lounge@rooms.example.org"), 0,
               QStringLiteral("Join us in the lounge"));
    showList(QSizeF(256, 360));
    ASSERT_EQ(list->snapshotCount(), 5);
    // The invitation has the oldest time of all, second 0, and still leads the list; it counts as
    // one unread entry.
    ASSERT_TRUE(cells().at(0)->chat()->isInvite());
    EXPECT_EQ(cells().at(0)->badge()->badgeCount(), 1);
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, rowPoint(1));
    settle();
    saveScreenshot(*window, QStringLiteral("chat-list-unread-balloons-and-badges"));

    // The invitation's row, and its question (in a window the alert fits in).
    showList(QSizeF(420, 360));
    // Row 0 is the invitation, so the click raises a question instead of opening a chat.
    QTest::mouseClick(window->widget(), Qt::LeftButton, {}, rowPoint(0));
    settle();
    AlertView* alert = ptest::showingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Group Chat Invitation"));
    EXPECT_EQ(alert->message(), QStringLiteral("Accept invitation from zed?"));
    saveScreenshot(*window, QStringLiteral("chat-list-invitation"));
    // Without a session the accept is refused: said so, and the invitation stays open.
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Accept")));
    settle();
    alert = ptest::showingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Unable to complete request"));
    EXPECT_EQ(user().openInvitationCount(), 1);
    EXPECT_EQ(user().allOpenInvitations()->first()->invitationState(), ChatRoomInvite::StateReceived);
    // The notice has to be answered too, or it would still be showing when the test ends.
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    settle();
}
