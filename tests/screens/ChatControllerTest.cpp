// The chat window on real widgets: its input coming and going with the window and with taps, the
// draft, the hint, the keyboard, the copy menu's stand-in field, what a hidden window lets go.
#include "ChatWindowTestSupport.h"

#include "chat/BubbleGut.h"
#include "content/URLBox.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "shell/RoundedBackgroundView.h"

using cwtest::ChatWindowTest;

namespace {

// Records which chat windows announce themselves as shown or hidden, in order, and finds the row
// of a given message on screen.
class ChatControllerTest : public ChatWindowTest {
protected:
    void SetUp() override
    {
        ChatWindowTest::SetUp();
        ChatControllerShownNotification.observe(
            observers, {}, [this](const Notification& n) { shown.push_back(n.object().identity()); });
        ChatControllerHiddenNotification.observe(
            observers, {}, [this](const Notification& n) { hidden.push_back(n.object().identity()); });
    }
    // The simulated keyboard is put away so that it does not reach into the next test. The
    // observers go before the base class tears down, because their handlers write into this
    // fixture's vectors.
    void TearDown() override
    {
        Keyboard::simulateHide();
        observers.reset();
        ChatWindowTest::TearDown();
    }
    // Asks for both the window's own flag and the drawn opacity, since either could change without
    // the other.
    static bool inputShows(ChatController& c) { return c.isAlphaInputShown() && inputOf(c).alpha() == 1; }
    // Gives null when no item of the table carries the message, so callers that dereference the
    // result need the message's row to be loaded.
    BubbleTableViewCell* cellOf(ChatController& c, const std::shared_ptr<InstantMessage>& m)
    {
        BubbleTableView& table = *c.chatView()->bubble();
        for (const auto& item : table.messageItems())
            if (item->message() == m)
                return table.cellForMessageItem(item.get());
        return nullptr;
    }
    // Where the row of the message ends, in the window.
    qreal bottomInWindow(ChatController& c, const std::shared_ptr<InstantMessage>& m)
    {
        BubbleTableViewCell* cell = cellOf(c, m);
        // A missing cell gives -1, which lies outside the window and so fails the position checks
        // instead of crashing them.
        return cell == nullptr ? -1 : cell->convertRectToView(cell->bounds(), nullptr).bottom();
    }

    Lifetime observers;
    // Addresses kept for comparison; they are not dereferenced, so a window may go while its entry
    // stays.
    std::vector<const void*> shown;
    std::vector<const void*> hidden;
};

} // namespace

TEST_F(ChatControllerTest, EveryChatShownComesWithTheInputAndTheKeysAndTellsWhoIsShown)
{
    // Read, unread and empty chats alike: the desktop's keyboard is always there.
    add(annChat, QStringLiteral("read long ago"), false);
    annChat->markRead();
    add(bobChat, QStringLiteral("unread"), false);
    open();
    // Ann's chat comes twice: the first time its window is new, the second time it returns after
    // being hidden, and the input must be there in both cases. The casts give the list one element
    // type.
    for (const auto& stream :
         {std::static_pointer_cast<ChatStream>(annChat), std::static_pointer_cast<ChatStream>(bobChat),
          std::static_pointer_cast<ChatStream>(annChat)}) {
        SCOPED_TRACE(stream->title().toStdString());
        ChatController& c = show(stream);
        waitForFocus(c);
        EXPECT_TRUE(inputShows(c));
        EXPECT_EQ(inputOf(c).fieldState(), AlphaInput::FieldHidden) << "the \"...\" square, nothing typed";
        EXPECT_TRUE(c.isActive());
        EXPECT_EQ(stream->unreadMessageCount(), 0) << "shown is read";
        EXPECT_GT(stream->lastDisplayedInAbsoluteTime(), 0);
        ASSERT_FALSE(shown.empty());
        // Identity is an address, and the address of a base part may differ from that of the whole
        // object. The cast to ViewController makes both sides speak of the same part.
        EXPECT_EQ(shown.back(), NotificationObject(static_cast<ViewController*>(&c)).identity());
    }
    ASSERT_EQ(shown.size(), 3u);
    // Three shows hide two windows: Ann's when Bob's comes, then Bob's when Ann's returns. The
    // first show had nothing to hide.
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden.front(), shown.front()) << "Ann's window went when Bob's came";
}

TEST_F(ChatControllerTest, TapsShrinkThePanelThenHideTheInputThenBringItBack)
{
    open();
    ChatController& c = show(annChat);
    waitForFocus(c);
    // The typed text matters: with an empty field the input would be the small square and there
    // would be no panel for the first tap to shrink.
    type(QStringLiteral("draft"));
    ASSERT_EQ(inputOf(c).fieldState(), AlphaInput::FieldPanel);

    tapMessages(c);
    EXPECT_EQ(inputOf(c).fieldState(), AlphaInput::FieldMinimized) << "the first tap shrinks the panel";
    EXPECT_TRUE(inputShows(c));

    tapMessages(c);
    EXPECT_FALSE(c.chatView()->isTextInputEnabled()) << "the second hides the input";
    EXPECT_EQ(inputOf(c).alpha(), 0);
    EXPECT_FALSE(hasFocus(c)) << "and the keyboard";

    tapMessages(c);
    EXPECT_TRUE(c.chatView()->isTextInputEnabled()) << "the third brings them back";
    EXPECT_TRUE(inputShows(c));
    waitForFocus(c);
    EXPECT_EQ(inputOf(c).text(), QStringLiteral("draft"));

    // The "+" of the square opens the panel again.
    clickView(*inputOf(c).expandButton());
    EXPECT_EQ(inputOf(c).fieldState(), AlphaInput::FieldPanel);
}

TEST_F(ChatControllerTest, ATapOnALinkOrAFailedMessageLeavesTheInputAlone)
{
    auto link = add(annChat, QStringLiteral("see www.example.org now"), false);
    auto failed = add(annChat, QStringLiteral("did not go"), true);
    failed->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    open();
    ChatController& c = show(annChat);
    waitForFocus(c);
    // An open panel makes a stray tap visible: had the message area taken it, the panel would have
    // shrunk to FieldMinimized.
    type(QStringLiteral("x"));
    ASSERT_EQ(inputOf(c).fieldState(), AlphaInput::FieldPanel);

    auto* gut = dynamic_cast<BubbleGut*>(cellOf(c, link)->bubble()->messageViewItem()->bubbleDelegate());
    ASSERT_NE(gut, nullptr);
    ASSERT_FALSE(gut->urlBoxes().empty());
    // The click aims at the middle of the link's own box, because the balloon also holds plain
    // words that are not part of the link.
    clickView(*cellOf(c, link)->bubble(), gut->urlBoxes().front()->rect().center());
    EXPECT_EQ(inputOf(c).fieldState(), AlphaInput::FieldPanel) << "the link took the tap";
    // Answering also proves that the sheet came up, and it clears the way for the click on the
    // failed message.
    ASSERT_TRUE(ptest::answerActionSheet(QStringLiteral("Cancel")));
    settle();

    clickView(*cellOf(c, failed)->bubble());
    EXPECT_EQ(inputOf(c).fieldState(), AlphaInput::FieldPanel) << "the resend question took it";
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("No")));
}

TEST_F(ChatControllerTest, ADraftGoesIntoTheInputOnceAfterTheWindowShows)
{
    open();
    ChatController& c = show(annChat, QStringLiteral("as I was saying"));
    EXPECT_EQ(c.initialInputText(), QString()) << "used once";
    // The text reaches the field some time after show() returns, while the window's stored draft
    // is already empty by then, hence the wait here and not above.
    ASSERT_TRUE(ptest::waitUntil([&] { return inputOf(c).text() == QStringLiteral("as I was saying"); }));
    EXPECT_EQ(inputOf(c).fieldState(), AlphaInput::FieldPanel);
    EXPECT_EQ(c.currentChatKeyAsArray(),
              (QStringList{ann->key(), QString(), QStringLiteral("as I was saying")}))
        << "the last-chat entry carries the text";
    inputOf(c).clearText();
    // With the field empty the entry shrinks from three parts to two, so an empty draft is not
    // stored as a third part.
    EXPECT_EQ(c.currentChatKeyAsArray(), (QStringList{ann->key(), QString()}));

    // Leaving and returning, then running the calls that are due, gives a draft that was still
    // held somewhere its chance to be put in again.
    show(bobChat);
    show(annChat);
    ptest::runDueCalls();
    EXPECT_EQ(inputOf(c).text(), QString()) << "the draft does not come back";
}

TEST_F(ChatControllerTest, TheFoldHintShowsInThePanelWhenItFirstOpensInEachOfTheFirstTwoRunsAndGoesWithIt)
{
    // An empty stored count stands for a user who has not seen the hint yet.
    SQL::store(QStringLiteral("chatHintsShownCount"), QString());
    for (int i = 0; i < 12; ++i)
        add(annChat, QStringLiteral("earlier message %1").arg(i), i % 2 == 0);
    open();
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        // A new run: the count is read again, and its first chat window shows, its input folded.
        ChatController::resetHintCount();
        // Empties the pane first, so that the next show counts as a window coming up even if the
        // same chat was there at the end of the last run.
        pane().showChatWindow(nullptr, nullptr);
        // Runs 1 and 3 start with Ann's chat and run 2 with Bob's, so the limit is seen to hold
        // across windows and not per chat.
        const std::shared_ptr<Chat>& first = run % 2 ? annChat : bobChat;
        ChatController& c = show(first);
        // A window may still hold the hint of an earlier run, as Ann's may in run 3. A new hint is
        // therefore told by a changed pointer, not by a pointer that is set.
        RoundedBackgroundView* before = c.hintView();
        waitForFocus(c);
        EXPECT_EQ(c.hintView(), before) << "nothing to fold yet, no hint";

        type(QStringLiteral("x"));
        RoundedBackgroundView* hint = c.hintView() != before ? c.hintView() : nullptr;
        ASSERT_EQ(hint != nullptr, run <= 2);
        if (hint != nullptr) {
            EXPECT_EQ(hint->alpha(), ChatController::kHintAlpha);
            auto* label = dynamic_cast<Label*>(hint->subviews().front().get());
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(),
                      QStringLiteral("Click inside the chat area, or press Escape, to fold the input."));
            // In the panel it tells of, over none of the messages.
            const QRectF at = hint->convertRectToView(hint->bounds(), nullptr);
            AlphaInput& input = inputOf(c);
            // The input's bounds include room for its tail and shadow; taking off 6 at the sides
            // and 35 at the bottom leaves the panel itself.
            const QRectF panel = input.convertRectToView(input.bounds(), nullptr).adjusted(6, 0, -6, -35);
            EXPECT_TRUE(panel.contains(at)) << "the hint lies outside the panel";
            BubbleTableView& table = *c.chatView()->bubble();
            for (const auto& item : table.messageItems()) {
                BubbleTableViewCell* cell = table.cellForMessageItem(item.get());
                // An item without a cell or without a balloon has nothing that the hint could
                // cover.
                if (cell == nullptr || cell->bubble() == nullptr)
                    continue;
                const QRectF balloon = cell->bubble()->convertRectToView(cell->bubble()->bounds(), nullptr);
                EXPECT_FALSE(balloon.intersects(at)) << "the hint covers a balloon";
            }
            Screenshot::save(*window, QStringLiteral("chat-fold-hint"));
            EXPECT_FALSE(hint->isUserInteractionEnabled()) << "clicks reach the panel below";

            key(Qt::Key_Escape);
            EXPECT_EQ(inputOf(c).fieldState(), AlphaInput::FieldMinimized);
            EXPECT_EQ(hint->alpha(), 0) << "folded, the panel it points into is gone";
        }
        // The stored count goes 1, 2, 2: the third run shows no hint and so must not count on.
        EXPECT_EQ(SQL::retrieve(QStringLiteral("chatHintsShownCount")), QString::number(std::min(run, 2)));

        ChatController& other = show(run % 2 ? bobChat : annChat);
        RoundedBackgroundView* otherBefore = other.hintView();
        waitForFocus(other);
        type(QStringLiteral("y"));
        EXPECT_EQ(other.hintView(), otherBefore) << "not again in the same run";
        // Both emptied as a user does, so each folds to its square for the next run.
        key(Qt::Key_Backspace);
        show(first);
        waitForFocus(c);
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_Backspace);
        ASSERT_EQ(inputOf(c).fieldState(), AlphaInput::FieldHidden);
    }
}

TEST_F(ChatControllerTest, AKeyboardThatComesUpKeepsTheNewestMessageJustAboveIt)
{
    // Enough rows to overflow the view, so that the list has to scroll to keep its end in sight.
    for (int i = 0; i < 30; ++i)
        add(annChat, QStringLiteral("message %1").arg(i), i % 2 == 0);
    auto newest = add(annChat, QStringLiteral("the newest"), false);
    open();
    ChatController& c = show(annChat);
    settle();
    const qreal visibleBottom = c.chatView()->convertRectToView(c.chatView()->bounds(), nullptr).bottom();
    // At the bottom, above the input's square in the corner.
    const qreal margin = visibleBottom - bottomInWindow(c, newest);
    EXPECT_GE(margin, AlphaInput::kSquareSize + 2);
    EXPECT_LE(margin, AlphaInput::kSquareSize + 8);

    int edits = 0;
    ChatViewToEditNotification.observe(observers, {}, [&] { ++edits; });
    // The keyboard's top edge lies at 768 - 352 = 416, so the newest row should end at 416 less
    // the margin.
    const QRectF keyboard(0, 768 - 352, 1024, 352);
    Keyboard::simulateShow(keyboard);
    settle();
    EXPECT_EQ(edits, 1) << "the notice reaches the window once";
    EXPECT_NEAR(bottomInWindow(c, newest), keyboard.top() - margin, 1) << "just above the keyboard";
    EXPECT_LE(inputOf(c).convertRectToView(inputOf(c).bounds(), nullptr).bottom(), keyboard.top());

    Keyboard::simulateHide();
    settle();
    EXPECT_NEAR(bottomInWindow(c, newest), visibleBottom - margin, 1) << "back at the bottom of the view";
}

TEST_F(ChatControllerTest, AHiddenWindowLetsGoOfItsRowsAndItsChatsMessagesUntilShownAgain)
{
    for (int i = 0; i < 5; ++i)
        add(annChat, QStringLiteral("line %1").arg(i), false);
    open();
    ChatController& c = show(annChat);
    ASSERT_EQ(c.chatView()->bubble()->messageItems().size(), 6u) << "a date row and five balloons";

    show(bobChat);
    EXPECT_TRUE(c.chatView()->bubble()->messageItems().empty());
    EXPECT_TRUE(annChat->loadedMessages().isEmpty()) << "the chat's window of messages is released";
    // The count still covers the released messages, so code that needs only the number does not
    // have to load them.
    EXPECT_EQ(annChat->messageCount(), 5);

    // One more while hidden: it is there when the window comes back, after the stored ones.
    add(annChat, QStringLiteral("while away"), false);
    show(annChat);
    const auto& items = c.chatView()->bubble()->messageItems();
    ASSERT_FALSE(items.empty());
    // The new message must come last; loading the stored ones after it would put it in front of
    // them.
    EXPECT_EQ(items.back()->message()->text(), QStringLiteral("while away"));
    int balloons = 0;
    // Date rows carry no message and are skipped, which leaves the five old balloons and the new
    // one.
    for (const auto& item : items)
        balloons += item->message() ? 1 : 0;
    EXPECT_EQ(balloons, 6);
}

TEST_F(ChatControllerTest, KeysTypedWhileACopyMenuShowsGoIntoTheInput)
{
    auto m = add(annChat, QStringLiteral("copy me"), false);
    open();
    ChatController& c = show(annChat);
    waitForFocus(c);
    type(QStringLiteral("ab"));
    Bubble& bubble = *cellOf(c, m)->bubble();
    // The press is given in window coordinates, so the point inside the balloon is converted
    // first.
    const QPointF at = bubble.convertPointToView(QPointF(20, 12), nullptr);
    window->secondaryPressed(at);
    ASSERT_TRUE(ptest::waitUntil([] { return MenuController::sharedMenuController().isMenuVisible(); }));
    EXPECT_NE(focus(), inputOf(c).textView()->editor()) << "the stand-in field holds the keys";
    type(QStringLiteral("c"));
    EXPECT_EQ(inputOf(c).text(), QStringLiteral("abc"));

    // Once the menu is gone, the focus has to return to the input by itself; the test makes no
    // click to bring it back.
    MenuController::sharedMenuController().setMenuVisible(false);
    settle();
    waitForFocus(c);
}
