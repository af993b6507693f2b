/*
 * Tests the header that loads older messages when the transcript is pulled down, its counterpart
 * at the bottom, and the title view. The fixture writes a history to the store and drops it from
 * memory, so that open() starts with one page and each pull has more to fetch. Its helpers then
 * find rows by window position and tell when loading and scrolling are over. The tests move the
 * table by offset, drag, wheel or click and compare the header's state, the number of rows and the
 * insets.
 */
#include "chat/PulldownView.h"
#include "chat/PullupBgView.h"
#include "chat/PullupViewCell.h"
#include "chat/TitleView.h"
#include "platform/media/SystemSounds.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/AlertUtils.h"

#include "TranscriptTestSupport.h"

#include <QWheelEvent>

using screenstest::TranscriptTest;

namespace {

class PulldownTest : public TranscriptTest {
protected:
    void SetUp() override
    {
        TranscriptTest::SetUp();
        AlertUtils::onApplicationLaunched();
        // Comes after the rest of the setup, so that heard() reports only sounds made by the test
        // itself.
        SystemSounds::clearPlayed();
    }
    // A read history of that many messages, none in memory yet.
    void storeHistory(int count)
    {
        // Messages lie ten seconds apart and end just before now: with 80 of them the first is 800
        // seconds old and the last 10. This keeps their order clear and none in the future.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-10 * count);
        // One transaction around all the inserts, so the store commits once and not for each
        // message.
        SQL::update(QStringLiteral("BEGIN"));
        for (int i = 0; i < count; ++i)
            add(QStringLiteral("message %1").arg(i), i % 3 == 0, start.addSecs(10 * i));
        SQL::update(QStringLiteral("COMMIT"));
        chat->markRead();
        // After this the messages are only in the store, and opening the chat has to load them
        // page by page.
        chat->unloadMessagesOnReceiveMemoryWarning();
    }
    // Returns the sounds since the last call and forgets them, so a bare call serves to discard
    // what came before.
    static QStringList heard()
    {
        QStringList names;
        for (const auto& p : SystemSounds::played())
            names << p.name;
        SystemSounds::clearPlayed();
        return names;
    }
    // Needs an open chat, since the table's header is dereferenced without a check.
    PulldownView& header() { return *table->pulldownView(); }
    // Rows that carry no message are left out, so the number can be compared with the number of
    // stored messages.
    int messageRows() const
    {
        int n = 0;
        for (const auto& item : table->messageItems())
            n += item->message() ? 1 : 0;
        return n;
    }
    // The message row at a height of the window, and where its row starts in the window.
    std::pair<const MessageViewItem*, qreal> rowAt(qreal windowY)
    {
        // A null view stands for the window here, so the height given is in window coordinates.
        const QPointF point = table->convertPointFromView(QPointF(100, windowY), nullptr);
        const std::optional<IndexPath> path = table->indexPathForRowAtPoint(point);
        const MessageViewItem* item = path ? table->itemAt(*path) : nullptr;
        if (item == nullptr)
            return {nullptr, 0};
        return {item, table->convertPointToView(table->rectForRowAtIndexPath(*path).topLeft(), nullptr).y()};
    }
    // The reverse of rowAt(), matched by pointer, so it works only if a row's item survives the
    // loading of a page. Item i is at row i + 1, as the first table row is not in messageItems().
    // An item that is gone gives -1.
    qreal windowYOf(const MessageViewItem* item)
    {
        for (size_t i = 0; i < table->messageItems().size(); ++i)
            if (table->messageItems()[i].get() == item)
                return table
                    ->convertPointToView(table->rectForRowAtIndexPath(IndexPath{0, int(i) + 1}).topLeft(),
                                         nullptr)
                    .y();
        return -1;
    }
    void wheelUp(int notches)
    {
        for (int i = 0; i < notches; ++i) {
            const QPointF at(300, 300);
            // In Qt 120 units are one notch of a common wheel, and a positive y scrolls up,
            // towards older messages.
            QWheelEvent event(at, window->widget()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window->widget(), &event);
        }
    }
    bool settled()
    {
        return !header().isRefreshing() && !table->isScrollingAnimated() && !table->isDecelerating();
    }
};

} // namespace

TEST_F(PulldownTest, TheHeaderArmsPastItsTriggerLineWithItsSounds)
{
    storeHistory(80);
    open();
    ASSERT_TRUE(header().isActive());
    EXPECT_EQ(header().superview(), table.get());
    EXPECT_EQ(header().frame(), QRectF(0, -50, kPaneWidth, 50));
    // The header's 50 and the table's top inset of 3 give -53.
    EXPECT_EQ(header().pullDownTriggerY(), -53);
    EXPECT_TRUE(header().isTransparentBackground()) << "a picture wallpaper gets the pill";
    heard();
    // The line itself does not arm: -53 is still at rest, -54 is armed. A sound belongs to the
    // change and not to the state, so going on to -70 is silent and coming back to -53 plays the
    // other one.
    struct Step {
        qreal offset;
        bool armed;
        QStringList sounds;
        QString label;
    } const steps[] = {
        {-53, false, {}, "Pull down for more..."},
        {-54, true, {"scroll_down.caf"}, "Release for more..."},
        {-70, true, {}, "Release for more..."},
        {-53, false, {"scroll_up.caf"}, "Pull down for more..."},
    };
    for (const Step& s : steps) {
        table->setContentOffset(QPointF(0, s.offset));
        EXPECT_EQ(header().isArmed(), s.armed) << s.offset;
        EXPECT_EQ(heard(), s.sounds) << s.offset;
        EXPECT_EQ(header().labelText(), s.label) << s.offset;
    }
    EXPECT_TRUE(header().arrowView().image().isSameObject(Image::named(QStringLiteral("downarrow.png"))));
    // The arrow follows the height: 50 above got the short picture, 60 gets the long one.
    auto tall = PulldownView::initWithTableView(table.get(), 60, table.get());
    EXPECT_TRUE(tall->arrowView().image().isSameObject(Image::named(QStringLiteral("downarrow_long.png"))));
}

TEST_F(PulldownTest, APullLoadsAPageAndTheRowsInViewStayWhereTheyWere)
{
    // Enough for all three pulls: 25 at first and 50 for each makes 175, so messages remain and
    // the header stays active to the end.
    storeHistory(200);
    open();
    ASSERT_EQ(messageRows(), 25);
    table->setContentOffset(table->minimumContentOffset());
    window->layoutIfNeeded();
    // Where the row under the middle of the view is the moment the page comes in.
    std::pair<const MessageViewItem*, qreal> before{nullptr, 0};
    Lifetime watching;
    // The row is noted while the page is being announced, not before the pull, because the pull
    // itself moves the rows.
    ChatMessagesLoadedNotification.observe(watching, chat, [&] { before = rowAt(330); });

    struct Way {
        const char* name;
        std::function<void()> pull;
    } const ways[] = {
        {"dragged past the top",
         [&] {
             QTest::mousePress(window->widget(), Qt::LeftButton, {}, QPoint(300, 100));
             for (int y = 110; y <= 400; y += 10)
                 QTest::mouseMove(window->widget(), QPoint(300, y));
             QTest::mouseRelease(window->widget(), Qt::LeftButton, {}, QPoint(300, 400));
         }},
        {"the wheel going on at the top", [&] { wheelUp(6); }},
        {"a click on the header",
         [&] {
             // At exactly -53 the header is in view but not armed, so the load can come only from
             // the click.
             table->setContentOffset(QPointF(0, -53));
             window->layoutIfNeeded();
             click(inWindow(header(), header().bounds().center()));
         }},
    };
    int expected = 25;
    for (const Way& way : ways) {
        table->setContentOffset(table->minimumContentOffset());
        window->layoutIfNeeded();
        // Cleared so that the wait below ends on this pull's page and not on the last one's.
        before = {nullptr, 0};
        way.pull();
        ASSERT_TRUE(ptest::waitUntil([&] { return before.first != nullptr && settled(); })) << way.name;
        expected += 50;
        EXPECT_EQ(messageRows(), expected) << way.name;
        // The same item has to be at the same height although 50 rows were put in above it; one
        // point is left for rounding.
        EXPECT_NEAR(windowYOf(before.first), before.second, 1.0) << way.name;
        EXPECT_TRUE(header().isActive()) << way.name;
        EXPECT_FALSE(header().isArmed()) << way.name;
        EXPECT_EQ(table->contentInset().top, 3) << way.name;
    }
}

TEST_F(PulldownTest, TheLastPageHidesTheHeaderAndGivesItsInsetBack)
{
    // 25 of the 60 come with the opening, so the next page takes the remaining 35 and nothing is
    // left.
    storeHistory(60);
    open();
    ASSERT_TRUE(header().isActive());
    table->setContentOffset(QPointF(0, -60));
    // Called directly to stand for letting go, with false for no further gliding.
    table->scrollViewDidEndDragging(table.get(), false);
    EXPECT_TRUE(header().isRefreshing());
    // While loading, the inset grows from 3 by the header's 50, which keeps the header in view.
    EXPECT_EQ(table->contentInset().top, 53);
    ASSERT_TRUE(ptest::waitUntil([&] { return settled(); }));
    EXPECT_EQ(messageRows(), 60);
    EXPECT_FALSE(header().isActive());
    EXPECT_EQ(table->contentInset().top, 3);
    // Nothing left: pulling does nothing.
    table->setContentOffset(QPointF(0, -80));
    table->scrollViewDidEndDragging(table.get(), false);
    EXPECT_FALSE(header().isRefreshing());
}

TEST_F(PulldownTest, AnEmptyPageEndsTheLoadingEvenWhenTheCountSaysThereIsMore)
{
    storeHistory(30);
    // A stored count that the store cannot fill.
    chat->lazyLoadWithMessageCount(40);
    open();
    // The header must still be there before the second pull and be gone after it. The count of 40
    // is never reached with 30 stored, so the empty page is what ends the loading, not
    // isFullyLoaded().
    for (int pull = 0; pull < 2; ++pull) {
        ASSERT_TRUE(header().isActive()) << pull;
        table->setContentOffset(QPointF(0, -60));
        table->scrollViewDidEndDragging(table.get(), false);
        ASSERT_TRUE(ptest::waitUntil([&] { return settled(); })) << pull;
    }
    EXPECT_EQ(messageRows(), 30);
    EXPECT_FALSE(chat->isFullyLoaded());
    EXPECT_FALSE(header().isActive());
    EXPECT_FALSE(header().isRefreshing());
    EXPECT_EQ(table->contentInset().top, 3);
}

TEST_F(PulldownTest, ScreenshotsOfTheHeadersThreeStates)
{
    storeHistory(80);
    open();
    table->setContentOffset(QPointF(0, -40));
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("pull-header-1-pull")).isEmpty());
    table->setContentOffset(QPointF(0, -60));
    ASSERT_TRUE(header().isArmed());
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("pull-header-2-release")).isEmpty());
    // The loading state is started and ended by hand, so it lasts as long as the picture needs.
    header().refreshStarted();
    ASSERT_EQ(header().labelText(), QStringLiteral("Loading more..."));
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("pull-header-3-loading")).isEmpty());
    header().refreshEndedWithResult(false);
    EXPECT_FALSE(header().isRefreshing());
}

TEST_F(PulldownTest, ThePullUpCellArmsPastTheLastRowAndKeepsItselfInViewWhileLoading)
{
    storeHistory(80);
    open();
    // Counts the requests and always allows loading, so the cell can be tested without a chat that
    // has newer pages.
    struct Loader : PulldownViewDelegate {
        void onPulldownAction(PulldownView*) override { ++asked; }
        bool shouldPulldownBeActive() override { return true; }
        int asked = 0;
    } loader;
    PullupViewCell cell(TableViewCellStyle::Default, table.get(), 50, &loader);
    EXPECT_EQ(cell.labelText(), QStringLiteral("Pull up for more..."));
    const qreal trigger = cell.pullUpTriggerY();
    // The offset at which the cell, 50 high and below the content, has come fully into view, less
    // the 3 points of the top inset. With a content of 2000 and a table of 700 that is 2000 + 50 -
    // 697 = 1353.
    EXPECT_EQ(trigger, table->contentSize().height() + 50 - (table->bounds().height() - 3));
    table->setContentOffset(QPointF(0, trigger + 1));
    // The test passes the scroll events to the cell itself, as it was never added to the table's
    // rows.
    cell.scrollViewDidScroll(table.get());
    EXPECT_TRUE(cell.isArmed());
    EXPECT_EQ(cell.labelText(), QStringLiteral("Release for more..."));
    cell.scrollViewDidEndDragging(table.get(), false);
    EXPECT_TRUE(cell.isRefreshing());
    EXPECT_EQ(loader.asked, 1);
    // The bottom inset of 4 grows by the cell's 50 during loading and goes back to 4 afterwards.
    EXPECT_EQ(table->contentInset().bottom, 54);
    cell.refreshEndedWithNewCells(true);
    EXPECT_FALSE(cell.isRefreshing());
    EXPECT_EQ(table->contentInset().bottom, 4);
}

TEST_F(PulldownTest, TheTitleViewStacksOrLinesUpItsCaptionByOrientation)
{
    // The caption costs the title size: 20 shrinks to 16 in portrait and 16 to 14 in landscape. An
    // empty caption hides its label.
    struct Case {
        const char* name;
        QSizeF screen;
        QString caption;
        qreal titleSize;
        bool captionShown;
        bool beside;
    } const cases[] = {
        {"portrait", QSizeF(768, 1024), "Online", 16, true, false},
        {"landscape", QSizeF(1024, 768), "Online", 14, true, true},
        {"portrait without caption", QSizeF(768, 1024), QString(), 20, false, false},
        {"landscape without caption", QSizeF(1024, 768), QString(), 16, false, false},
    };
    for (const Case& c : cases) {
        auto screen = std::make_shared<Window>(QRectF(QPointF(0, 0), c.screen));
        auto bar = std::make_shared<View>(QRectF(0, 0, c.screen.width(), 44));
        screen->addSubview(bar);
        auto title = std::make_shared<TitleView>();
        title->setTitle(QStringLiteral("Ann Smith"), c.caption);
        bar->addSubview(title);
        screen->layoutIfNeeded();
        EXPECT_EQ(title->frame(), bar->bounds()) << c.name;
        EXPECT_EQ(title->titleLabel()->font().pointSize(), c.titleSize) << c.name;
        EXPECT_EQ(!title->captionLabel()->isHidden(), c.captionShown) << c.name;
        if (c.captionShown) {
            const bool beside = title->captionLabel()->frame().left() >= title->titleLabel()->frame().right();
            EXPECT_EQ(beside, c.beside) << c.name;
            // The bullet U+2022 parts the caption from the title on one line; stacked below it,
            // the caption has none.
            EXPECT_EQ(title->captionLabel()->text().startsWith(QChar(0x2022)), c.beside) << c.name;
        }
    }
}
