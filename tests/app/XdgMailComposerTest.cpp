/*
 * Sends mail by the two routes the application offers, opening a mailto link and calling emailTo()
 * with data, and reads the arguments that a recording mail program received. Calls arrive with a
 * delay, so each step waits for the count to grow before it looks at the newest one.
 */
#include "app/XdgMailComposer.h"
#include "app/PelluneApplication.h"

#include "RecordingMailProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QUrl>

// A link in a message and a mail with data both reach the user's mail program, the data as a
// file of its name.
TEST(XdgMailComposerTest, MailtoLinksAndAttachedDataReachTheMailProgram)
{
    ptest::RecordingMailProgram program;
    XdgMailComposer composer;
    PelluneApplication* app = PelluneApplication::instance();
    app->setMailComposer(&composer);
    EXPECT_TRUE(app->openURL(
        QUrl(QStringLiteral("mailto:ann@example.com?subject=Hello%20there&attach=/etc/passwd"))));
    ASSERT_TRUE(ptest::waitUntil([&] { return program.calls().size() == 1; }));
    // The list is compared whole, so the link's attach part would show up as an extra argument.
    // The %20 in the subject arrives decoded as a space.
    EXPECT_EQ(program.calls().at(0),
              (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"),
                           QStringLiteral("Hello there"), QStringLiteral("ann@example.com")}))
        << "only the recipient, subject and body of a link are taken";

    app->emailTo(QString(), QStringLiteral("Log"), QString(), "the log", QStringLiteral("text/plain"),
                 QStringLiteral("chat.txt"));
    ASSERT_TRUE(ptest::waitUntil([&] { return program.calls().size() == 2; }));
    const QString file =
        ptest::RecordingMailProgram::option(program.calls().at(1), QStringLiteral("--attach"));
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("chat.txt"));
    EXPECT_EQ(ptest::readFile(file), QByteArray("the log"));
    // The composer is a local variable, so the application must drop its pointer before the test
    // returns.
    app->setMailComposer(nullptr);
}
