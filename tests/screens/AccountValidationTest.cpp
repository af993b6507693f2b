/*
 * Runs the account form's checks on save and looks at both outcomes: an alert with the form left
 * open, or a stored account under the expected key. A table drives the new-account cases, each
 * starting from a reset user that holds one known account, so a count of 1 means nothing was
 * added. Other tests cover the configurable mail domains and the change of an existing account's
 * name. Typed text goes through the real fields, and the save method is called directly only where
 * the button can't be used.
 */
#include "AccountScreensTestSupport.h"

#include "contacts/AccountController.h"
#include "platform/ui/BarButtonItem.h"
#include "shell/EditNameValueCell.h"
#include "shell/EditScreenCloser.h"

namespace {

using atest::AccountScreensTest;

class AccountValidationTest : public AccountScreensTest {
protected:
    void SetUp() override
    {
        AccountScreensTest::SetUp();
        launch();
    }
};

TEST_F(AccountValidationTest, SaveChecksTheNameAndPortOfEachService)
{
    // An empty alertTitle marks a case that must succeed, and createdKey is then required. An
    // empty alertMessage means the text isn't checked. A null fieldAfter skips the check of the
    // name field.
    struct Case {
        const char* what;
        std::int32_t service;
        QString typed;
        QString port;
        QString alertTitle;
        QString alertMessage;
        QString createdKey;
        QString fieldAfter;
        // The last two members have defaults, so rows that need neither can leave them out. Rows
        // that set only withoutPassword must still write an empty priority before it.
        QString priority = {};
        bool withoutPassword = false;
    };
    const QString invalid = QStringLiteral("Invalid username");
    const QString email = QStringLiteral("Please enter a valid email address");
    const QString badPort = QStringLiteral("Invalid Port");
    const Case cases[] = {
        {"an AIM name of spaces",
         ServiceAIM,
         QStringLiteral("   "),
         {},
         QStringLiteral("Error"),
         QStringLiteral("Screenname is required"),
         {},
         QStringLiteral("   ")},
        {"an empty ICQ number",
         ServiceICQ,
         {},
         {},
         QStringLiteral("Error"),
         QStringLiteral("ICQ Number is required"),
         {},
         {}},
        {"a Jabber name without @",
         ServiceJabber,
         QStringLiteral("jo"),
         {},
         invalid,
         email,
         {},
         QStringLiteral("jo")},
        {"an MSN name without @",
         ServiceMSN,
         QStringLiteral("ms"),
         {},
         invalid,
         email,
         {},
         QStringLiteral("ms")},
        {"a MySpace name without @",
         ServiceMySpace,
         QStringLiteral("my"),
         {},
         invalid,
         email,
         {},
         QStringLiteral("my")},
        {"a port past 65535",
         ServiceJabber,
         QStringLiteral("jo@jabber.example"),
         QStringLiteral("65536"),
         badPort,
         QStringLiteral("The port must be a number from 1 to 65535."),
         {},
         QStringLiteral("jo@jabber.example")},
        {"a port of 0",
         ServiceJabber,
         QStringLiteral("jo@jabber.example"),
         QStringLiteral("0"),
         badPort,
         {},
         {},
         {}},
        {"a port that is no number",
         ServiceJabber,
         QStringLiteral("jo@jabber.example"),
         QStringLiteral("52a"),
         badPort,
         {},
         {},
         {}},
        {"a Google Talk name gets the mail domain",
         ServiceGTalk,
         QStringLiteral("Jane Doe"),
         {},
         {},
         {},
         QStringLiteral("gtalk:janedoe@gmail.com"),
         QStringLiteral("janedoe@gmail.com")},
        {"a Google Talk address stays",
         ServiceGTalk,
         QStringLiteral("jane@example.org"),
         {},
         {},
         {},
         QStringLiteral("gtalk:jane@example.org"),
         QStringLiteral("jane@example.org")},
        {"a Yahoo! name loses its mail domain",
         ServiceYahoo,
         QStringLiteral("Heidi@Yahoo.com"),
         {},
         {},
         {},
         QStringLiteral("yahoo:heidi"),
         QStringLiteral("heidi")},
        {"a Yahoo! name of another domain stays",
         ServiceYahoo,
         QStringLiteral("heidi@example.org"),
         {},
         {},
         {},
         QStringLiteral("yahoo:heidi@example.org"),
         QStringLiteral("heidi@example.org")},
        {"a Jabber account with its port",
         ServiceJabber,
         QStringLiteral("jo@jabber.example"),
         QStringLiteral("5222"),
         {},
         {},
         QStringLiteral("jabber:jo@jabber.example"),
         QStringLiteral("jo@jabber.example")},
        {"the same account again",
         ServiceAIM,
         QStringLiteral("taken"),
         {},
         QStringLiteral("Account Already Exists"),
         QStringLiteral("taken"),
         {},
         {}},
        {"an AIM name without a password",
         ServiceAIM,
         QStringLiteral("dem"),
         {},
         QStringLiteral("Error"),
         QStringLiteral("Password is required"),
         {},
         QStringLiteral("dem"),
         {},
         true},
        {"a priority that is no number",
         ServiceJabber,
         QStringLiteral("jo@jabber.example"),
         {},
         QStringLiteral("Invalid Priority"),
         QStringLiteral("The priority must be a whole number from -128 to 127."),
         {},
         {},
         QStringLiteral("abc-5")},
        {"a priority past 127",
         ServiceJabber,
         QStringLiteral("jo@jabber.example"),
         {},
         QStringLiteral("Invalid Priority"),
         {},
         {},
         {},
         QStringLiteral("128")},
        {"a Jabber account with a negative priority",
         ServiceJabber,
         QStringLiteral("jo@jabber.example"),
         {},
         {},
         {},
         QStringLiteral("jabber:jo@jabber.example"),
         {},
         QStringLiteral("-5")},
    };
    for (const Case& c : cases) {
        // Without the reset, accounts made by earlier cases would pile up. The same Jabber address
        // is used by several rows, and the count below must start from 1.
        User::resetForTesting();
        // This account is both the duplicate that the "taken" row runs into and the single account
        // counted after a refused save.
        ownAccount(ServiceAIM, QStringLiteral("taken"));
        // Held here, so its fields can be read once it has closed.
        const auto editor = AccountController::initAsAddAccountWithService(c.service, navigator);
        // The form is presented modally over the list, so success can be seen from the modal
        // controller going away.
        delegate->launchFormSheetModalController(EditScreenCloser::navigationControllerPelluneStyle(editor),
                                                 list.get(), false);
        ASSERT_EQ(waitForTop<AccountController>(), editor.get()) << c.what;
        if (!c.typed.isEmpty())
            typeInto(editor->usernameCell()->value(), c.typed);
        if (!c.port.isEmpty())
            typeInto(editor->jabberPort()->value(), c.port);
        if (!c.priority.isEmpty()) {
            // Typing adds to what a field already holds, so the priority is emptied first.
            // Otherwise "128" would be joined to any value shown there.
            editor->jabberPriority()->setValueString({});
            typeInto(editor->jabberPriority()->value(), c.priority);
        }
        // Every other case gets a password, so a missing one can't be the reason for its alert.
        if (!c.withoutPassword)
            typeInto(editor->passwordCell()->value(), QStringLiteral("pw"));
        // The Save item stays off without a name; the button of an empty form is tried anyway.
        if (c.typed.isEmpty())
            editor->doSaveNew();
        else
            clickRight(*editor);
        settle();
        if (!c.alertTitle.isEmpty()) {
            // The alert has to be taken in this pass, or it would still be showing when the next
            // case checks for one.
            const auto [title, message] = takeAlert();
            EXPECT_EQ(title, c.alertTitle) << c.what;
            if (!c.alertMessage.isEmpty()) {
                EXPECT_EQ(message, c.alertMessage) << c.what;
            }
            EXPECT_EQ(topScreen(), editor.get()) << c.what << ": the form stays";
            EXPECT_EQ(user().userAccountCount(), 1) << c.what << ": nothing is created";
            // A refused form stays open, so it is closed by hand before the next case presents its
            // own.
            nav->dismissModalViewController(false);
        } else {
            // The absence of an alert is checked before the lookup, so an unexpected refusal is
            // reported as such and not only as a missing account.
            EXPECT_EQ(ptest::showingAlert(), nullptr) << c.what;
            const auto created = user().existingUserAccountFromKey(c.createdKey);
            ASSERT_NE(created, nullptr) << c.what;
            if (!c.priority.isEmpty()) {
                // The stored number is compared with the typed text, so "-5" must arrive as -5
                // with its sign.
                EXPECT_EQ(created->priority(), c.priority.toInt()) << c.what;
            }
            EXPECT_TRUE(ptest::waitUntil([&] { return nav->modalViewController() == nullptr; })) << c.what;
        }
        // Null and empty are different here. Rows written with {} give a null string and are
        // skipped, while "   " is compared and shows that a refused name stays as it was typed.
        if (!c.fieldAfter.isNull()) {
            EXPECT_EQ(editor->usernameCell()->valueString(), c.fieldAfter) << c.what << ": the name as saved";
        }
        settle();
    }
}

TEST_F(AccountValidationTest, TheMailDomainsAreSettings)
{
    // Both settings are written before either is read, so a mix-up of the two keys would show in
    // the values.
    UserDefaults::standardUserDefaults().setString(QStringLiteral("googlemail.example"),
                                                   QStringLiteral("gtalkMailDomain"));
    UserDefaults::standardUserDefaults().setString(QStringLiteral("ymail.example"),
                                                   QStringLiteral("yahooMailDomain"));
    EXPECT_EQ(AccountController::gtalkMailDomain(), QStringLiteral("googlemail.example"));
    EXPECT_EQ(AccountController::yahooMailDomain(), QStringLiteral("ymail.example"));
    // Removing the keys brings back the built-in domains, checked next, and keeps the changed
    // values from reaching later tests.
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("gtalkMailDomain"));
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("yahooMailDomain"));
    EXPECT_EQ(AccountController::gtalkMailDomain(), QStringLiteral("gmail.com"));
    EXPECT_EQ(AccountController::yahooMailDomain(), QStringLiteral("yahoo.com"));
}

TEST_F(AccountValidationTest, RenamingAnEditableAccountReplacesItAndAUsedAccountKeepsItsName)
{
    auto old = ownAccount(ServiceAIM, QStringLiteral("alice"));
    // Only an editable account may be renamed, so the state is set explicitly and doesn't depend
    // on how the helper made the account.
    old->setEditable(true);
    nav->pushViewController(AccountController::initWithAccount(old, navigator), false);
    auto* editor = waitForTop<AccountController>();
    ASSERT_NE(editor, nullptr);
    // The text is added at the end of the existing name, so "alice" and "2" give "alice2".
    typeInto(editor->usernameCell()->value(), QStringLiteral("2"));
    typeInto(editor->nicknameCell()->value(), QStringLiteral("New name"));
    clickRight(*editor);
    ASSERT_EQ(waitForTop<AccountListController>(), list.get());
    // The key is built from the name, so a rename has to remove the old entry as well as add a new
    // one. If both keys were found, the user would have two accounts.
    EXPECT_EQ(user().existingUserAccountFromKey(QStringLiteral("aim:alice")), nullptr);
    const auto renamed = user().existingUserAccountFromKey(QStringLiteral("aim:alice2"));
    ASSERT_NE(renamed, nullptr);
    EXPECT_TRUE(renamed->isEditable());
    EXPECT_EQ(renamed->nickname(), QStringLiteral("New name"));
    // No password was typed during the rename, so the value must have been carried over from the
    // replaced account.
    EXPECT_EQ(renamed->password(), QString::fromLatin1(atest::kPassword));

    // An account that has been online has no Save; asked to change its name anyway, it refuses.
    renamed->setEditable(false);
    // The same account is opened again after losing its editable state, which takes the place of a
    // real sign-on here.
    auto used = AccountController::initWithAccount(renamed, navigator);
    nav->pushViewController(used, false);
    settle();
    EXPECT_FALSE(used->usernameCell()->enabled());
    // The field is disabled and can't be typed into, so the new name is set from code and the save
    // is called directly. This reaches the refusal behind the screen's own limits.
    used->usernameCell()->setValueString(QStringLiteral("other"));
    used->doSaveNew();
    EXPECT_EQ(takeAlert().second,
              QStringLiteral("Unable to edit account after creation, please delete and re-add"));
    // Both keys are looked up, because the refusal must leave the old entry in place and also
    // create nothing under the new name.
    EXPECT_NE(user().existingUserAccountFromKey(QStringLiteral("aim:alice2")), nullptr);
    EXPECT_EQ(user().existingUserAccountFromKey(QStringLiteral("aim:other")), nullptr);
}

} // namespace
