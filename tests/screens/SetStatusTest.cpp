/*
 * Checks the screen on which a user picks a status for one account or, when opened with a null
 * account, for all of them. Tests tap rows and type messages, then compare what the simulator was
 * called with, what the account models hold after its answer and which row is marked. Saved
 * messages live in an archive file that a newly built screen reads, so a second screen shows
 * whether they were really stored. Rows are addressed by section throughout: 0 is offline, 1
 * available, 2 away, 3 busy and 4 invisible.
 */
#include "AccountScreensTestSupport.h"

#include "contacts/SetStatusController.h"
#include "contacts/StatusRow.h"
#include "model/Resource.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Screenshot.h"
#include "shell/EditTextController.h"
#include "shell/EditableCell.h"

#include <QFile>

namespace {

using atest::AccountScreensTest;

// Gives each test two accounts, alice and heidi, neither of them signed on. They are made after
// launch, so the list is told to reload before a screen is opened from it.
class SetStatusTest : public AccountScreensTest {
protected:
    void SetUp() override
    {
        AccountScreensTest::SetUp();
        launch();
        alice = ownAccount(ServiceAIM, QStringLiteral("alice"));
        heidi = ownAccount(ServiceYahoo, QStringLiteral("heidi"));
        list->invalidateData();
    }

    // A null account opens the screen for all accounts. The returned pointer is not owned, and
    // callers check it for null before use.
    SetStatusController* openFor(const std::shared_ptr<UserAccount>& account)
    {
        list->showStatusModalView(account);
        return waitForTop<SetStatusController>();
    }

    // Reads the titles as the table shows them. Each row is scrolled into view and laid out first,
    // because a table has cells only for rows that are on show. A row without a cell adds "?",
    // which keeps the later texts at their own index.
    QStringList rowTexts(SetStatusController& screen, int section)
    {
        QStringList texts;
        TableView* table = screen.tableView();
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            table->scrollToRowAtIndexPath(IndexPath::forRow(row, section), TableViewScrollPosition::Middle,
                                          false);
            window->layoutIfNeeded();
            TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(row, section));
            texts << (cell != nullptr ? cell->textLabel()->text() : QStringLiteral("?"));
        }
        return texts;
    }

    // Taps the section's "Custom Message..." row (or the saved message at the row), types the
    // text over what is there and saves.
    void saveMessage(SetStatusController& screen, const IndexPath& row, const QString& text)
    {
        clickRow(screen.tableView(), row);
        auto* editor = waitForTop<EditTextController>();
        // An ASSERT in a helper leaves the helper and not the test, so a failure here is recorded
        // and the test then runs on without the message having been saved.
        ASSERT_NE(editor, nullptr);
        // The keys below go to whatever widget has the focus, so typing before the editor has it
        // would lose the text or send it elsewhere.
        ASSERT_TRUE(ptest::waitUntil([&] { return editor->textWidget()->isFirstResponder(); }));
        // Select all and delete, so that an existing message is replaced and not added to.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClicks(QApplication::focusWidget(), text);
        clickRight(*editor);
        settle();
    }

    // The placeholder is the last row of its section, and its index grows with each saved message.
    // It is therefore worked out anew for every call: with "Away" and "Custom Message..." there
    // are two rows and the index is 1.
    IndexPath placeholder(SetStatusController& screen, int section)
    {
        return IndexPath::forRow(screen.tableView()->numberOfRowsInSection(section) - 1, section);
    }

    std::shared_ptr<UserAccount> alice;
    std::shared_ptr<UserAccount> heidi;
};

TEST_F(SetStatusTest, AwayWithASavedMessageReachesTheServerAndTheMessageIsKept)
{
    // Only alice is signed on, so the status change has an online account to go to and can be
    // compared call by call.
    signOn({alice});
    SetStatusController* screen = openFor(alice);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), QStringLiteral("alice"));
    EXPECT_EQ(screen->selectedRowIndexPath(), IndexPath::forRow(0, 1)) << "available without message";
    EXPECT_EQ(rowTexts(*screen, 2),
              (QStringList{QStringLiteral("Away"), QStringLiteral("Custom Message...")}));

    saveMessage(*screen, placeholder(*screen, 2), QStringLiteral("  At lunch until two  "));
    EXPECT_EQ(screen->customAwayRows().size(), 1);
    EXPECT_EQ(screen->customAwayRows().first()->statusMessage(), QStringLiteral("At lunch until two"))
        << "kept trimmed";
    // The new message is chosen as if tapped: the server hears it, then the screen closes.
    ASSERT_TRUE(ptest::waitUntil([&] { return sim.callCount(QStringLiteral("setstatus")) == 1; }));
    // The result can be dereferenced because the wait above has just seen one such call.
    const SimCall call = *sim.lastCall(QStringLiteral("setstatus"));
    EXPECT_EQ(call.param(QStringLiteral("account")), QStringLiteral("aim:alice"));
    EXPECT_EQ(call.param(QStringLiteral("mode")), QStringLiteral("away"));
    EXPECT_EQ(call.param(QStringLiteral("message")), QStringLiteral("At lunch until two"));
    // The call having arrived is not enough: the model changes with the answer, so this is a
    // second wait.
    ASSERT_TRUE(ptest::waitUntil([&] { return alice->mode() == ModeAway; })) << "the simulator's answer";
    EXPECT_EQ(alice->statusMessage(), QStringLiteral("At lunch until two"));
    EXPECT_EQ(waitForTop<AccountListController>(), list.get());

    // Saved in the archive: the next screen, for another account too, offers it and marks it.
    EXPECT_TRUE(QFile::exists(archivePath(QStringLiteral("pelluneIMCustomStatus"))));
    SetStatusController* again = openFor(alice);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(rowTexts(*again, 2), (QStringList{QStringLiteral("Away"), QStringLiteral("At lunch until two"),
                                                QStringLiteral("Custom Message...")}));
    // The mark follows from mode and message together: alice is away with this text, so the saved
    // row at index 1 is marked and not the standard "Away" at index 0.
    EXPECT_EQ(again->selectedRowIndexPath(), IndexPath::forRow(1, 2));
    TableViewCell* marked = again->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 2));
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->accessoryType(), TableViewCellAccessoryType::Checkmark);
    Screenshot::save(*window, QStringLiteral("account-status-screen"));
}

TEST_F(SetStatusTest, OfflineSignsTheAccountOffAndOfflineWhileOfflineDoesNothing)
{
    signOn({alice});
    SetStatusController* screen = openFor(alice);
    ASSERT_NE(screen, nullptr);
    clickRow(screen->tableView(), IndexPath::forRow(0, 0));
    ASSERT_TRUE(ptest::waitUntil([&] { return !alice->online(); }));
    EXPECT_EQ(sim.lastCall(QStringLiteral("disconnect"))->param(QStringLiteral("account")),
              QStringLiteral("aim:alice"));
    ASSERT_EQ(waitForTop<AccountListController>(), list.get());

    SetStatusController* offline = openFor(alice);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->selectedRowIndexPath(), IndexPath::forRow(0, 0));
    // Counts calls of every kind, so a repeated disconnect would be noticed as well as a status
    // change.
    const int calls = int(sim.receivedCalls().size());
    clickRow(offline->tableView(), IndexPath::forRow(0, 0));
    // Gives a call that should not be made the time to arrive before the counts are compared.
    settle();
    EXPECT_EQ(int(sim.receivedCalls().size()), calls) << "nothing is sent";
    EXPECT_EQ(topScreen(), offline) << "the screen stays";
}

TEST_F(SetStatusTest, TheAllAccountsScreenSignsOnEveryAccountAndChangesOnlyTheOnlineOnes)
{
    SetStatusController* screen = openFor(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title(), QStringLiteral("All Accounts"));
    clickRow(screen->tableView(), IndexPath::forRow(0, 3));
    // Both accounts were offline, so choosing a mode here has to sign them on first and both must
    // be waited for.
    ASSERT_TRUE(ptest::waitUntil([&] { return alice->mode() == ModeDND && heidi->mode() == ModeDND; }))
        << "signed on busy";
    EXPECT_EQ(heidi->statusMessage(), QStringLiteral("Busy"));
    ASSERT_EQ(waitForTop<AccountListController>(), list.get());

    // Signed off one of them: the all-accounts change goes to the online one only.
    delegate->server()->logoutSingleAccount(heidi);
    ASSERT_TRUE(ptest::waitUntil([&] { return !heidi->online(); }));
    // Now that one account is online, the choice is a change of status and no longer a sign-on.
    // Heidi must stay offline, unlike in the first half where all were offline and all were signed
    // on.
    SetStatusController* again = openFor(nullptr);
    ASSERT_NE(again, nullptr);
    clickRow(again->tableView(), IndexPath::forRow(0, 4));
    ASSERT_TRUE(ptest::waitUntil([&] { return alice->mode() == ModeInvisible; }));
    EXPECT_EQ(sim.lastCall(QStringLiteral("setstatus"))->param(QStringLiteral("account")),
              QStringLiteral("aim:alice"));
    EXPECT_FALSE(heidi->online());
}

TEST_F(SetStatusTest, TheMarkFollowsTheAccountsPresence)
{
    // One presence for each account and the row expected to be marked, on the all-accounts screen
    // and on alice's own. An empty optional means that no row is marked.
    struct Case {
        const char* what;
        std::int32_t aliceMode;
        QString aliceMessage;
        std::int32_t heidiMode;
        QString heidiMessage;
        std::optional<IndexPath> forAll;
        std::optional<IndexPath> forAlice;
    };
    // On the all-accounts screen an offline account does not count while another is online: alice
    // invisible and heidi offline marks "invisible". Online accounts have to agree, so available
    // beside busy marks nothing. The standard away row carries the text "Away", so being away
    // without a text matches no row, while the plain available row is the one for no message.
    const Case cases[] = {
        {"all offline: Offline",
         ModeOffline,
         {},
         ModeOffline,
         {},
         IndexPath::forRow(0, 0),
         IndexPath::forRow(0, 0)},
        {"both away with the standard text", ModeAway, QStringLiteral("Away"), ModeAway,
         QStringLiteral("Away"), IndexPath::forRow(0, 2), IndexPath::forRow(0, 2)},
        {"away without a message matches no row", ModeAway, {}, ModeOffline, {}, std::nullopt, std::nullopt},
        {"an empty message counts as none",
         ModeAvailable,
         QStringLiteral(""),
         ModeOffline,
         {},
         IndexPath::forRow(0, 1),
         IndexPath::forRow(0, 1)},
        {"two modes: nothing for all",
         ModeAvailable,
         {},
         ModeDND,
         QStringLiteral("Busy"),
         std::nullopt,
         IndexPath::forRow(0, 1)},
        {"invisible", ModeInvisible, {}, ModeOffline, {}, IndexPath::forRow(0, 4), IndexPath::forRow(0, 4)},
    };
    for (const Case& c : cases) {
        // Sets the models directly, without the server, so any pair of presences can be tried
        // without signing on.
        alice->updateStatus(c.aliceMode, c.aliceMessage);
        heidi->updateStatus(c.heidiMode, c.heidiMessage);
        // A fresh controller for every case, so that no mark is carried over from the one before.
        EXPECT_EQ(SetStatusController(nullptr, false, navigator).selectedRowIndexPath(), c.forAll) << c.what;
        EXPECT_EQ(SetStatusController(alice, false, navigator).selectedRowIndexPath(), c.forAlice) << c.what;
    }
}

TEST_F(SetStatusTest, SavedMessagesAreSortedUniqueNeverEmptyAndEditedInPlace)
{
    SetStatusController* screen = openFor(alice);
    ASSERT_NE(screen, nullptr);
    clickRight(*screen); // Edit: a tap on a row edits, it does not choose
    ASSERT_EQ(screen->navigationItem()->rightBarButtonItem()->systemItem(), BarButtonSystemItem::Done);
    // All six entries go through the placeholder, but only three are kept: "in a call", "Coding"
    // and "coding". The repeat, the blank one and the one equal to the standard text add no row.
    saveMessage(*screen, placeholder(*screen, 3), QStringLiteral("in a call"));
    saveMessage(*screen, placeholder(*screen, 3), QStringLiteral("Coding"));
    saveMessage(*screen, placeholder(*screen, 3), QStringLiteral("Coding")) /* the same again */;
    saveMessage(*screen, placeholder(*screen, 3), QStringLiteral("coding")) /* differs in case */;
    saveMessage(*screen, placeholder(*screen, 3), QStringLiteral("   ")) /* empty once trimmed */;
    saveMessage(*screen, placeholder(*screen, 3), QStringLiteral("Busy")) /* the standard text */;
    EXPECT_EQ(rowTexts(*screen, 3),
              (QStringList{QStringLiteral("Busy"), QStringLiteral("Coding"), QStringLiteral("coding"),
                           QStringLiteral("in a call"), QStringLiteral("Custom Message...")}));

    // Editing a saved message replaces it and keeps the list sorted.
    saveMessage(*screen, IndexPath::forRow(3, 3), QStringLiteral("At the dentist"));
    EXPECT_EQ(rowTexts(*screen, 3),
              (QStringList{QStringLiteral("Busy"), QStringLiteral("At the dentist"), QStringLiteral("Coding"),
                           QStringLiteral("coding"), QStringLiteral("Custom Message...")}));
    EXPECT_EQ(sim.callCount(QStringLiteral("setstatus")), 0) << "in edit mode nothing is chosen";
    EXPECT_EQ(sim.callCount(QStringLiteral("signon")), 0);

    // Deleting one: the list and the archive lose it.
    TableView* table = screen->tableView();
    // Row 2 is now "Coding", behind "Busy" and "At the dentist".
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(2, 3));
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->editingControl(), nullptr);
    // Deleting takes two taps: the control at the row brings up the confirmation button, and that
    // button removes the message.
    clickView(cell->editingControl());
    settle();
    ASSERT_NE(cell->deleteConfirmationButton(), nullptr);
    clickView(cell->deleteConfirmationButton());
    settle();
    EXPECT_EQ(rowTexts(*screen, 3),
              (QStringList{QStringLiteral("Busy"), QStringLiteral("At the dentist"), QStringLiteral("coding"),
                           QStringLiteral("Custom Message...")}));
    clickRight(*screen); // Done
    Screenshot::save(*window, QStringLiteral("account-status-saved-messages"));

    // A second controller, so the rows come from the archive and not from the memory of the screen
    // just used. The custom rows leave out the standard "Busy", which is why there are two and
    // index 0 is the first saved message.
    SetStatusController reread(alice, false, navigator);
    ASSERT_EQ(reread.customBusyRows().size(), 2);
    EXPECT_EQ(reread.customBusyRows()[0]->statusMessage(), QStringLiteral("At the dentist"));
    EXPECT_EQ(reread.customBusyRows()[1]->statusMessage(), QStringLiteral("coding"));
    // Messages are kept by mode: those saved under busy do not turn up under away.
    EXPECT_TRUE(reread.customAwayRows().isEmpty());
}

TEST_F(SetStatusTest, AnUnusableArchiveGivesEmptyListsAndKeepsOnlyGoodRows)
{
    // Has to come before the archiving below, which writes StatusRow objects.
    StatusRow::registerArchiveClass();
    const QString path = archivePath(QStringLiteral("pelluneIMCustomStatus"));
    struct Case {
        const char* what;
        ArchiveValue root;
        int available, away, busy;
    };
    // The archive's root is a list of three lists, in the order available, away, busy. Of the four
    // entries in this first one just "Here" is good; the others have the mode of another list, a
    // blank text, or are no row at all.
    ArchiveValue::List mixed;
    mixed.append(ArchiveValue(ArchiveValue::List{
        ArchiveValue(std::make_shared<StatusRow>(ModeAvailable, QStringLiteral("Here"), true)),
        ArchiveValue(std::make_shared<StatusRow>(ModeAway, QStringLiteral("Wrong list"), true)),
        ArchiveValue(std::make_shared<StatusRow>(ModeAvailable, QStringLiteral(" "), true)),
        ArchiveValue(QStringLiteral("not a row"))}));
    mixed.append(ArchiveValue(ArchiveValue::List{}));
    // The mode fits the busy list, but the last argument marks the row as not custom, so it is
    // dropped and the busy count is 0.
    mixed.append(ArchiveValue(ArchiveValue::List{
        ArchiveValue(std::make_shared<StatusRow>(ModeDND, QStringLiteral("Away"), false))}));
    const Case cases[] = {
        {"a text instead of lists", ArchiveValue(QStringLiteral("hello")), 0, 0, 0},
        {"two lists instead of three",
         ArchiveValue(ArchiveValue::List{ArchiveValue::List{}, ArchiveValue::List{}}), 0, 0, 0},
        {"rows of the wrong list, empty, or not custom", ArchiveValue(mixed), 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case writes over the same archive, and the screen built right after it reads that
        // one.
        ASSERT_TRUE(KeyedArchiver::archiveRootObject(c.root, path)) << c.what;
        SetStatusController screen(alice, false, navigator);
        EXPECT_EQ(screen.customAvailableRows().size(), c.available) << c.what;
        EXPECT_EQ(screen.customAwayRows().size(), c.away) << c.what;
        EXPECT_EQ(screen.customBusyRows().size(), c.busy) << c.what;
    }
    // Not an archive at all: nothing loads and the screen works.
    ptest::writeFile(path, "\x01\x02 garbage");
    SetStatusController screen(alice, false, navigator);
    EXPECT_TRUE(screen.customAvailableRows().isEmpty());
    // Alice was never signed on here, so the mark stands on offline, which shows that the screen
    // works without its archive.
    EXPECT_EQ(screen.selectedRowIndexPath(), IndexPath::forRow(0, 0));
}

TEST_F(SetStatusTest, AFailedChangeKeepsTheScreenAndTheMark)
{
    // The model thinks alice is online but the session never signed her on.
    alice->updateStatus(ModeAvailable, QString());
    SetStatusController* screen = openFor(alice);
    ASSERT_NE(screen, nullptr);
    // Choosing "Away" asks the session for a change it cannot make, since it has no sign-on for
    // alice.
    clickRow(screen->tableView(), IndexPath::forRow(0, 2));
    const auto [title, message] = takeAlert();
    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(message, QStringLiteral("Unable to set status"));
    // Still "available" without a message, the presence set above: the mark did not move to the
    // tapped row.
    EXPECT_EQ(screen->selectedRowIndexPath(), IndexPath::forRow(0, 1));
    EXPECT_EQ(topScreen(), screen);
}

} // namespace
