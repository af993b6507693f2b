// A chat's whole history mailed as a file, over the running client's real store: written on a
// thread of its own while the chat goes on, handed to the mail program when done.

#include "../shell/DelegateTestSupport.h"

#include "chat/EmailChatLogController.h"
#include "model/Chat.h"
#include "model/FileTransfer.h"
#include "model/InstantMessage.h"
#include "platform/mail/MailAttachmentFolder.h"

#include "AlertAnswering.h"
#include "RecordingMailProgram.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

namespace {

using namespace dtest;

constexpr int kHistory = 100000;

class EmailChatLogTest : public DelegateTest {
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        // The log level of everyday use: the log itself stays out of the way.
        setPreference(QStringLiteral("logLevel"), QStringLiteral("3"));
        seedAccounts({QStringLiteral("aim:alice")}, false);
        launch();
        alice = user().existingUserAccountFromKey(QStringLiteral("aim:alice"));
        ASSERT_NE(alice, nullptr);
        chat = user().chatFromBuddyAccountAndCreateIfNotExists(
            user().buddyAccountByHandle(QStringLiteral("bob"), alice, true));
        ASSERT_NE(chat, nullptr);
        ptest::runDueCalls();
        ASSERT_NE(chat->chatID(), 0);
    }
    void TearDown() override
    {
        EmailChatLogController::stopAll();
        chat.reset();
        DelegateTest::TearDown();
    }

    std::shared_ptr<InstantMessage> incoming(const QString& text, const QDateTime& at)
    {
        auto m =
            InstantMessage::initWithUserAccount(alice, QStringLiteral("bob"), QString(), false, at, text);
        m->setLocalTime(at);
        m->setChatID(chat->chatID());
        return m;
    }
    // Rows as an earlier run left them, "message 0" to "message N-1", a minute apart, every
    // tenth one outgoing; the chat counts them as the store does.
    void storeHistory(int count)
    {
        sqlite3* db = SQL::persistence()->connection();
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(db,
                               "INSERT INTO Message (MessageID,ChatID,Username,Outgoing,ServerTime,LocalTime,"
                               "ErrorCode,Message,IsFile) VALUES (?,?,?,?,?,?,0,?,0)",
                               -1, &insert, nullptr),
            SQLITE_OK);
        const qint64 start = 1700000000;
        for (int i = 0; i < count; ++i) {
            const QByteArray text = QStringLiteral("message %1").arg(i).toUtf8();
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_int(insert, 2, chat->chatID());
            sqlite3_bind_text(insert, 3, "bob", -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 4, i % 10 == 0 ? 1 : 0);
            sqlite3_bind_double(insert, 5, double(start + 60 * i));
            sqlite3_bind_double(insert, 6, double(start + 60 * i));
            sqlite3_bind_text(insert, 7, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        chat->lazyLoadWithMessageCount(count);
        chat->setFirstMessageID(1);
        chat->setLastMessageID(count);
    }
    // The mail program's next call once the log is written; none when it never came.
    std::optional<QStringList> mailed(ptest::RecordingMailProgram& mail, int before)
    {
        if (!ptest::waitUntil([&] { return mail.calls().size() > before; }))
            return std::nullopt;
        return mail.calls().at(before);
    }

    std::shared_ptr<UserAccount> alice;
    std::shared_ptr<Chat> chat;
};

} // namespace

TEST_F(EmailChatLogTest, AHundredThousandMessagesAreMailedOnceEachWhileTheChatGoesOn)
{
    storeHistory(kHistory);
    ptest::RecordingMailProgram mail;
    EmailChatLogController::launchWithChat(chat);
    EXPECT_EQ(EmailChatLogController::runningJobs(), 1) << "launched and returned";

    // Messages keep arriving and are stored while the log is written.
    int arrived = 0;
    const QDateTime later = QDateTime::currentDateTime();
    while (EmailChatLogController::runningJobs() > 0 && arrived < 5000) {
        chat->addMessage(incoming(QStringLiteral("arriving %1").arg(arrived), later.addSecs(arrived)));
        ++arrived;
        ptest::spin(std::chrono::milliseconds(1));
    }
    const auto call = mailed(mail, 0);
    ASSERT_TRUE(call.has_value());
    EXPECT_GT(arrived, 0);
    EXPECT_EQ(ptest::RecordingMailProgram::option(*call, QStringLiteral("--subject")),
              chat->chatHeadingAsText());
    EXPECT_EQ(ptest::RecordingMailProgram::option(*call, QStringLiteral("--body")), QString()) << "no body";
    const QString file = ptest::RecordingMailProgram::option(*call, QStringLiteral("--attach"));
    const QFileInfo info(file);
    EXPECT_EQ(info.fileName(), QStringLiteral("chat.txt"));
    EXPECT_TRUE(
        info.canonicalFilePath().startsWith(QFileInfo(MailAttachmentFolder::path()).canonicalFilePath()));
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    // Every stored message once, in order; the later ones are for the next log.
    const QString text = QString::fromUtf8(ptest::readFile(file));
    static const QRegularExpression line(QStringLiteral("^(alice|bob) \\([^)]*\\): message (\\d+)$"),
                                         QRegularExpression::MultilineOption);
    std::vector<int> seen(kHistory, 0);
    int expected = 0;
    bool inOrder = true;
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int n = m.captured(2).toInt();
        ASSERT_LT(n, kHistory);
        ++seen[size_t(n)];
        inOrder = inOrder && n == expected++;
        EXPECT_EQ(m.captured(1), n % 10 == 0 ? QStringLiteral("alice") : QStringLiteral("bob")) << n;
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kHistory) << "each once";
    EXPECT_FALSE(text.contains(QStringLiteral("arriving"))) << "arrived after the log began";
    // And a date line for each day they span.
    QSet<QDate> days;
    for (int i = 0; i < kHistory; ++i)
        days.insert(QDateTime::fromSecsSinceEpoch(1700000000 + 60 * qint64(i)).date());
    EXPECT_EQ(text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts).size(), kHistory + days.size());

    // The chat was never paged in for it: the transcript's window stays what it was.
    EXPECT_LT(chat->loadedMessages().size(), 6000);
    EXPECT_EQ(chat->messageCount(), kHistory + arrived);
    EXPECT_EQ(EmailChatLogController::runningJobs(), 0);
}

TEST_F(EmailChatLogTest, AnEmptyChatAndAFileMessageAreLoggedAsTheChatTellsThem)
{
    ptest::RecordingMailProgram mail;
    EmailChatLogController::launchWithChat(chat);
    auto call = mailed(mail, 0);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(ptest::RecordingMailProgram::option(*call, QStringLiteral("--subject")),
              QStringLiteral("Chat: bob, EMPTY"));
    EXPECT_EQ(ptest::readFile(ptest::RecordingMailProgram::option(*call, QStringLiteral("--attach"))),
              QByteArray());

    // A message that failed is left out; a file offer describes itself.
    const QDateTime at(QDate(2023, 3, 4), QTime(10, 0, 0));
    chat->addMessage(incoming(QStringLiteral("hello"), at));
    auto failed = incoming(QStringLiteral("bounced"), at.addSecs(30));
    failed->setError(5, QStringLiteral("not delivered"));
    chat->addMessage(failed);
    chat->receiveFileRequest(QStringLiteral("notes.txt"), 100, QStringLiteral("tk1"), QStringLiteral("here"));
    EmailChatLogController::launchWithChat(chat);
    call = mailed(mail, 1);
    ASSERT_TRUE(call.has_value());
    const QString text = QString::fromUtf8(
        ptest::readFile(ptest::RecordingMailProgram::option(*call, QStringLiteral("--attach"))));
    EXPECT_TRUE(text.contains(QStringLiteral("): hello\n\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("bounced")));
    EXPECT_TRUE(text.contains(QStringLiteral("): File: notes.txt (Incoming request... 100 bytes)\n]")))
        << text.toStdString();
    EXPECT_TRUE(ptest::RecordingMailProgram::option(*call, QStringLiteral("--subject"))
                    .startsWith(QStringLiteral("Chat: bob, ")));
}

TEST_F(EmailChatLogTest, AStoreThatCannotBeReadIsShownAndNothingIsMailed)
{
    storeHistory(10);
    ptest::RecordingMailProgram mail;
    // Another file takes the store's place, as a broken copy would; the client's own connection
    // goes on with the file it has open.
    const QString broken = Persistence::databasePath() + QStringLiteral(".broken");
    ptest::writeFile(broken, QByteArray(4096, 'x'));
    ASSERT_EQ(std::rename(QFile::encodeName(broken).constData(),
                          QFile::encodeName(Persistence::databasePath()).constData()),
              0);
    EmailChatLogController::launchWithChat(chat);
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Unable to complete request"));
    EXPECT_TRUE(
        ptest::showingAlert()->message().contains(QStringLiteral("The chat log could not be written")));
    EXPECT_TRUE(logText().contains(QStringLiteral("prepare email chat error")));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    EXPECT_EQ(EmailChatLogController::runningJobs(), 0);
    EXPECT_TRUE(mail.calls().isEmpty());
}

TEST_F(EmailChatLogTest, QuittingEndsTheJobAndNothingIsMailedAfterwards)
{
    storeHistory(kHistory);
    ptest::RecordingMailProgram mail;
    EmailChatLogController::launchWithChat(chat);
    EmailChatLogController::stopAll();
    EXPECT_EQ(EmailChatLogController::runningJobs(), 0);
    // Whatever was on its way to the main thread finds no job and goes nowhere.
    ptest::runDueCalls();
    EXPECT_TRUE(mail.calls().isEmpty());
}
