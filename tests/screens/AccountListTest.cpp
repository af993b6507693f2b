/*
 * Drives the accounts list with clicks in the launched client and checks what follows in the
 * table, the account registry, the archive file and the calls the relay simulator received. Each
 * test starts with the list at the window's root and no account, then makes its own accounts
 * straight in the registry. The list is refreshed through table() or cellAt() before its sections
 * are relied on, because section numbers shift as accounts are added, sorted and deleted.
 * Simulator sign-on is used only where a test needs a real session; elsewhere updateStatus() alone
 * makes an account count as online.
 */
#include "AccountScreensTestSupport.h"
#include "CutTextAllowance.h"

#include "contacts/AccountController.h"
#include "contacts/MainAccountTile.h"
#include "contacts/SetStatusController.h"
#include "model/BuddyAccount.h"
#include "model/HoxaAccount.h"
#include "model/Resource.h"
#include "platform/graphics/CutTextRecord.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screenshot.h"
#include "shell/EditSelectionController.h"
#include "shell/EditSelectionDelegate.h"
#include "shell/PelluneLabel.h"

namespace {

using atest::AccountScreensTest;

class AccountListTest : public AccountScreensTest {
protected:
    void SetUp() override
    {
        // The base has to run first: it empties the documents folder and starts the simulator
        // whose address launch() connects through.
        AccountScreensTest::SetUp();
        launch();
    }

    // The user name and password match the "hoxa" account in the fixture's simAccounts(), so
    // signOn() can sign this account on. It stays offline until then.
    std::shared_ptr<HoxaAccount> threadAccount()
    {
        auto hoxa = user().hoxaAccountFromUsername(QStringLiteral("me@pellune.example"), 1001, 2001);
        hoxa->setPassword(QString::fromLatin1(atest::kPassword));
        return hoxa;
    }

    TableView* table()
    {
        // Invalidating alone is not enough to read new contents: settle() runs the zero-delay
        // calls and the layout before the table is returned.
        list->invalidateData();
        settle();
        return list->tableView();
    }

    // Takes the section first, while IndexPath::forRow() takes the row first: cellAt(0, 1) is
    // forRow(1, 0). Each call refreshes the list through table(), so fetch a cell again after a
    // model change instead of keeping an old one.
    TableViewCell* cellAt(int section, int row)
    {
        TableView* t = table();
        // The row is scrolled into view without animation and laid out at once, so that the table
        // has a cell to return for it.
        t->scrollToRowAtIndexPath(IndexPath::forRow(row, section), TableViewScrollPosition::Middle, false);
        window->layoutIfNeeded();
        return t->cellForRowAtIndexPath(IndexPath::forRow(row, section));
    }

    // Every text the window draws, each whole or as shown with an ellipsis.
    std::vector<CutTextRecord::Entry> drawnTexts()
    {
        // Keeping whole texts must be on before the window is rendered, and is switched off again
        // so that later drawing does not go on collecting. The image is thrown away; it is drawn
        // only for the texts recorded on the way.
        CutTextRecord::setKeepingWhole(true);
        Graphics::beginImageContext(window->bounds().size(), true, 1);
        window->renderInContext(*Graphics::current());
        Graphics::endImageContext();
        std::vector<CutTextRecord::Entry> drawn = CutTextRecord::takeWhole();
        CutTextRecord::setKeepingWhole(false);
        return drawn;
    }

    // Edit, the row's delete control, then its Delete button.
    void deleteWithControls(int section)
    {
        // In a loop of refused deletions the list can still be in edit mode from the pass before,
        // and another click on the left button would then end it.
        if (!list->isEditingAccounts())
            clickLeft(*list);
        settle();
        TableViewCell* cell = cellAt(section, 0);
        // A failed ASSERT returns from this helper only, and the calling test carries on with its
        // own checks.
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->editingControl(), nullptr) << "account rows can be deleted";
        clickView(cell->editingControl());
        settle();
        // The confirmation button is looked up on the same cell once the first click has settled.
        // Another cellAt() here would refresh the list between the two clicks.
        ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
        clickView(cell->deleteConfirmationButton());
        settle();
    }
};

TEST_F(AccountListTest, SectionsTitlesAndRowsFollowTheAccounts)
{
    // No account: one empty section, and the buttons to start.
    EXPECT_EQ(table()->numberOfSections(), 1);
    EXPECT_EQ(list->navigationItem()->leftBarButtonItem()->systemItem(), BarButtonSystemItem::Edit);
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem()->systemItem(), BarButtonSystemItem::Add);
    EXPECT_FALSE(list->canEditRowAtIndexPath(list->tableView(), IndexPath::forRow(0, 0)));

    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    EXPECT_EQ(table()->numberOfSections(), 1) << "one IM account: no summary";
    // Row 0 is the account itself and row 1 its status, which is why the two heights below differ.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(list->titleForHeaderInSection(list->tableView(), 0), QString());
    EXPECT_EQ(list->heightForRowAtIndexPath(list->tableView(), IndexPath::forRow(0, 0)), 51);
    EXPECT_EQ(list->heightForRowAtIndexPath(list->tableView(), IndexPath::forRow(1, 0)), 40);

    auto heidi = ownAccount(ServiceYahoo, QStringLiteral("heidi"));
    // Two IM accounts bring in the summary: section 0 for all accounts, then one section for each
    // account, 1 + 2 = 3.
    ASSERT_EQ(table()->numberOfSections(), 3);
    EXPECT_TRUE(list->isAllAccountsSection(0));
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1) << "nobody online: only the overall status";
    EXPECT_EQ(cellAt(0, 0)->textLabel()->text(), QStringLiteral("Offline"));
    EXPECT_EQ(list->userAccountAtSection(1), alice);
    EXPECT_EQ(list->userAccountAtSection(2), heidi);

    alice->updateStatus(ModeAvailable, QStringLiteral("Working"));
    heidi->updateStatus(ModeAway, QStringLiteral("Out"));
    // With someone online the summary gains a heading with the service icons at row 0, and the
    // overall status moves from row 0 to row 1.
    ASSERT_EQ(table()->numberOfRowsInSection(0), 2);
    TableViewCell* heading = cellAt(0, 0);
    View* strip = heading->contentView()->viewWithTag(AccountListController::kServiceStripTag);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->subviews().size(), 2u);
    // The distance is taken between left edges, so 27 covers an icon and the gap after it.
    EXPECT_EQ(strip->subviews()[1]->frame().x() - strip->subviews()[0]->frame().x(), 27);
    EXPECT_EQ(heading->contentView()->viewWithTag(AccountListController::kOnlineLabelTag)->frame().right() +
                  10,
              strip->frame().x());
    TableViewCell* overall = cellAt(0, 1);
    // "Working" and "Out" differ, so neither message can stand for both accounts.
    EXPECT_EQ(overall->textLabel()->text(), QStringLiteral("Various (See Below)..."));
    EXPECT_TRUE(overall->textLabel()->font().isItalic());
    // Only the message has to agree: alice is still available and heidi still away.
    heidi->updateStatus(ModeAway, QStringLiteral("Working"));
    EXPECT_EQ(cellAt(0, 1)->textLabel()->text(), QStringLiteral("Working")) << "a shared message is shown";

    // A thread-service account comes first, under its own title.
    auto hoxa = threadAccount();
    // Although made last, the thread account takes section 0 and moves the rest down by one:
    // summary 1, alice 2, heidi 3.
    ASSERT_EQ(table()->numberOfSections(), 4);
    EXPECT_EQ(list->titleForHeaderInSection(list->tableView(), 0), QStringLiteral("Pellune Threads"));
    EXPECT_EQ(list->titleForHeaderInSection(list->tableView(), 1), QStringLiteral("IM Services"));
    EXPECT_EQ(list->titleForHeaderInSection(list->tableView(), 2), QString());
    EXPECT_EQ(list->userAccountAtSection(0), hoxa);
    EXPECT_TRUE(list->isAllAccountsSection(1));
    EXPECT_EQ(cellAt(0, 1)->accessoryType(), TableViewCellAccessoryType::None)
        << "no disclosure on its status";
    EXPECT_EQ(cellAt(2, 1)->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
}

TEST_F(AccountListTest, RowsOpenTheEditorAndTheStatusScreens)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    auto hoxa = threadAccount();
    ownAccount(ServiceYahoo, QStringLiteral("heidi"));
    struct Case {
        const char* what;
        IndexPath row;
        bool editor;
        // Null stands for all accounts, which is what the status screen holds when opened from the
        // summary.
        std::shared_ptr<UserAccount> account;
    };
    // The sections are thread account 0, summary 1, alice 2, heidi 3, whatever the order in which
    // the accounts were made.
    const Case cases[] = {
        {"an account row: its editor", IndexPath::forRow(0, 2), true, alice},
        {"a status row: its status", IndexPath::forRow(1, 2), false, alice},
        {"the thread account's status row, though without disclosure", IndexPath::forRow(1, 0), false, hoxa},
        {"the summary: all accounts", IndexPath::forRow(0, 1), false, nullptr},
    };
    for (const Case& c : cases) {
        clickRow(table(), c.row);
        if (c.editor) {
            auto* editor = waitForTop<AccountController>();
            ASSERT_NE(editor, nullptr) << c.what;
            EXPECT_EQ(editor->account(), c.account) << c.what;
        } else {
            auto* status = waitForTop<SetStatusController>();
            ASSERT_NE(status, nullptr) << c.what;
            EXPECT_EQ(status->userAccount(), c.account) << c.what;
        }
        // The row must not stay selected once its screen has opened.
        EXPECT_FALSE(list->tableView()->indexPathForSelectedRow().has_value()) << c.what;
        // Back to the list without animation, so that the next case clicks a row of the list and
        // not the screen just opened.
        nav->popToRootViewController(false);
        settle();
    }
}

TEST_F(AccountListTest, DeletingAnAccountTellsTheListsSavesAtOnceAndStaysGoneAfterARestart)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    auto heidi = ownAccount(ServiceYahoo, QStringLiteral("heidi"));
    // Gives heidi a contact, so that deleting the account has something to take out of the buddy
    // lists.
    ASSERT_NE(user().buddyAccountByHandle(QStringLiteral("bob"), heidi, true), nullptr);
    delegate->saveBL();
    // Both accounts are in the file beforehand, so its later contents show that the deletion
    // rewrote it.
    ASSERT_EQ(archivedAccountKeys(),
              (QStringList{QStringLiteral("aim:alice"), QStringLiteral("yahoo:heidi")}));
    int accountNotices = 0;
    int listNotices = 0;
    // Declared after the counters, so it is destroyed before them; the observers registered with
    // it write to those counters by reference.
    Lifetime observing;
    NotificationCenter::defaultCenter().addObserver(observing, QStringLiteral("QVAccountsDataChange"), {},
                                                    [&](const Notification&) { ++accountNotices; });
    NotificationCenter::defaultCenter().addObserver(observing, QStringLiteral("QVBuddyListChange"), {},
                                                    [&](const Notification&) { ++listNotices; });
    ASSERT_EQ(table()->numberOfSections(), 3);

    // Section 0 is the summary and 1 is alice, so 2 is heidi.
    deleteWithControls(2);
    // Read from list->tableView() and not through table(), whose refresh would hide a list that
    // failed to update itself after the deletion.
    EXPECT_EQ(list->tableView()->numberOfSections(), 1) << "its section and the summary went together";
    EXPECT_EQ(list->userAccountAtSection(0), alice);
    EXPECT_EQ(user().existingUserAccountFromKey(QStringLiteral("yahoo:heidi")), nullptr);
    EXPECT_TRUE(user().buddyAccountsForUserAccount(heidi).isEmpty()) << "its contacts left the lists";
    EXPECT_EQ(accountNotices, 1);
    EXPECT_EQ(listNotices, 1);
    // Since the Delete click only settle() has spun, for 20 ms, against the 0.2 s save delay set
    // by the fixture. A delayed save would not have reached the file yet.
    EXPECT_EQ(archivedAccountKeys(), QStringList{QStringLiteral("aim:alice")}) << "saved at once";
    EXPECT_FALSE(ptest::readFile(archivePath(QStringLiteral("pelluneIMAccounts"))).contains(atest::kPassword))
        << "the password is written enciphered";
    ASSERT_TRUE(ptest::waitUntil([&] { return list->isEditingAccounts() && list->tableView()->isEditing(); }))
        << "still editing while accounts remain";

    // Quitting at once (no delayed save runs) and launching again: the account stays gone.
    restart();
    // Looked up by key, because restart() resets the registry: the alice and heidi pointers still
    // refer to objects from before the restart.
    EXPECT_EQ(user().existingUserAccountFromKey(QStringLiteral("yahoo:heidi")), nullptr);
    ASSERT_NE(user().existingUserAccountFromKey(QStringLiteral("aim:alice")), nullptr);
    EXPECT_EQ(table()->numberOfSections(), 1);

    // The last one: the list leaves edit mode.
    deleteWithControls(0);
    EXPECT_EQ(user().userAccountCount(), 0);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
    ASSERT_TRUE(ptest::waitUntil([&] { return !list->isEditingAccounts(); }));
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem()->systemItem(), BarButtonSystemItem::Add);
    restart();
    EXPECT_EQ(user().userAccountCount(), 0) << "nothing comes back";
}

TEST_F(AccountListTest, DeletionIsRefusedWhileAnIMAccountIsOnlineOrHasChats)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    auto heidi = ownAccount(ServiceYahoo, QStringLiteral("heidi"));
    signOn({alice});
    auto bob = user().buddyAccountByHandle(QStringLiteral("bob"), heidi, true);
    // Heidi stays offline and alice has no chat, so each case meets just one reason for refusal.
    ASSERT_NE(user().chatFromBuddyAccountAndCreateIfNotExists(bob), nullptr);
    struct Case {
        const char* what;
        int section;
        QString title;
    };
    const Case cases[] = {
        {"online", 1, QStringLiteral("Account Still Online")},
        {"with an open chat", 2, QStringLiteral("Chats Open")},
    };
    for (const Case& c : cases) {
        deleteWithControls(c.section);
        // takeAlert() also answers the alert, which clears the way for the next pass. If none
        // appears it returns an empty title and the comparison fails.
        EXPECT_EQ(takeAlert().first, c.title) << c.what;
        EXPECT_EQ(user().userAccountCount(), 2) << c.what;
    }
    // A refused deletion must not sign the online account off either.
    EXPECT_EQ(sim.callCount(QStringLiteral("disconnect")), 0);
}

TEST_F(AccountListTest, AnOnlineThreadAccountIsSignedOffBeforeItIsDeleted)
{
    auto hoxa = threadAccount();
    ownAccount(ServiceAIM, QStringLiteral("alice"));
    signOn({hoxa});
    deleteWithControls(0);
    // The local pointer keeps the account object alive, so its key can still be read after the
    // registry has let it go.
    EXPECT_EQ(user().existingUserAccountFromKey(hoxa->key()), nullptr);
    // The sign-off travels to the simulator over the connection, so its arrival is waited for.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("disconnect")) == 1; }));
    EXPECT_EQ(sim.lastCall(QStringLiteral("disconnect"))->param(QStringLiteral("account")), hoxa->key());
    EXPECT_EQ(archivedAccountKeys(), QStringList{QStringLiteral("aim:alice")});
}

class PickedAccount : public EditSelectionDelegate {
public:
    bool editSelectionSelected(EditSelectionController*, const QVariant& selectedObject, bool) override
    {
        // The picker hands its choice over in a QVariant; if that held another type, value() would
        // give a null pointer and the comparison with the chosen account would fail.
        picked = selectedObject.value<std::shared_ptr<UserAccount>>();
        return true;
    }
    std::shared_ptr<UserAccount> picked;
};

TEST_F(AccountListTest, ThePickerOffersTheAccountsAndHandsTheChosenOne)
{
    auto alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
    auto heidi = ownAccount(ServiceYahoo, QStringLiteral("heidi"));
    // Hides the fixture's member of the same name: in this test, delegate is the receiver of the
    // picked account, not the application delegate.
    PickedAccount delegate;

    // Online only, while nobody is: an empty list.
    AccountListController::pushAccountPickerFrom(*list, true, QStringLiteral("Add Contact"),
                                                 QStringLiteral("Account"), &delegate, QVariant(), false,
                                                 nullptr);
    auto* picker = waitForTop<EditSelectionController>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 0);
    // The first picker goes before the second opens, because waitForTop() goes by type and could
    // take the old one for the new.
    nav->popToRootViewController(false);

    // Only heidi comes online, yet the next picker shows two rows, because it is not limited to
    // online accounts.
    heidi->updateStatus(ModeAvailable, QString());
    AccountListController::pushAccountPickerFrom(*list, false, QStringLiteral("New Room"), QString(),
                                                 &delegate, QVariant(), true, navigator.get());
    picker = waitForTop<EditSelectionController>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(isPresenting()) << "modal: a form sheet";
    EXPECT_EQ(nav->modalViewController()->modalPresentationStyle(), ModalPresentationStyle::FormSheet);
    ASSERT_EQ(picker->tableView()->numberOfRowsInSection(0), 2);
    clickRow(picker->tableView(), IndexPath::forRow(1, 0));
    EXPECT_EQ(delegate.picked, heidi);
    EXPECT_EQ(picker->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0))->textLabel()->text(),
              QStringLiteral("heidi"));
    TableViewCell* first = picker->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
    EXPECT_EQ(first->textLabel()->text(), alice->usernameForDisplay());
    EXPECT_FALSE(first->imageView()->image().isNull()) << "the service's icon";
}

} // namespace

// The accounts list shows short names whole, each in its own row: "demo" beside "dem".
TEST_F(AccountListTest, ShortAccountNamesShowWhole)
{
    ownAccount(ServiceAIM, QStringLiteral("dem"));
    ownAccount(ServiceAIM, QStringLiteral("demo"));
    table();
    window->layoutIfNeeded();
    QStringList names;
    // Only texts drawn by the account tiles count. The zero-width space (U+200B) is removed so
    // that the text compares equal to the plain name.
    for (const CutTextRecord::Entry& e : drawnTexts())
        if (e.view.contains(QStringLiteral("MainAccountTile")) && !e.ellipsized)
            names.append(QString(e.text).remove(QChar(0x200B)));
    names.sort();
    // The lists must match exactly, so "demo" shortened to "dem", or a name drawn twice, fails
    // too.
    EXPECT_EQ(names, (QStringList{QStringLiteral("dem"), QStringLiteral("demo")}));
    Screenshot::save(*window, QStringLiteral("account-list-short-names"));
}

// In a list as wide as the accounts popover, a name that has room before its service icon shows
// whole (its font shrunk as far as it needs), and one that has none ends in an ellipsis before the
// icon, not over it.
TEST_F(AccountListTest, AccountNamesShowWholeWhereTheRowHasRoomBeforeTheServiceIcon)
{
    struct NameCase {
        std::int32_t service;
        const char* user;
        const char* nickname; // empty: the user name shows
        bool whole;
        bool wholeWhenEditing; // beside the delete control
    };
    const NameCase cases[] = {
        {ServiceJabber, "demo@jabber.example", "", true, false},
        {ServiceYahoo, "demo", "Yahoo demo account", true, true},
        {ServiceGTalk, "demo@gmail.com", "", true, true},
        {ServiceAIM, "grace.longer.name@jabber.example", "", false, false},
        {ServiceAIM, "jane.doe.with.a.rather.long.name@gmail.com", "", false, false},
    };
    for (const NameCase& c : cases) {
        auto account = ownAccount(c.service, QString::fromLatin1(c.user));
        account->setNickname(QString::fromLatin1(c.nickname));
    }
    // Only what lies within the window's bounds is drawn, so all the accounts must fit its height:
    // five of them at 51 + 40 take 455, before the summary and the headers.
    window->setFrame(QRectF(0, 0, 320, 700));
    table();
    window->layoutIfNeeded();
    // A name too long for two lines is shortened, and the screen-text check sees it.
    ptest::allowCutText();
    // The same in the edit mode, where the delete controls take room from the names.
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "not editing");
        if (editing) {
            clickLeft(*list);
            settle();
            ASSERT_TRUE(list->isEditingAccounts());
        }
        // The result is dropped on purpose: this empties the record of cuts from earlier drawing,
        // so that the take() after drawnTexts() holds those of this one rendering.
        CutTextRecord::take();
        const std::vector<CutTextRecord::Entry> drawn = drawnTexts();
        const std::vector<CutTextRecord::Entry> cut = CutTextRecord::take();
        Screenshot::save(*window, editing ? QStringLiteral("account-list-names-in-popover-width-editing")
                                          : QStringLiteral("account-list-names-in-popover-width"));
        for (const NameCase& c : cases) {
            // A nickname wins over the user name: the Yahoo account is looked for as "Yahoo demo
            // account", not "demo".
            const QString name = QString::fromLatin1(*c.nickname ? c.nickname : c.user);
            SCOPED_TRACE(name.toStdString());
            // The tile lets an address break after its at sign.
            const auto named = [&](const CutTextRecord::Entry& e) {
                return QString(e.text).remove(QChar(0x200B)) == name &&
                       e.view.contains(QStringLiteral("MainAccountTile"));
            };
            const bool whole = editing ? c.wholeWhenEditing : c.whole;
            EXPECT_EQ(std::find_if(drawn.begin(), drawn.end(), named) != drawn.end(), whole) << "drawn whole";
            EXPECT_EQ(std::find_if(cut.begin(), cut.end(), named) != cut.end(), !whole) << "seen cut";
        }
    }
    // The loop ends in edit mode; this click leaves it, so the frames below are measured without
    // the delete controls.
    clickLeft(*list);
    settle();
    for (int s = 0; s < list->tableView()->numberOfSections(); ++s) {
        TableViewCell* cell = cellAt(s, 0);
        View* tile = cell != nullptr ? cell->contentView()->viewWithTag(AccountListController::kTileTag) : nullptr;
        // A row without a tile has no name or icon to measure, and a missing cell is passed over
        // in the same way.
        if (tile == nullptr)
            continue;
        // Relies on the order of the tile's subviews, name label at 1 and service icon at 2. Both
        // frames are in the tile's coordinates, so they compare directly with each other and with
        // its bounds.
        const QRectF label = tile->subviews()[1]->frame();
        const QRectF icon = tile->subviews()[2]->frame();
        // At least 4 must stay free between them: with an icon starting at 280, the label may
        // reach 276.
        EXPECT_LE(label.right() + 4, icon.left()) << "the name keeps clear of the service icon";
        EXPECT_LE(icon.right(), tile->bounds().right());
    }
}
