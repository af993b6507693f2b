/*
 * Drives the account form through a launched application. The tests open the form or the list of
 * services, type, click or press keys, and then check the rows on screen, the stored accounts, the
 * alerts and the calls that reached the simulated server. An existing account is edited in a
 * pushed screen and a new one in a modal sheet, so the two are left in different ways. Many checks
 * wait first, because screens, server answers and saves finish later than the call that starts
 * them.
 */
#include "AccountScreensTestSupport.h"

#include "contacts/AccountController.h"
#include "contacts/ServiceSelectionController.h"
#include "contacts/ServiceSelectionDelegate.h"
#include "contacts/SetStatusController.h"
#include "foundation/PelluneParams.h"
#include "model/HoxaAccount.h"
#include "model/Resource.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Screenshot.h"
#include "screenkit/AccountInfoHeadingView.h"
#include "shell/Alerts.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditScreenCloser.h"
#include "shell/EditSelectionController.h"
#include "shell/EditTextController.h"
#include "shell/LabelNameValueCell.h"
#include "shell/NameValueCell.h"
#include "shell/UsernameFieldWords.h"

#include <QTest>
#include <QWindow>

namespace {

using atest::AccountScreensTest;

// Collects the names of the cells in order, so one list comparison checks both which rows exist
// and where they stand. The cast is to a reference: a cell that isn't a NameValueCell throws
// std::bad_cast and fails the test instead of being skipped.
QStringList rowNames(const std::vector<std::shared_ptr<TableViewCell>>& cells)
{
    QStringList names;
    for (const auto& cell : cells)
        names << dynamic_cast<NameValueCell&>(*cell).nameString();
    return names;
}

// Launches the application before each test. Tests get the form from openEditor or openNew and
// close it with leave. Both return a bare pointer that keeps nothing alive, so a test must not use
// it once the screen has been left, and has to check it for null first.
class AccountEditorTest : public AccountScreensTest {
protected:
    void SetUp() override
    {
        AccountScreensTest::SetUp();
        launch();
    }

    AccountController* openEditor(const std::shared_ptr<UserAccount>& account)
    {
        nav->pushViewController(AccountController::initWithAccount(account, navigator), false);
        return waitForTop<AccountController>();
    }
    // A new account has a service but no stored account yet. The form gets a navigation controller
    // of its own and is shown as a modal sheet, which is why the tests of Save and Cancel wait for
    // modalViewController to become null.
    AccountController* openNew(std::int32_t service)
    {
        delegate->launchFormSheetModalController(
            EditScreenCloser::navigationControllerPelluneStyle(
                AccountController::initAsAddAccountWithService(service, navigator)),
            list.get(), false);
        return waitForTop<AccountController>();
    }
    // Closes the form the way it was opened: a sheet from openNew is dismissed, a screen from
    // openEditor is popped together with anything above it. The settle afterwards lets work
    // started by leaving finish, and tests rely on it because they read the account right after
    // this call.
    void leave(AccountController* editor)
    {
        if (nav->modalViewController() != nullptr)
            nav->dismissModalViewController(false);
        else
            nav->popToRootViewController(false);
        settle();
        (void)editor;
    }
};

TEST_F(AccountEditorTest, EachServiceShowsItsFieldsAndTheOnlineOnlyRowsWhileOnline)
{
    struct Case {
        const char* what;
        std::int32_t service;
        QString name;
        bool online;
        QStringList primary;
        QStringList secondary;
    };
    const QStringList im{QStringLiteral("Username"), QStringLiteral("Password"),
                         QStringLiteral("Description")};
    // Google Talk shows these two rows alone, while Jabber puts Host, Port and SSL Option after
    // them. Counting from 0, SSL Option is therefore row 4 of section 1, the index path that the
    // SSL tests use.
    const QStringList xmpp{QStringLiteral("Resource"), QStringLiteral("Priority")};
    const Case cases[] = {
        {"Google Talk", ServiceGTalk, QStringLiteral("g@gmail.com"), false, im, xmpp},
        {"Jabber", ServiceJabber, QStringLiteral("j@jabber.example"), false, im,
         xmpp + QStringList{QStringLiteral("Host"), QStringLiteral("Port"), QStringLiteral("SSL Option")}},
        {"MySpace", ServiceMySpace, QStringLiteral("m@example.com"), false, im, {}},
        {"AIM offline",
         ServiceAIM,
         QStringLiteral("alice"),
         false,
         {QStringLiteral("Screenname"), QStringLiteral("Password"), QStringLiteral("Description")},
         {}},
        {"AIM online",
         ServiceAIM,
         QStringLiteral("alice"),
         true,
         {QStringLiteral("Screenname"), QStringLiteral("Password"), QStringLiteral("Description")},
         {QStringLiteral("Profile"), QStringLiteral("Privacy")}},
        {"ICQ online",
         ServiceICQ,
         QStringLiteral("1234567"),
         true,
         {QStringLiteral("ICQ Number"), QStringLiteral("Password"), QStringLiteral("Description")},
         {QStringLiteral("Display Name"), QStringLiteral("Privacy")}},
        {"MSN online",
         ServiceMSN,
         QStringLiteral("m@hotmail.example"),
         true,
         im,
         {QStringLiteral("Display Name"), QStringLiteral("Privacy")}},
        {"Yahoo! online",
         ServiceYahoo,
         QStringLiteral("heidi"),
         true,
         {QStringLiteral("Yahoo ID"), QStringLiteral("Password"), QStringLiteral("Description")},
         {QStringLiteral("Privacy")}},
        {"thread service online",
         ServiceHoxa,
         QStringLiteral("me@pellune.example"),
         true,
         im,
         {QStringLiteral("Display Name")}},
    };
    for (const Case& c : cases) {
        // Clears the accounts of the previous case. The AIM account alice comes up twice, and the
        // offline case must not share its account with the online one.
        User::resetForTesting();
        auto account = c.service == ServiceHoxa ? user().hoxaAccountFromUsername(c.name, 1, 2)
                                                : user().userIMAccountFromService(c.service, c.name);
        // The status is set before the form opens, so this checks the rows it is built with, not
        // how it reacts to a change.
        if (c.online)
            account->updateStatus(ModeAvailable, QString());
        AccountController* editor = openEditor(account);
        ASSERT_NE(editor, nullptr) << c.what;
        EXPECT_EQ(rowNames(editor->primaryCells()), c.primary) << c.what;
        EXPECT_EQ(rowNames(editor->secondaryCells()), c.secondary) << c.what;
        // Without secondary rows there is no empty second section: AIM offline gives 1 and AIM
        // online gives 2.
        EXPECT_EQ(editor->accountTable()->numberOfSections(), c.secondary.isEmpty() ? 1 : 2) << c.what;
        EXPECT_EQ(editor->usernameCell()->valueString(), account->username()) << c.what;
        EXPECT_EQ(editor->passwordCell()->enabled(), !c.online) << c.what;
        leave(editor);
    }
}

TEST_F(AccountEditorTest, ANewXmppAccountPrefillsItsResourceAndJabberStartsWithTls)
{
    AccountController* editor = openNew(ServiceJabber);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->jabberResource()->valueString(), PelluneParams::userAssignedDeviceName());
    EXPECT_EQ(editor->jabberPriority()->valueString(), QString());
    EXPECT_EQ(editor->jabberPort()->valueString(), QString());
    EXPECT_EQ(editor->legacySSL()->valueString(), QStringLiteral("TLS"));
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "nothing typed yet";
    EXPECT_TRUE(editor->headerView()->isShowingNoIcon());
    EXPECT_EQ(editor->usernameCell()->value()->placeholder(),
              UsernameFieldWords::exampleForUsername(ServiceJabber));

    // The SSL picker changes the row; it is stored when the account is saved.
    clickRow(editor->accountTable(), IndexPath::forRow(4, 1));
    auto* picker = waitForTop<EditSelectionController>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(editor->isSubviewClicked()) << "leaving for the picker does not save";
    clickRow(picker->tableView(), IndexPath::forRow(1, 0));
    ASSERT_EQ(waitForTop<AccountController>(), editor);
    EXPECT_EQ(editor->legacySSL()->valueString(), QStringLiteral("Legacy SSL"));
    EXPECT_EQ(user().userAccountCount(), 0) << "a new account is made only by Save";

    typeInto(editor->usernameCell()->value(), QStringLiteral("jo@jabber.example"));
    // The spaces are typed on purpose: the stored host checked below has none, so saving has to
    // trim the field.
    typeInto(editor->jabberHost()->value(), QStringLiteral(" talk.jabber.example "));
    typeInto(editor->jabberPort()->value(), QStringLiteral("5223"));
    typeInto(editor->passwordCell()->value(), QStringLiteral("pw"));
    clickRight(*editor);
    ASSERT_TRUE(ptest::waitUntil([&] { return nav->modalViewController() == nullptr; }));
    const auto jo = user().existingUserAccountFromKey(QStringLiteral("jabber:jo@jabber.example"));
    ASSERT_NE(jo, nullptr);
    EXPECT_EQ(jo->host(), QStringLiteral("talk.jabber.example"));
    EXPECT_EQ(jo->port(), 5223);
    EXPECT_TRUE(jo->isLegacySSL());
    // The resource was never touched, so this shows that the prefilled text is saved like typed
    // text.
    EXPECT_EQ(jo->resourceName(), PelluneParams::userAssignedDeviceName());
}

TEST_F(AccountEditorTest, TheSslRowIsReachedAndChosenWithTheKeys)
{
    AccountController* editor = openNew(ServiceJabber);
    ASSERT_NE(editor, nullptr);
    // Keys go to the window and not to a chosen widget, so Qt's focus decides who receives them,
    // as with a real keyboard.
    QWindow* keys = window->widget()->windowHandle();
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(keys, key);
        settle();
    };
    TableView* table = editor->accountTable();
    // Tab walks the fields and the form's buttons and comes to the list of its rows.
    for (int i = 0; i < 20 && !table->isFirstResponder(); ++i)
        press(Qt::Key_Tab);
    ASSERT_TRUE(table->isFirstResponder());
    // The limit of 20 presses ends the loop if the row can't be reached, and the assertion after
    // it then fails instead of the test hanging.
    for (int i = 0; i < 20 && table->indexPathForSelectedRow() != IndexPath::forRow(4, 1); ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(table->indexPathForSelectedRow(), IndexPath::forRow(4, 1)) << "the arrows come to the SSL row";
    Screenshot::save(*window, QStringLiteral("account-editor-keys-ssl-row"));
    press(Qt::Key_Return);
    auto* picker = waitForTop<EditSelectionController>();
    ASSERT_NE(picker, nullptr) << "Return opened the row";
    // Two presses and Return choose Legacy SSL, which is row 1 of the picker in the mouse test
    // above.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_EQ(waitForTop<AccountController>(), editor);
    EXPECT_EQ(editor->legacySSL()->valueString(), QStringLiteral("Legacy SSL"));
}

TEST_F(AccountEditorTest, TheHeadingFollowsWhatIsTyped)
{
    AccountController* editor = openNew(ServiceGTalk);
    ASSERT_NE(editor, nullptr);
    Label* name = editor->headerView()->displayNameLabel();
    typeInto(editor->usernameCell()->value(), QStringLiteral("Jane Doe"));
    // The heading shows the user name in lower case and without the space, while the field keeps
    // what was typed.
    EXPECT_EQ(name->text(), QStringLiteral("janedoe"));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    typeInto(editor->nicknameCell()->value(), QStringLiteral("Work chat"));
    EXPECT_EQ(name->text(), QStringLiteral("Work chat"));
    // "Work chat" has nine characters, so nine presses empty the field, which still has the focus
    // from the typing.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(name->text(), QStringLiteral("Jane Doe")) << "without a description, the user name field";
    clickView(editor->usernameCell()->value());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
}

// Walks one account through three sets of buttons. As an editable account that hasn't signed on it
// has Cancel and Save; signed on it has Log Out, and after logging out Log In. The last two states
// have no Save button, so the edits are written when the screen is popped.
TEST_F(AccountEditorTest, AnAccountOnceOnlineHasLogInAndLogOutAndIsSavedWhenLeft)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    alice->setEditable(true);
    AccountController* editor = openEditor(alice);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->navigationItem()->leftBarButtonItem()->systemItem(), BarButtonSystemItem::Cancel);
    EXPECT_EQ(editor->navigationItem()->rightBarButtonItem()->systemItem(), BarButtonSystemItem::Save);
    EXPECT_TRUE(editor->usernameCell()->enabled());
    leave(editor);

    signOn({alice});
    editor = openEditor(alice);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->navigationItem()->rightBarButtonItem()->title(), QStringLiteral("Log Out"));
    EXPECT_FALSE(editor->usernameCell()->enabled());
    clickRight(*editor);
    ASSERT_TRUE(ptest::waitUntil([&] { return !alice->online(); }));
    ASSERT_TRUE(ptest::waitUntil([&] {
        return editor->navigationItem()->rightBarButtonItem()->title() == QStringLiteral("Log In");
    })) << "the account change reached the screen";
    EXPECT_TRUE(editor->secondaryCells().empty()) << "the online rows went";
    EXPECT_TRUE(editor->passwordCell()->enabled());

    // Log In opens the status screen; coming back does not save, leaving does.
    clickRight(*editor);
    ASSERT_NE(waitForTop<SetStatusController>(), nullptr);
    nav->popViewController(false);
    ASSERT_EQ(waitForTop<AccountController>(), editor);
    // The 2 is added to the password already in the field and doesn't replace it, which the check
    // of the stored password relies on.
    typeInto(editor->passwordCell()->value(), QStringLiteral("2"));
    typeInto(editor->nicknameCell()->value(), QStringLiteral("  Alice at home  "));
    // Popping the form is what saves here, and the editor pointer must not be used from this line
    // on.
    nav->popViewController(false);
    settle();
    EXPECT_EQ(alice->password(), QStringLiteral("secret2"));
    EXPECT_EQ(alice->nickname(), QStringLiteral("Alice at home"));
    // The archives are saved shortly (the delay may be over already on a loaded machine): a new
    // launch after the save has the change.
    ASSERT_TRUE(ptest::waitUntil([&] { return !delegate->archives().isSavePending(); }));
    restart();
    // The account is looked up again by its key, because alice still points to the object of the
    // earlier launch and would say nothing about what was saved.
    const auto saved = user().existingUserAccountFromKey(QStringLiteral("aim:alice"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->nickname(), QStringLiteral("Alice at home"));
}

// The account goes online after the form was built, so the priority field is still on screen when
// the form is left. The edit is stored on the account all the same, and an alert tells the user
// so.
TEST_F(AccountEditorTest, ChangesToAnOnlineAccountsConnectionAreSavedForTheNextSignOn)
{
    auto jo = ownAccount(ServiceJabber, QStringLiteral("jo@jabber.example"));
    jo->setEditable(false);
    AccountController* editor = openEditor(jo);
    ASSERT_NE(editor, nullptr);
    typeInto(editor->jabberPriority()->value(), QStringLiteral("5"));
    jo->updateStatus(ModeAvailable, QString()); // online while the screen is open
    leave(editor);
    EXPECT_EQ(jo->priority(), 5);
    EXPECT_EQ(takeAlert().first, QStringLiteral("Changes Saved"));
}

// The port is checked when the form is left. A bad one raises an alert and leaves the stored port
// as it was. Cut to 16 bits, 70000 would become 4464, which is inside the range and would go
// unnoticed.
TEST_F(AccountEditorTest, APortOutsideItsRangeIsRefusedAndNeverWrapped)
{
    auto jo = ownAccount(ServiceJabber, QStringLiteral("jo@jabber.example"));
    jo->setPort(5222);
    AccountController* editor = openEditor(jo);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->jabberPort()->valueString(), QStringLiteral("5222"));
    clickView(editor->jabberPort()->value());
    // Selects the whole field so that the new digits replace 5222 instead of being added to it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("70000"));
    leave(editor);
    const auto [title, message] = takeAlert();
    EXPECT_EQ(title, QStringLiteral("Invalid Port"));
    EXPECT_EQ(message, QStringLiteral("The port must be a number from 1 to 65535."));
    EXPECT_EQ(jo->port(), 5222) << "not 70000 - 65536";
}

// Privacy goes to the server straight from the picker, without a Save. The test counts the
// setproperty calls to show that choosing the current value sends nothing and choosing another one
// sends a single call.
TEST_F(AccountEditorTest, PrivacyIsSentOnlyWhenItChangesAndOnlyWhileOnline)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    auto heidi = ownAccount(ServiceYahoo, QStringLiteral("heidi"));
    signOn({alice, heidi});
    AccountController* editor = openEditor(alice);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->privacyControl()->valueString(), QStringLiteral("Allow anyone"))
        << "OSCAR without a value";
    // For an online AIM account section 1 has Profile in row 0 and Privacy in row 1.
    const IndexPath privacy = IndexPath::forRow(1, 1);

    clickRow(editor->accountTable(), privacy);
    auto* picker = waitForTop<EditSelectionController>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 5);
    EXPECT_EQ(picker->selectedIndex(), IndexPath::forRow(0, 0));
    clickRow(picker->tableView(), IndexPath::forRow(0, 0));
    ASSERT_EQ(waitForTop<AccountController>(), editor);
    // A call that must not happen can't be waited for, so pending work is run first and the count
    // is read after it.
    settle();
    EXPECT_EQ(sim.callCount(QStringLiteral("setproperty")), 0) << "the value already set";

    clickRow(editor->accountTable(), privacy);
    picker = waitForTop<EditSelectionController>();
    ASSERT_NE(picker, nullptr);
    clickRow(picker->tableView(), IndexPath::forRow(1, 0));
    ASSERT_EQ(waitForTop<AccountController>(), editor);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("setproperty")) == 1; }));
    const SimCall call = *sim.lastCall(QStringLiteral("setproperty"));
    EXPECT_EQ(call.param(QStringLiteral("account")), QStringLiteral("aim:alice"));
    EXPECT_EQ(call.param(QStringLiteral("name")), QStringLiteral("privacy"));
    // Row 1 of the picker is sent as 2, so the value is not the row number. The same text is then
    // stored on the account.
    EXPECT_EQ(call.param(QStringLiteral("value")), QStringLiteral("2"));
    EXPECT_EQ(alice->extendedProperty(QStringLiteral("privacy")), QStringLiteral("2"));
    EXPECT_EQ(editor->privacyControl()->valueString(), QStringLiteral("Block everyone"));

    // Offline before the screen heard of it: the row asks to log in first.
    alice->updateStatus(ModeOffline, QString());
    clickRow(editor->accountTable(), privacy);
    EXPECT_EQ(takeAlert(), std::make_pair(QStringLiteral("Online Only"),
                                          QStringLiteral("Please log in first before editing this field")));
    EXPECT_EQ(topScreen(), editor);
    leave(editor);

    // The wording depends on the service: with nothing stored, AIM shows "Allow anyone" out of
    // five choices and Yahoo! shows "Default" out of two.
    AccountController* yahoo = openEditor(heidi);
    ASSERT_NE(yahoo, nullptr);
    EXPECT_EQ(yahoo->privacyControl()->valueString(), QStringLiteral("Default"));
    EXPECT_EQ(AccountController::privacyDisplays(*heidi),
              (QStringList{QStringLiteral("Default"), QStringLiteral("Allow buddy list only")}));
}

TEST_F(AccountEditorTest, TheProfileIsSentToTheServerAndAFailedCallKeepsTheLocalValue)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    signOn({alice});
    AccountController* editor = openEditor(alice);
    ASSERT_NE(editor, nullptr);
    clickRow(editor->accountTable(), IndexPath::forRow(0, 1));
    auto* text = waitForTop<EditTextController>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->title(), QStringLiteral("Edit Profile"));
    // The keys below go to whichever widget has the focus, so typing before the text view has it
    // would lose them or send them elsewhere.
    ASSERT_TRUE(ptest::waitUntil([&] { return text->textWidget()->isFirstResponder(); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Loves sailing"));
    clickRight(*text);
    ASSERT_EQ(waitForTop<AccountController>(), editor);
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("setproperty")) == 1; }));
    EXPECT_EQ(sim.lastCall(QStringLiteral("setproperty"))->param(QStringLiteral("value")),
              QStringLiteral("Loves sailing"));
    EXPECT_EQ(editor->aimProfile()->valueString(), QStringLiteral("Loves sailing"));

    // The session no longer has the account: the standard error, the local value set all the same.
    delegate->server()->stopServer();
    alice->updateStatus(ModeAvailable, QString());
    // Calls the form's method directly, since the failing request is tested here and not the text
    // screen. The alert has to come without undoing the new value.
    editor->callServerSetPropertyName(QStringLiteral("profile"), QStringLiteral("Gone fishing"));
    const auto [title, message] = takeAlert();
    EXPECT_EQ(title, QStringLiteral("Unable to complete request"));
    EXPECT_EQ(message, Alerts::formattedMessage(QStringLiteral("not.logged.in")));
    EXPECT_EQ(alice->extendedProperty(QStringLiteral("profile")), QStringLiteral("Gone fishing"));
}

// Tries the same call three times: for an account that isn't signed on, for one that is, and on a
// form with no account at all. The second attempt uploads; the other two end in an alert, each
// with its own title.
TEST_F(AccountEditorTest, TheOwnIconIsUploadedWithTheSpinnerRunning)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    AccountController* editor = openEditor(alice);
    ASSERT_NE(editor, nullptr);
    editor->setIconImageData(ptest::pngData(48, 48, 0xff3366cc));
    EXPECT_EQ(takeAlert().first, QStringLiteral("Unable to complete request")) << "not signed on";
    EXPECT_FALSE(editor->headerView()->spinner()->isAnimating());
    leave(editor);

    signOn({alice});
    editor = openEditor(alice);
    ASSERT_NE(editor, nullptr);
    editor->setIconImageData(ptest::pngData(48, 48, 0xff3366cc));
    // Read without settling first, because the spinner runs only until the upload is done; the
    // wait below then sees it stop.
    EXPECT_TRUE(editor->headerView()->spinner()->isAnimating());
    ASSERT_TRUE(ptest::waitUntil([&] { return !editor->headerView()->spinner()->isAnimating(); }));
    EXPECT_EQ(sim.callCount(QStringLiteral("requestsetbuddyicon")), 1);
    EXPECT_EQ(sim.lastCall(QStringLiteral("requestsetbuddyicon"))->param(QStringLiteral("account")),
              QStringLiteral("aim:alice"));

    // This form has a null account and is never shown, so the alert has to come from
    // setIconImageData alone.
    AccountController fresh(nullptr, navigator);
    fresh.setIconImageData(ptest::pngData(8, 8, 0xff000000));
    EXPECT_EQ(takeAlert(), std::make_pair(QStringLiteral("Error"), QStringLiteral("Not Logged In")));
}

// Keeps the chosen services in the order of the taps, so one comparison shows which services were
// reported and that none was reported twice.
class RecordingServices : public ServiceSelectionDelegate {
public:
    void serviceSelection(ServiceSelectionController*, std::int32_t service) override
    {
        chosen.push_back(service);
    }
    std::vector<std::int32_t> chosen;
};

TEST_F(AccountEditorTest, TheServiceListOffersSevenServicesAndMovesItsCheckmark)
{
    // Within this test the name delegate means this recorder and hides the fixture's member of the
    // same name.
    RecordingServices delegate;
    auto services = std::make_shared<ServiceSelectionController>(&delegate);
    nav->pushViewController(services, false);
    settle();
    TableView* table = services->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 7);
    QStringList names;
    for (int row = 0; row < 7; ++row)
        names << table->cellForRowAtIndexPath(IndexPath::forRow(row, 0))->textLabel()->text();
    // The order matters because the clicks below go by row: 2 is Google Talk, 3 is Jabber and 1 is
    // Facebook. ICQ isn't offered, although an existing ICQ account can be edited.
    EXPECT_EQ(
        names,
        (QStringList{StringDisplayFromServiceLong(ServiceAIM), StringDisplayFromServiceLong(ServiceFacebook),
                     StringDisplayFromServiceLong(ServiceGTalk), StringDisplayFromServiceLong(ServiceJabber),
                     StringDisplayFromServiceLong(ServiceMSN), StringDisplayFromServiceLong(ServiceMySpace),
                     StringDisplayFromServiceLong(ServiceYahoo)}));
    clickRow(table, IndexPath::forRow(2, 0));
    clickRow(table, IndexPath::forRow(3, 0));
    EXPECT_EQ(delegate.chosen, (std::vector<std::int32_t>{ServiceGTalk, ServiceJabber}));
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(2, 0))->accessoryType(),
              TableViewCellAccessoryType::None);
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath::forRow(3, 0))->accessoryType(),
              TableViewCellAccessoryType::Checkmark);

    // Facebook chat is chosen like the others (its form signs in through the login dialog).
    clickRow(table, IndexPath::forRow(1, 0));
    EXPECT_EQ(delegate.chosen, (std::vector<std::int32_t>{ServiceGTalk, ServiceJabber, ServiceFacebook}));
    EXPECT_EQ(services->selectedIndexPath(), IndexPath::forRow(1, 0));
    clickRow(table, IndexPath::forRow(3, 0));
    Screenshot::save(*window, QStringLiteral("account-services"));
}

// The form replaces the service list some time after a tap, so a second tap can still land on the
// list. The form must then be built once, for the later choice.
TEST_F(AccountEditorTest, TwoQuickTapsOnServicesBuildOneFormOfTheLastOne)
{
    list->addAccount();
    auto* editor = waitForTop<AccountController>();
    ASSERT_NE(editor, nullptr);
    TableView* services = editor->serviceSelection()->tableView();
    clickRow(services, IndexPath::forRow(0, 0));
    clickRow(services, IndexPath::forRow(3, 0));
    ASSERT_TRUE(ptest::waitUntil([&] { return editor->accountTable() != nullptr; }));
    settle();
    int tables = 0;
    for (const auto& sub : editor->view()->subviews())
        tables += dynamic_cast<TableView*>(sub.get()) != nullptr ? 1 : 0;
    EXPECT_EQ(tables, 1) << "the service list went and one form came";
    EXPECT_EQ(editor->selectedService(), ServiceJabber);
    EXPECT_NE(editor->jabberHost(), nullptr);
    // An AIM form would say "Screenname" here, so this shows that nothing of the first tap
    // remained.
    EXPECT_EQ(editor->usernameCell()->nameString(), QStringLiteral("Username"));
    clickLeft(*editor); // Cancel
    ASSERT_TRUE(ptest::waitUntil([&] { return nav->modalViewController() == nullptr; }));
    EXPECT_EQ(user().userAccountCount(), 0);
    settle();
    EXPECT_EQ(popover->opened(), 0);
}

} // namespace
