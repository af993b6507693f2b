/*
 * Runs the Facebook sign-in from end to end against a simulator: the client opens a web dialog,
 * clicks and key presses answer its form, and the tests then look at the account, the client's log
 * and what the simulator recorded. The fixture points the Facebook settings at the simulator
 * before the client is launched and removes them afterwards. A dialog comes either from the
 * add-account form or from ReconnectDelegate, and answerLogin answers both kinds. Page and
 * requests run on their own time, so each step waits for a visible result before the next. The
 * last test needs no fixture and checks the redirect rules on plain addresses.
 */
#include "../screens/AccountScreensTestSupport.h"
#include "WebPageDriving.h"

#include "contacts/AccountController.h"
#include "contacts/FBConnectController.h"
#include "contacts/ReconnectDelegate.h"
#include "contacts/ServiceSelectionController.h"
#include "model/Service.h"
#include "platform/facebook/FacebookClient.h"
#include "platform/facebook/FacebookLoginDialog.h"
#include "platform/ui/Screenshot.h"
#include "platform/web/WebView.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {

using atest::AccountScreensTest;
using webtest::clickElement;
using webtest::evaluate;

const QString kFayId = QStringLiteral("100000001");

class FacebookSignInTest : public AccountScreensTest {
protected:
    // The settings are written before launch(), so the client finds the simulator's addresses from
    // its start.
    void SetUp() override
    {
        AccountScreensTest::SetUp();
        const QString base = sim.bootstrapUrl();
        setPreference(QStringLiteral("facebookAppId"), QStringLiteral("4242"));
        setPreference(QStringLiteral("facebookLoginUrl"), SimFacebook::loginUrl(base));
        setPreference(QStringLiteral("facebookRedirectUrl"), SimFacebook::redirectUrl(base));
        setPreference(QStringLiteral("facebookGraphUrl"), SimFacebook::graphUrl(base));
        setPreference(QStringLiteral("facebookApiUrl"), SimFacebook::apiUrl(base));
        launch();
    }
    // The standard user defaults outlive the fixture. A key that SetUp sets and this list lacks
    // would stay behind for later tests.
    void TearDown() override
    {
        for (const char* key : {"facebookAppId", "facebookLoginUrl", "facebookRedirectUrl", "facebookGraphUrl",
                                "facebookApiUrl"})
            UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
        AccountScreensTest::TearDown();
    }

    // The login form has loaded in the dialog.
    static bool showsForm(FacebookLoginDialog& dialog)
    {
        // Not loading is not enough, since that also holds before a load begins; the password
        // field proves the form is there. The script runs only once the view exists and is idle.
        WebView* web = dialog.webView();
        return web != nullptr && !web->isLoading() &&
               evaluate(*web, QStringLiteral("document.getElementById('pass') !== null")).toBool();
    }
    // A fatal assertion leaves only the function it stands in, and such a function must return
    // void. After a failure here the test is marked failed, but answerLogin carries on.
    void typeIntoElement(WebView& web, const QString& id, const QString& text)
    {
        // The click gives the field the focus. Keys sent before the page reports that focus could
        // land in another element.
        clickElement(web, id);
        ASSERT_TRUE(ptest::waitUntil([&] {
            return evaluate(web, QStringLiteral("document.activeElement.id")).toString() == id;
        }));
        // The engine view passes keyboard input to an inner widget, its focus proxy, so the keys
        // must be sent there.
        QTest::keyClicks(web.engineView()->focusProxy(), text);
        // Keys reach the page asynchronously. Waiting for the whole text keeps the form from being
        // sent half filled.
        ASSERT_TRUE(ptest::waitUntil([&] {
            return evaluate(web, QStringLiteral("document.getElementById('%1').value").arg(id)).toString() == text;
        }));
    }
    // Types the user's e-mail address and password into the dialog and logs in (or cancels).
    void answerLogin(FacebookLoginDialog* dialog, const QString& button, const char* screenshot = nullptr)
    {
        // Callers may hand over the result of dialogOf unchecked: a missing dialog fails here.
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(ptest::waitUntil([&] { return showsForm(*dialog); }, kLimit));
        // The button is named by its element id in the page. Only "login" needs credentials; any
        // other button is clicked with the fields untouched.
        if (button == QLatin1String("login")) {
            typeIntoElement(*dialog->webView(), QStringLiteral("email"), QStringLiteral("fay@facebook.test"));
            typeIntoElement(*dialog->webView(), QStringLiteral("pass"), QStringLiteral("secret"));
        }
        // The picture has to be taken before the click, because the click ends the dialog.
        if (screenshot != nullptr) {
            settle();
            Screenshot::save(*window, QString::fromLatin1(screenshot));
        }
        // Returns straight after the click, so callers have to wait for the outcome themselves.
        clickElement(*dialog->webView(), button);
    }

    // The add-account form with Facebook chosen; its login dialog is showing.
    AccountController* startNewFacebookAccount()
    {
        // Gives null if the editor never comes to the top. A dialog that never appears does not
        // give null; it shows up later, when dialogOf finds none.
        list->addAccount();
        auto* editor = waitForTop<AccountController>();
        if (editor == nullptr)
            return nullptr;
        clickRow(editor->serviceSelection()->tableView(), IndexPath::forRow(1, 0));
        ptest::waitUntil([&] { return dialogOf(editor->fbConnect().get()) != nullptr; }, kLimit);
        return editor;
    }
    // Null stands both for no controller and for a controller without a dialog yet, so a wait can
    // poll this from before the reconnect has begun.
    static FacebookLoginDialog* dialogOf(FBConnectController* controller)
    {
        return controller != nullptr ? controller->facebook()->loginDialog() : nullptr;
    }

    bool editorGone() const { return !isPresenting(); }
};

TEST_F(FacebookSignInTest, TheAccountIsMadeFromTheFakeLoginWithTheReturnedIdNameAndToken)
{
    // The level is put back only after the log has been read, so the search for the token covers
    // the sign-in, the saving and the signing on.
    const int level = Log::level();
    Log::setLevel(0);
    AccountController* editor = startNewFacebookAccount();
    ASSERT_NE(editor, nullptr);
    FacebookLoginDialog* dialog = dialogOf(editor->fbConnect().get());
    ASSERT_NE(dialog, nullptr);
    // The dialog asks for the application, the redirect and the three permissions.
    const QUrlQuery asked(dialog->loginUrl());
    // This is the application id from SetUp, which shows that the setting reaches the login
    // address.
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("client_id")), QStringLiteral("4242"));
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("scope")), QStringLiteral("xmpp_login,publish_stream,offline_access"));
    answerLogin(dialog, QStringLiteral("login"), "facebook-login-dialog");

    ASSERT_TRUE(ptest::waitUntil([&] { return user().userIMAccountExistsForService(ServiceFacebook, kFayId); },
                                 kLimit));
    ASSERT_TRUE(ptest::waitUntil([&] { return editorGone(); }, kLimit));
    const std::shared_ptr<UserAccount> account = user().userIMAccountFromService(ServiceFacebook, kFayId);
    // Exactly one token also makes constFirst() valid and leaves no doubt which token the account
    // must hold.
    ASSERT_EQ(sim.facebook().issuedTokens().size(), 1);
    const QString token = sim.facebook().issuedTokens().constFirst();
    EXPECT_EQ(account->extendedProperty(QStringLiteral("fbAccessToken")), token);
    EXPECT_EQ(account->extendedProperty(QStringLiteral("fbUsername")), QStringLiteral("Fay Book"));
    // The expiry: an hour from now, in seconds since 2001 with six decimals.
    const QString expiry = account->extendedProperty(QStringLiteral("fbAccesTokenExpireDate"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{6}$")).match(expiry).hasMatch()) << expiry.toStdString();
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // The fraction is cut off and the seconds are added to the start of 2001. If 5 seconds have
    // passed since an expiry of one hour was set, about 3595 remain, within the bounds; the lower
    // bound allows for a run up to ten minutes slow.
    const qint64 inSeconds = QDateTime::currentDateTimeUtc().secsTo(reference.addSecs(qint64(expiry.toDouble())));
    EXPECT_GT(inSeconds, 3000);
    EXPECT_LE(inSeconds, 3600);
    EXPECT_TRUE(sim.facebook().requests().contains("/fb/graph/me"));

    // Saved enciphered, never logged, and the account signs on with it.
    ptest::waitUntil([&] { return QFile::exists(archivePath(QStringLiteral("pelluneIMAccounts"))); }, kLimit);
    delegate->saveBL();
    QFile archive(archivePath(QStringLiteral("pelluneIMAccounts")));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    // The search goes over the raw bytes, so it needs no knowledge of the archive's format.
    EXPECT_FALSE(archive.readAll().contains(token.toUtf8()));
    signOn({account});
    const QString log = Log::logContent();
    Log::setLevel(level);
    EXPECT_FALSE(log.contains(token));
    // Finding this line proves that the log was being kept, without which the missing token would
    // mean nothing.
    EXPECT_TRUE(log.contains(QStringLiteral("Logged in as Fay Book")));
}

TEST_F(FacebookSignInTest, ACancelledLoginOrARedirectToALookAlikeHostMakesNoAccount)
{
    struct Case {
        const char* what;
        const char* redirectHost;
        const char* button;
    };
    for (const Case& c : {Case{"cancelled", "", "cancel"},
                          Case{"look-alike redirect", "127.0.0.1.example.invalid", "login"}}) {
        SCOPED_TRACE(c.what);
        sim.facebook().setRedirectHost(QString::fromLatin1(c.redirectHost));
        AccountController* editor = startNewFacebookAccount();
        ASSERT_NE(editor, nullptr);
        answerLogin(dialogOf(editor->fbConnect().get()), QString::fromLatin1(c.button));
        // The form ends with the dialog, whatever the page did.
        ASSERT_TRUE(ptest::waitUntil([&] { return editorGone(); }, kLimit));
        EXPECT_FALSE(user().userIMAccountExistsForService(ServiceFacebook, kFayId));
        // Without an accepted token the client must not even ask who the user is.
        EXPECT_FALSE(sim.facebook().requests().contains("/fb/graph/me"));
        // The look-alike did get a token: it was the dialog that would not take it.
        EXPECT_EQ(sim.facebook().signIns(), QLatin1String(c.button) == QLatin1String("login") ? 1 : 0);
        if (QLatin1String(c.button) == QLatin1String("cancel")) {
            // The user closing the sign-in is routine, not an error.
            const QString log = Log::logContent();
            EXPECT_TRUE(log.contains(QStringLiteral("[i] Facebook sign-in cancelled")));
            EXPECT_FALSE(log.contains(QStringLiteral("[e] Facebook sign-in")));
        }
    }
}

TEST_F(FacebookSignInTest, AnExpiredTokenIsRenewedAfterTheServersAuthorizationError)
{
    // A first sign-in leaves the login host's cookie in the web profile.
    AccountController* editor = startNewFacebookAccount();
    ASSERT_NE(editor, nullptr);
    answerLogin(dialogOf(editor->fbConnect().get()), QStringLiteral("login"));
    ASSERT_TRUE(ptest::waitUntil([&] { return user().userIMAccountExistsForService(ServiceFacebook, kFayId); },
                                 kLimit));
    ASSERT_TRUE(ptest::waitUntil([&] { return editorGone(); }, kLimit));
    const std::shared_ptr<UserAccount> account = user().userIMAccountFromService(ServiceFacebook, kFayId);
    const QString oldToken = account->extendedProperty(QStringLiteral("fbAccessToken"));
    // The starting count for the renewal below, where a second form has to appear.
    EXPECT_EQ(sim.facebook().formsShown(), 1);

    // The token stops working: the server refuses it and the user is asked.
    sim.facebook().expireTokens();
    // The call succeeds although the token has expired; the refusal arrives later, as the alert.
    ASSERT_TRUE(delegate->server()->loginAccounts({account}));
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }, kLimit));
    EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Facebook"));
    EXPECT_EQ(ptest::showingAlert()->message(), QStringLiteral("Authorization Error"));
    Screenshot::save(*window, QStringLiteral("facebook-authorization-error"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("Reconnect")));

    // The cookie went first: the form asks for the credentials again.
    ASSERT_TRUE(ptest::waitUntil([] { return dialogOf(ReconnectDelegate::shared().fbconnect().get()) != nullptr; },
                                 kLimit));
    answerLogin(dialogOf(ReconnectDelegate::shared().fbconnect().get()), QStringLiteral("login"));
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return account->online() && delegate->server()->isLoggedInForAccount(account); }, kLimit));
    // A count still at 1 would mean that the login host had recognised the old cookie and asked
    // for nothing.
    EXPECT_EQ(sim.facebook().formsShown(), 2);
    const QString newToken = account->extendedProperty(QStringLiteral("fbAccessToken"));
    EXPECT_NE(newToken, oldToken);
    // The account must hold the token issued last, not merely a different one.
    EXPECT_EQ(newToken, sim.facebook().issuedTokens().constLast());
    // Once the renewal is over the shared delegate lets go of its controller, so a later wait
    // cannot find the old dialog.
    EXPECT_EQ(ReconnectDelegate::shared().fbconnect(), nullptr);
}

TEST_F(FacebookSignInTest, ARenewalAsAnotherFacebookUserChangesNothing)
{
    sim.facebook().addUser({QStringLiteral("100000002"), QStringLiteral("Other Person"),
                            QStringLiteral("other@facebook.test"), QStringLiteral("other")});
    const std::shared_ptr<UserAccount> account = user().userIMAccountFromService(ServiceFacebook, QStringLiteral("100000002"));
    // The value comes first and the key second: this stores "stale" under fbAccessToken, a mark
    // that shows below whether the token was touched.
    account->setExtendedProperty(QStringLiteral("stale"), QStringLiteral("fbAccessToken"));
    FBConnectController::launchReconnectFB(account, navigator);
    ASSERT_TRUE(ptest::waitUntil([] { return dialogOf(ReconnectDelegate::shared().fbconnect().get()) != nullptr; },
                                 kLimit));
    // Fay signs in, not the account's own user.
    answerLogin(dialogOf(ReconnectDelegate::shared().fbconnect().get()), QStringLiteral("login"));
    const auto alert = takeAlert();
    EXPECT_EQ(alert.first, QStringLiteral("Account Mismatch"));
    EXPECT_EQ(alert.second, QStringLiteral("Please remove the existing account first."));
    EXPECT_EQ(account->extendedProperty(QStringLiteral("fbAccessToken")), QStringLiteral("stale"));
    // The mismatch must not add an account for the user who did sign in, either.
    EXPECT_FALSE(user().userIMAccountExistsForService(ServiceFacebook, kFayId));
}

TEST(FacebookLoginDialogTest, OnlyTheRedirectAddressItselfEndsTheSignIn)
{
    const QUrl redirect(QStringLiteral("https://www.facebook.com/connect/login_success.html"));
    struct Case {
        const char* url;
        bool redirect;
    };
    // Scheme, host, port and path must all match, while query and fragment are free. The second
    // address passes because host names ignore case and 443 is the default port of https; 8443,
    // http, a longer host or path, or the address merely quoted in a query do not.
    for (const Case& c : {Case{"https://www.facebook.com/connect/login_success.html#access_token=a", true},
                          Case{"https://WWW.FACEBOOK.COM:443/connect/login_success.html?error_reason=x", true},
                          Case{"https://www.facebook.com.evil.example/connect/login_success.html#access_token=a", false},
                          Case{"https://www.facebook.com:8443/connect/login_success.html", false},
                          Case{"http://www.facebook.com/connect/login_success.html", false},
                          Case{"https://www.facebook.com/connect/login_success.html.evil", false},
                          Case{"https://evil.example/?https://www.facebook.com/connect/login_success.html", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(FacebookLoginDialog::isRedirect(QUrl(QString::fromLatin1(c.url)), redirect), c.redirect);
    }
    // A refusal arrives in the query, a token in the fragment; user_denied counts as cancelling,
    // not as an error.
    const auto denied = FacebookLoginDialog::outcomeOfRedirect(
        QUrl(QStringLiteral("https://x/connect?error_reason=user_denied&error=access_denied")));
    EXPECT_EQ(denied.result, FacebookLoginDialog::Result::Cancelled);
    // The token is percent-decoded, so T%2B1 becomes T+1, and expires_in=0 means that it never
    // runs out, told as the distant future.
    const auto forever = FacebookLoginDialog::outcomeOfRedirect(QUrl(QStringLiteral("https://x/c#access_token=T%2B1&expires_in=0")));
    EXPECT_EQ(forever.result, FacebookLoginDialog::Result::Succeeded);
    EXPECT_EQ(forever.accessToken, QStringLiteral("T+1"));
    EXPECT_EQ(forever.expirationDate, FacebookLoginDialog::distantFuture());
}

} // namespace
