/*
 * Checks which rows a chat transcript shows and in what order: dates, times, messages, partner
 * switches, presence changes and room events. The base fixture turns the table's items into short
 * words, so a transcript can be compared with a list of strings, and reads label texts from the
 * cells. Tests put messages or events into a chat before `open()`, after it, or both, to cover
 * loaded and live rows. A second fixture adds an address book person with two contacts, whose
 * separate chats show as one transcript.
 */
#include "chat/BubbleLabel.h"
#include "foundation/DateUtil.h"
#include "model/ABPersonObject.h"
#include "model/ChatRoomEvent.h"
#include "model/GroupChat.h"
#include "model/GroupChatAccount.h"
#include "model/MetaChat.h"
#include "platform/core/NotificationCenter.h"

#include "TranscriptTestSupport.h"

#include <QDir>
#include <QFile>

using screenstest::TranscriptTest;

namespace {

// A morning of the past, so no row depends on today.
QDateTime morning()
{
    return QDateTime(QDate(2024, 3, 5), QTime(9, 0, 0));
}

class TranscriptRowsTest : public TranscriptTest {
protected:
    // The rows as words: "date", "time", "msg <text>", "peer <user>", "mode <mode>", "room <type>".
    QStringList rows() const
    {
        // Reads the item list and not the cells, so rows that are scrolled out of view are
        // included.
        QStringList out;
        for (const auto& item : table->messageItems()) {
            switch (item->kind()) {
            case MessageViewItem::Kind::Date:
                out << QStringLiteral("date");
                break;
            case MessageViewItem::Kind::Time:
                out << QStringLiteral("time");
                break;
            case MessageViewItem::Kind::Message:
            // An error row reads the same as a message row, so these tests do not tell the two
            // apart.
            case MessageViewItem::Kind::Error:
                out << QStringLiteral("msg ") + item->message()->text();
                break;
            case MessageViewItem::Kind::PeerChange:
                out << QStringLiteral("peer ") +
                           (item->modeForBuddy() ? item->modeForBuddy()->username() : QString());
                break;
            case MessageViewItem::Kind::ModeChange:
                out << QStringLiteral("mode %1").arg(item->mode());
                break;
            case MessageViewItem::Kind::ChatRoomEvent:
                // The type is a character code, so a joined event reads "room j" and not a number.
                out << QStringLiteral("room %1").arg(QChar(item->chatRoomEventItem()->type()));
                break;
            }
        }
        return out;
    }

    // The text of each label row on screen, in order.
    QStringList labelTexts()
    {
        window->layoutIfNeeded();
        QStringList out;
        // The table has one row more than there are message items; the loop takes it to be row 0
        // and skips it. The `TableView::` prefix calls the base class function directly, past any
        // function of that name in a derived class.
        for (int row = 1; row < table->TableView::numberOfRowsInSection(0); ++row) {
            // The braces take the section first and the row second. Rows without a cell, or whose
            // cell has no label under tag 3, are left out of the result.
            TableViewCell* cell = table->TableView::cellForRowAtIndexPath(IndexPath{0, row});
            if (auto* label =
                    cell ? dynamic_cast<BubbleLabel*>(cell->contentView()->viewWithTag(3)) : nullptr)
                out << label->text();
        }
        return out;
    }

    std::shared_ptr<InstantMessage> addTo(const std::shared_ptr<Chat>& to, const QString& text,
                                          const QDateTime& time)
    {
        auto m = InstantMessage::initWithUserAccount(me, to->buddyUsername(), QString(), false, time, text);
        m->setChatID(to->chatID());
        // The chat ID and local time are set before the message is added, because an open
        // transcript can make the row, and choose its date or time row, during `addMessage`.
        m->setLocalTime(time);
        to->addMessage(m);
        return m;
    }

    static void setMode(const std::shared_ptr<BuddyAccount>& contact, std::int32_t mode)
    {
        // Builds a second account object for the same user as a carrier of the new state, hands it
        // to the contact, then posts the change so that listeners look again. For ModeOffline the
        // carrier gets neither the online flag nor a resource.
        auto state = std::make_shared<BuddyAccount>(contact->userAccount(), contact->username());
        state->setSubscription(QStringLiteral("both"));
        if (mode != ModeOffline) {
            state->setOnline(true);
            state->addResource(QStringLiteral("home"), mode);
        }
        contact->updateState(state);
        contact->postBuddyStateChange();
    }
};

} // namespace

TEST_F(TranscriptRowsTest, DateAndTimeRowsAreCountedFromTheLastDateOrTimeRow)
{
    // Times are seconds after 09:00, so midnight falls at 54000: 53990 is 23:59:50 and 54010 is
    // 00:00:10 on the next day. Messages 200 s apart get a time row at 400, since 200 is too close
    // to the date row; counting restarts there, so 600 gets none and 800 does. A change of day
    // gives a date row whatever the gap, also when the day goes back.
    struct Case {
        const char* name;
        std::vector<qint64> seconds;
        QStringList expected;
    } const cases[] = {
        {"299 s later: none", {0, 299}, {"date", "msg 0", "msg 299"}},
        {"301 s later: a time row", {0, 301}, {"date", "msg 0", "time", "msg 301"}},
        {"every 200 s",
         {0, 200, 400, 600, 800},
         {"date", "msg 0", "msg 200", "time", "msg 400", "msg 600", "time", "msg 800"}},
        {"a burst over midnight and on",
         {53900, 53950, 53990, 54010, 54050, 54100},
         {"date", "msg 53900", "msg 53950", "msg 53990", "date", "msg 54010", "msg 54050", "msg 54100"}},
        {"back to the day before",
         {54010, 54020, 53990, 53995},
         {"date", "msg 54010", "msg 54020", "date", "msg 53990", "msg 53995"}},
        {"ten seconds into the next day", {53990, 54010}, {"date", "msg 53990", "date", "msg 54010"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new contact for each case gives a new chat, so messages from the case before do not
        // show up in the rows.
        auto peer = contact(QStringLiteral("case%1@example.org").arg(++n));
        chat = user().chatFromBuddyAccountAndCreateIfNotExists(peer);
        host.chat = chat;
        // Half the messages are there when the transcript opens, the rest arrive while it shows.
        const size_t stored = c.seconds.size() / 2;
        for (size_t i = 0; i < stored; ++i)
            addTo(chat, QString::number(c.seconds[i]), morning().addSecs(c.seconds[i]));
        open();
        for (size_t i = stored; i < c.seconds.size(); ++i)
            addTo(chat, QString::number(c.seconds[i]), morning().addSecs(c.seconds[i]));
        EXPECT_EQ(rows(), c.expected) << c.name;
    }
    // The transcript still shows the last case, whose two date rows are its only labels. Each
    // carries the time of the message below it.
    EXPECT_EQ(labelTexts(), (QStringList{stringFormattedAsDateLongTimeShort(morning().addSecs(53990)),
                                         stringFormattedAsDateLongTimeShort(morning().addSecs(54010))}));
}

TEST_F(TranscriptRowsTest, ABurstOfMessagesInOneTurnGoesInTogetherAtTheBottomWithoutSlidingIn)
{
    open();
    const int before = table->TableView::numberOfRowsInSection(0);
    constexpr int kBurst = 300;
    std::shared_ptr<InstantMessage> last;
    // Nothing in this loop lets the event loop run, so the 300 messages arrive within one turn.
    for (int i = 0; i < kBurst; ++i)
        last = addTo(chat, QStringLiteral("burst %1").arg(i), morning().addSecs(i));
    // The first row went in at once; the others wait for the turn's end, so a flood inserts and
    // scrolls once a turn rather than once a message.
    EXPECT_LT(table->TableView::numberOfRowsInSection(0), before + kBurst);
    settle();
    window->layoutIfNeeded();
    // Once the waiting rows are in, the table's count must match the items again, with one extra
    // row that is not an item.
    EXPECT_EQ(table->TableView::numberOfRowsInSection(0), int(table->messageItems().size()) + 1);
    int sliding = 0;
    for (const auto& item : table->messageItems())
        sliding += item->needAnimation() ? 1 : 0;
    EXPECT_EQ(sliding, 0) << "rows that came in bulk slide in";
    BubbleTableViewCell* cell = cellOf(last);
    ASSERT_NE(cell, nullptr) << "the newest row is not on screen";
    // The cell's bounds are converted to the table's coordinates, where the visible bottom is the
    // scroll offset plus the height. The spare point below allows for rounding.
    const QRectF shown = cell->convertRectToView(cell->bounds(), table.get());
    EXPECT_LE(shown.bottom(), table->contentOffset().y() + table->bounds().height() + 1)
        << "the newest row is below the bottom";
    // One more, a while later, goes in at once.
    addTo(chat, QStringLiteral("alone"), morning().addSecs(kBurst + 1));
    // There is no `settle()` before this check, so the row must already be in. The message is 301
    // s after the first and so brings a time row too, which is why the count is compared with the
    // items and not with a fixed number.
    EXPECT_EQ(table->TableView::numberOfRowsInSection(0), int(table->messageItems().size()) + 1);
}

TEST_F(TranscriptRowsTest, AnOlderPageJoinsTheDayWithOneDateRow)
{
    // Sixty messages 10 s apart run from 0 to 590 s, all on one day.
    for (int i = 0; i < 60; ++i)
        addTo(chat, QStringLiteral("m%1").arg(i), morning().addSecs(10 * i));
    // Read, so the first page is not stretched to cover unread messages.
    chat->markRead();
    // Drops the messages held in memory, so `open()` starts with a page from the store instead of
    // the sixty just added.
    chat->unloadMessagesOnReceiveMemoryWarning();
    open();
    EXPECT_EQ(rows().first(), QStringLiteral("date"));
    EXPECT_EQ(rows().count(QStringLiteral("date")), 1);
    // The page holds m35 to m59. They span 240 s, too little for a time row, so 25 messages and
    // one date make 26.
    EXPECT_EQ(rows().size(), 26) << "the first page of 25 under its date";

    // The older messages go in above m35, so its date row must give way to one above m0, and time
    // rows must be counted again from there.
    chat->loadMessagesBefore();
    const QStringList all = rows();
    EXPECT_EQ(all.count(QStringLiteral("date")), 1);
    EXPECT_EQ(all.first(), QStringLiteral("date"));
    EXPECT_EQ(all.filter(QStringLiteral("msg ")).size(), 60);
    // 310 s after the date row comes the one time row of the ten minutes.
    EXPECT_EQ(all.count(QStringLiteral("time")), 1);
    // m30 comes exactly 300 s after the date row and gets no time row; m31 is the first one past
    // the limit.
    EXPECT_EQ(all.indexOf(QStringLiteral("time")) + 1, all.indexOf(QStringLiteral("msg m31")));
}

TEST_F(TranscriptRowsTest, APresenceRowIsAddedOnlyWhenThePartnersModeChanges)
{
    open();
    setMode(ann, ModeAvailable);
    // The same mode again must add no row, although the change is posted a second time.
    setMode(ann, ModeAvailable);
    setMode(ann, ModeAway);
    // This contact is not the partner of the open chat, so the change must leave no row here.
    setMode(contact(QStringLiteral("stranger@example.org")), ModeAway);
    setMode(ann, ModeOffline);
    settle();
    const QStringList modes = rows().filter(QStringLiteral("mode "));
    EXPECT_EQ(modes, (QStringList{QStringLiteral("mode %1").arg(ModeAvailable),
                                  QStringLiteral("mode %1").arg(ModeAway),
                                  QStringLiteral("mode %1").arg(ModeOffline)}));
    const QStringList texts = labelTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("%1 is away").arg(ann->display())))
        << texts.join('|').toStdString();
}

TEST_F(TranscriptRowsTest, RoomEventsHaveTheirRowsAndRoomsNoPresenceRows)
{
    auto room =
        user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("lounge@conf.example.org"), me);
    host.chat = room;
    int tick = 0;
    // Gives each event its own second, replacing the shared time passed to its constructor, and
    // stores it before the room gets it. The seven events span six seconds, so no time row comes
    // between them.
    const auto deliver = [&](const std::shared_ptr<ChatRoomEvent>& event) {
        event->setLocalTime(morning().addSecs(++tick));
        event->setServerTime(morning().addSecs(tick));
        event->setChatID(room->chatID());
        DomainPort::store(event);
        room->addEvent(event);
    };
    deliver(ChatRoomEvent::initRoomJoinedWithUserAccount(me, room->room(), morning()));
    // The first join is already in the room when the transcript opens; the later events arrive
    // live.
    open();
    deliver(ChatRoomEvent::initRoomMembersAddedWithUserAccount(
        me, room->room(), {QStringLiteral("ann@example.org")}, morning()));
    deliver(ChatRoomEvent::initRoomMembersRemovedWithUserAccount(
        me, room->room(), {QStringLiteral("ann@example.org")}, morning()));
    // Leaving gives a line only from inside the room.
    deliver(ChatRoomEvent::initRoomEndedWithUserAccount(me, room->room(), morning()));
    deliver(ChatRoomEvent::initRoomClosedWithUserAccount(me, room->room(), morning()));
    deliver(ChatRoomEvent::initRoomJoinedWithUserAccount(me, room->room(), morning()));
    deliver(ChatRoomEvent::initRoomClosedWithUserAccount(me, room->room(), morning()));
    // Posts a presence change for the room's own account. The expected rows hold no "mode" entry,
    // so the room must ignore it.
    BuddyStateChangeNotification.post(room->groupChatAccount());
    settle();
    // Seven events give six rows. The close right after "room e" has none, as the room was already
    // left; the close after the second join gives "room c".
    EXPECT_EQ(rows(), (QStringList{"date", "room j", "room a", "room r", "room e", "room j", "room c"}));
    EXPECT_EQ(labelTexts(),
              (QStringList{stringFormattedAsDateLongTimeShort(morning().addSecs(1)),
                           "You have joined this chat", QStringLiteral("%1 has joined").arg(ann->display()),
                           QStringLiteral("%1 has left").arg(ann->display()), "You have left this chat",
                           "You have joined this chat", "Chat closed"}));
}

namespace {

// A person on the address book with two of the account's contacts.
class PartnerRowsTest : public TranscriptRowsTest {
protected:
    void SetUp() override
    {
        TranscriptRowsTest::SetUp();
        ASSERT_TRUE(cards.isValid());
        QFile card(QDir(cards.path()).filePath(QStringLiteral("sam.vcf")));
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        // Both addresses stand on one card, which is what makes the two contacts one person.
        card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:sam\r\nFN:Sam Lee\r\nX-JABBER:sam.work@example.org\r\n"
                   "X-JABBER:sam.home@example.org\r\nEND:VCARD\r\n");
        card.close();
        // The folder has to be set before the address book is parsed, and the contacts are looked
        // up after that, so that they find their person.
        UserDefaults::standardUserDefaults().setString(cards.path(), QStringLiteral("addressBookFolder"));
        Preferences::invalidate();
        ABPersonObject::parseAddressBookForContacts();
        work = contact(QStringLiteral("sam.work@example.org"));
        home = contact(QStringLiteral("sam.home@example.org"));
        ASSERT_NE(work->ABPerson(), nullptr);
        workChat = user().chatFromBuddyAccountAndCreateIfNotExists(work);
        homeChat = user().chatFromBuddyAccountAndCreateIfNotExists(home);
        // The cast gives null unless the stream found for the contact is a person's chat over
        // several accounts; the tests need that kind, so setup stops otherwise.
        meta = std::dynamic_pointer_cast<MetaChat>(user().chatStreamForPeerAccount(work, true));
        ASSERT_NE(meta, nullptr);
        host.chat = meta;
    }
    void TearDown() override
    {
        // The address book and the defaults are reached through static calls and outlive the
        // fixture, so they are reset here to keep this person out of later tests. The folder
        // itself goes when `cards` is destroyed, after this method.
        ABPersonObject::onApplicationShutdown();
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("addressBookFolder"));
        TranscriptRowsTest::TearDown();
    }
    // Messages one second apart from each chat: "w" from work, "h" from home. Today, as the
    // partner rows of live switches are.
    void say(const QString& pattern)
    {
        const QDateTime now = QDateTime::currentDateTime();
        // Starts two minutes back, but not before midnight, so one date row is enough. At 12:00:00
        // the base is 11:58:00; at 00:01:00 it is 00:00:00 and not 23:59:00 of the day before.
        const QDateTime base = std::max(now.addSecs(-120), QDateTime(now.date(), QTime(0, 0)));
        for (const QChar from : pattern) {
            // The number goes into both the text and the time and runs on across calls: "whhw"
            // gives w1, h2, h3, w4, and a later "hw" gives h5, w6.
            ++said;
            addTo(from == QLatin1Char('w') ? workChat : homeChat, QStringLiteral("%1%2").arg(from).arg(said),
                  base.addSecs(said));
        }
    }
    // Builds the rows a pattern should give, numbered from `first`. "whh" gives the date, the work
    // partner row, w1, the home partner row, h2 and h3. `last` starts as a null character, so the
    // first message gets a partner row as well.
    static QStringList expectedRows(const QString& pattern, int first = 1)
    {
        QStringList out{QStringLiteral("date")};
        QChar last;
        int n = first;
        for (const QChar from : pattern) {
            if (from != last)
                out << (from == QLatin1Char('w') ? QStringLiteral("peer sam.work@example.org")
                                                 : QStringLiteral("peer sam.home@example.org"));
            last = from;
            out << QStringLiteral("msg %1%2").arg(from).arg(n++);
        }
        return out;
    }

    QTemporaryDir cards;
    std::shared_ptr<BuddyAccount> work;
    std::shared_ptr<BuddyAccount> home;
    std::shared_ptr<Chat> workChat;
    std::shared_ptr<Chat> homeChat;
    std::shared_ptr<MetaChat> meta;
    int said = 0;
};

} // namespace

TEST_F(PartnerRowsTest, APartnerRowStandsBeforeEachSwitchOfAccount)
{
    say(QStringLiteral("whhw"));
    open();
    // These four messages were there before opening, so their partner rows come from loading and
    // not from a live switch.
    EXPECT_EQ(rows(), expectedRows(QStringLiteral("whhw")));
    // Live: the person's chat switches to the chat that wrote, with its partner row.
    say(QStringLiteral("hw"));
    // The rows end with w4, so h5 needs a partner row, and w6 another one to switch back.
    const QStringList live{"peer sam.home@example.org", "msg h5", "peer sam.work@example.org", "msg w6"};
    EXPECT_EQ(rows(), expectedRows(QStringLiteral("whhw")) + live);
    const QStringList texts = labelTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Now chatting with sam.home@example.org (jabber)")))
        << texts.join('|').toStdString();
}

TEST_F(PartnerRowsTest, AnOlderPageKeepsOnePartnerRowAtItsBoundary)
{
    struct Case {
        const char* name;
        QString pattern;
    } const cases[] = {
        // The page ends with the partner the shown rows began with: that row is not repeated.
        {"same partner across the boundary", QString(10, QLatin1Char('h')) + QString(20, QLatin1Char('w'))},
        // The page ends with the other partner: the row that began the shown rows stays, and so
        // does the later row of the page's partner.
        {"other partner across the boundary",
         QString(5, QLatin1Char('w')) + QString(15, QLatin1Char('h')) + QString(10, QLatin1Char('w'))},
    };
    for (const Case& c : cases) {
        // Starts the numbering at 1 again, as `expectedRows` counts from there for each pattern.
        said = 0;
        // A fresh person's history for each case.
        SQL::update(QStringLiteral("DELETE FROM Message"));
        // Deleting the stored messages does not change what the chat objects hold, so both are
        // loaded again with a count of zero before new messages are added.
        workChat->lazyLoadWithMessageCount(0);
        homeChat->lazyLoadWithMessageCount(0);
        say(c.pattern);
        meta->markRead();
        meta->unloadMessagesOnReceiveMemoryWarning();
        open();
        // Should the first page already hold the whole history, there would be no boundary and the
        // checks below would prove nothing.
        ASSERT_FALSE(meta->isFullyLoaded()) << c.name;
        // Of 30 messages the page shows the last 25, so numbering starts at 30 - 24 = 6. In the
        // first case that is h6 to h10 and then the w messages; in the second, h6 to h20 and then
        // the w messages.
        EXPECT_EQ(rows(), expectedRows(c.pattern.right(25), c.pattern.size() - 24)) << c.name;
        // Brings in messages 1 to 5. In the first case they are from home, so the home partner row
        // moves up above h1 and is not repeated before h6. In the second they are from work, so
        // they get their own partner row and the one before h6 stays.
        meta->loadMessagesBefore();
        EXPECT_EQ(rows(), expectedRows(c.pattern)) << c.name;
    }
}
