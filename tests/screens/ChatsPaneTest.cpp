// The chats pane on real widgets: its two toolbars, swapping chat windows, one sheet or popover at
// a time, the sheet of a tapped link, the wallpaper and which chat counts as read.
#include "ChatWindowTestSupport.h"

#include "chat/BubbleGut.h"
#include "chat/MultiChatController.h"
#include "chat/NewChatController.h"
#include "contacts/BuddyInfoController.h"
#include "content/URLBox.h"
#include "foundation/Localized.h"
#include "foundation/Util.h"
#include "media/ForwardingScreens.h"
#include "model/GroupChat.h"
#include "platform/core/Paths.h"
#include "platform/location/LocationService.h"
#include "platform/media/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/SplitViewController.h"
#include "rooms/GroupChatInfoController.h"
#include "shell/UICache.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using cwtest::ChatWindowTest;

namespace {

// The account list's place in its popover.
class StandInScreen : public ViewController {
public:
    StandInScreen() { setTitle(QStringLiteral("Accounts")); }
};

// A window's appearance callbacks, in order.
class AppearanceLog {
public:
    // The handlers capture this and the bare name pointer, so the log must stay where it is and
    // the name must outlive it; the tests pass string literals. Several windows can share one log,
    // and their entries then stand in the order the notifications came.
    void watch(ChatController& c, const char* name)
    {
        // The cast settles which base's address stands for the window. The comparison in the
        // handlers matches only if the sender of the notification is identified through that same
        // base.
        const void* id = NotificationObject(static_cast<ViewController*>(&c)).identity();
        // The observer names no sender, so it hears of other chat windows too; the comparison
        // inside keeps the entries to the one watched. The hidden notification is handled the same
        // way.
        ChatControllerShownNotification.observe(lifetime_, {}, [this, id, name](const Notification& n) {
            if (n.object().identity() == id)
                entries << QStringLiteral("%1 shown").arg(QLatin1String(name));
        });
        ChatControllerHiddenNotification.observe(lifetime_, {}, [this, id, name](const Notification& n) {
            if (n.object().identity() == id)
                entries << QStringLiteral("%1 hidden").arg(QLatin1String(name));
        });
    }
    // Hands the entries over and leaves the list empty, so each expectation sees just what
    // happened since the previous take().
    QStringList take() { return std::exchange(entries, {}); }
    QStringList entries;

private:
    // Declared after entries, so it is destroyed before it: the handlers write to entries, and the
    // observers' lifetime must end while that list still exists.
    Lifetime lifetime_;
};

// The application's resources with a localization table of the texts given, while it lives.
class TranslatedResources {
public:
    // The old value is read in the initializer, before the body changes the variable, because the
    // destructor has to put it back. The object works on the whole process, so whatever needs the
    // translated texts must run inside its scope.
    explicit TranslatedResources(const QJsonObject& table) : before_(qgetenv("PELLUNE_RESOURCE_DIR"))
    {
        // The root is read while the variable still has its old value: the links below have to
        // lead to the application's own files, not into the temporary directory.
        const QDir real(Paths::resourceRoot());
        // Links the files at the top level; the filter leaves subdirectories out.
        for (const QString& name : real.entryList(QDir::Files))
            QFile::link(real.filePath(name), QDir(dir_.path()).filePath(name));
        QFile file(QDir(dir_.path()).filePath(QStringLiteral("Localizable.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(table).toJson());
        // The variable changes first and Util::reset() follows, here and in the destructor, so
        // that what is loaded afresh comes from the directory now in force.
        qputenv("PELLUNE_RESOURCE_DIR", dir_.path().toUtf8());
        Util::reset();
    }
    // The body runs before the members go, so the variable stops naming the temporary directory
    // before QTemporaryDir removes it.
    ~TranslatedResources()
    {
        // qgetenv() gives an empty array both for a variable that is not set and for one set to
        // nothing; both end up unset here.
        if (before_.isEmpty())
            qunsetenv("PELLUNE_RESOURCE_DIR");
        else
            qputenv("PELLUNE_RESOURCE_DIR", before_);
        Util::reset();
    }

private:
    QTemporaryDir dir_;
    QByteArray before_;
};

// Adds to the window fixture a few helpers that turn toolbars, sheets and popovers into lists of
// words, so that one comparison covers both content and order and a failure prints something
// readable.
class ChatsPaneTest : public ChatWindowTest {
protected:
    // The items of a toolbar as words: "space", "flexible", "compose", "heading", ...
    QStringList itemNames(const Toolbar& bar)
    {
        // The pane's own items are known by identity, the heading by its custom view, and the
        // spaces by what they say of themselves. Flexible comes before plain space, so an item
        // that answers yes to both counts as flexible. A fixed space carries its width: 20 gives
        // "space 20".
        QStringList out;
        for (const auto& item : bar.items()) {
            if (item.get() == pane().composeItem())
                out << QStringLiteral("compose");
            else if (item.get() == pane().settingsItem())
                out << QStringLiteral("settings");
            else if (item.get() == pane().accountsItem())
                out << QStringLiteral("accounts");
            else if (item.get() == pane().attachItem())
                out << QStringLiteral("attach");
            else if (item.get() == pane().manageItem())
                out << QStringLiteral("manage");
            else if (item.get() == pane().popoverItem())
                out << QStringLiteral("buddies");
            else if (item->customView() && item->customView().get() == pane().headingView())
                out << QStringLiteral("heading");
            else if (item->isFlexibleSpace())
                out << QStringLiteral("flexible");
            else if (item->isSpace())
                out << QStringLiteral("space %1").arg(item->width());
            else
                out << QStringLiteral("other");
        }
        return out;
    }
    // What is open of the pane's sheets and popovers.
    QStringList openOnes()
    {
        // A sheet may not exist yet or may exist and be closed, so each is tested for null and
        // then for being visible. The words come in this fixed order, not in the order of opening.
        // The settings and details popovers are not reported; tests of those ask the pane
        // directly.
        QStringList out;
        if (pane().composeSheet() && pane().composeSheet()->isVisible())
            out << QStringLiteral("compose");
        if (pane().manageSheet() && pane().manageSheet()->isVisible())
            out << QStringLiteral("manage");
        if (pane().attachSheet() && pane().attachSheet()->isVisible())
            out << QStringLiteral("attach");
        if (pane().accountsPopover() && pane().accountsPopover()->isPopoverVisible())
            out << QStringLiteral("accounts");
        return out;
    }
    // The last balloon of the window, with what draws its text and links.
    static void lastBalloon(ChatController& c, BubbleTableViewCell*& cell, BubbleGut*& gut)
    {
        // Returns through references because the ASSERT macros need a void function. They leave
        // this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well. The
        // chat must hold at least one message, since back() of an empty list is undefined.
        BubbleTableView& table = *c.chatView()->bubble();
        cell = table.cellForMessageItem(table.messageItems().back().get());
        ASSERT_NE(cell, nullptr);
        // The delegate is known by its interface here; the cast gives null for a bubble whose
        // content is drawn by something other than a BubbleGut.
        gut = dynamic_cast<BubbleGut*>(cell->bubble()->messageViewItem()->bubbleDelegate());
        ASSERT_NE(gut, nullptr);
    }
    QStringList sheetTitles(const ActionSheet& sheet)
    {
        // Titles in index order, the cancel button among them where the sheet has one, so a
        // position in this list is also the button's index.
        QStringList out;
        for (int i = 0; i < sheet.numberOfButtons(); ++i)
            out << sheet.buttonTitleAtIndex(i);
        return out;
    }
};

} // namespace

TEST_F(ChatsPaneTest, ThePanelBesideTheColumnWithTheirToolbars)
{
    open();
    // The size the frames below are worked out from: the column is 256 wide and starts at 1024 -
    // 256 = 768, which is also the width left to the chat panel.
    const qreal W = 1024;
    const qreal H = 768;
    Toolbar& column = *pane().columnToolbar();
    EXPECT_EQ(column.frame(), QRectF(W - 256, 0, 256, Toolbar::kHeight));
    EXPECT_EQ(pane().chatListView()->frame(), QRectF(W - 256, Toolbar::kHeight, 256, H - Toolbar::kHeight));
    EXPECT_EQ(pane().chatPanel()->frame(), QRectF(0, 0, W - 256, H));
    EXPECT_EQ(pane().noChatsLabel()->frame(), QRectF(W - 256, Toolbar::kHeight, 256, 51));
    EXPECT_EQ(pane().noChatsLabel()->text(), QStringLiteral("No Active Chats"));
    EXPECT_EQ(itemNames(column),
              (QStringList{"flexible", "compose", "space 20", "settings", "space 20", "accounts"}));
    EXPECT_EQ(itemNames(*pane().chatToolbar()), QStringList{"flexible"}) << "no chat: nothing to act on";

    show(annChat);
    EXPECT_EQ(itemNames(*pane().chatToolbar()),
              (QStringList{"heading", "flexible", "attach", "space 20", "manage"}));
    ChatController& c = *pane().visibleChatWindow();
    // The window of the chat lies in the panel's coordinates, below the navigation bar, and takes
    // the rest of the height. The heading above it is 768 - 250 = 518 wide, which leaves 250 for
    // the other items of the toolbar.
    EXPECT_EQ(c.view()->frame(), QRectF(0, BorderView::kNavHeight, W - 256, H - BorderView::kNavHeight));
    EXPECT_EQ(pane().headingView()->frame().width(), W - 256 - 250);
    EXPECT_EQ(pane().headingView()->chat(), annChat);

    // A bigger window: the column keeps its width along the right edge.
    window->setFrame(QRectF(0, 0, 1280, 800));
    // The new frames are read after the event loop has run. The column now starts at 1280 - 256 =
    // 1024, so the added width went to the panel.
    settle();
    EXPECT_EQ(pane().chatListView()->frame(),
              QRectF(1280 - 256, Toolbar::kHeight, 256, 800 - Toolbar::kHeight));
    EXPECT_EQ(pane().chatPanel()->frame(), QRectF(0, 0, 1280 - 256, 800));
}

TEST_F(ChatsPaneTest, TheHeadingOfARoomOpensTheRoomInfoBelowItAndASecondTapClosesIt)
{
    const auto room = user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("lounge"), me);
    ASSERT_NE(room, nullptr);
    open();
    show(room);
    ASSERT_NE(pane().headingView(), nullptr);
    clickView(*pane().headingView());
    PopoverController* popover = PopoverController::visiblePopover();
    ASSERT_NE(popover, nullptr);
    auto* stack = dynamic_cast<NavigationController*>(popover->contentViewController());
    ASSERT_NE(stack, nullptr);
    auto* info = dynamic_cast<GroupChatInfoController*>(stack->topViewController());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->groupChat(), room);
    EXPECT_EQ(popover->popoverArrowDirection(), PopoverArrowDirectionUp);
    settle();
    Screenshot::save(*window, QStringLiteral("room-info-from-chats-pane"));
    clickView(*pane().headingView());
    // The popover is looked up anew on each try and the earlier pointer is not used again, so
    // nothing depends on the closed popover still existing. Waiting allows for a close that takes
    // a moment.
    EXPECT_TRUE(ptest::waitUntil([&] { return PopoverController::visiblePopover() == nullptr; }));
}

TEST_F(ChatsPaneTest, TwoChatsSwitchWithAFadeAndTheShownOneAgainChangesNothing)
{
    add(annChat, QStringLiteral("from Ann"), false);
    add(bobChat, QStringLiteral("from Bob"), false);
    open();
    AppearanceLog log;
    // Both windows are watched before either is shown, or the first appearance would be missing
    // from the log.
    log.watch(windowOf(annChat), "Ann");
    log.watch(windowOf(bobChat), "Bob");
    show(annChat);
    EXPECT_EQ(log.take(), QStringList{"Ann shown"});

    // With animations finishing at once the fade would be over before it could be asked about. The
    // setting is static and holds for all views, so the test turns it on again at its end.
    View::setAnimationsFinishAtOnce(false);
    windowOf(bobChat);
    // The pane is asked directly and the fade checked in the next statement, before settle() gives
    // it time to run on.
    pane().showChatWindow(windows[bobChat.get()], nullptr);
    EXPECT_TRUE(pane().chatPanel()->isAnimating()) << "the panel fades from Ann to Bob";
    settle();
    // The order matters as well as the content: the old window hears that it is hidden before the
    // new one hears that it is shown.
    EXPECT_EQ(log.take(), (QStringList{"Ann hidden", "Bob shown"}));
    EXPECT_EQ(pane().visibleChatWindow()->chatStream(), bobChat);
    EXPECT_EQ(pane().headingView()->chat(), bobChat);
    EXPECT_FALSE(windowOf(annChat).isActive());
    EXPECT_TRUE(windowOf(bobChat).isActive());
    // The first fade has to be over here; otherwise the check below could not tell a fade still
    // running from a new one.
    ASSERT_TRUE(ptest::waitUntil([&] { return !pane().chatPanel()->isAnimating(); }));

    show(bobChat);
    EXPECT_FALSE(pane().chatPanel()->isAnimating()) << "no fade for the window shown already";
    EXPECT_TRUE(log.take().isEmpty()) << "and no appearance";
    View::setAnimationsFinishAtOnce(true);
}

TEST_F(ChatsPaneTest, OneSheetOrPopoverOpensAtATimeAcrossBothToolbars)
{
    // The accounts popover needs a screen to hold; this test is about opening and closing, so a
    // bare one with a title will do.
    pane().setAccountListController(std::make_shared<StandInScreen>());
    open();
    show(annChat);
    struct Step {
        const char* name;
        BarButtonItem* item;
        QStringList open;
    };
    // The steps are a chain, each starting from what the one before left open, so they can't be
    // reordered or run singly. For example, "compose" closes at the sixth step because the fifth
    // opened it, and the last two open and close the accounts from an empty state.
    const Step steps[] = {
        {"compose", pane().composeItem(), {"compose"}},
        {"manage closes compose", pane().manageItem(), {"manage"}},
        {"attach closes manage", pane().attachItem(), {"attach"}},
        {"accounts close attach", pane().accountsItem(), {"accounts"}},
        {"compose closes accounts", pane().composeItem(), {"compose"}},
        {"compose again closes it", pane().composeItem(), {}},
        {"accounts", pane().accountsItem(), {"accounts"}},
        {"accounts again close", pane().accountsItem(), {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        clickItem(step.item);
        // The whole list is compared, so a sheet left open by an earlier step fails as a second
        // entry even when the new one did open.
        EXPECT_EQ(openOnes(), step.open);
    }
}

TEST_F(ChatsPaneTest, TheHeaderButtonsHaveTheKeysTheirTooltipsName)
{
    pane().setAccountListController(std::make_shared<StandInScreen>());
    open();
    ChatController& chat = show(annChat);
    struct Case {
        const char* open;
        BarButtonItem* item;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* tip;
    };
    const Case cases[] = {
        {"compose", pane().composeItem(), Qt::Key_N, Qt::ControlModifier, "New Chat (Ctrl+N)"},
        {"manage", pane().manageItem(), Qt::Key_W, Qt::ControlModifier, "End or Email This Chat (Ctrl+W)"},
        {"attach", pane().attachItem(), Qt::Key_O, Qt::ControlModifier,
         "Send a Photo or Voice Note (Ctrl+O)"},
        {"accounts", pane().accountsItem(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier,
         "Accounts (Ctrl+Shift+A)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        ASSERT_NE(c.item->view(), nullptr);
        // Converting to a null view gives window coordinates, which is what toolTipAt() is asked
        // in; the centre of the button is well clear of its neighbours.
        EXPECT_EQ(
            window->toolTipAt(c.item->view()->convertRectToView(c.item->view()->bounds(), nullptr).center()),
            QString::fromLatin1(c.tip));
        // From the chat's input too, which does not take these keys.
        inputOf(chat).showKeyboard();
        settle();
        // The key goes to the native window, not to a widget picked by the test, so it has to find
        // its way past the focused input to the pane as a typed key would.
        QTest::keyClick(window->widget()->windowHandle(), c.key, c.modifiers);
        settle();
        EXPECT_EQ(openOnes(), QStringList{QString::fromLatin1(c.open)});
        QTest::keyClick(window->widget()->windowHandle(), Qt::Key_Escape);
        settle();
        // This also sets up the next round: each case starts with everything closed, so its own
        // key alone accounts for what is open.
        EXPECT_EQ(openOnes(), QStringList()) << "Escape closes it again";
    }
    // The settings key stands outside the table because openOnes() does not report that popover;
    // its visibility is asked directly.
    QTest::keyClick(window->widget()->windowHandle(), Qt::Key_Comma, Qt::ControlModifier);
    settle();
    ASSERT_NE(pane().settingsPopover(), nullptr);
    EXPECT_TRUE(pane().settingsPopover()->isPopoverVisible());
    pane().settingsPopover()->dismissPopover(false);
}

TEST_F(ChatsPaneTest, ThePageKeysScrollTheMessagesWithTheInputOpenOrFolded)
{
    // Alternates the two sides of the conversation: even numbers are passed as true, odd ones as
    // false. Sixty messages give enough height for a page up to stay clear of both ends.
    for (int i = 0; i < 60; ++i)
        add(annChat, QStringLiteral("message number %1").arg(i), i % 2 == 0);
    open();
    ChatController& chat = show(annChat);
    BubbleTableView& messages = *chat.chatView()->bubble();
    const auto offset = [&] { return messages.contentOffset().y(); };
    const auto press = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->widget()->windowHandle(), k, modifiers);
        settle();
    };
    // Read once and used to the end of the test; that holds because no message is added after this
    // point.
    const qreal bottom = messages.maximumContentOffset().y();
    ASSERT_GT(bottom, 1000) << "more than a few pages of messages";
    ASSERT_NEAR(offset(), bottom, 1) << "a chat opens at its newest message";

    inputOf(chat).showKeyboard();
    settle();
    waitForFocus(chat);
    press(Qt::Key_PageUp);
    // The margin of 200 tells a page from a small nudge without fixing the exact page height. With
    // a bottom of 3000, say, the offset would have to fall below 2800.
    EXPECT_LT(offset(), bottom - 200) << "Page Up from the input";
    const qreal up = offset();
    press(Qt::Key_PageDown);
    EXPECT_GT(offset(), up);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_NEAR(offset(), messages.minimumContentOffset().y(), 1);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_NEAR(offset(), bottom, 1);
    EXPECT_TRUE(hasFocus(chat));

    // With a draft, the page keys still scroll, while Ctrl+Home and Ctrl+End move its caret.
    type(QStringLiteral("a draft"));
    // The previous step left the list at its bottom, so the same measure applies again, now with
    // text in the input.
    press(Qt::Key_PageUp);
    EXPECT_LT(offset(), bottom - 200);
    press(Qt::Key_PageDown);
    // Taken after Page Down and compared exactly: with a draft, Ctrl+Home belongs to the text, and
    // the messages must not move at all.
    const qreal before = offset();
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(offset(), before) << "the caret went to the draft's start instead";
    // A range at 0 with length 0 is a bare caret before the first letter, with nothing selected.
    EXPECT_EQ(inputOf(chat).textView()->selectedRange(), (TextRange{0, 0}));
    EXPECT_EQ(inputOf(chat).text(), QStringLiteral("a draft")) << "the keys left the draft alone";

    // Folded by Escape, the input keeps the keys; put away (as a click on the messages does),
    // nothing has them: they still go to the chat shown.
    press(Qt::Key_Escape);
    press(Qt::Key_PageUp);
    EXPECT_LT(offset(), bottom - 200) << "Page Up with the input folded";
    chat.chatView()->disableTextInput();
    // Back to the bottom without animation, since the Page Up before this moved the list and the
    // next one is measured from the bottom again.
    messages.setContentOffset(QPointF(0, bottom), false);
    settle();
    // The precondition of the last part: with a first responder left over, the key would take the
    // route already tried above.
    ASSERT_EQ(Responder::firstResponder(), nullptr);
    press(Qt::Key_PageUp);
    EXPECT_LT(offset(), bottom - 200) << "Page Up with nothing holding the keys";
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_NEAR(offset(), bottom, 1);
}

// The pane's compose sheet and the chat list open the new-chat form one way: a form sheet over
// the window's first screen.
TEST_F(ChatsPaneTest, BothNewChatDoorsBringTheFormUpAsTheSameSheet)
{
    // The second door goes through the chat list's own controller, which has to exist before the
    // loop reaches it.
    screens->createChatList();
    open();
    show(annChat);
    struct Door {
        const char* name;
        std::function<void()> open;
    } doors[] = {
        {"the compose sheet",
         [&] {
             // The assertion leaves only this lambda when it fails; the checks after door.open()
             // then find no form and end the test.
             clickItem(pane().composeItem());
             ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("New Chat")));
         }},
        {"the chat list", [&] { screens->chatList()->newChat(); }},
    };
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        door.open();
        settle();
        // Both doors have to present on the pane itself. A form put up by some other controller
        // would leave this null.
        ViewController* shown = pane().modalViewController();
        ASSERT_NE(shown, nullptr) << "the form is over the pane, the window's first screen";
        EXPECT_EQ(shown->modalPresentationStyle(), ModalPresentationStyle::FormSheet);
        auto* stack = dynamic_cast<NavigationController*>(shown);
        ASSERT_NE(stack, nullptr);
        EXPECT_NE(dynamic_cast<NewChatController*>(stack->topViewController()), nullptr);
        window->layoutIfNeeded();
        EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("new-chat-form-sheet")).isEmpty());
        // Taken down without animation before the next door, which would otherwise find the first
        // form and pass without opening its own.
        pane().dismissModalViewController(false);
        settle();
    }
}

TEST_F(ChatsPaneTest, TheSheetsOfferWhatTheOnlineAccountsCanDo)
{
    open();
    show(annChat);
    clickItem(pane().composeItem());
    ASSERT_NE(pane().composeSheet(), nullptr);
    EXPECT_EQ(sheetTitles(*pane().composeSheet()), (QStringList{"New Chat", "Go To Chat Room"}))
        << "a Jabber account joins rooms but sends no SMS";
    EXPECT_EQ(pane().composeSheet()->cancelButtonIndex(), -1);
    // A second tap closes the sheet. Each part of this test closes it and opens it again after
    // changing the accounts, and then reads the titles of the sheet opened last.
    clickItem(pane().composeItem());

    // An AIM account that is online adds the SMS choice, between the two that were there already.
    auto aim = std::make_shared<UserAccount>(ServiceAIM, QStringLiteral("meonaim"));
    aim->updateStatus(ModeAvailable, QString());
    user().addUserAccount(aim);
    clickItem(pane().composeItem());
    EXPECT_EQ(sheetTitles(*pane().composeSheet()),
              (QStringList{"New Chat", "Send SMS Out", "Go To Chat Room"}));
    clickItem(pane().composeItem());

    // With both accounts offline neither SMS nor rooms can be offered, and the new chat alone
    // remains.
    aim->updateStatus(ModeOffline, QString());
    me->updateStatus(ModeOffline, QString());
    clickItem(pane().composeItem());
    EXPECT_EQ(sheetTitles(*pane().composeSheet()), QStringList{"New Chat"});
    clickItem(pane().composeItem());

    clickItem(pane().manageItem());
    EXPECT_EQ(sheetTitles(*pane().manageSheet()), (QStringList{"End Chat", "Email Chat Log", "Cancel"}));
    EXPECT_EQ(pane().manageSheet()->destructiveButtonIndex(), 0);
    clickItem(pane().manageItem());

    // The picture sources this machine has, then the voice note, the location and Cancel.
    QStringList attach;
    // The expected list is built by asking the same questions of the machine the test runs on.
    // With both sources there are five titles and Cancel has index 4; with neither there are three
    // and it has index 2.
    if (ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera))
        attach << QStringLiteral("Camera");
    if (ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary))
        attach << QStringLiteral("Choose Picture");
    attach << QStringLiteral("Voice Note") << QStringLiteral("Location") << QStringLiteral("Cancel");
    clickItem(pane().attachItem());
    EXPECT_EQ(sheetTitles(*pane().attachSheet()), attach);
    EXPECT_EQ(pane().attachSheet()->cancelButtonIndex(), attach.size() - 1);

    // No position source: the location cannot be sent, and the alert says why.
    LocationService::instance().reset();
    // A factory that returns null stands for a machine without a position source. The service and
    // its factory are shared by the whole process, so both are put back at the end.
    LocationService::setSourceFactory([](QObject*) { return nullptr; });
    // Answers the attach sheet opened a few lines above, which is still showing.
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Location")));
    settle();
    EXPECT_TRUE(openOnes().isEmpty());
    AlertView* alert = ptest::showingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Location Services Off"));
    EXPECT_EQ(alert->message(),
              QStringLiteral("Please turn on location services in your desktop's settings"));
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    LocationService::instance().reset();
    LocationService::setSourceFactory({});
}

TEST_F(ChatsPaneTest, ThePortraitBuddyListButtonLeadsTheChatToolbarWhicheverChatShows)
{
    open(QSizeF(768, 1024));
    auto buddies = std::make_shared<BarButtonItem>(Image::named(QStringLiteral("tab_buddies.png")),
                                                   BarButtonItemStyle::Bordered);
    // The button is handed to the pane directly, without a split view. It comes before any chat is
    // shown, so the pane has to keep it when the toolbar's items change with the chat.
    pane().showPopoverButtonItem(buddies);
    EXPECT_EQ(itemNames(*pane().chatToolbar()), (QStringList{"buddies", "flexible"}));
    show(annChat);
    EXPECT_EQ(itemNames(*pane().chatToolbar()).front(), QStringLiteral("buddies"));
    show(bobChat);
    EXPECT_EQ(itemNames(*pane().chatToolbar()),
              (QStringList{"buddies", "heading", "flexible", "attach", "space 20", "manage"}));
    pane().removePopoverButtonItem();
    EXPECT_EQ(itemNames(*pane().chatToolbar()),
              (QStringList{"heading", "flexible", "attach", "space 20", "manage"}));
}

TEST_F(ChatsPaneTest, AWebLinkOpensItsSheetAndAnAddressOpensAtOnce)
{
    // Puts in place what "Forward URL" hands the link to. The port is process-wide, and the last
    // line of the test clears it so that later tests start without a forwarder.
    ForwardingScreens::install({});
    auto m = add(annChat, QStringLiteral("menu at www.example.org/lunch or ask ann@example.org"), false);
    open();
    BubbleTableViewCell* cell = nullptr;
    BubbleGut* gut = nullptr;
    ASSERT_NO_FATAL_FAILURE(lastBalloon(show(annChat), cell, gut));
    // One box for each link, in the order of the text: the web address first, the mail address
    // last. Neither is written with a scheme, so the URLs expected below also show which one is
    // added.
    ASSERT_EQ(gut->urlBoxes().size(), 2u);
    const auto& web = gut->urlBoxes().front();
    const auto& mail = gut->urlBoxes().back();

    clickView(*cell->bubble(), web->rect().center());
    ActionSheet* sheet = screens->linkActions()->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QStringLiteral("www.example.org/lunch"));
    EXPECT_EQ(sheetTitles(*sheet), (QStringList{"Open", "Open in Browser", "Forward URL", "Copy", "Cancel"}));
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Copy")));
    settle();
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), QStringLiteral("http://www.example.org/lunch"));
    EXPECT_TRUE(urls->urls.empty());

    clickView(*cell->bubble(), web->rect().center());
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Open in Browser")));
    settle();
    ASSERT_EQ(urls->urls.size(), 1u);
    EXPECT_EQ(urls->urls.back(), QUrl(QStringLiteral("http://www.example.org/lunch")));

    // Forwarding asks how, at the same link, once the link's sheet has gone.
    clickView(*cell->bubble(), web->rect().center());
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Forward URL")));
    // Waiting for just any sheet could catch the link's own sheet on its way out; the first title,
    // "IM", tells the second sheet from it.
    ASSERT_TRUE(ptest::waitUntil([] {
        ActionSheet* how = ptest::showingActionSheet();
        return how != nullptr && how->buttonTitleAtIndex(0) == QStringLiteral("IM");
    }));
    EXPECT_EQ(sheetTitles(*ptest::showingActionSheet()), (QStringList{"IM", "Email", "Cancel"}));
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Cancel")));
    settle();

    clickView(*cell->bubble(), mail->rect().center());
    EXPECT_EQ(screens->linkActions()->sheet(), nullptr) << "no sheet for an address";
    // The browser choice opened the first URL and this tap the second; Copy and the cancelled
    // forwarding added none.
    ASSERT_EQ(urls->urls.size(), 2u);
    EXPECT_EQ(urls->urls.back(), QUrl(QStringLiteral("mailto:ann@example.org")));
    LinkForwarderPort::install(nullptr);
}

TEST_F(ChatsPaneTest, TranslatedChoicesStillDoWhatTheyName)
{
    // Only four texts are translated, so the sheets below mix languages: "Open" and "Forward URL"
    // keep their English defaults. The object must live to the end of the test, since sheets are
    // built on each tap.
    const TranslatedResources german(QJsonObject{
        {QStringLiteral("label.copy"), QStringLiteral("Kopieren")},
        {QStringLiteral("button.safari"), QStringLiteral("Im Browser öffnen")},
        {QStringLiteral("button.location"), QStringLiteral("Standort")},
        {QStringLiteral("button.cancel"), QStringLiteral("Abbrechen")},
    });
    // Makes sure the table is in force; without this a failure further down could be mistaken for
    // a wrong choice in the sheet.
    ASSERT_EQ(localized("label.copy", "Copy"), QStringLiteral("Kopieren"));
    auto m = add(annChat, QStringLiteral("menu at www.example.org/lunch"), false);
    open();
    BubbleTableViewCell* cell = nullptr;
    BubbleGut* gut = nullptr;
    ASSERT_NO_FATAL_FAILURE(lastBalloon(show(annChat), cell, gut));
    ASSERT_EQ(gut->urlBoxes().size(), 1u);
    const QPointF link = gut->urlBoxes().front()->rect().center();

    clickView(*cell->bubble(), link);
    ASSERT_NE(screens->linkActions()->sheet(), nullptr);
    EXPECT_EQ(sheetTitles(*screens->linkActions()->sheet()),
              (QStringList{"Open", "Im Browser öffnen", "Forward URL", "Kopieren", "Abbrechen"}));
    // Choices are picked by their translated titles, so an action found by comparing with the
    // English word would do nothing here.
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Kopieren")));
    settle();
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), QStringLiteral("http://www.example.org/lunch"));

    clickView(*cell->bubble(), link);
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Im Browser öffnen")));
    settle();
    ASSERT_EQ(urls->urls.size(), 1u);
    EXPECT_EQ(urls->urls.back(), QUrl(QStringLiteral("http://www.example.org/lunch")));

    // The pane's own sheet: the location without a position source says why it cannot go.
    LocationService::instance().reset();
    LocationService::setSourceFactory([](QObject*) { return nullptr; });
    clickItem(pane().attachItem());
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Standort")));
    settle();
    AlertView* alert = ptest::showingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Location Services Off"));
    // The button's title is taken from the alert itself, so the answer does not depend on which
    // language that text comes in.
    EXPECT_TRUE(ptest::answerAlert(alert->buttonTitleAtIndex(0)));
    LocationService::instance().reset();
    LocationService::setSourceFactory({});
}

TEST_F(ChatsPaneTest, AChatIsReadOnlyWhileItsWindowHasTheFocusAndIsNotMinimised)
{
    open();
    ChatController& c = show(annChat);
    ASSERT_TRUE(c.isVisibleChat());
    // Messages passed as false are the ones that can count as unread; this one arrives while the
    // chat is on screen in the active window, so the count stays at 0.
    add(annChat, QStringLiteral("seen at once"), false);
    settle();
    EXPECT_EQ(annChat->unreadMessageCount(), 0);

    // Another window takes the focus: what comes now waits.
    auto other = std::make_shared<Window>(QRectF(0, 0, 300, 200));
    other->makeKeyAndVisible();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other->widget()));
    other->widget()->activateWindow();
    // The window system changes the active window in its own time. Adding the message before that
    // has happened would still count it as read.
    ASSERT_TRUE(QTest::qWaitForWindowActive(other->widget()));
    settle();
    EXPECT_FALSE(c.isVisibleChat());
    add(annChat, QStringLiteral("while you were away"), false);
    settle();
    EXPECT_EQ(annChat->unreadMessageCount(), 1);

    // Coming back to the window reads the chat on screen.
    window->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->widget()));
    // Reading follows the activation and may come a little later, so the count is waited for. No
    // new message and no tap is needed.
    ASSERT_TRUE(ptest::waitUntil([&] { return annChat->unreadMessageCount() == 0; }));

    window->widget()->showMinimized();
    ASSERT_TRUE(ptest::waitUntil([&] { return window->widget()->isMinimized(); }));
    EXPECT_FALSE(c.isVisibleChat());
    add(annChat, QStringLiteral("minimised"), false);
    settle();
    // The count had gone back to 0 before, so the 1 is the message that came while the window was
    // minimised.
    EXPECT_EQ(annChat->unreadMessageCount(), 1);
    // Restoring and activating are both asked for, because a chat counts as read only when its
    // window is neither minimised nor without the focus.
    window->widget()->showNormal();
    window->widget()->activateWindow();
    ASSERT_TRUE(ptest::waitUntil([&] { return annChat->unreadMessageCount() == 0; }));
}

TEST_F(ChatsPaneTest, TheWallpaperLiesBehindTheMessagesAndAChangeShowsAtOnce)
{
    ChatWallpaper picture;
    picture.fullImage = cwtest::bandsPicture(QSize(400, 300));
    ChatWallpaper grey;
    grey.colorOverride = UICache::colorWithRGB(QStringLiteral("808080"));
    grey.solid = true;
    // The names must be known before setBackgroundImage() is given one. The two entries stand for
    // the two kinds of wallpaper: a picture, and a plain colour marked solid.
    wallpapers->known = {{QStringLiteral("bands.jpg"), picture}, {QStringLiteral("#808080"), grey}};
    // The wallpaper is set on the class, not on one window, and here before any window is shown;
    // the window has to pick it up when it appears.
    ChatController::setBackgroundImage(QStringLiteral("bands.jpg"));
    open();
    ChatController& ann = show(annChat);
    ASSERT_NE(ann.backgroundView(), nullptr);
    // Asks for the very same image object, not one that merely looks alike.
    EXPECT_TRUE(ann.backgroundView()->defaultImage().isSameObject(picture.fullImage));
    // Subviews are drawn from front() onward, so the first in the list lies behind its siblings.
    EXPECT_EQ(ann.view()->subviews().front().get(), ann.backgroundView()) << "behind everything";
    EXPECT_EQ(ann.backgroundView()->frame(), ann.view()->bounds());
    EXPECT_FALSE(ChatController::isSolidBackground());

    show(bobChat);
    EXPECT_EQ(ann.backgroundView(), nullptr) << "a hidden window keeps no wallpaper";
    ChatController& bob = *pane().visibleChatWindow();
    ChatController::setBackgroundImage(QStringLiteral("#808080"));
    settle();
    EXPECT_EQ(bob.backgroundView(), nullptr) << "a colour is no picture";
    EXPECT_EQ(bob.chatView()->backgroundColor(), grey.colorOverride) << "changed at once";
    EXPECT_TRUE(ChatController::isSolidBackground());
    EXPECT_EQ(ChatController::wallpaperColor(), grey.colorOverride);

    ChatController::setBackgroundImage(QStringLiteral("bands.jpg"));
    settle();
    ASSERT_NE(bob.backgroundView(), nullptr);
    // The colour has to give way again: a chat view still painted grey would hide the picture
    // behind it.
    EXPECT_EQ(bob.chatView()->backgroundColor(), Color::clearColor());
    // Ann's window was hidden through both changes and had dropped its picture, so what it has now
    // was set up on being shown.
    show(annChat);
    ASSERT_NE(ann.backgroundView(), nullptr) << "the other window took the new one when shown";
}

// The chat heading opens the contact's details in the pane's details popover; a second tap
// closes them.
TEST_F(ChatsPaneTest, TheHeadingOpensTheContactsDetails)
{
    open();
    show(annChat);
    ASSERT_NE(pane().headingView(), nullptr);
    clickView(*pane().headingView());
    settle();
    PopoverController* details = pane().detailsPopover();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(details->isPopoverVisible());
    auto* stack = dynamic_cast<NavigationController*>(details->contentViewController());
    ASSERT_NE(stack, nullptr);
    auto* info = dynamic_cast<BuddyInfoController*>(stack->topViewController());
    ASSERT_NE(info, nullptr) << "the contact details";
    EXPECT_EQ(info->buddyAccount(), ann);
    EXPECT_EQ(details->popoverArrowDirection(), PopoverArrowDirectionUp);
    // The same popover object is asked again after closing, so here the pointer has to stay valid
    // beyond the second tap.
    clickView(*pane().headingView());
    settle();
    EXPECT_FALSE(details->isPopoverVisible());
}

// The pane beside the buddy list of an 800 x 600 window, and of a 1440 x 900 one: the list
// gives up its width first, and every button of the chat's heading stays whole and takes clicks.
TEST_F(ChatsPaneTest, EveryHeadingButtonIsReachableFromTheSmallestWindowUp)
{
    open();
    show(annChat);
    // The pane fills the test's window alone, so the widths are what the buddy list leaves of the
    // full window: for the larger one, 1440 - 256 - 1 = 1183.
    for (const QSizeF size : {QSizeF(800 - SplitViewController::kNarrowMasterWidth - 1, 600),
                              QSizeF(1440 - 256 - 1, 900)}) {
        SCOPED_TRACE(size.width());
        window->setFrame(QRectF(QPointF(0, 0), size));
        settle();
        // Widths under 700 get the narrow chat list. At 1183 the list has its full 256, which
        // leaves the panel 1183 - 256 = 927.
        const qreal list = pane().chatListView()->frame().width();
        EXPECT_EQ(list, size.width() < 700 ? ChatsContainerController::kNarrowChatListWidth
                                           : ChatsContainerController::kChatListWidth);
        EXPECT_EQ(pane().chatPanel()->frame(), QRectF(0, 0, size.width() - list, size.height()));
        int buttons = 0;
        for (const auto& item : pane().chatToolbar()->items()) {
            // The heading brings a custom view, while the icons have the view made for their item.
            // Spaces and items without a view have nothing to tap and are passed over.
            View* shown = item->customView() ? item->customView().get() : item->view();
            if (item->isSpace() || shown == nullptr)
                continue;
            ++buttons;
            // Window coordinates can be compared with the panel's frame directly, because the
            // panel starts at the window's origin.
            const QRectF r = shown->convertRectToView(shown->bounds(), nullptr);
            EXPECT_TRUE(pane().chatPanel()->frame().contains(r)) << "cut: " << r.x() << "," << r.width();
            // The hit may land on a label or image inside the button, so the search climbs from
            // there through the superviews. Something lying over the button would lead up a chain
            // that does not contain it.
            View* hit = window->hitTest(r.center(), nullptr);
            bool inside = false;
            for (View* v = hit; v != nullptr; v = v->superview())
                inside = inside || v == shown;
            EXPECT_TRUE(inside) << "covered at " << r.center().x();
        }
        // Guards the loop itself: a button that had lost its view would be skipped above and never
        // be checked.
        EXPECT_EQ(buttons, 3) << "the heading, attach and manage";
        for (const BarButtonItem* icon : {pane().attachItem(), pane().manageItem(), pane().composeItem(),
                                          pane().settingsItem(), pane().accountsItem()}) {
            ASSERT_NE(icon->view(), nullptr);
            EXPECT_FALSE(icon->view()->toolTip().isEmpty()) << "an icon says in words what it does";
            // The tooltip doubles as the name for assistive technology, since an icon has no text
            // of its own to read out.
            EXPECT_EQ(icon->view()->widget()->accessibleName(), icon->view()->toolTip());
        }
        Screenshot::save(*window, QStringLiteral("chats-pane-%1").arg(int(size.width())));
    }
}
