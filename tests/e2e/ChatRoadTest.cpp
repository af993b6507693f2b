// The chat part of the road: a contact opened from the buddy list, a message typed and sent,
// confirmed, answered; messages typed at full speed; an unread chat off screen; the status set
// to away; history after a restart.
#include "RoadFixture.h"

#include <QJsonArray>

#include <sqlite3.h>

namespace {

// Drives the real client against a simulated server and checks each chat from up to three sides:
// what the window shows, what the simulator counted as delivered, and what the client's SQLite
// store holds. All tests but one begin with openAnn(), which leaves the account listening and
// Ann's chat holding the keys. The stored...() functions read the store file directly, beside or
// after the client. Three tests stop the client and start it again on the same profile while the
// simulator runs on, so its counts span both starts.
class ChatRoadTest : public RoadFixture {
protected:
    // The id of the opened panel, looked up with waitForId(). The folded, empty square is found by
    // its label instead, kEmptyInput.
    static inline const QString kInput = QStringLiteral("chatInput");

    // Signed on at launch with the roster shown, Ann's chat open; answers whether all went well.
    bool openAnn()
    {
        // EXPECT throughout, because gtest's ASSERT macros return void and cannot stand in a
        // function that returns bool. HasFailure() turns what was recorded into the result; it
        // also counts failures from before the call, so this belongs at the start of a test.
        EXPECT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
        EXPECT_TRUE(client.start());
        EXPECT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
        EXPECT_FALSE(client.waitForLabel(QStringLiteral("Ann")).isEmpty());
        EXPECT_TRUE(chatScreensShown()) << "the chats pane is a stand-in";
        if (HasFailure())
            return false;
        EXPECT_TRUE(client.clickLabel(QStringLiteral("Ann")));
        // The desktop's keyboard is always there: the input comes up with the chat, as a small
        // square that holds the keys, its text unseen until something is typed. A tap in the chat
        // area would put it away again.
        EXPECT_FALSE(client.waitForLabel(kEmptyInput).isEmpty()) << "the input did not come up with the chat";
        return !HasFailure();
    }

    // Typed into the input that holds the keys: the input opens into its panel and shows the text.
    void typeIntoTheInput(const QString& text)
    {
        // A fatal failure here leaves only this method, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop their test as well.
        ASSERT_TRUE(client.type(text));
        const QJsonObject input = client.waitForId(kInput);
        ASSERT_FALSE(input.isEmpty()) << "the input's panel did not open";
        EXPECT_TRUE(input.value(QStringLiteral("hit")).toBool()) << "the panel is covered";
        EXPECT_TRUE(client.waitForLabelGone(kEmptyInput)) << "the square stays beside the panel";
    }

    // Waited for when the chat opens and waited away once text is typed, so the two states of the
    // input are told apart by this one label.
    static inline const QString kEmptyInput = QStringLiteral("...");
};

// Follows one message through typing, delivery, confirmation and answer, then looks for it again
// after a restart. The delivered count is read a second time after the answer, so a resend during
// the exchange would show as 2.
TEST_F(ChatRoadTest, AMessageIsSentOnceConfirmedAnsweredAndKeptForTheNextStart)
{
    ASSERT_TRUE(openAnn());
    ASSERT_NO_FATAL_FAILURE(typeIntoTheInput(QStringLiteral("Hello Ann")));
    client.screenshot(QStringLiteral("chat-01-typed"));
    ASSERT_TRUE(client.key(QStringLiteral("Return")));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.delivered(QStringLiteral("Hello Ann")) == 1; }));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hello Ann")).isEmpty()) << "the balloon shows";
    EXPECT_TRUE(client.waitForValue(QStringLiteral("Hello Ann"), QStringLiteral("confirmed")))
        << "the status picture reaches confirmed";
    client.screenshot(QStringLiteral("chat-02-confirmed"));

    // Ann answers in the chat on screen.
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 ann@jabber.example Hi there").arg(kAccount)),
              QStringLiteral("ok"));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hi there")).isEmpty()) << "the answer's balloon";
    client.screenshot(QStringLiteral("chat-03-answered"));
    EXPECT_EQ(sim.delivered(QStringLiteral("Hello Ann")), 1) << "sent once";

    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }));
    // The simulator was not restarted, so its count covers both launches: 1 means that the second
    // launch sent no sign-on of its own.
    EXPECT_EQ(sim.count(QStringLiteral("signon")), 1) << "re-attached";
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Ann")));
    // Nothing is sent after the restart, so both balloons must come from what was kept.
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hello Ann")).isEmpty()) << "the chat's history";
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hi there")).isEmpty());
    client.screenshot(QStringLiteral("chat-04-history"));
}

// The texts of the outgoing messages in the store file, oldest first.
QStringList storedOutgoingTexts(const QString& database)
{
    QStringList out;
    sqlite3* db = nullptr;
    // Opened read-only, SQLite creates no file: a missing store gives an empty list and not a new,
    // empty database.
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Message FROM Message WHERE Outgoing = 1 ORDER BY MessageID", -1,
                               &statement, nullptr) == SQLITE_OK) {
            // The column's bytes belong to SQLite and last only until the next step; fromUtf8()
            // copies them in time.
            while (sqlite3_step(statement) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        // Finalizing a null statement does nothing, so a failed prepare can take the same way out.
        sqlite3_finalize(statement);
    }
    // Closed after the statement is finalized, since sqlite3_close() refuses while one is open. A
    // handle from a failed open has to be closed too.
    sqlite3_close(db);
    return out;
}

// The outgoing state the store file holds for the message of that text, -1 for none.
int storedOutgoingState(const QString& database, const QString& text)
{
    // Stays -1 as well when the file cannot be opened or the query fails, so a caller that polls
    // simply asks again.
    int state = -1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // This one is called while the client is running and may be writing: a locked database is
        // waited for up to two seconds. The two list readers run only after the client has quit.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT OutgoingState FROM Message WHERE Outgoing = 1 AND Message = ?", -1,
                               &statement, nullptr) == SQLITE_OK) {
            const QByteArray bytes = text.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes. Parameters count from 1, while the
            // result column read below counts from 0.
            sqlite3_bind_text(statement, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            // Only the first match is read, so the text must be unique among the outgoing
            // messages.
            if (sqlite3_step(statement) == SQLITE_ROW)
                state = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return state;
}

// The message reaches the server, but the client is killed before it learns so. The next start has
// to bring the stored state from 1 to 2 without a second delivery.
TEST_F(ChatRoadTest, AMessageWhoseAnswerALaterKillLostIsConfirmedAtTheNextStartAndDeliveredOnce)
{
    const QString text = QStringLiteral("Before the kill");
    const QString database = profile.documents.filePath(QStringLiteral("PelluneIM.sql"));
    ASSERT_TRUE(openAnn());
    // Asked for before Return is pressed, so that it is in force when the message goes out.
    ASSERT_EQ(sim.ask(QStringLiteral("drop sendmessage")), QStringLiteral("ok"));
    ASSERT_NO_FATAL_FAILURE(typeIntoTheInput(text));
    ASSERT_TRUE(client.key(QStringLiteral("Return")));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.delivered(text) == 1; }));
    // The kill must find the row already stored in state 1; killed earlier, the client might have
    // nothing on disk to take up again.
    ASSERT_TRUE(ptest::waitUntil([&] { return storedOutgoingState(database, text) == 1; })) << "stored as sending";
    client.kill();

    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }));
    EXPECT_EQ(sim.sessions(), 1) << "re-attached";
    EXPECT_TRUE(ptest::waitUntil([&] { return storedOutgoingState(database, text) == 2; })) << "confirmed";
    // Read after the state became 2, so a confirmation gained by delivering the text again would
    // show here.
    EXPECT_EQ(sim.delivered(text), 1) << "delivered once";
}

TEST_F(ChatRoadTest, MessagesTypedAtFullSpeedGoOutOnceEachInOrderWithExactlyTheirText)
{
    ASSERT_TRUE(openAnn());
    QStringList texts;
    QStringList commands;
    // Each text gives two commands, one to type it and one to send it: 24 for the twelve messages,
    // and four more below for the message of two lines.
    for (int i = 1; i <= 12; ++i) {
        texts << QStringLiteral("fast message number %1").arg(i);
        commands << QStringLiteral("type ") + texts.last() << QStringLiteral("key Return");
    }
    // Shift+Return breaks the line inside a message.
    texts << QStringLiteral("two\nlines");
    // These four commands make one message, so 13 deliveries are expected in all, the last being
    // "two\nlines".
    commands << QStringLiteral("type two") << QStringLiteral("key Shift+Return")
             << QStringLiteral("type lines") << QStringLiteral("key Return");
    ASSERT_TRUE(client.askAtOnce(commands));
    // At least, not exactly, the expected number: a doubled message then ends the wait and is
    // reported by the comparison of the lists, not by a timeout.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.deliveries().size() >= texts.size(); }))
        << sim.deliveries().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("fast message number 12")).isEmpty());
    client.screenshot(QStringLiteral("chat-05-typed-at-full-speed"));
    // Comparing whole lists catches a lost, doubled, swapped or glued message alike.
    EXPECT_EQ(sim.deliveries(), texts);

    // Quitting first lets the client finish with the store before it is read; that reader does not
    // wait for locks.
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    EXPECT_EQ(storedOutgoingTexts(profile.documents.filePath(QStringLiteral("PelluneIM.sql"))), texts);
}

// The same kind of message is sent to two chats: the one on screen must show it as a balloon, the
// other must count it in a badge.
TEST_F(ChatRoadTest, AnswersShowAsBalloonsOrAsAnUnreadBadgeAndTheChatKeepsThemForTheNextStart)
{
    ASSERT_TRUE(addAccountByProgram(kAccount, QStringLiteral("secret")));
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); })) << "not signed on at launch";
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Ann")));
    // The buddy list already shows one "Ann", so only a second label tells that the chat has
    // opened.
    ASSERT_TRUE(ptest::waitUntil([&] { return client.labels().count(QStringLiteral("Ann")) >= 2; }))
        << "Ann's chat opens";
    client.screenshot(QStringLiteral("chat-10-opened"));

    // Ann answers in the chat on screen; Ben writes in one that is not.
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 ann@jabber.example Hi there").arg(kAccount)),
              QStringLiteral("ok"));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hi there")).isEmpty()) << "the answer's balloon";
    ASSERT_EQ(sim.ask(QStringLiteral("message %1 ben@jabber.example Lunch?").arg(kAccount)),
              QStringLiteral("ok"));
    // Waits for the value as well as the badge, so one found before its count reads "1" is not
    // taken.
    const QJsonObject badge = client.waitFor(QStringLiteral("find unreadBadge"), [](const QJsonObject& v) {
        return v.value(QStringLiteral("found")).toBool() &&
               v.value(QStringLiteral("value")).toString() == QLatin1String("1");
    });
    ASSERT_FALSE(badge.isEmpty()) << "no unread badge of one in the chat list";
    // Some row that says Ben holds the badge at its height.
    const double badgeMiddle =
        badge.value(QStringLiteral("y")).toDouble() + badge.value(QStringLiteral("h")).toDouble() / 2;
    // More than one row may say Ben, and one match is enough. The 20 of slack covers a badge
    // beside the name: a badge at y 100 with height 16 has its middle at 108, which fits a name at
    // y 95 with height 18 (75 to 133) but not one at y 200 (from 180).
    bool onBensRow = false;
    for (const QJsonValue& v :
         client.ask(QStringLiteral("labels")).value(QStringLiteral("labels")).toArray()) {
        const QJsonObject row = v.toObject();
        const double top = row.value(QStringLiteral("y")).toDouble();
        if (row.value(QStringLiteral("text")).toString() == QLatin1String("Ben") && top - 20 < badgeMiddle &&
            badgeMiddle < top + row.value(QStringLiteral("h")).toDouble() + 20)
            onBensRow = true;
    }
    EXPECT_TRUE(onBensRow) << "the badge is not on Ben's chat";
    client.screenshot(QStringLiteral("chat-11-answer-and-unread-badge"));

    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }));
    EXPECT_EQ(sim.count(QStringLiteral("signon")), 1) << "re-attached";
    ASSERT_TRUE(client.clickLabel(QStringLiteral("Ann")));
    EXPECT_FALSE(client.waitForLabel(QStringLiteral("Hi there")).isEmpty()) << "the chat's history";
    client.screenshot(QStringLiteral("chat-12-history"));
}

// The texts of the incoming messages in the store file that begin with the prefix, in the order
// they were stored.
QStringList storedIncomingTexts(const QString& database, const QString& prefix)
{
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Message FROM Message WHERE Outgoing = 0 ORDER BY MessageID", -1,
                               &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const QString text =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                // The match is literal and case-sensitive. Callers end the prefix with a space, so
                // it matches as a whole word.
                if (text.startsWith(prefix))
                    out << text;
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
}

// Runs two rounds of 3000 messages under different prefixes, so that the store can be checked for
// each round separately after the client has quit.
TEST_F(ChatRoadTest, AFloodAndABacklogAreStoredWholeInOrderAndTheLastShowsStillInTheOpenChat)
{
    ASSERT_TRUE(openAnn());
    // The timing of the main loop's events is on from here.
    EXPECT_GE(client.longestEventMs(), 0);
    constexpr int kCount = 3000;
    // The reply holds fields parted by spaces, and this takes the first. An unreadable reply turns
    // into 0, which only keeps the wait going.
    const auto acked = [&] {
        return sim.ask(QStringLiteral("acked ") + kAccount).section(QLatin1Char(' '), 0, 0).toInt();
    };
    for (const auto& [prefix, perSecond] : {std::pair{QStringLiteral("flood"), 20000}, std::pair{QStringLiteral("queued"), 0}}) {
        SCOPED_TRACE(prefix.toStdString());
        // The second field, read before the flood is asked for, is the base to count from: with 5
        // there, the wait below ends at 3005.
        const int before = sim.ask(QStringLiteral("acked ") + kAccount).section(QLatin1Char(' '), 1, 1).toInt();
        // From Ann and Ben in turn, the last from Ann, whose chat is open.
        ASSERT_EQ(sim.ask(QStringLiteral("flood %1 2 %2 %3 %4").arg(kAccount).arg(kCount).arg(perSecond).arg(prefix)),
                  QStringLiteral("ok"));
        EXPECT_TRUE(ptest::waitUntil([&] { return acked() >= before + kCount; }, std::chrono::seconds(120)))
            << "the listen acknowledges every message once it is stored";
        // Texts are numbered from 0, so the last of 3000 is "flood 2999" or "queued 2999".
        EXPECT_FALSE(client.waitForLabel(QStringLiteral("%1 %2").arg(prefix).arg(kCount - 1)).isEmpty())
            << "the last balloon on screen and still";
    }
    const double longest = client.longestEventMs();
    EXPECT_GE(longest, 0) << "the driver tells the longest event";
    client.screenshot(QStringLiteral("chat-30-after-a-flood"));
    EXPECT_EQ(client.quitByClosingTheWindow(), 0);
    for (const QString& prefix : {QStringLiteral("flood"), QStringLiteral("queued")}) {
        QStringList expected;
        for (int i = 0; i < kCount; ++i)
            expected << QStringLiteral("%1 %2").arg(prefix).arg(i);
        EXPECT_EQ(storedIncomingTexts(profile.documents.filePath(QStringLiteral("PelluneIM.sql")), prefix + ' '),
                  expected)
            << "each stored once, in the order they came";
    }
}

// The message is typed with no server to take it, and must go out by itself once a server answers
// again.
TEST_F(ChatRoadTest, AMessageTypedWhileTheServerIsDownIsDeliveredOnceItIsBack)
{
    ASSERT_TRUE(openAnn());
    // Remembered before the kill, so the new simulator can listen where the client will look for
    // it.
    const quint16 port = sim.port();
    sim.kill();
    ASSERT_NO_FATAL_FAILURE(typeIntoTheInput(QStringLiteral("Still there?")));
    ASSERT_TRUE(client.key(QStringLiteral("Return")));
    ASSERT_TRUE(sim.start(scenarioPath(), port));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.delivered(QStringLiteral("Still there?")) == 1; },
                                 std::chrono::milliseconds(120000)));
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.listening(kAccount); }));
    // Checked again once the account is listening, to catch a second copy sent while the client
    // was signing on.
    EXPECT_EQ(sim.delivered(QStringLiteral("Still there?")), 1) << "delivered once";
}

} // namespace
