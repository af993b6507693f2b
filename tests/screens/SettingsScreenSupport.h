#pragma once

// The settings screens on a real window, driven by real clicks and keys: the root page at the
// bottom of a navigation controller, its sub-pages, choice lists and text editors pushed above.

#include "foundation/Preferences.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextInputTraits.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "settings/Settings.h"
#include "settings/SettingsController.h"
#include "settings/SubSettingsCell.h"
#include "shell/EditNameValueEditTextCell.h"
#include "shell/EditNameValuePushSelectionCell.h"
#include "shell/EditNameValueSwitchCell.h"
#include "shell/EditSelectionController.h"
#include "shell/EditTextController.h"
#include "shell/EditableCell.h"

#include "TestSupport.h"
#include "ScreenClicks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

namespace stest {

class SettingsScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearSettings();
        View::setAnimationsFinishAtOnce(true);
        window = std::make_shared<Window>(QRectF(0, 0, 800, 1100));
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
    }
    void TearDown() override
    {
        nav.reset();
        window.reset();
        View::setAnimationsFinishAtOnce(false);
        clearSettings();
    }
    // The settings store outlives a case: a switch flipped in one (chats merged by person
    // turned off) would hold for the cases after it, here and in other suites.
    static void clearSettings()
    {
        for (const QString& key : defaults().dictionaryRepresentation().keys())
            defaults().removeObjectForKey(key);
        Preferences::invalidate();
    }

    // A new root settings screen, so a new tree from the settings as they are now.
    void showRoot()
    {
        root = std::make_shared<SettingsController>(nullptr);
        nav = std::make_shared<NavigationController>(root);
        window->setRootViewController(nav);
        settle();
    }
    void settle()
    {
        ptest::runDueCalls();
        window->layoutIfNeeded();
    }
    void click(const View* view) { ptest::clickOn(view, std::nullopt, window.get()); }
    ViewController* top() const { return nav->topViewController(); }
    SettingsController* page() const { return dynamic_cast<SettingsController*>(top()); }
    // The row of the page on top with that reuse identifier.
    TableViewCell* row(const QString& identifier) const
    {
        SettingsController* shown = page();
        if (shown == nullptr || shown->settings() == nullptr)
            return nullptr;
        for (const SettingsGroup& group : shown->settings()->settingsGroups())
            for (const auto& cell : group.rows)
                if (cell->reuseIdentifier() == identifier)
                    return cell.get();
        return nullptr;
    }
    // From the root: opens the sub-page (or plain row) of that identifier.
    void openFromRoot(const QString& identifier)
    {
        while (nav->viewControllers().size() > 1)
            click(nav->navigationBar()->backButton());
        ASSERT_EQ(top(), root.get());
        click(row(identifier));
    }
    void back() { click(nav->navigationBar()->backButton()); }
    // Picks the choice of that display text in the open list.
    void pick(const QString& display)
    {
        auto* list = dynamic_cast<EditSelectionController*>(top());
        ASSERT_NE(list, nullptr) << "no choice list open";
        TableView* table = list->tableView();
        for (int i = 0; i < table->numberOfRowsInSection(0); ++i) {
            TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(i, 0));
            if (cell != nullptr && cell->textLabel()->text() == display) {
                click(cell);
                return;
            }
        }
        FAIL() << "no choice " << display.toStdString();
    }
    // Types the text over the open editor's and saves.
    void typeAndSave(const QString& text)
    {
        auto* editor = dynamic_cast<EditTextController*>(top());
        ASSERT_NE(editor, nullptr) << "no editor open";
        ASSERT_TRUE(ptest::waitUntil([&] { return editor->cell()->textField()->isFirstResponder(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        if (!text.isEmpty())
            QTest::keyClicks(QApplication::focusWidget(), text);
        click(editor->navigationItem()->rightBarButtonItem()->view());
    }
    static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

    std::shared_ptr<Window> window;
    std::shared_ptr<SettingsController> root;
    std::shared_ptr<NavigationController> nav;
};

} // namespace stest
