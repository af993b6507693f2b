#include "model/GroupChat.h"

#include "TranscriptTestSupport.h"

using screenstest::TranscriptTest;

namespace {

class TranscriptScreenshotTest : public TranscriptTest {
protected:
    void save(const QString& name)
    {
        EXPECT_FALSE(Screenshot::save(*window, name).isEmpty()) << name.toStdString();
    }
};

} // namespace

TEST_F(TranscriptScreenshotTest, OneToOneBalloonsBothWays)
{
    const QDateTime start = QDateTime::currentDateTime().addSecs(-3600);
    add(QStringLiteral("Hi! Are we still on for lunch?"), false, start);
    add(QStringLiteral("Yes :-) see www.example.org/menu for the menu"), true, start.addSecs(40));
    add(QStringLiteral(
            "Great, I'll book a table. Call me at 555 123 4567 if you are late, or mail ann@example.org"),
        false, start.addSecs(400));
    add(QStringLiteral(":-) ;-) :-D (y) <3 :-P B-) :-( :'( :-O"), false, start.addSecs(420));
    auto failed = add(QStringLiteral("This one did not go out"), true, start.addSecs(460));
    failed->setOutgoingMessageState(InstantMessage::OutgoingFailed);
    open();
    save(QStringLiteral("transcript-one-to-one"));
    // The same in a narrow window: balloons wrap at the window's width.
    open(QSizeF(420, kPaneHeight));
    save(QStringLiteral("transcript-one-to-one-narrow"));
}

TEST_F(TranscriptScreenshotTest, RoomBalloonsBothWays)
{
    auto room =
        user().chatFromRoomAndUserAccountCreateIfNotExists(QStringLiteral("lounge@conf.example.org"), me);
    host.chat = room;
    const QDateTime start = QDateTime::currentDateTime().addSecs(-600);
    int n = 0;
    const auto say = [&](const QString& who, const QString& text) {
        const bool mine = who.isEmpty();
        auto m = InstantMessage::initWithUserAccount(me, room->room(), mine, start.addSecs(20 * ++n), text);
        if (!mine)
            m->setBuddyUsername(who);
        m->setChatID(room->chatID());
        m->setLocalTime(m->serverTime());
        room->addMessage(m);
        return m;
    };
    say(QStringLiteral("ann@example.org"), QStringLiteral("Morning all!"));
    say(QStringLiteral("bob@example.org"), QStringLiteral("Morning. Slides are at www.example.org/deck :-)"));
    say(QString(), QStringLiteral("Thanks, looking now"))
        ->setOutgoingMessageState(InstantMessage::OutgoingConfirmed);
    say(QStringLiteral("ann@example.org"),
        QStringLiteral("Can we move the call to three? I have a clash at two."));
    open();
    save(QStringLiteral("transcript-room"));
}

TEST_F(TranscriptScreenshotTest, TheFourStatusPictures)
{
    MessageViewItem::setClock([] { return 0.0; });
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
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i]->setOutgoingMessageState(states[i].state);
    window->layoutIfNeeded();
    save(QStringLiteral("transcript-status-pictures"));
    MessageViewItem::setClock({});
}

TEST_F(TranscriptScreenshotTest, ADayOfMixedRowsOnBothWallpapers)
{
    const QDateTime yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(18, 30));
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(0, 0)).addSecs(60);
    for (const bool solid : {false, true}) {
        ann = contact(solid ? QStringLiteral("ann.solid@example.org") : QStringLiteral("ann@example.org"));
        chat = user().chatFromBuddyAccountAndCreateIfNotExists(ann);
        host.chat = chat;
        add(QStringLiteral("See you tomorrow"), false, yesterday);
        add(QStringLiteral("Night!"), true, yesterday.addSecs(30));
        add(QStringLiteral(
                "Up early? The train leaves at 8:15 from platform 4, I'll wait at the front of the "
                "train by the ticket machines."),
            false, today);
        auto error = message(QStringLiteral("could not be delivered"), true, today.addSecs(20));
        error->setError(503, QStringLiteral("could not be delivered"));
        chat->addMessage(error);
        const Color paper = solid ? Color(0.92, 0.88, 0.8) : Color();
        wallpaper->set(solid, paper);
        open();
        if (solid)
            window->setBackgroundColor(paper);
        table->modeChanged(ModeAway, today.addSecs(400), ann);
        add(QStringLiteral("On my way"), true, today.addSecs(700));
        table->modeChanged(ModeAvailable, today.addSecs(800), ann);
        settle();
        window->layoutIfNeeded();
        save(solid ? QStringLiteral("transcript-day-solid-wallpaper") : QStringLiteral("transcript-day"));
    }
}
