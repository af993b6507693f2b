/*
 * Checks transcript rows from two sides: row items built directly and measured without a table,
 * and the cells an opened transcript shows for messages of its chat. Message rows cut their text,
 * lay it out and later store how it was cut, which is followed through the database's parse state
 * and change count. Status pictures are tested on a clock moved by hand. Work put off to a later
 * turn shows only after settle, so the same check can give different answers before and after it.
 */
#include "chat/BubbleGut.h"
#include "platform/core/SteadyClock.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include "TranscriptTestSupport.h"

#include <sqlite3.h>

using screenstest::TranscriptTest;

namespace {

class MessageRowsTest : public TranscriptTest {
protected:
    void TearDown() override
    {
        SteadyClock::setForTests({});
        TranscriptTest::TearDown();
    }

    // The message's parse state as the store file holds it.
    int storedParseState(const InstantMessage& m)
    {
        // Reads the table and not the message object, so a state set only in memory does not
        // count. The result is -1 when the message has no row, apart from the 0 of a row not yet
        // cut. SQLite counts bound parameters from 1 but result columns from 0.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(SQL::persistence()->connection(),
                           "SELECT ParseState FROM Message WHERE MessageID=?", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, m.messageID());
        const int state = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return state;
    }
    // Counts rows inserted, updated or deleted since the connection was opened, so two equal
    // readings mean that no row was changed in between.
    static int writes() { return sqlite3_total_changes(SQL::persistence()->connection()); }
};

// Which status picture a view shows, by its file name.
QString statusName(const ImageView& view)
{
    // Compares identity, not pixels, so it relies on Image::named giving the same object each time
    // it is asked for a name. The answer "none" means no picture at all, "other" one outside this
    // list.
    for (const char* name : {"msg_waiting.png", "msg_sent.png", "msg_confirmed.png", "msg_send_failed.png"})
        if (!view.image().isNull() && view.image().isSameObject(Image::named(QString::fromLatin1(name))))
            return QString::fromLatin1(name);
    return view.image().isNull() ? QStringLiteral("none") : QStringLiteral("other");
}

} // namespace

TEST_F(MessageRowsTest, LabelRowsHaveTheirFixedHeights)
{
    const QDateTime at = QDateTime::currentDateTime();
    auto failed = message(QStringLiteral("not delivered"), true);
    // The error is set before the row is built, and the row then comes out as kind Error. As the
    // error has no text, its number is put before the message text: [Error 7] not delivered.
    failed->setError(7, QString());
    struct Case {
        const char* name;
        std::shared_ptr<MessageViewItem> item;
        MessageViewItem::Kind kind;
        qreal height;
    } const cases[] = {
        {"error", MessageViewItem::initWithMessage(failed, navigator), MessageViewItem::Kind::Error, 20},
        {"date", MessageViewItem::initWithDate(at), MessageViewItem::Kind::Date, 26},
        {"time", MessageViewItem::initWithTimestamp(at), MessageViewItem::Kind::Time, 24},
        {"partner", MessageViewItem::initWithPeerChange(ann, at), MessageViewItem::Kind::PeerChange, 20},
        {"presence", MessageViewItem::initWithModeChange(ModeAway, at, ann),
         MessageViewItem::Kind::ModeChange, 20},
        {"room event",
         MessageViewItem::initWithChatRoomEventItem(std::make_shared<ChatRoomEventItemDerived>()),
         MessageViewItem::Kind::ChatRoomEvent, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item->kind(), c.kind) << c.name;
        EXPECT_FALSE(c.item->needAnimation()) << c.name;
        EXPECT_EQ(c.item->cellHeightNoPadding(InterfaceOrientation::Portrait), c.height) << c.name;
        EXPECT_EQ(c.item->cellHeightNoPadding(768.0), c.height) << c.name;
        EXPECT_EQ(c.item->textSize(InterfaceOrientation::LandscapeLeft).width(), 480) << c.name;
    }
    // Positions 0 and 1 are the error and date entries, so these have to stay first in the table.
    EXPECT_EQ(cases[0].item->errorMessage(), QStringLiteral("[Error 7] not delivered"));
    EXPECT_EQ(cases[1].item->timestampForDisplayPurposes(), at);
}

TEST_F(MessageRowsTest, MessageRowsAreCutOnceAndStoredAfterNotWhileTheyAreMeasured)
{
    auto plain = add(QStringLiteral("just a few words"), false);
    auto linked = add(QStringLiteral("look at www.example.org :-)"), false);
    ASSERT_EQ(storedParseState(*plain), 0);

    auto plainRow = MessageViewItem::initWithMessage(plain, navigator);
    auto linkedRow = MessageViewItem::initWithMessage(linked, navigator);
    // Measuring makes the row cut its text, but the database still holds 0 here, because the write
    // is put off until settle has run.
    EXPECT_GT(plainRow->cellHeightNoPadding(768.0), 0);
    EXPECT_EQ(storedParseState(*plain), 0) << "the store waits for the next turn";
    settle();
    EXPECT_EQ(storedParseState(*plain), InstantMessage::ParsePlainText);
    EXPECT_EQ(storedParseState(*linked), InstantMessage::ParseSegments);
    EXPECT_EQ(plainRow->bubbleDelegate(), nullptr);
    ASSERT_NE(linkedRow->bubbleDelegate(), nullptr);
    EXPECT_TRUE(plainRow->needAnimation());

    // Built again (a reloaded transcript): nothing is cut or written.
    const int before = writes();
    auto again = MessageViewItem::initWithMessage(plain, navigator);
    again->cellHeightNoPadding(768.0);
    again->cellHeightNoPadding(500.0);
    settle();
    EXPECT_EQ(writes(), before);

    // Measured once per width: the last two widths are kept.
    auto* gut = dynamic_cast<BubbleGut*>(linkedRow->bubbleDelegate());
    ASSERT_NE(gut, nullptr);
    // The first pair of calls fills both places, the second repeats it in the same order. Were
    // just one width kept, 768 would miss after 400 and 400 again after 768, and the layout count
    // would grow.
    linkedRow->textSizeForTableWidth(768);
    linkedRow->textSizeForTableWidth(400);
    const int layouts = gut->layoutCount();
    linkedRow->textSizeForTableWidth(768);
    linkedRow->textSizeForTableWidth(400);
    EXPECT_EQ(gut->layoutCount(), layouts);
}

// A row's height is asked as the message goes in, before its size: plain or cut, short or
// wrapping, it is the height its measured size gives, at every transcript width.
TEST_F(MessageRowsTest, ARowsHeightAloneIsTheHeightOfItsMeasuredSize)
{
    // The samples differ in what decides their size: short and wrapping lines, a forced line
    // break, right-to-left and full-width characters, and a run of 24 letters with no space to
    // break at.
    const char* texts[] = {"ok",
                           "just a few words",
                           "flood0 12345",
                           "a longer plain message that wraps over more than one line at the narrow width",
                           "two\nlines",
                           "שלום עליכם",
                           "全角の文字は幅が広い",
                           "WWWWWWWWWWWWWWWWWWWWWWWW"};
    for (const char* t : texts) {
        // From 100 in steps of 7 this reaches 1094, so 143 widths for each of the eight texts.
        for (qreal tableWidth = 100; tableWidth <= 1100; tableWidth += 7) {
            SCOPED_TRACE(std::string(t) + " at " + std::to_string(tableWidth));
            // Two separate messages and rows, so a size kept by measuring the one cannot help the
            // other, whose height is asked with nothing measured yet.
            auto asked = MessageViewItem::initWithMessage(message(QString::fromUtf8(t), false), navigator);
            auto measured = MessageViewItem::initWithMessage(message(QString::fromUtf8(t), false), navigator);
            measured->textSizeForTableWidth(tableWidth);
            ASSERT_EQ(asked->cellHeightNoPadding(tableWidth), measured->cellHeightNoPadding(tableWidth));
        }
    }
}

TEST_F(MessageRowsTest, TheStatusPictureFollowsTheOutgoingState)
{
    double now = 1000;
    SteadyClock::setForTests([&now] { return now; });
    auto sent = add(QStringLiteral("on its way"), true);
    open();
    BubbleTableViewCell* cell = cellOf(sent);
    ASSERT_NE(cell, nullptr);
    ImageView& status = *cell->statusView();
    struct Step {
        const char* name;
        std::int32_t state;
        double clock;
        const char* picture;
        qreal alpha;
    } const steps[] = {
        {"new", InstantMessage::OutgoingNew, 1000, "msg_waiting.png", 1},
        {"sending", InstantMessage::OutgoingSending, 1000, "msg_sent.png", 1},
        {"confirmed", InstantMessage::OutgoingConfirmed, 1000, "msg_confirmed.png", 1},
        {"waiting for another attempt", InstantMessage::OutgoingSendError, 1001, "msg_waiting.png", 1},
        {"failed", InstantMessage::OutgoingFailed, 1001, "msg_send_failed.png", 1},
    };
    for (const Step& s : steps) {
        now = s.clock;
        sent->setOutgoingMessageState(s.state);
        EXPECT_EQ(statusName(status), QString::fromLatin1(s.picture)) << s.name;
        EXPECT_EQ(status.alpha(), s.alpha) << s.name;
    }

    // Confirmed: the tick shows two seconds, then fades; later rows of it show none.
    sent->setOutgoingMessageState(InstantMessage::OutgoingConfirmed);
    EXPECT_EQ(statusName(status), QStringLiteral("msg_confirmed.png"));
    // The clock stood at 1001 after the last step, and confirming again starts a fresh two
    // seconds. At 1002.9 the tick still shows; at 1003.1, 2.1 seconds on, it is gone. Counted from
    // the first confirmation at 1000, it would already have faded by 1002.9.
    now += 1.9;
    table->messageItems().back()->doUpdateStatusImage();
    EXPECT_EQ(status.alpha(), 1);
    now += 0.2;
    table->messageItems().back()->doUpdateStatusImage();
    EXPECT_EQ(status.alpha(), 0);
    open();
    ASSERT_NE(cellOf(sent), nullptr);
    EXPECT_EQ(cellOf(sent)->statusView()->alpha(), 0);

    // The peer's messages never show one.
    auto reply = add(QStringLiteral("got it"), false);
    ASSERT_NE(cellOf(reply), nullptr);
    EXPECT_EQ(cellOf(reply)->statusView()->alpha(), 0);
}

TEST_F(MessageRowsTest, ARoomBalloonShowsItsSenderBelowItAndIsTwelvePointsTaller)
{
    // Both rows carry the same text, so the 12 points can come only from one of them being said in
    // a room.
    auto oneToOne =
        MessageViewItem::initWithMessage(message(QStringLiteral("hello there"), false), navigator);
    auto room =
        user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("lounge@conf.example.org"), me);
    auto said = InstantMessage::initWithUserAccount(me, room->room(), false, QDateTime::currentDateTime(),
                                                    QStringLiteral("hello there"));
    // The message is addressed to the room itself, so who spoke is kept apart as the buddy name,
    // from which the cell's label gets ann's display name.
    said->setBuddyUsername(QStringLiteral("ann@example.org"));
    said->setChatID(room->chatID());
    auto roomRow = MessageViewItem::initWithMessage(said, navigator);
    EXPECT_EQ(roomRow->cellHeightNoPadding(768.0), oneToOne->cellHeightNoPadding(768.0) + 12);

    host.chat = room;
    room->addMessage(said);
    open();
    BubbleTableViewCell* cell = cellOf(said);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->displayLabel()->alpha(), 1);
    EXPECT_EQ(cell->displayLabel()->text(), ann->display());
    EXPECT_EQ(cell->iconView()->alpha(), 1);
    EXPECT_LE(cell->iconView()->frame().right(), cell->bubble()->frame().left());
}

TEST_F(MessageRowsTest, MeasuringAShortTranscriptWritesNoErrorLines)
{
    add(QStringLiteral("one"), false);
    add(QStringLiteral("two"), true);
    // Taken after the messages are added, so only what opening and the five reloads write is
    // searched.
    const qsizetype before = Log::logContent().size();
    open();
    for (int i = 0; i < 5; ++i)
        table->reloadData();
    const QString written = Log::logContent().mid(before);
    EXPECT_FALSE(written.contains(QStringLiteral("[e]"))) << written.toStdString();
    // Two short messages do not fill the table; the space left over goes to row 0, whose height
    // therefore passes 100.
    EXPECT_GT(table->rectForRowAtIndexPath(IndexPath{0, 0}).height(), 100)
        << "the margin keeps them at the bottom";
}
