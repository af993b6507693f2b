// The settings in a popover over the running client: opened from a plain button, every page shown
// and pictured, and every kind of change seen to reach the client through the defaults' notice.

#include "../shell/DelegateTestSupport.h"

#include "platform/media/SystemSounds.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "settings/AboutController.h"
#include "settings/SelectWallpaperController.h"
#include "settings/Settings.h"
#include "settings/SettingsController.h"
#include "shell/AlertUtils.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/CellFactory.h"
#include "shell/EditNameValueSwitchCell.h"
#include "shell/EditSelectionController.h"
#include "shell/EditTextController.h"
#include "shell/EditableCell.h"
#include "shell/LabelNameValueCell.h"
#include "shell/PopoverControllerPelluneCategory.h"
#include "shell/Skin.h"
#include "store/SQL.h"

#include "AlertAnswering.h"
#include "HandedNavigator.h"
#include "ScreenClicks.h"
#include "SettingsRowFinder.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

namespace {

using namespace dtest;

// The contact screens as far as the skin goes: every skin asked for, by name.
class SkinRecorder : public RecordingContactScreens {
public:
    // The name is stored and no skin is handed back, because the cases here only look at which
    // names were asked for.
    std::shared_ptr<Skin> skinNamed(const QString& name) override
    {
        names.append(name);
        return nullptr;
    }
    // Names stay in the order of the calls, repeats included. The skin step clears the list first,
    // so that a name asked for earlier, as during launch, cannot satisfy its wait.
    QStringList names;
};

// Works on the launched client's own window. The popover exists only once the button's action has
// run, so nav() and top() give null until openSettings() has clicked the button; the other helpers
// build on those two.
class SettingsPopoverTest : public DelegateTest {
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        launch();
        window = delegate->window();
        ASSERT_NE(window, nullptr);
        // A fatal failure in SetUp skips the test body but not TearDown, which is why TearDown
        // asks whether there is a popover before using it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        // Where the chats pane will have its settings button: a plain button opening the popover.
        button = CellFactory::buttonRoundedRect();
        button->setTitle(QStringLiteral("Settings"));
        button->setFrame(QRectF(20, 20, 120, 40));
        // Each click makes a new popover, and the member keeps it alive after the action returns.
        // The button is reached through this, so its own action holds no shared pointer to it and
        // no ownership cycle arises.
        button->addAction(ControlEventTouchUpInside, [this] {
            popover = SettingsController::settingsPopover(screenstest::navigatorOver(*delegate));
            PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
                *popover, button->bounds(), button.get());
        });
        window->rootViewController()->view()->addSubview(button);
        settle();
    }
    void TearDown() override
    {
        // Dismissed without animation and released before the button it was presented from, and
        // both go before the base class takes its own state down.
        if (popover)
            popover->dismissPopover(false);
        popover.reset();
        button.reset();
        DelegateTest::TearDown();
    }

    void settle()
    {
        // Calls that are due may still change the views, so they run before the layout; the other
        // way round a click or picture could meet stale positions.
        ptest::runDueCalls();
        window->layoutIfNeeded();
    }
    void click(const View* view) { ptest::clickOn(view, std::nullopt, window); }
    NavigationController* nav() const
    {
        // Gives null before the popover is made, and also when its content is something other than
        // a navigation controller.
        return popover ? dynamic_cast<NavigationController*>(popover->contentViewController()) : nullptr;
    }
    ViewController* top() const { return nav() != nullptr ? nav()->topViewController() : nullptr; }
    void openSettings()
    {
        click(button.get());
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        ASSERT_NE(dynamic_cast<SettingsController*>(top()), nullptr);
    }
    // Taps the row titled so on the screen on top.
    void tapRow(const QString& title)
    {
        // The cast to the general table screen lets the same helper tap rows of settings pages and
        // of choice lists, as in Advanced, Log Level, Error.
        auto* screen = dynamic_cast<TableViewController*>(top());
        ASSERT_NE(screen, nullptr);
        TableViewCell* cell = stest::rowTitled(*screen, title);
        ASSERT_NE(cell, nullptr) << "no row " << title.toStdString();
        click(cell);
    }
    void back() { click(nav()->navigationBar()->backButton()); }
    void shoot(const QString& name)
    {
        settle();
        // An empty result from save counts as a failed picture.
        EXPECT_FALSE(Screenshot::save(*window, name).isEmpty());
    }

    InstalledFor<ContactScreensPort, SkinRecorder> contacts;
    // A plain pointer taken from the delegate after launch(); the fixture does not own the window.
    Window* window = nullptr;
    std::shared_ptr<Button> button;
    std::shared_ptr<PopoverController> popover;
};

} // namespace

TEST_F(SettingsPopoverTest, APlainButtonOpensTheSettingsInAPopoverWithEveryPage)
{
    openSettings();
    EXPECT_EQ(popover->popoverContentSize().width(), PopoverControllerPelluneCategory::kPopoverWidth);
    shoot(QStringLiteral("settings-root"));
    // The row text serves twice: as the title to tap on the root page and as the title expected on
    // the page that opens.
    const struct {
        const char* row;
        const char* shot;
    } pages[] = {
        {"Session and Push", "settings-session-and-push"},
        {"Buddy List and Chats", "settings-buddy-list-and-chats"},
        {"Keyboard and Sound", "settings-keyboard-and-sound"},
        {"Advanced", "settings-advanced"},
        {"Wallpaper", "settings-wallpaper"},
        {"About PelluneIM", "settings-about"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.row);
        tapRow(QLatin1String(p.row));
        // Two means the root and one page. It holds on each pass because the pass before ended
        // with back(); a page left open would make it three.
        ASSERT_EQ(nav()->viewControllers().size(), 2u);
        EXPECT_EQ(top()->title(), QLatin1String(p.row) == QLatin1String("About PelluneIM")
                                      ? QStringLiteral("About PelluneIM")
                                      : QLatin1String(p.row));
        EXPECT_EQ(popover->popoverContentSize().width(), PopoverControllerPelluneCategory::kPopoverWidth);
        shoot(QLatin1String(p.shot));
        back();
        // Sub-pages are of this class too, so the cast alone does not prove that the root is back.
        // The count of one after the loop does.
        EXPECT_NE(dynamic_cast<SettingsController*>(top()), nullptr);
    }
    EXPECT_EQ(nav()->viewControllers().size(), 1u) << "only the root is left";

    // A choice list inside the popover, as the user sees it.
    tapRow(QStringLiteral("Advanced"));
    tapRow(QStringLiteral("Log Level"));
    ASSERT_NE(dynamic_cast<EditSelectionController*>(top()), nullptr);
    shoot(QStringLiteral("settings-choice-list"));
}

TEST_F(SettingsPopoverTest, TheKeysWalkThePagesAndTheirChoices)
{
    openSettings();
    // Keys sent to the native window reach whatever has the focus through Qt's own delivery, so
    // the case also covers the popover taking the focus.
    QWindow* keys = window->widget()->windowHandle();
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(keys, key);
        settle();
    };
    // The first arrow shows the top row, the next moves on; Return opens the page.
    press(Qt::Key_Down);
    // The first press marked Session and Push, the top row, so this one lands on Buddy List and
    // Chats.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_EQ(nav()->viewControllers().size(), 2u);
    EXPECT_EQ(top()->title(), QStringLiteral("Buddy List and Chats"));
    // On the page Return on a row of a switch turns it over; further down a row opens a choice.
    auto* page = dynamic_cast<TableViewController*>(top());
    ASSERT_NE(page, nullptr);
    TableView* table = page->tableView();
    press(Qt::Key_Down);
    ASSERT_TRUE(table->indexPathForSelectedRow().has_value());
    auto* first = dynamic_cast<EditNameValueSwitchCell*>(
        table->cellForRowAtIndexPath(*table->indexPathForSelectedRow()));
    ASSERT_NE(first, nullptr) << "the page starts with a switch";
    // Read before the key press, so the check holds whichever way the switch starts.
    const bool wasOn = first->value()->isOn();
    press(Qt::Key_Return);
    EXPECT_NE(first->value()->isOn(), wasOn) << "Return turned the row's switch over";
    TableViewCell* sortBy = stest::rowTitled(*page, QStringLiteral("Sort By"));
    // Cells are compared by address. The bound ends the walk if Sort By is missing (null) or out
    // of reach, and the assertion after the loop then reports it.
    for (int i = 0; i < 6 && table->cellForRowAtIndexPath(*table->indexPathForSelectedRow()) != sortBy; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(table->cellForRowAtIndexPath(*table->indexPathForSelectedRow()), sortBy);
    shoot(QStringLiteral("settings-keys-page"));
    press(Qt::Key_Return);
    ASSERT_NE(dynamic_cast<EditSelectionController*>(top()), nullptr) << "Return opened the choice";
}

TEST_F(SettingsPopoverTest, EveryChangeReachesTheClientThroughTheDefaultsNotice)
{
    openSettings();
    // Log level: the log follows at once.
    tapRow(QStringLiteral("Advanced"));
    tapRow(QStringLiteral("Log Level"));
    tapRow(QStringLiteral("Error"));
    ASSERT_TRUE(ptest::waitUntil([] { return Log::level() == Log::Error; }));
    // The list closes by itself, but perhaps in a later turn. The next tapRow() needs the Advanced
    // page on top, so the case waits for that.
    ASSERT_TRUE(ptest::waitUntil([&] { return dynamic_cast<EditSelectionController*>(top()) == nullptr; }));

    // Server: the session forgets the old relay's addresses and the user is asked to reconnect.
    SQL::store(QStringLiteral("lastSvrUrlOnErr"), QStringLiteral("http://127.0.0.1:9/old"));
    tapRow(QStringLiteral("Server"));
    auto* editor = dynamic_cast<EditTextController*>(top());
    ASSERT_NE(editor, nullptr);
    // The keys below go to the application's focus widget, so typing has to wait until the field
    // has the focus.
    ASSERT_TRUE(ptest::waitUntil([&] { return editor->cell()->textField()->isFirstResponder(); }));
    // Nothing is selected or deleted first, so the text is added to the address already there; the
    // check below expects the old address followed by this suffix.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/relay"));
    click(editor->navigationItem()->rightBarButtonItem()->view());
    ASSERT_TRUE(ptest::waitUntil([] { return SQL::retrieve(QStringLiteral("lastSvrUrlOnErr")).isEmpty(); }));
    EXPECT_EQ(Preferences::bootstrapUrl(), sim.bootstrapUrl() + QStringLiteral("/relay"));
    // The question may come after the save has returned, hence the wait. It is answered before
    // back(), so no alert is left over the pages that follow.
    ASSERT_TRUE(ptest::waitUntil([] { return ptest::showingAlert() != nullptr; }));
    ASSERT_TRUE(ptest::answerAlert(QStringLiteral("No")));
    back();

    // Sounds: a new theme's sounds are loaded; switched off, sending is silent.
    tapRow(QStringLiteral("Keyboard and Sound"));
    tapRow(QStringLiteral("Sound Theme"));
    tapRow(QStringLiteral("AIM"));
    ASSERT_TRUE(ptest::waitUntil(
        [] { return SystemSounds::nameOf(AlertUtils::sentId()) == QLatin1String("aim_sent.caf"); }));
    // Unlike the log level list, the sound theme list stays open after a choice and has to be left
    // by hand.
    back();
    auto* settingsPage = dynamic_cast<SettingsController*>(top());
    ASSERT_NE(settingsPage, nullptr);
    TableViewCell* sendSound = nullptr;
    // tapRow() would click the row; here the switch inside it is wanted, so the cell is looked up
    // by its identifier in the page's groups.
    for (const SettingsGroup& group : settingsPage->settings()->settingsGroups())
        for (const auto& cell : group.rows)
            if (cell->reuseIdentifier() == QLatin1String("sendsound"))
                sendSound = cell.get();
    ASSERT_NE(sendSound, nullptr);
    click(static_cast<EditNameValueSwitchCell*>(sendSound)->value());
    ASSERT_TRUE(ptest::waitUntil([] { return !Preferences::isSoundOnSend(); }));
    // Cleared only once the preference has changed, so sounds played earlier, such as a theme's
    // sample, do not count against the silence expected below.
    SystemSounds::clearPlayed();
    AlertUtils::playSentAlert();
    EXPECT_TRUE(SystemSounds::played().empty());
    back();

    // Skin: made again under the new name.
    contacts->names.clear();
    tapRow(QStringLiteral("Buddy List and Chats"));
    tapRow(QStringLiteral("Buddy List Layout"));
    tapRow(QStringLiteral("Desktop"));
    // The name asked for is the stored value, Zol, not the text Desktop that the list displays.
    ASSERT_TRUE(ptest::waitUntil([&] { return contacts->names.contains(QStringLiteral("Zol")); }));
    // Without this wait back() could close the list instead of the page, and the colour check
    // below would then watch a sub-page.
    ASSERT_TRUE(ptest::waitUntil([&] { return dynamic_cast<EditSelectionController*>(top()) == nullptr; }));
    back();

    // Colour theme (no row sets it; another writer of the defaults may): the open settings
    // repaint in the new theme.
    auto* rootPage = dynamic_cast<SettingsController*>(top());
    ASSERT_NE(rootPage, nullptr);
    // A copy, not a reference: it is the value the wait below must see replaced and the one the
    // last wait must see return.
    const Color before = BackgroundsAndColors::instance()->groupTableBackgroundColor;
    UserDefaults::standardUserDefaults().setString(QStringLiteral("purple"), QStringLiteral("colorScheme"));
    // Both conditions sit in one wait because the shared colours may change a turn before the open
    // page takes them over.
    ASSERT_TRUE(ptest::waitUntil([&] {
        return BackgroundsAndColors::instance()->groupTableBackgroundColor != before &&
               rootPage->tableView()->backgroundColor() ==
                   BackgroundsAndColors::instance()->groupTableBackgroundColor;
    }));
    shoot(QStringLiteral("settings-root-purple"));
    // Removing the key brings the default scheme back. Waiting for the old colour lets the notice
    // be handled before teardown, so the shared colours are not left purple for later cases.
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("colorScheme"));
    ASSERT_TRUE(ptest::waitUntil(
        [&] { return BackgroundsAndColors::instance()->groupTableBackgroundColor == before; }));
}
