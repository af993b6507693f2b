// The about screen over the running client: its rows, and what each action hands to the user's
// mail program, web browser or the relay server.

#include "../shell/DelegateTestSupport.h"

#include "foundation/PelluneParams.h"
#include "platform/net/Reachability.h"
#include "platform/net/ReachabilityProvider.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "settings/AboutController.h"
#include "settings/MoreController.h"
#include "shell/ActionCell.h"
#include "shell/LabelNameValueCell.h"

#include "AboutScreenSupport.h"
#include "AlertAnswering.h"
#include "HandedNavigator.h"
#include "RecordingMailProgram.h"
#include "ScreenClicks.h"

#include <QDesktopServices>
#include <QSysInfo>
#include <QTest>
#include <QUrl>

namespace {

using namespace dtest;

// Stands in for the desktop's web browser: every address it was asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Qt keeps URL handlers for the whole process, so from here on openUrl calls for both schemes
    // end in this object. Qt finds the method by the name "open", so the slot must keep that name
    // and its QUrl parameter.
    UrlCatcher()
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Gives both schemes back, so that later tests do not reach a handler that is gone.
    ~UrlCatcher() override
    {
        for (const char* scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// The network as the test says: the relay server's host cannot be reached.
class Unreachable : public ReachabilityProvider {
public:
    // An answer of 0 means no flag is set, the reachable one included; it is a definite answer,
    // unlike an empty optional.
    std::optional<quint32> flagsForHost(const QString&) override { return 0; }
};

class AboutTest : public DelegateTest {
protected:
    // Signs alice on through the running client first, then puts a fresh about screen in place of
    // the window's root. The tests therefore drive this controller, while sign-on state and server
    // calls come from the real delegate.
    void SetUp() override
    {
        DelegateTest::SetUp();
        seedAccounts({QStringLiteral("aim:alice")}, true);
        launch();
        ASSERT_TRUE(waitSignedOn(QStringLiteral("aim:alice")));
        window = delegate->window();
        about = std::make_shared<AboutController>(screenstest::navigatorOver(*delegate));
        nav = std::make_shared<NavigationController>(about);
        // The new root still needs a layout pass before clicks can find its rows, which settle
        // provides.
        window->setRootViewController(nav);
        settle();
    }
    // The test's own references go first, so they do not keep the screens alive past the client
    // that the base class takes down.
    void TearDown() override
    {
        nav.reset();
        about.reset();
        DelegateTest::TearDown();
    }
    // Due calls run before the layout, since they may change what has to be laid out.
    void settle()
    {
        ptest::runDueCalls();
        window->layoutIfNeeded();
    }
    void click(const View* view) { ptest::clickOn(view, std::nullopt, window); }
    ActionCell* action(const char* context) const { return atest::aboutAction(*about, context); }
    // Both halves count: the row must show the spinner and the spinner must turn. A false result
    // alone does not tell which one failed, so some tests also check that the accessory view is
    // null.
    bool spinning() const
    {
        return about->sendLogCell()->accessoryView() == about->spinnerOnSendLog() &&
               about->spinnerOnSendLog()->isAnimating();
    }

    // Borrowed from the delegate, not owned; it is valid only after launch.
    Window* window = nullptr;
    std::shared_ptr<AboutController> about;
    std::shared_ptr<NavigationController> nav;
};

} // namespace

TEST_F(AboutTest, TheRowsTellTheVersionSystemAndTheDerivedDeviceId)
{
    EXPECT_EQ(about->title(), QStringLiteral("About PelluneIM"));
    ASSERT_EQ(about->sections().size(), 3u);
    TableView* table = about->tableView();
    EXPECT_EQ(about->titleForHeaderInSection(table, 0), QStringLiteral("PelluneIM for the Linux desktop"));
    EXPECT_EQ(about->titleForHeaderInSection(table, 1), QString());
    // The expected values come from the same PelluneParams calls the client has, so this checks
    // that each row carries the right value in the right order, not what the values are.
    const struct {
        const char* key;
        const char* name;
        QString value;
    } rows[] = {{"version", "Version", PelluneParams::version()},
                {"osversion", "OS", PelluneParams::osVersion()},
                {"deviceid", "Device ID", PelluneParams::deviceId()}};
    for (int i = 0; i < 3; ++i) {
        // The cast gives null for a row of another kind, and the check below stops the test before
        // it is used.
        auto* cell = dynamic_cast<LabelNameValueCell*>(about->sections()[0][size_t(i)].get());
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->key(), QLatin1String(rows[i].key));
        EXPECT_EQ(cell->nameString(), QLatin1String(rows[i].name));
        EXPECT_EQ(cell->valueString(), rows[i].value);
        EXPECT_TRUE(cell->alignOutside());
    }
    // The machine's own id never shows; what shows is derived from it one way.
    EXPECT_FALSE(PelluneParams::deviceId().isEmpty());
    EXPECT_NE(PelluneParams::deviceId(), QString::fromLatin1(QSysInfo::machineUniqueId()));
    // With three sections, index 2 is the last; only there does the legal footer get room, while
    // section 1 stands for those without one.
    EXPECT_EQ(about->heightForFooterInSection(table, 2), 50);
    EXPECT_EQ(about->heightForFooterInSection(table, 1), 0);
    EXPECT_EQ(about->viewForFooterInSection(table, 2).get(), about->legalFooter());
    // Save answers with an empty string when no picture was written, so this also fails the test
    // if the window cannot be captured.
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("about-screen")).isEmpty());
}

TEST_F(AboutTest, ReviewAndTheWebSiteOpenInTheBrowserAndCancelOpensNothing)
{
    // The catcher must exist before the first click, or an address could go to the real browser.
    UrlCatcher browser;
    click(action("review"));
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Write a Review"));
    EXPECT_TRUE(ptest::showingAlert()->message().startsWith(
        QStringLiteral("You can write a review of this application on its product page.")));
    // The words of the alert are read with the picture.
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("about-review")).isEmpty());
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Cancel")));
    // Lets calls put off by the alert run first; otherwise a late opening would slip past the
    // check that nothing was opened.
    settle();
    EXPECT_TRUE(browser.opened.isEmpty());
    click(action("review"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Review Now")));
    settle();
    // The size is asserted before the index is used, since reading past the end of the list would
    // bring down the whole run.
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl(QStringLiteral("http://store.pellune.example/pellune-im")));

    // This action asks nothing: the address is there straight after the click, with no alert to
    // answer. The count goes from 1 to 2 because the list is never cleared.
    click(action("web"));
    ASSERT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(browser.opened[1], QUrl(QStringLiteral("http://www.pellune.example")));
}

TEST_F(AboutTest, TellingAFriendAndWritingToSupportOpenTheMailProgram)
{
    // Has to be in place before the click, like the URL catcher above. Each recorded call is the
    // argument list of one start of the mail program.
    ptest::RecordingMailProgram mail;
    click(action("tellfriend"));
    // The mail program's call is not there as soon as the click returns, so the test waits for it
    // to be recorded.
    ASSERT_TRUE(ptest::waitUntil([&] { return mail.calls().size() == 1; }));
    const QStringList friendMail = mail.calls()[0];
    EXPECT_EQ(ptest::RecordingMailProgram::option(friendMail, QStringLiteral("--subject")),
              QStringLiteral("PelluneIM for the Linux desktop"));
    EXPECT_EQ(ptest::RecordingMailProgram::option(friendMail, QStringLiteral("--body")),
              QStringLiteral("Check out this application\n\nhttp://store.pellune.example/pellune-im"));
    // The recipient, when there is one, is the last argument, as the support mail below shows.
    // Without one, the last argument is something that holds no @ sign.
    EXPECT_FALSE(friendMail.last().contains(QLatin1Char('@'))) << "no recipient";

    click(action("email"));
    ASSERT_TRUE(ptest::waitUntil([&] { return mail.calls().size() == 2; }));
    const QStringList support = mail.calls()[1];
    EXPECT_EQ(support.last(), QStringLiteral("support@pellune.example"));
    EXPECT_EQ(ptest::RecordingMailProgram::option(support, QStringLiteral("--subject")),
              QStringLiteral("iPad Support - DeviceID=%1").arg(PelluneParams::deviceId()));
    EXPECT_EQ(ptest::showingAlert(), nullptr);
}

TEST_F(AboutTest, TheLogGoesOnlyOnceTheUserAgreedToWhatItHolds)
{
    click(action("sendlog"));
    AlertView* question = ptest::showingAlert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("Send Application Log?"));
    // The question has to name what the log holds before the user agrees; these are the phrases
    // that must survive any rewording.
    for (const char* said : {"accounts", "contacts", "texts of your messages", "never a password"})
        EXPECT_TRUE(question->message().contains(QLatin1String(said))) << said;
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("about-send-log-question")).isEmpty());
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Cancel")));
    settle();
    EXPECT_FALSE(spinning());
    EXPECT_EQ(ptest::showingAlert(), nullptr);
    // The calls due at settle have run; a second round catches those which they in turn put off,
    // so a send that starts late would still be counted.
    ptest::runDueCalls();
    EXPECT_EQ(sim.callCount(QStringLiteral("emaillog")), 0);

    click(action("sendlog"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Send")));
    // Checked with no wait in between: the spinner has to start while the alert's answer is
    // handled, not when the server reacts.
    EXPECT_TRUE(spinning());
    ASSERT_TRUE(ptest::waitUntil([&] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Log Sent"));
    EXPECT_FALSE(spinning());
    // The count runs over the whole test, so 1 also confirms that the cancelled round sent
    // nothing.
    EXPECT_EQ(sim.callCount(QStringLiteral("emaillog")), 1);
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));

    // The server refuses it: the screen says the log did not go.
    sim.answerCode(QStringLiteral("emaillog"), 500);
    click(action("sendlog"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Send")));
    // The earlier alert was answered, so whatever shows now belongs to this send.
    ASSERT_TRUE(ptest::waitUntil([&] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Log Not Sent"));
    EXPECT_FALSE(spinning());
    EXPECT_FALSE(Screenshot::save(*window, QStringLiteral("about-send-log-failed")).isEmpty());
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    settle();
    EXPECT_EQ(ptest::showingAlert(), nullptr) << "told once";
}

TEST_F(AboutTest, SendingTheLogSpinsUntilTheServerAnswersAndTheLogHoldsNoSecrets)
{
    // Holds the server's answer back, so that the spinner can be observed and the second tap lands
    // while the first send is still out.
    sim.delayAnswer(QStringLiteral("emaillog"), 300, 2);
    click(action("sendlog"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Send")));
    EXPECT_TRUE(spinning());
    // A second tap while the first runs sends again; the first answer stops the spinner.
    click(action("sendlog"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Send")));
    // Both sends must have reached the server before the spinner is watched, or the first answer
    // could end the wait with the second send not yet counted.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("emaillog")) == 2; }));
    ASSERT_TRUE(ptest::waitUntil([&] { return !spinning(); }));
    // The spinner has to be taken off the row, not merely stopped.
    EXPECT_EQ(about->sendLogCell()->accessoryView(), nullptr);
    // Each send tells its end.
    for (int told = 0; told < 2; ++told) {
        // The alerts are answered one at a time; the second round passes only if the other send
        // brings an alert of its own.
        ASSERT_TRUE(ptest::waitUntil([&] { return ptest::showingAlert() != nullptr; }));
        EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Log Sent"));
        ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    }

    // This is the later of the two sends.
    const auto call = sim.lastCall(QStringLiteral("emaillog"));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->param(QStringLiteral("deviceid")), PelluneParams::deviceId());
    const QString log = call->param(QStringLiteral("log"));
    // Asserted first because an empty log would pass all the absence checks that follow.
    ASSERT_TRUE(log.contains(QStringLiteral("aim:alice"))) << "the log of this run";
    EXPECT_FALSE(log.contains(QStringLiteral("secret"))) << "no password";
    // An empty token cannot make this pass by accident: every string contains the empty one, so
    // the check would fail.
    EXPECT_FALSE(log.contains(sim.lastSessionToken())) << "no session token";
    static const QRegularExpression query(QStringLiteral("https?://[^\\s]*\\?"));
    EXPECT_FALSE(log.contains(query)) << "no address with its query";
}

TEST_F(AboutTest, WithoutCoverageTheErrorShowsAtOnceAndNoSpinner)
{
    // The provider is static state of Reachability, so it outlives this test's objects unless it
    // is taken out again below.
    Reachability::setProvider(std::make_shared<Unreachable>());
    // Compared with the count at the end, so calls made earlier would not matter.
    const int before = sim.callCount(QStringLiteral("emaillog"));
    click(action("sendlog"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Send")));
    // No waitUntil here, unlike in the tests with a server: the error must show during the
    // handling of the answer itself.
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Unable to complete request"));
    EXPECT_FALSE(spinning());
    EXPECT_EQ(about->sendLogCell()->accessoryView(), nullptr);
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    Reachability::setProvider(nullptr);
    // The unchanged count shows that the request was stopped in the client and never reached the
    // simulator.
    EXPECT_EQ(sim.callCount(QStringLiteral("emaillog")), before);
}

TEST_F(AboutTest, TheListOfMoreScreensPushesTheOneTapped)
{
    auto first = std::make_shared<ViewController>();
    first->setTitle(QStringLiteral("Favorites"));
    auto second = std::make_shared<ViewController>();
    second->setTitle(QStringLiteral("Threads"));
    // Starts with one entry so that the list can grow while its table is on screen.
    auto more = std::make_shared<MoreController>(std::vector<std::shared_ptr<ViewController>>{first});
    nav->pushViewController(more, false);
    settle();
    TableView* table = more->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    more->setSubControllers({first, second});
    // Read without settle in between, so setSubControllers itself has to make the table count its
    // rows again.
    ASSERT_EQ(table->numberOfRowsInSection(0), 2) << "reloaded while it shows";
    // Row 1 is the entry just added, which makes this also a check that the new row got a cell.
    TableViewCell* row = table->cellForRowAtIndexPath(IndexPath::forRow(1, 0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->textLabel()->text(), QStringLiteral("Threads"));
    EXPECT_EQ(row->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(1, 0)).height(), 48);
    click(row);
    // Rows follow the order of the list given last: row 0 is first, row 1 is second.
    EXPECT_EQ(nav->topViewController(), second.get());
    // Going back must take off one screen only, ending at the list and not at the about screen
    // beneath it.
    click(nav->navigationBar()->backButton());
    EXPECT_EQ(nav->topViewController(), more.get());
}

#include "AboutTest.moc"
