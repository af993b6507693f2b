/*
 * Checks how a mail is handed to the desktop's mail program, what the user is offered when that
 * fails, and how attachment files are stored and copied. A recording program stands in for the
 * real one and keeps the arguments of each call, or is made absent. A failed hand-over runs
 * through a chain of steps: the answer to the caller, an alert, a save dialog, and a second alert
 * that names the saved file. The tests without a window check the attachment folder and the copy
 * step on their own.
 */
#include "../platform_ui/ControllerTestSupport.h"

#include "platform/mail/MailAttachmentFolder.h"
#include "platform/mail/MailComposition.h"
#include "platform/mail/MailFailureOffer.h"

#include "AlertAnswering.h"
#include "FileDialogs.h"
#include "RecordingMailProgram.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <optional>

namespace {

// What the completion callback delivered: whether the mail program took the mail, and if not, why.
struct Outcome {
    bool opened = false;
    QString reason;
};

class MailCompositionTest : public ctest::WindowTest {
protected:
    // Hands the mail over and waits for the answer.
    std::optional<Outcome> send(const MailComposition& mail, bool present = true)
    {
        // Stays empty until the callback runs, so a caller can tell a missing answer from a failed
        // hand-over.
        std::optional<Outcome> outcome;
        const auto done = [&outcome](bool opened, const QString& reason) {
            outcome = Outcome{opened, reason};
        };
        // present() also shows the user an alert on failure, while start() reports through the
        // callback and nothing else.
        if (present)
            mail.present(done);
        else
            mail.start(done);
        // An ASSERT cannot be used in a function that returns a value. A timeout is recorded here,
        // and the callers stop on the empty result.
        EXPECT_TRUE(ptest::waitUntil([&] { return outcome.has_value(); }));
        settle();
        return outcome;
    }
};

} // namespace

TEST_F(MailCompositionTest, EveryValueReachesTheProgramAsOneArgumentAndNoneAsAnOption)
{
    ptest::RecordingMailProgram program;
    ASSERT_TRUE(MailComposition::canSendMail());
    struct Case {
        const char* name;
        QStringList recipients;
        QString subject;
        QString body;
        QStringList attachments;
        // The exact argument list, in order: --utf8, then subject, body and attachments, each
        // behind its option, then the recipients. Empty values leave out their option too, so an
        // empty mail comes down to --utf8 alone.
        QStringList expected;
    };
    // Written once, ahead of the table, because the same path is both an input and part of the
    // expected arguments.
    const QString file = MailAttachmentFolder::write(QStringLiteral("chat.txt"), "log");
    const Case cases[] = {
        {"subject and file only",
         {},
         QStringLiteral("Chat: Ann, 4 March 2023"),
         QString(),
         {file},
         {QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("Chat: Ann, 4 March 2023"),
          QStringLiteral("--attach"), file}},
        {"everything",
         {QStringLiteral("support@pellune.example")},
         QStringLiteral("Hi"),
         QStringLiteral("Line one\nLine two"),
         {},
         {QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("Hi"),
          QStringLiteral("--body"), QStringLiteral("Line one\nLine two"),
          QStringLiteral("support@pellune.example")}},
        // Shell syntax and option-like values stay plain text; a recipient that reads as an option
        // is left out.
        {"hostile values",
         {QStringLiteral("--attach=/etc/passwd")},
         QStringLiteral("--attach /etc/passwd"),
         QStringLiteral("$(rm -rf ~); `id` | cat"),
         {},
         {QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("--attach /etc/passwd"),
          QStringLiteral("--body"), QStringLiteral("$(rm -rf ~); `id` | cat")}},
        {"nothing", {}, QString(), QString(), {}, {QStringLiteral("--utf8")}},
    };
    for (const Case& c : cases) {
        MailComposition mail;
        mail.setToRecipients(c.recipients);
        mail.setSubject(c.subject);
        mail.setMessageBody(c.body);
        for (const QString& path : c.attachments)
            mail.addAttachment(path);
        // The list is checked twice: here as the mail builds it, and below as the program received
        // it. A difference between the two would point at the launch, for example a shell
        // splitting or expanding a value.
        EXPECT_EQ(mail.arguments(), c.expected) << c.name;
        const auto outcome = send(mail);
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_TRUE(outcome->opened) << c.name;
        // Stops the test before last() is called on an empty list.
        ASSERT_FALSE(program.calls().isEmpty()) << c.name;
        // The recorder keeps the calls of earlier cases as well, so the newest one belongs to this
        // case.
        EXPECT_EQ(program.calls().last(), c.expected) << c.name;
        EXPECT_EQ(ptest::showingAlert(), nullptr) << c.name;
    }
}

TEST_F(MailCompositionTest, AFailedHandOverOffersToSaveTheFileAndSaysWhereItWent)
{
    ptest::RecordingMailProgram program;
    program.setExitCode(3);
    const QString file = MailAttachmentFolder::write(QStringLiteral("chat.txt"), "the whole chat\n");
    MailComposition mail;
    mail.setSubject(QStringLiteral("Chat: Ann"));
    mail.addAttachment(file);
    const auto outcome = send(mail);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->opened);
    // xdg-email's 3: a tool it needs is missing, said in words and not as a number.
    EXPECT_EQ(outcome->reason, QStringLiteral("no mail program is set up on this computer"));

    AlertView* alert = ptest::showingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Unable to Open Mail"));
    // The alert has to carry the same reason the caller got, so the two cannot drift apart.
    EXPECT_TRUE(alert->message().contains(outcome->reason)) << alert->message().toStdString();
    EXPECT_FALSE(alert->message().contains(QLatin1String("(3)"))) << alert->message().toStdString();
    EXPECT_TRUE(alert->message().contains(QLatin1String("save the file"))) << alert->message().toStdString();
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Save File...")));
    QFileDialog* dialog = nullptr;
    // The dialog appears some time after the alert is answered. The condition stores the pointer
    // as it polls, so it is set once the wait succeeds.
    ASSERT_TRUE(ptest::waitUntil([&] { return (dialog = ptest::shownFileDialog()) != nullptr; }));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);

    // The user types a name for the file in the folder the dialog shows and presses Return.
    EXPECT_EQ(dialog->directory(), QDir(QDir::homePath())) << "no documents folder here";
    const QString destination = dialog->directory().filePath(QStringLiteral("saved-chat.txt"));
    // This is the object name Qt gives the name field in its own file dialog. A native dialog has
    // no such child widget.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("chat.txt")) << "the file's own name is offered";
    ASSERT_TRUE(ptest::typeIntoFileDialog(QStringLiteral("saved-chat.txt")));
    ASSERT_TRUE(ptest::waitUntil([&] { return QFileInfo::exists(destination); }));
    EXPECT_EQ(ptest::readFile(destination), QByteArray("the whole chat\n"));
    // The save is confirmed by a new alert, which may come after the file already exists, hence a
    // wait of its own.
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("File Saved"));
    EXPECT_TRUE(ptest::showingAlert()->message().contains(destination));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    // Saving copies the attachment and does not move it.
    EXPECT_TRUE(QFileInfo::exists(file)) << "the mailed file stays for the client's run";
}

TEST_F(MailCompositionTest, WithoutTheProgramTheUserIsToldAndAMailWithoutFileOffersNothingToSave)
{
    // Takes the mail program away for this test, so that canSendMail() turns false.
    ptest::RecordingMailProgram::Absent absent;
    EXPECT_FALSE(MailComposition::canSendMail());
    MailComposition mail;
    mail.setSubject(QStringLiteral("Hi"));
    // The mail is presented although canSendMail() said no: the missing program must still end in
    // an answer and an alert, not in silence.
    const auto outcome = send(mail);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->opened);
    AlertView* alert = ptest::showingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->message().contains(QLatin1String("xdg-email"))) << alert->message().toStdString();
    // A single button means that no save is offered, since this mail has no attachment that could
    // be saved.
    EXPECT_EQ(alert->numberOfButtons(), 1);
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));

    // start() alone tells nobody but the caller.
    EXPECT_TRUE(send(mail, false).has_value());
    EXPECT_EQ(ptest::showingAlert(), nullptr);
}

TEST(MailAttachmentFolderTest, FilesAreTheOwnersAloneEachInAFolderOfItsOwnAndKeptInside)
{
    const QString root = MailAttachmentFolder::path();
    ASSERT_FALSE(root.isEmpty());
    // Masks out the owner's bits and expects none of the rest, so group and others can neither
    // list, enter nor change the folder.
    EXPECT_EQ(QFileInfo(root).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    const QString first = MailAttachmentFolder::write(QStringLiteral("chat.txt"), "one");
    const QString second = MailAttachmentFolder::write(QStringLiteral("chat.txt"), "two");
    // Both files keep the name chat.txt that the recipient will see, so the paths can differ only
    // in their folders. A second mail therefore does not overwrite the file of the first.
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("chat.txt"));
    EXPECT_EQ(ptest::readFile(first), QByteArray("one"));
    EXPECT_EQ(ptest::readFile(second), QByteArray("two"));
    EXPECT_EQ(QFileInfo(first).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // Names that climb out, name a folder, are empty or are absolute. Each must still give a
    // usable file and not an error.
    for (const char* name : {"../../escape.txt", "..", "", "/etc/passwd"}) {
        const QString path = MailAttachmentFolder::write(QString::fromLatin1(name), "x");
        ASSERT_FALSE(path.isEmpty()) << name;
        // The canonical path resolves links and dot-dot parts, and is empty for a file that does
        // not exist, so this also proves that the file was written. The added slash keeps a
        // neighbour whose name merely begins like the root from matching.
        EXPECT_TRUE(QFileInfo(path).canonicalFilePath().startsWith(QFileInfo(root).canonicalFilePath() + '/'))
            << name << " went to " << path.toStdString();
    }
}

TEST(MailFailureOfferTest, ACopyThatCannotBeWrittenLeavesTheDestinationAsItWas)
{
    const QString from = MailAttachmentFolder::write(QStringLiteral("chat.txt"), "new");
    const QString to = QDir(ptest::testHome()).filePath(QStringLiteral("kept.txt"));
    // Puts old content in place first, so that a copy which empties the destination before reading
    // its source would show.
    ptest::writeFile(to, "old");
    QString reason;
    EXPECT_FALSE(
        MailFailureOffer::copyFile(QDir(ptest::testHome()).filePath(QStringLiteral("missing")), to, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(ptest::readFile(to), QByteArray("old"));
    // Here the source is fine and the destination's folder is missing, so the failure comes from
    // the writing side.
    EXPECT_FALSE(MailFailureOffer::copyFile(from, QStringLiteral("/nonexistent-folder/x.txt"), &reason));
    // An existing file is replaced, which plain QFile::copy refuses to do.
    EXPECT_TRUE(MailFailureOffer::copyFile(from, to, &reason));
    EXPECT_EQ(ptest::readFile(to), QByteArray("new"));
}
