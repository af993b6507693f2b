// The chat input docked at the bottom edge of the chat pane: the newest balloon stays visible above
// it at every window size, and it and its square follow the window's edge through resizes.
#include "ChatWindowTestSupport.h"
#include "DrawnTexts.h"

#include "chat/AlphaBackgroundView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

using cwtest::ChatWindowTest;

namespace {

class ChatInputDockTest : public ChatWindowTest {
protected:
    void SetUp() override
    {
        ChatWindowTest::SetUp();
        for (int i = 0; i < 30; ++i)
            add(annChat, QStringLiteral("message number %1 of the afternoon").arg(i), i % 3 == 0);
        newest = add(annChat, QStringLiteral("the newest of them all"), false);
    }

    static QRectF inWindow(const View& v) { return v.convertRectToView(v.bounds(), nullptr); }
    // The panel's own rectangle in the window, without the margins of its tail and shadow.
    static QRectF panelInWindow(ChatController& c) { return inWindow(inputOf(c)).adjusted(6, 0, -6, -35); }
    const View* balloonOf(ChatController& c, const std::shared_ptr<InstantMessage>& m)
    {
        BubbleTableView& table = *c.chatView()->bubble();
        for (const auto& item : table.messageItems())
            if (item->message() == m)
                if (BubbleTableViewCell* cell = table.cellForMessageItem(item.get()))
                    return cell->bubble();
        return nullptr;
    }

    // The open panel spans the chat pane at its bottom edge, and the newest balloon shows whole
    // just above it.
    void expectDockedWithTheNewestAbove(ChatController& c)
    {
        const QRectF pane = inWindow(*c.chatView());
        const QRectF panel = panelInWindow(c);
        EXPECT_EQ(panel.left(), pane.left() + AlphaInput::kPanelSideMargin);
        EXPECT_EQ(panel.right(), pane.right() - AlphaInput::kPanelSideMargin);
        EXPECT_EQ(panel.bottom(), pane.bottom() - AlphaInput::kPanelBottomMargin);
        // Its parts are laid out for its width: the drawn bubble, the text, the clear button.
        AlphaInput& input = inputOf(c);
        EXPECT_EQ(input.background()->frame(), input.bounds());
        EXPECT_EQ(input.textView()->frame().width(), panel.width() - 5);
        EXPECT_EQ(input.clearButton()->frame().topLeft(), QPointF(panel.width() - 26, panel.height() - 26));
        const View* balloon = balloonOf(c, newest);
        ASSERT_NE(balloon, nullptr) << "the newest balloon is not on screen";
        const QRectF shown = inWindow(*balloon);
        EXPECT_LE(shown.bottom(), panel.top()) << "under the panel";
        EXPECT_GE(shown.bottom(), panel.top() - 24) << "not just above the panel";
        EXPECT_GE(shown.top(), pane.top());
        EXPECT_TRUE(ptest::textsDrawnWhole(*window).contains(newest->text()));
    }
    // The folded square sits in the pane's bottom right corner.
    void expectSquareInTheCorner(ChatController& c)
    {
        const QRectF pane = inWindow(*c.chatView());
        const QRectF square = inWindow(inputOf(c));
        EXPECT_EQ(square.right(), pane.right() - 2);
        EXPECT_EQ(square.bottom(), pane.bottom() - 2);
        bool reached = false;
        for (View* v = window->hitTest(square.center(), nullptr); v != nullptr; v = v->superview())
            reached = reached || v == &inputOf(c);
        EXPECT_TRUE(reached) << "covered or gone";
    }

    std::shared_ptr<InstantMessage> newest;
};

} // namespace

TEST_F(ChatInputDockTest, TheOpenPanelIsDockedAtTheBottomWithTheNewestBalloonAboveItAtEverySize)
{
    for (const QSizeF size : {QSizeF(800, 600), QSizeF(1024, 768), QSizeF(1440, 900), QSizeF(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window.reset();
        open(size);
        pane().showChatWindow(nullptr, nullptr);
        ChatController& c = show(annChat);
        waitForFocus(c);
        type(QStringLiteral("On my way, save me a seat by the window"));
        ASSERT_EQ(inputOf(c).fieldState(), AlphaInput::FieldPanel);
        settle();
        expectDockedWithTheNewestAbove(c);
        Screenshot::save(*window, QStringLiteral("chat-input-docked-%1").arg(int(size.width())));

        // Folded, the newest balloon moves down to just above the square's row.
        const qreal panelTop = panelInWindow(c).top();
        key(Qt::Key_Escape);
        settle();
        const QRectF newestShown = inWindow(*balloonOf(c, newest));
        EXPECT_GT(newestShown.bottom(), panelTop);
        EXPECT_NEAR(inWindow(*c.chatView()).bottom() - newestShown.bottom(), AlphaInput::kSquareSize + 4 + 4,
                    6);
        inputOf(c).clearText();
    }
}

TEST_F(ChatInputDockTest, ThePanelAndTheSquareFollowTheWindowsEdgeThroughResizes)
{
    open(QSizeF(800, 600));
    ChatController& c = show(annChat);
    waitForFocus(c);
    const QSizeF sizes[] = {QSizeF(1024, 768), QSizeF(1440, 900), QSizeF(1024, 768), QSizeF(800, 600)};
    // The empty square, the open panel, the folded draft.
    for (int state : {AlphaInput::FieldHidden, AlphaInput::FieldPanel, AlphaInput::FieldMinimized}) {
        SCOPED_TRACE(state);
        if (state == AlphaInput::FieldPanel)
            type(QStringLiteral("a thought"));
        if (state == AlphaInput::FieldMinimized)
            key(Qt::Key_Escape);
        ASSERT_EQ(inputOf(c).fieldState(), state);
        for (const QSizeF size : sizes) {
            SCOPED_TRACE(size.width());
            window->setFrame(QRectF(QPointF(0, 0), size));
            settle();
            if (state == AlphaInput::FieldPanel)
                expectDockedWithTheNewestAbove(c);
            else
                expectSquareInTheCorner(c);
        }
    }
    Screenshot::save(*window, QStringLiteral("chat-input-folded-after-resizes"));
}

TEST_F(ChatInputDockTest, AReaderScrolledUpKeepsWhatTheyReadWhenThePanelOpens)
{
    open();
    ChatController& c = show(annChat);
    waitForFocus(c);
    BubbleTableView& table = *c.chatView()->bubble();
    table.setContentOffset(QPointF(0, table.maximumContentOffset().y() - 300));
    settle();
    // The row at the bottom of what the reader sees, just above the square.
    const QRectF pane = inWindow(*c.chatView());
    const qreal readLine = pane.bottom() - AlphaInput::kSquareSize - 4 - 10;
    const std::optional<IndexPath> row = table.indexPathForRowAtPoint(
        table.convertPointFromView(QPointF(pane.center().x(), readLine), nullptr));
    ASSERT_TRUE(row.has_value());
    TableViewCell* cell = static_cast<TableView&>(table).cellForRowAtIndexPath(*row);
    ASSERT_NE(cell, nullptr);
    const qreal before = inWindow(*cell).top();

    type(QStringLiteral("x"));
    settle();
    ASSERT_EQ(static_cast<TableView&>(table).cellForRowAtIndexPath(*row), cell);
    EXPECT_LT(inWindow(*cell).top(), before) << "the rows rise with the panel";
    const qreal panelTop = panelInWindow(c).top();
    EXPECT_LT(inWindow(*cell).top(), panelTop) << "what was read went under the panel";
    EXPECT_GT(inWindow(*cell).bottom(), panelTop - 40) << "what was read went out of sight above";
}
