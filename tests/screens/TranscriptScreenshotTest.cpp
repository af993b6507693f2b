/*
 * Builds chats with known messages, opens each in a transcript window, saves a picture of it and
 * checks that chosen texts are drawn whole. Messages go into the chat first, open() then makes a
 * fresh window and table for whatever chat host holds, and save() comes last. Changes that an open
 * transcript has to follow are made between open() and save(), with another layout before the
 * picture.
 */
#include "model/GroupChat.h"
#include "platform/core/SteadyClock.h"

#include "DrawnTexts.h"
#include "TranscriptTestSupport.h"

using screenstest::TranscriptTest;

namespace {

class TranscriptScreenshotTest : public TranscriptTest {
protected:
    // The picture, which shows each of those texts whole.
    void save(const QString& name, const QStringList& shown)
    {
        // A failed save is recorded without ending the test, so the texts are still checked.
        EXPECT_FALSE(Screenshot::save(*window, name).isEmpty()) << name.toStdString();
        const QStringList drawn = ptest::textsDrawnWhole(*window);
        // The list is searched for equal strings, so an entry has to be the full text as drawn; a
        // part of a longer text does not match.
        for (const QString& text : shown)
            EXPECT_TRUE(drawn.contains(text)) << name.toStdString() << ": " << text.toStdString();
    }
};

} // namespace

TEST_F(TranscriptScreenshotTest, OneToOneBalloonsBothWays)
{
    // An hour back, so that the latest message, 460 seconds on, still lies in the past.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    add(QStringLiteral("Hi! Are we still on for lunch?"), false, start);
    add(QStringLiteral("Yes :-) see www.example.org/menu for the menu"), true, start.addSecs(40));
    add(QStringLiteral(
            "Great, I'll book a table. Call me at 555 123 4567 if you are late, or mail ann@example.org"),
        false, start.addSecs(400));
    add(QStringLiteral(":-) ;-) :-D (y) <3 :-P B-) :-( :'( :-O"), false, start.addSecs(420));
    auto failed = add(QStringLiteral("This one did not go out"), true, start.addSecs(460));
    // Set before open(), so the row is built from a message that has already failed.
    failed->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    open();
    const QStringList shown{QStringLiteral("Hi! Are we still on for lunch?"),
                            QStringLiteral("This one did not go out")};
    save(QStringLiteral("transcript-one-to-one"), shown);
    // The same in a narrow window: balloons wrap at the window's width.
    open(QSizeF(420, kPaneHeight));
    // open() has replaced the window and the table but not the chat, so both pictures hold the
    // same messages, at 768 and at 420 wide.
    save(QStringLiteral("transcript-one-to-one-narrow"), shown);
}

TEST_F(TranscriptScreenshotTest, RoomBalloonsBothWays)
{
    auto room =
        user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("lounge@conf.example.org"), me);
    // The table takes its chat from host, while add() writes to the fixture's own chat; hence the
    // room is set here and filled by say().
    host.chat = room;
    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    int n = 0;
    // An empty name stands for the own account. The counter goes up before use, so the messages
    // lie 20, 40, 60 and 80 seconds after start.
    const auto say = [&](const QString& who, const QString& text) {
        const bool mine = who.isEmpty();
        auto m = InstantMessage::initWithUserAccount(me, room->room(), mine, start.addSecs(20 * ++n), text);
        if (!mine)
            m->setBuddyUsername(who);
        m->setChatID(room->chatID());
        m->setLocalTime(m->serverTime());
        room->addMessage(m);
        // Handed back so that the caller can still set a sending state on the message.
        return m;
    };
    say(QStringLiteral("ann@example.org"), QStringLiteral("Morning all!"));
    say(QStringLiteral("bob@example.org"), QStringLiteral("Morning. Slides are at www.example.org/deck :-)"));
    say(QString(), QStringLiteral("Thanks, looking now"))
        ->setOutgoingMessageState(InstantMessage::OutgoingConfirmed);
    say(QStringLiteral("ann@example.org"),
        QStringLiteral("Can we move the call to three? I have a clash at two."));
    open();
    // Each balloon of another names who wrote it.
    save(QStringLiteral("transcript-room"),
         {QStringLiteral("Morning all!"), QStringLiteral("bob@example.org"), QStringLiteral("Thanks, looking now")});
}

TEST_F(TranscriptScreenshotTest, TheFourStatusPictures)
{
    // Holds the clock still, so that no time passes on it between the state changes and the
    // picture.
    SteadyClock::setForTests([] { return 0.0; });
    const struct {
        std::int32_t state;
        const char* text;
    } states[] = {
        {InstantMessage::OutgoingNew, "waiting to go"},
        {InstantMessage::OutgoingSending, "on its way"},
        {InstantMessage::OutgoingConfirmed, "delivered just now"},
        {InstantMessage::OutgoingFailed, "did not go out"},
    };
    std::vector<std::shared_ptr<InstantMessage>> sent;
    for (const auto& s : states)
        sent.push_back(add(QString::fromLatin1(s.text), true));
    open();
    // sent was filled in the order of states, so one index serves both. The states change after
    // open(), which makes the existing rows take them over.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i]->setOutgoingMessageState(states[i].state);
    window->layoutIfNeeded();
    QStringList shown;
    for (const auto& s : states)
        shown << QString::fromLatin1(s.text);
    save(QStringLiteral("transcript-status-pictures"), shown);
    // The clock setting outlives the test and TearDown leaves it alone, so it is put back here.
    SteadyClock::setForTests({});
}

TEST_F(TranscriptScreenshotTest, ADayOfMixedRowsOnBothWallpapers)
{
    const QDateTime yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(18, 30));
    // Counted from midnight to keep the later rows on today's date: the last one, 800 seconds
    // after 00:01, falls at 00:14:20.
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(0, 0)).addSecs(60);
    for (const bool solid : {false, true}) {
        // A contact of its own gives each round its own chat; otherwise the second picture would
        // also hold the first round's rows. add() and message() use the chat member, so it has to
        // change too.
        ann = contact(solid ? QStringLiteral("ann.solid@example.org") : QStringLiteral("ann@example.org"));
        chat = user().chatFromBuddyAccountAndCreateIfNotExists(ann);
        host.chat = chat;
        add(QStringLiteral("See you tomorrow"), false, yesterday);
        add(QStringLiteral("Night!"), true, yesterday.addSecs(30));
        add(QStringLiteral(
                "Up early? The train leaves at 8:15 from platform 4, I'll wait at the front of the "
                "train by the ticket machines."),
            false, today);
        // Made with message() and not add(), so that the error is in place before the chat gets
        // it.
        auto error = message(QStringLiteral("could not be delivered"), true, today.addSecs(20));
        error->setError(503, QStringLiteral("could not be delivered"));
        chat->addMessage(error);
        const Color paper = solid ? Color(0.92, 0.88, 0.8) : Color();
        wallpaper->set(solid, paper);
        open();
        // open() paints the window in its own colour, so the paper colour has to be set after it.
        if (solid)
            window->setBackgroundColor(paper);
        // Mode changes are told to the table itself, so they need the open one. Their times, 400
        // and 800 seconds, put the message at 700 between them.
        table->modeChanged(ModeAway, today.addSecs(400), ann);
        add(QStringLiteral("On my way"), true, today.addSecs(700));
        table->modeChanged(ModeAvailable, today.addSecs(800), ann);
        settle();
        window->layoutIfNeeded();
        save(solid ? QStringLiteral("transcript-day-solid-wallpaper") : QStringLiteral("transcript-day"),
             {QStringLiteral("See you tomorrow"), QStringLiteral("[Error 503] could not be delivered"),
              ann->username() + QStringLiteral(" is away"), QStringLiteral("On my way")});
    }
}
