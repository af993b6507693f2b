/*
 * Drives the settings pages by clicks and typed keys and checks what reaches the user defaults,
 * what the rows then show and what Preferences reads back. A table of cases gives each row its
 * page, key, input and expected stored value; the first test compares that table with the tree's
 * own list of rows and then walks it, and the others plant values or listen for sounds. The
 * defaults are shared by the whole process, so the cases lean on the fixture to empty them before
 * and after. No client runs here to react to a change, so a test that goes through Preferences or
 * the alert sounds has to refresh them itself.
 */
#include "SettingsScreenSupport.h"

#include "foundation/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/SystemSounds.h"
#include "settings/SettingsTable.h"
#include "shell/AlertUtils.h"

#include "AlertAnswering.h"

#include <climits>
#include <functional>
#include <set>

using stest::SettingsScreenTest;

namespace {

// Filled by position, so the members must keep the order used in everyRow(). The kind decides both
// how the input is given and which type the key must hold: a bool for a switch, a string for a
// choice or a text.
struct RowCase {
    const char* page;       // the root row that opens the row's page
    const char* identifier; // the row
    const char* key;        // the user-defaults key it writes
    enum Kind { Switch, Choice, Text } kind;
    const char* input; // the choice's display text or the typed text; switches flip
    // Numbers are written as strings, since that is how choices are stored: 1 Hour is "60", not
    // 60. A string literal becomes a QString in the variant, and false or true a bool.
    QVariant stored;   // what the key holds afterwards
    // Asks the Preferences getter fed by the key whether it gives the new value in its own type.
    // It is meant to run after Preferences::invalidate().
    std::function<bool()> readBack;
};

const char* const kSessionPage = "sessionAndPush";
const char* const kListPage = "buddyListAndChats";
const char* const kSoundPage = "kbAndSound";
const char* const kAdvancedPage = "advanced";

// Every row of the tree, in page order. Switches start from their defaults and flip.
std::vector<RowCase> everyRow()
{
    using P = Preferences;
    // The push type has to come before the push address: the address row shows its text only while
    // alerts go by mail, so with the two swapped the check of the shown value would fail. Stored
    // and read values can differ as well: Allow Messages stores "0", which the getter turns into
    // INT_MAX, while Immediately On Exit stores the digits of INT_MAX. A switch expected to end as
    // false starts on, one expected to end as true starts off.
    return {
        {kSessionPage, "sessiontimeout", "sessionTimeout", RowCase::Choice, "1 Hour", "60",
         [] { return P::sessionTimeoutMinutes() == 60; }},
        {kSessionPage, "autoawayminutes", "autoAwayMinutes", RowCase::Choice, "Immediately On Exit",
         "2147483647", [] { return P::autoAwayMinutes() == INT_MAX; }},
        {kSessionPage, "autoawaymessage", "autoAwayMessage", RowCase::Text, "Back at five", "Back at five",
         [] { return P::autoAwayMessage() == QLatin1String("Back at five"); }},
        {kSessionPage, "alerteachmsg", "popupEveryMsg", RowCase::Switch, nullptr, false,
         [] { return !P::isPopupOnEveryPushMessage(); }},
        {kSessionPage, "previewalert", "previewEnabled", RowCase::Switch, nullptr, false,
         [] { return !P::isPreviewEnabledForPushAlerts(); }},
        {kSessionPage, "excludedisconnect", "excludeDisconnects", RowCase::Switch, nullptr, true,
         [] { return P::isExcludeDisconnectsOnPush(); }},
        {kSessionPage, "alertonmsgsent", "alertOnBackgroundSend", RowCase::Switch, nullptr, true,
         [] { return P::isAlertOnBackgroundSend(); }},
        {kSessionPage, "pushtype", "notification", RowCase::Choice, "Email", "email",
         [] { return P::isPushByEmail(); }},
        {kSessionPage, "pushemail", "pushEmailAddress", RowCase::Text, "me@example.org", "me@example.org",
         [] { return P::pushEmailNotificationAddress() == QLatin1String("me@example.org"); }},
        {kSessionPage, "ringerChat", "ringerWhenInactive", RowCase::Choice, "Pop", "pop.caf",
         [] { return P::ringerSound() == QLatin1String("pop.caf"); }},
        {kListPage, "metacontacts", "metaContact", RowCase::Switch, nullptr, false,
         [] { return !P::isMetaView(); }},
        {kListPage, "usegroups", "buddyListGrouped", RowCase::Switch, nullptr, false,
         [] { return !P::isBuddyListGrouped(); }},
        {kListPage, "hideoffline", "hideOfflineBuddies", RowCase::Switch, nullptr, true,
         [] { return P::isHideOfflineBuddies(); }},
        {kListPage, "sortby", "sortBy", RowCase::Choice, "Status", "status",
         [] { return P::sortBy() == QLatin1String("status"); }},
        {kListPage, "skin", "skin", RowCase::Choice, "Desktop", "Zol", [] { return P::skinName() == "Zol"; }},
        {kListPage, "statusicon", "statusIcons", RowCase::Choice, "Bubble Lights", "lights",
         [] { return !P::isUsingShapesForStatus(); }},
        {kListPage, "metachats", "metaChat", RowCase::Switch, nullptr, false,
         [] { return !P::isMetaChatEnabled(); }},
        {kListPage, "previewinlist", "maxUnreadInMulti", RowCase::Choice, "3 Messages", "3",
         [] { return P::maxUnreadMessageCountInChatList() == 3; }},
        {kListPage, "show", "initialMessageLoadCount", RowCase::Choice, "Allow Messages", "0",
         [] { return P::initialMessageLoadCount() == INT_MAX; }},
        {kListPage, "refresh", "subsequentMessageLoadCount", RowCase::Choice, "200 Messages", "200",
         [] { return P::subsequentMessageLoadCount() == 200; }},
        {kListPage, "incomingcolor", "incomingBubbleColor", RowCase::Choice, "Blue", "blue",
         [] { return P::incomingBubbleColor() == QLatin1String("blue"); }},
        {kListPage, "outgoingcolor", "outgoingBubbleColor", RowCase::Choice, "Purple", "purple",
         [] { return P::outgoingBubbleColor() == QLatin1String("purple"); }},
        {kListPage, "emoticons", "enableEmoticons", RowCase::Switch, nullptr, false,
         [] { return !P::isEnableEmoticons(); }},
        {kListPage, "showicon", "chatShowIcon", RowCase::Switch, nullptr, false,
         [] { return !P::isShowBuddyIconInChat(); }},
        {kSoundPage, "autocorrect", "keyboardAutocorrect", RowCase::Switch, nullptr, false,
         [] { return !P::isKeyboardAutocorrect(); }},
        {kSoundPage, "autocap", "keyboardAutocapitalization", RowCase::Switch, nullptr, false,
         [] { return !P::isKeyboardAutocapitalization(); }},
        {kSoundPage, "soundtheme", "soundThemePrefix", RowCase::Choice, "AIM", "aim",
         [] { return P::soundThemePrefix() == QLatin1String("aim"); }},
        {kSoundPage, "sendsound", "soundOnSend", RowCase::Switch, nullptr, false,
         [] { return !P::isSoundOnSend(); }},
        {kSoundPage, "receivesound", "soundOnReceive", RowCase::Switch, nullptr, false,
         [] { return !P::isSoundOnReceive(); }},
        {kSoundPage, "vibrate", "vibrateOn", RowCase::Switch, nullptr, true, [] { return P::isVibrateOn(); }},
        {kAdvancedPage, "savephoto", "savePhotos", RowCase::Switch, nullptr, false,
         [] { return !P::isSaveCameraPicToPhotoRoll(); }},
        {kAdvancedPage, "sendfile", "sendFilePreference", RowCase::Choice, "Direct Send Preferred",
         "directpreferred", [] { return P::isAttemptNativeSendFileFirst(); }},
        {kAdvancedPage, "logLevel", "logLevel", RowCase::Choice, "Debug", "1",
         [] { return P::logLevel() == 1; }},
        {kAdvancedPage, "exchangeworkaround", "exchangeWorkaround", RowCase::Switch, nullptr, true,
         [] { return P::isUsingExchangeWorkaroundForMeta(); }},
        {kAdvancedPage, "serverurl", "bootstrapUrl", RowCase::Text, "https://relay.example.com",
         "https://relay.example.com",
         [] { return P::bootstrapUrl() == QLatin1String("https://relay.example.com"); }},
    };
}

// The value a row shows, as its stored form.
QVariant shown(TableViewCell* cell)
{
    // The type of the answer follows the kind of row, a bool for a switch, so the result can be
    // compared directly with the stored variant of a case.
    if (auto* flag = dynamic_cast<EditNameValueSwitchCell*>(cell))
        return flag->value()->isOn();
    if (auto* choice = dynamic_cast<EditNameValuePushSelectionCell*>(cell))
        return choice->selectedValue();
    if (auto* text = dynamic_cast<EditNameValueEditTextCell*>(cell))
        return text->valueString();
    // Reached for other kinds of cell and for null, since a dynamic_cast of null gives null. The
    // invalid variant equals none of the table's values, so a row that was not found fails the
    // comparison instead of crashing.
    return QVariant();
}

} // namespace

TEST_F(SettingsScreenTest, EveryRowWritesItsKeyAtOnceAndTheNextTreeShowsIt)
{
    const std::vector<RowCase> rows = everyRow();
    // The table covers the tree: every row of every page, once.
    std::set<QString> covered;
    for (const RowCase& c : rows)
        covered.insert(QLatin1String(c.identifier));
    std::set<QString> inTree;
    for (const SettingsTable::Row* r : SettingsTable::allRows())
        inTree.insert(QLatin1String(r->reuseIdentifier));
    // Fails in both directions: for a row in the tree that has no case, and for a case whose row
    // has gone from the tree.
    EXPECT_EQ(covered, inTree);

    showRoot();
    for (const RowCase& c : rows) {
        SCOPED_TRACE(c.identifier);
        const QString key = QLatin1String(c.key);
        // row() searches only the page on top, so null means that the case belongs to another
        // page. The first case opens the session page from the root, the next nine find their rows
        // there, and the first list case goes back and opens its own page.
        if (row(QLatin1String(c.identifier)) == nullptr) {
            openFromRoot(QLatin1String(c.page));
            // The root is a settings page too, so a page on top is not enough; it must be a
            // different one.
            ASSERT_NE(page(), root.get()) << "no page opened";
        }
        TableViewCell* cell = row(QLatin1String(c.identifier));
        ASSERT_NE(cell, nullptr);
        switch (c.kind) {
        case RowCase::Switch:
            // The click goes to the switch itself, not to the row. The static cast relies on the
            // kind given in the table.
            click(static_cast<EditNameValueSwitchCell*>(cell)->value());
            EXPECT_EQ(defaults().objectForKey(key).typeId(), QMetaType::Bool);
            break;
        case RowCase::Choice:
            click(cell);
            pick(QLatin1String(c.input));
            // Most lists close by themselves; the sound lists stay open to try another.
            ASSERT_TRUE(ptest::waitUntil([&] {
                if (dynamic_cast<EditSelectionController*>(top()) == nullptr)
                    return true;
                // These two lists are not expected to close, so the wait ends at once for them;
                // for the others it lasts until the list has gone.
                return key == QLatin1String("soundThemePrefix") || key == QLatin1String("ringerWhenInactive");
            }));
            // Asked again because back() must run only for a list that is still open. After one
            // that closed by itself it would leave the settings page and fail the check for a page
            // below.
            if (dynamic_cast<EditSelectionController*>(top()) != nullptr)
                back();
            EXPECT_EQ(defaults().objectForKey(key).typeId(), QMetaType::QString);
            break;
        case RowCase::Text:
            click(cell);
            // The old text is deleted before the new one is typed, so the key must hold exactly
            // the input.
            typeAndSave(QLatin1String(c.input));
            EXPECT_EQ(defaults().objectForKey(key).typeId(), QMetaType::QString);
            break;
        }
        ASSERT_NE(page(), nullptr) << "back on the page";
        EXPECT_EQ(defaults().objectForKey(key), c.stored);
        // The cell was fetched before the change, so this also shows that the row is updated in
        // place and not replaced.
        EXPECT_EQ(shown(cell), c.stored) << "the row shows its new value";
        // Saved at once: the file holds it before any later turn.
        UserDefaults fromFile(defaults().filePath());
        // A second store opened on the same path knows only what the file holds, so a value still
        // waiting to be written would fail here.
        EXPECT_EQ(fromFile.objectForKey(key), c.stored);
        // What the client does on the change notice, then the settings' own reader.
        Preferences::invalidate();
        EXPECT_TRUE(c.readBack());
        // Only the server address brings up a question. It is answered here so that it does not
        // stay open over the second walk.
        if (key == QLatin1String("bootstrapUrl")) {
            ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
            EXPECT_TRUE(
                ptest::showingAlert()->message().contains(QLatin1String("https://relay.example.com")));
            ASSERT_TRUE(ptest::answerAlert(QStringLiteral("No")));
        }
    }

    // A new tree reads the new values: every row shows what it stored.
    showRoot();
    // The cells are new ones, so what they show comes from the store and not from the clicks
    // above. The push type is still Email at this point, which lets the address row show its text.
    for (const RowCase& c : rows) {
        SCOPED_TRACE(c.identifier);
        if (row(QLatin1String(c.identifier)) == nullptr)
            openFromRoot(QLatin1String(c.page));
        EXPECT_EQ(shown(row(QLatin1String(c.identifier))), c.stored);
    }
}

TEST_F(SettingsScreenTest, ChoicesShowStoredValuesAsTheyAreAndLoadCountsOfAllShowAllowMessages)
{
    struct Case {
        const char* key;
        QVariant stored;
        const char* page;
        const char* identifier;
        const char* shownText; // empty: no value and no mark in the list
    };
    // Three values match no choice: 45 minutes, the sort order "by mood" and log level 9. Their
    // rows stay blank and nothing is marked. A negative load count is treated like 0, so "-5"
    // shows Allow Messages.
    const Case cases[] = {
        {"sessionTimeout", "-1", kSessionPage, "sessiontimeout", "Logout on Exit"},
        {"autoAwayMinutes", "0", kSessionPage, "autoawayminutes", "Off"},
        {"sessionTimeout", "45", kSessionPage, "sessiontimeout", ""},
        {"initialMessageLoadCount", "0", kListPage, "show", "Allow Messages"},
        {"subsequentMessageLoadCount", "-5", kListPage, "refresh", "Allow Messages"},
        {"sortBy", "by mood", kListPage, "sortby", ""},
        {"logLevel", "9", kAdvancedPage, "logLevel", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // Written straight to the store because the lists offer no way to pick a value such as 45.
        // It has to happen before showRoot(), whose new tree takes up the settings as they are
        // then.
        defaults().setObject(c.stored, QLatin1String(c.key));
        Preferences::invalidate();
        showRoot();
        openFromRoot(QLatin1String(c.page));
        auto* choice = dynamic_cast<EditNameValuePushSelectionCell*>(row(QLatin1String(c.identifier)));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->valueString(), QLatin1String(c.shownText));
        click(choice);
        auto* list = dynamic_cast<EditSelectionController*>(top());
        ASSERT_NE(list, nullptr);
        // Counts the marks instead of stopping at the first, so two marked rows would fail as
        // well.
        int marked = 0;
        for (int i = 0; i < list->tableView()->numberOfRowsInSection(0); ++i)
            marked += list->tableView()->cellForRowAtIndexPath(IndexPath::forRow(i, 0))->accessoryType() ==
                      TableViewCellAccessoryType::Checkmark;
        // Looks at the first character of the text: an empty string has only its terminator,
        // giving 0, while "Off" gives 1.
        EXPECT_EQ(marked, *c.shownText ? 1 : 0);
        back();
    }
}

TEST_F(SettingsScreenTest, PushMailAddressShowsOnlyForMailAlertsAndIsStoredWhateverTheType)
{
    // The value comes first and the key second. With this type alerts do not go by mail, so the
    // address planted next must stay hidden.
    defaults().setString(QStringLiteral("pns"), QStringLiteral("notification"));
    defaults().setString(QStringLiteral("kept@example.org"), QStringLiteral("pushEmailAddress"));
    Preferences::invalidate();
    showRoot();
    openFromRoot(QLatin1String(kSessionPage));
    auto* address = dynamic_cast<EditNameValueEditTextCell*>(row(QStringLiteral("pushemail")));
    ASSERT_NE(address, nullptr);
    // Blank although the store holds an address: the row hides it, it does not delete it.
    EXPECT_EQ(address->valueString(), QString());
    click(address);
    typeAndSave(QStringLiteral("new@example.org"));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("pushEmailAddress")), QStringLiteral("new@example.org"));
    // Saving an address must not switch the alerts over to mail.
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("notification")), QStringLiteral("pns"));
}

TEST_F(SettingsScreenTest, SoundRowsPlayTheirSampleWithTheNewSettingAndSwitchingOffIsSilent)
{
    SystemSounds::clearPlayed();
    // Paired with onApplicationShutdown() at the end of the test, as no client is launched here to
    // make either call.
    AlertUtils::onApplicationLaunched();
    // What the client does on every change notice of the defaults.
    Lifetime listening;
    // The order counts: the preferences are dropped first, so that the sounds refreshed after them
    // follow the new setting and not the old one.
    UserDefaultsDidChangeNotification.observe(listening, {}, [] {
        Preferences::invalidate();
        AlertUtils::refreshAlertSounds();
    });
    const auto heard = [] {
        QStringList names;
        for (const auto& p : SystemSounds::played())
            names << p.name;
        return names;
    };
    // Calls due after the samples: once one has run, a sample that was coming has come.
    const auto afterSamples = [this] {
        bool reached = false;
        // Silence cannot be waited for directly. A call half a second away stands for the moment
        // by which a sample would have played; with a much shorter delay the check could pass
        // before a late sample arrived.
        RunLoop::performLater(Owner(), 0.5, [&reached] { reached = true; });
        EXPECT_TRUE(ptest::waitUntil([&] { return reached; }));
        settle();
    };
    showRoot();
    openFromRoot(QLatin1String(kSoundPage));
    auto* send = dynamic_cast<EditNameValueSwitchCell*>(row(QStringLiteral("sendsound")));
    ASSERT_NE(send, nullptr);
    // The steps below count on the switch starting on: the first click turns it off, the second on
    // again.
    ASSERT_TRUE(send->value()->isOn());
    click(send->value());
    afterSamples();
    EXPECT_TRUE(heard().isEmpty()) << "switched off: nothing plays";
    click(send->value());
    // The whole list is compared, so it also proves that the first click added nothing: one sound
    // in all, from the default theme.
    ASSERT_TRUE(ptest::waitUntil([&] { return heard() == QStringList{QStringLiteral("default_sent.caf")}; }))
        << heard().join(QLatin1Char(',')).toStdString();

    // A new sound theme keeps its list open and plays the theme's received sound.
    SystemSounds::clearPlayed();
    click(row(QStringLiteral("soundtheme")));
    pick(QStringLiteral("MSN"));
    ASSERT_TRUE(ptest::waitUntil([&] { return heard() == QStringList{QStringLiteral("msn_received.caf")}; }))
        << heard().join(QLatin1Char(',')).toStdString();
    EXPECT_NE(dynamic_cast<EditSelectionController*>(top()), nullptr);
    // Picked from the list that is still open. The record is not cleared in between, so two
    // entries are expected and the newer one is last.
    pick(QStringLiteral("Yahoo"));
    ASSERT_TRUE(ptest::waitUntil([&] { return heard().size() == 2; }));
    EXPECT_EQ(heard().last(), QStringLiteral("yahoo_received.caf"));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("soundThemePrefix")), QStringLiteral("yahoo"));
    back();

    // Vibration: only when switched on.
    SystemSounds::clearPlayed();
    auto* vibrate = dynamic_cast<EditNameValueSwitchCell*>(row(QStringLiteral("vibrate")));
    ASSERT_NE(vibrate, nullptr);
    // Vibration starts off, so this click turns it on, and the sample is recorded under the name
    // vibrate like any sound.
    click(vibrate->value());
    ASSERT_TRUE(ptest::waitUntil([&] { return heard() == QStringList{QStringLiteral("vibrate")}; }));
    AlertUtils::onApplicationShutdown();
}

TEST_F(SettingsScreenTest, AnEmptyOrMalformedServerAddressIsRefusedAndTheStoredOneStays)
{
    defaults().setString(QStringLiteral("http://127.0.0.1:8780"), QStringLiteral("bootstrapUrl"));
    // Puts the planted address into the file as well; the loop below reads the file through a
    // second store and expects to find it there.
    ASSERT_TRUE(defaults().synchronize());
    showRoot();
    openFromRoot(QLatin1String(kAdvancedPage));
    auto* server = dynamic_cast<EditNameValueEditTextCell*>(row(QStringLiteral("serverurl")));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->valueString(), QStringLiteral("http://127.0.0.1:8780"));
    click(server);
    auto* editor = dynamic_cast<EditTextController*>(top());
    ASSERT_NE(editor, nullptr);
    // The keyboard must not change what is typed: a corrected word or a capital first letter would
    // alter the address.
    EXPECT_EQ(editor->textInputTraits()->keyboardType(), KeyboardType::URL);
    EXPECT_EQ(editor->textInputTraits()->autocorrectionType(), TextAutocorrectionType::No);
    EXPECT_EQ(editor->textInputTraits()->autocapitalizationType(), TextAutocapitalizationType::None);
    // Each input breaks one thing: nothing at all, no scheme, a scheme other than http or https,
    // no host, a user and password, a space in the host, a query.
    for (const char* input :
         {"", "relay.example.com", "ftp://relay.example.com", "http://", "http://user:pw@relay.example.com",
          "http://relay example.com", "https://relay.example.com/?next=evil"}) {
        SCOPED_TRACE(input);
        typeAndSave(QLatin1String(input));
        // Checked without a wait: the refusal must already be showing when the click on the save
        // button returns.
        ASSERT_NE(ptest::showingAlert(), nullptr) << "told why";
        EXPECT_EQ(ptest::showingAlert()->title(), QStringLiteral("Server"));
        ASSERT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
        // The same editor object must remain, since the next input is typed into it.
        EXPECT_EQ(top(), editor) << "the editor stays for another try";
        EXPECT_EQ(defaults().stringForKey(QStringLiteral("bootstrapUrl")),
                  QStringLiteral("http://127.0.0.1:8780"));
        EXPECT_EQ(UserDefaults(defaults().filePath()).stringForKey(QStringLiteral("bootstrapUrl")),
                  QStringLiteral("http://127.0.0.1:8780"));
        EXPECT_EQ(server->valueString(), QStringLiteral("http://127.0.0.1:8780"));
        // Runs the calls that are due, so a reconnect question put off to a later turn would
        // appear before the next line looks for one.
        settle();
        EXPECT_EQ(ptest::showingAlert(), nullptr) << "no reconnect question";
    }
    // Saving the same address again asks to reconnect all the same.
    typeAndSave(QStringLiteral("http://127.0.0.1:8780"));
    // page() is top() cast to a settings page, so the two are equal only when the editor has gone
    // and such a page is on top again.
    EXPECT_EQ(top(), page());
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    EXPECT_EQ(
        ptest::showingAlert()->message(),
        QStringLiteral("Server change will not take effect until after reconnect. Do you want to reconnect "
                       "now to http://127.0.0.1:8780 ?"));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("No")));
}

TEST_F(SettingsScreenTest, TheRootPageHasItsEntriesAndASubPageOpenedAgainShowsItsRowsAsChanged)
{
    showRoot();
    EXPECT_EQ(root->title(), QStringLiteral("Settings"));
    TableView* table = root->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    QStringList titles;
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(root->titleForHeaderInSection(table, s), QString()) << "no headers on the root page";
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
            titles << table->cellForRowAtIndexPath(IndexPath::forRow(r, s))->textLabel()->text();
    }
    // The titles of both sections run together in one list, so this fixes their order but not
    // where the second section begins.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Session and Push"), QStringLiteral("Buddy List and Chats"),
                                   QStringLiteral("Keyboard and Sound"), QStringLiteral("Wallpaper"),
                                   QStringLiteral("Advanced"), QStringLiteral("About PelluneIM")}));
    openFromRoot(QLatin1String(kSoundPage));
    EXPECT_EQ(page()->title(), QStringLiteral("Keyboard and Sound"));
    EXPECT_EQ(page()->titleForHeaderInSection(page()->tableView(), 0), QStringLiteral("Keyboard"));
    EXPECT_EQ(page()->titleForHeaderInSection(page()->tableView(), 1), QStringLiteral("Sounds"));
    // The pointer is kept to be compared with the row found after the page has been left and
    // opened again.
    TableViewCell* correct = row(QStringLiteral("autocorrect"));
    click(static_cast<EditNameValueSwitchCell*>(correct)->value());
    back();
    EXPECT_EQ(top(), root.get());
    EXPECT_EQ(root->tableView()->indexPathForSelectedRow(), std::nullopt) << "no row stays selected";
    openFromRoot(QLatin1String(kSoundPage));
    // The same address means that the page's cells live on with the tree while the page is closed.
    // Only a new root, as showRoot() makes, builds rows afresh.
    EXPECT_EQ(row(QStringLiteral("autocorrect")), correct) << "the same rows";
    EXPECT_FALSE(static_cast<EditNameValueSwitchCell*>(correct)->value()->isOn());

    // A screen made without a tree is a root screen.
    auto bare = SettingsController::initWithSettings(nullptr);
    // Pushed above the existing root, so the screen is shown in the window before its table is
    // asked for sections.
    nav->pushViewController(bare, false);
    settle();
    // Null was passed in, so the tree found here was made by the screen itself; its two sections
    // match those of the root page.
    ASSERT_NE(bare->settings(), nullptr);
    EXPECT_EQ(bare->tableView()->numberOfSections(), 2);
}
