/*
 * Sends mouse and key events to the window of an open transcript and checks what the balloons make
 * of them: opened links, the copy menu, resending, read marks, map pictures and resizing. Results
 * are read from the fixture's recorders, where links keeps the opened segments, host counts the
 * taps passed on and queue keeps the messages sent. Points are given in a balloon's coordinates
 * and converted to the window's just before each click. Work that finishes later is waited for
 * with settle() or waitUntil() before it is checked.
 */
#include "chat/BubbleGut.h"
#include "content/MapLink.h"
#include "content/URLSegment.h"
#include "platform/location/MapView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Pasteboard.h"

#include "AlertAnswering.h"
#include "RelaySim.h"
#include "TranscriptTestSupport.h"

using screenstest::TranscriptTest;

namespace {

class TranscriptTouchTest : public TranscriptTest {
protected:
    Bubble& bubbleOf(const std::shared_ptr<InstantMessage>& m)
    {
        BubbleTableViewCell* cell = cellOf(m);
        EXPECT_NE(cell, nullptr);
        return *cell->bubble();
    }
    // Where a point of the balloon is in the window.
    QPoint at(const std::shared_ptr<InstantMessage>& m, const QPointF& point)
    {
        // The balloon is looked up anew on each call, so the point is right even after rows have
        // moved.
        return inWindow(bubbleOf(m), point);
    }
    bool menuShows() const { return MenuController::sharedMenuController().isMenuVisible(); }
};

} // namespace

TEST_F(TranscriptTouchTest, ALinkOverThreeLinesAnswersATapOnEachOfItsBoxesAndNotBesideThem)
{
    // 78 characters without a space, so the link can only fit by being broken inside the word.
    const QString link = QStringLiteral("www.") + QString(70, QLatin1Char('a')) + QStringLiteral(".org");
    auto m = add(QStringLiteral("see ") + link + QStringLiteral(" ok"), false);
    open();
    auto* gut = dynamic_cast<BubbleGut*>(table->messageItems().back()->bubbleDelegate());
    ASSERT_NE(gut, nullptr);
    ASSERT_EQ(gut->urlBoxes().size(), 3u) << "first line, the line between, last line";
    // Measures from the top of the first box to the bottom of the last in line heights. Three
    // adjoining lines give 3; an empty line between the boxes would give 4.
    const int lines = int((gut->urlBoxes().back()->rect().bottom() - gut->urlBoxes().front()->rect().top()) /
                          gut->lineHeight());
    EXPECT_EQ(lines, 3);

    std::vector<QRectF> boxes;
    for (const auto& box : gut->urlBoxes())
        boxes.push_back(box->rect());
    for (size_t i = 0; i < boxes.size(); ++i) {
        click(at(m, boxes[i].center()));
        // The list grows over the whole loop, so i + 1 means that each tap opened exactly one
        // link, whichever part of it was hit.
        ASSERT_EQ(links->tapped.size(), i + 1) << "box " << i;
        // Every box leads to the whole address, with the scheme put in front that the text leaves
        // out.
        EXPECT_EQ(links->tapped.back()->url(), QStringLiteral("http://") + link);
        EXPECT_TRUE(host.lastTapWasHandled) << "the window is told the link took the tap";
    }
    // Beside the link: on "see" before it, and after its end on the last line.
    const QPointF before(boxes.front().left() - 12, boxes.front().center().y());
    const QPointF after(boxes.back().right() + 12, boxes.back().center().y());
    // The second point has to be on the balloon still, at least 18 short of its right edge;
    // otherwise the click would miss the balloon and prove nothing about the text beside the link.
    ASSERT_LT(after.x(), bubbleOf(m).bounds().width() - 18);
    for (const QPointF& beside : {before, after}) {
        const int passed = host.tapsPassedOn;
        click(at(m, beside));
        // The count stays at what the loop above left, one for each box, while the window gets the
        // tap marked as not handled.
        EXPECT_EQ(links->tapped.size(), boxes.size());
        EXPECT_EQ(host.tapsPassedOn, passed + 1);
        EXPECT_FALSE(host.lastTapWasHandled);
    }
}

TEST_F(TranscriptTouchTest, APressOrARightClickOpensCopyAndTheClipboardGetsTheTextAsTyped)
{
    // Holds a smiley and a link, which are drawn differently from plain text; the copy has to give
    // back the characters as typed.
    const QString typed = QStringLiteral("lunch :-) at www.example.org/menu?");
    auto m = add(typed, false);
    auto other = add(QStringLiteral("something else"), true);
    open();
    // A known other text, so that a copy which does nothing cannot pass on what an earlier test
    // left there.
    Pasteboard::generalPasteboard().setString(QStringLiteral("before"));

    // A held press: the menu comes while the button is still down.
    const QPoint onBalloon = at(m, QPointF(30, 12));
    // Press and release are sent apart, because a full click would let go before the menu is due.
    QTest::mousePress(window->widget(), Qt::LeftButton, {}, onBalloon);
    ASSERT_TRUE(ptest::waitUntil([&] { return menuShows(); }));
    QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, onBalloon);
    // Letting go must not end the selection: the balloon stays selected, and is the current
    // editing one, until the menu is done.
    EXPECT_TRUE(bubbleOf(m).isSelected());
    EXPECT_EQ(Bubble::currentEditingBubble().get(), &bubbleOf(m));
    EXPECT_EQ(MenuController::sharedMenuController().shownTitles(),
              (std::vector<QString>{QStringLiteral("Copy")}));
    EXPECT_TRUE(ptest::detail::clickButton(window->overlayLevel(), QStringLiteral("Copy")));
    settle();
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), typed);
    EXPECT_FALSE(menuShows());
    EXPECT_FALSE(bubbleOf(m).isSelected());
    EXPECT_EQ(Bubble::currentEditingBubble(), nullptr);
    EXPECT_TRUE(links->tapped.empty()) << "the press did not open the link";

    // A right-click, then the copy shortcut.
    QTest::mouseClick(window->widget(), Qt::RightButton, {}, at(other, QPointF(30, 12)));
    ASSERT_TRUE(ptest::waitUntil([&] { return menuShows(); }));
    QTest::keyClick(window->widget(), Qt::Key_C, Qt::ControlModifier);
    settle();
    // The two messages differ, so this shows that the shortcut copied the balloon clicked last and
    // not the one copied before.
    EXPECT_EQ(Pasteboard::generalPasteboard().string(), QStringLiteral("something else"));
    EXPECT_FALSE(menuShows());
}

TEST_F(TranscriptTouchTest, AFailedMessageOffersAResendAndGoesOutAgain)
{
    auto failed = add(QStringLiteral("did not go"), true);
    failed->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    open();
    // Rows are counted and not messages, since the table can hold rows that belong to no message;
    // only the difference is checked later.
    const int rowsBefore = int(table->messageItems().size());

    click(at(failed, QPointF(30, 12)));
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Resend"));
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("Do you want to resend this message?"));
    EXPECT_EQ(host.tapsPassedOn, 0) << "the tap did not reach the window";
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("No")));
    settle();
    // Answering No leaves the message failed and unsent, so the next tap asks again.
    EXPECT_TRUE(queue->sent.isEmpty());

    click(at(failed, QPointF(30, 12)));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Yes")));
    settle();
    ASSERT_EQ(queue->sent.size(), 1);
    EXPECT_EQ(queue->sent.front()->text(), QStringLiteral("did not go"));
    // A resend makes a new message with the same text. The failed one stays in the chat, still
    // failed and red, which is why there is one row more.
    EXPECT_NE(queue->sent.front(), failed);
    EXPECT_EQ(int(table->messageItems().size()), rowsBefore + 1);
    EXPECT_EQ(table->messageItems().back()->message(), queue->sent.front());
    EXPECT_TRUE(failed->isSendFailure());
    EXPECT_EQ(bubbleOf(failed).textColor(), Color::redColor());
}

TEST_F(TranscriptTouchTest, ALinkInAFailedMessageOpensWithoutAskingForAResend)
{
    auto failed = add(QStringLiteral("www.example.org"), true);
    failed->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    open();
    auto* gut = dynamic_cast<BubbleGut*>(table->messageItems().back()->bubbleDelegate());
    ASSERT_NE(gut, nullptr);
    ASSERT_EQ(gut->urlBoxes().size(), 1u);
    // The balloon is both a failed message and a link, and a tap on the link's box has to count
    // for the link alone.
    click(at(failed, gut->urlBoxes().front()->rect().center()));
    EXPECT_EQ(links->tapped.size(), 1u);
    EXPECT_EQ(ptest::showingAlert(), nullptr);
    EXPECT_EQ(bubbleOf(failed).textColor(), Color::redColor()) << "its text is red like any failed one";
}

TEST_F(TranscriptTouchTest, APostedMessageIsReadOnlyWhereTheUserSeesItOrWroteIt)
{
    // Opened while the chat is empty, so that each message below arrives in a transcript already
    // on screen.
    open();
    struct Case {
        const char* name;
        bool visible;
        bool outgoing;
        int unread;
    } const cases[] = {
        {"incoming in the visible chat", true, false, 0},
        {"incoming in a chat not on screen", false, false, 1},
        {"own message", false, true, 0},
    };
    for (const Case& c : cases) {
        // Clears the count between cases. The second case leaves one unread message, which would
        // otherwise still be there when the third begins.
        chat->markRead();
        settle();
        // Set before the message is added, as the table asks host whether the chat is visible.
        host.visible = c.visible;
        add(QString::fromLatin1(c.name), c.outgoing);
        settle();
        EXPECT_EQ(chat->unreadMessageCount(), c.unread) << c.name;
        // The row appears in any case; only the unread count depends on who wrote the message and
        // whether the chat is seen.
        EXPECT_EQ(table->messageItems().back()->message()->text(), QString::fromLatin1(c.name));
    }
    // The newest row is in view.
    const IndexPath last{0, table->TableView::numberOfRowsInSection(0) - 1};
    EXPECT_NE(table->TableView::cellForRowAtIndexPath(last), nullptr);
}

TEST_F(TranscriptTouchTest, ALoneLocationLinkShowsAMapPictureThatOpensTheLink)
{
    RelaySim sim;
    ASSERT_TRUE(sim.start());
    // Replaces the fixture's empty tile address and has to come before open(), which lays out the
    // map row. TearDown removes the key again.
    UserDefaults::standardUserDefaults().setString(
        sim.bootstrapUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png"), QStringLiteral("mapTileUrl"));
    // %2C is an encoded comma, so the link carries the pair 48.8584,2.2945.
    auto place = add(MapLink::prefix() + QStringLiteral("48.8584%2C2.2945"), false);
    auto withText =
        add(QStringLiteral("meet me here: ") + MapLink::prefix() + QStringLiteral("48.8584%2C2.2945"), false);
    open();
    // Index 1, because another row stands before that of the first message.
    auto* gut = dynamic_cast<BubbleGut*>(table->messageItems()[1]->bubbleDelegate());
    ASSERT_NE(gut, nullptr);
    ASSERT_TRUE(gut->location());
    EXPECT_EQ(gut->size(410), QSizeF(104, 104));
    // The tiles arrive later, so the picture can be checked only after this wait.
    ASSERT_TRUE(ptest::waitUntil([&] { return gut->showsStillMap(); }));
    EXPECT_GT(sim.tileRequests(), 0);
    Bubble& balloon = bubbleOf(place);
    // The balloon adds 36 to the width of 104 and 12 to the height of 104.
    EXPECT_EQ(balloon.bounds().size(), QSizeF(140, 116));
    ASSERT_EQ(balloon.subviews().size(), 1u);
    auto* still = dynamic_cast<ImageView*>(balloon.subviews().front().get());
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->frame(), QRectF(21, 10, 96, 96));
    EXPECT_FALSE(still->image().isNull());
    window->layoutIfNeeded();
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("transcript-location")).isEmpty());

    // Anywhere on the map opens the place.
    click(at(place, QPointF(30, 30)));
    // The point (30, 30) lies on the picture, which covers 21 to 117 across and 10 to 106 down, so
    // the picture must not keep the tap from the link.
    ASSERT_EQ(links->tapped.size(), 1u);
    auto* link = dynamic_cast<URLSegment*>(links->tapped.front().get());
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->location());

    // With other text the link is only part of the text.
    auto* textGut = dynamic_cast<BubbleGut*>(table->messageItems().back()->bubbleDelegate());
    ASSERT_NE(textGut, nullptr);
    EXPECT_FALSE(textGut->location());
    EXPECT_TRUE(bubbleOf(withText).subviews().empty());
}

TEST_F(TranscriptTouchTest, AReusedBalloonLosesThePreviousRowsMap)
{
    auto place = add(MapLink::prefix() + QStringLiteral("51.5007%2C-0.1246"), false);
    open();
    Bubble& balloon = bubbleOf(place);
    ASSERT_EQ(balloon.subviews().size(), 1u);
    // Gives the same balloon another item, as happens when a row's cell is reused. The plain
    // message is never added to the chat, so the table's own rows stay as they are.
    balloon.setMessageViewItem(
        MessageViewItem::initWithMessage(message(QStringLiteral("plain"), false), navigator));
    EXPECT_TRUE(balloon.subviews().empty());
}

// A resize, narrower and wider, taller and shorter: when the newest message was at the bottom it
// stays there, whole, however the rows wrap anew; a reader further up keeps the place.
TEST_F(TranscriptTouchTest, AResizeKeepsTheNewestMessageAtTheBottom)
{
    // Forty rows are more than the tallest window used here, 700, can show, so there is something
    // to scroll at every size.
    for (int i = 0; i < 40; ++i)
        add(QStringLiteral("Message %1 with words enough to wrap onto a second line in a narrow pane").arg(i),
            i % 2 == 0);
    open();
    table->scrollToBottom(false);
    settle();
    // The lower edge of the visible part, less the bottom of the last row. With an offset of 1400,
    // a height of 500, no inset and a last row ending at 1900 it is 0; above 0 there is blank
    // space under the row, below 0 the row is cut off. The row is measured on each call, as
    // wrapping changes its height.
    const auto lastBottomGap = [&] {
        const int rows = table->TableView::numberOfRowsInSection(0);
        const QRectF last = table->rectForRowAtIndexPath(IndexPath::forRow(rows - 1, 0));
        return table->contentOffset().y() + table->bounds().height() - table->contentInset().bottom -
               last.bottom();
    };
    // Without this start at the bottom the loop would not show that a resize keeps it.
    ASSERT_NEAR(lastBottomGap(), 0, 1);
    for (const QSizeF size : {QSizeF(300, 500), QSizeF(900, 700), QSizeF(500, 300)}) {
        SCOPED_TRACE(size.width());
        window->setFrame(QRectF(QPointF(0, 0), size));
        // The table gets the window's new bounds by hand, as in open(), and the layout after it
        // wraps the rows anew.
        table->setFrame(window->bounds());
        window->layoutIfNeeded();
        settle();
        EXPECT_NEAR(lastBottomGap(), 0, 1) << "the newest message at the bottom, nothing blank under it";
    }
    // The top is the table's own minimum offset, which need not be zero.
    table->setContentOffset(table->minimumContentOffset());
    window->setFrame(QRectF(0, 0, 400, 600));
    table->setFrame(window->bounds());
    window->layoutIfNeeded();
    EXPECT_EQ(table->contentOffset().y(), table->minimumContentOffset().y()) << "a reader at the top stays";
}
