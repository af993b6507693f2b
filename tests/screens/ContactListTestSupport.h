#pragma once

#include "chat/ScreenNavigator.h"
#include "contacts/ContactListPort.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/ABPersonObject.h"
#include "model/AddressBookPort.h"
#include "model/BuddyAccount.h"
#include "model/ModelArchive.h"
#include "model/Resource.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/MenuView.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowWidget.h"
#include "screenkit/AccountTile.h"
#include "screenkit/TileTableViewCell.h"
#include "shell/BackgroundsAndColors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "ScreenClicks.h"
#include "TestSupport.h"
#include "shell/ServerEventHub.h"

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace listtest {

// The application as the lists see it, recording what they asked it to open.
class RecordingPort : public DefaultContactListPort {
public:
    void showChat(const std::shared_ptr<BuddyAccount>& contact, ViewController& from) override
    {
        chats.push_back(contact);
        DefaultContactListPort::showChat(contact, from);
    }
    void openAddContactForm(ViewController&) override { ++addForms; }

    std::vector<std::shared_ptr<BuddyAccount>> chats;
    // Told by the navigator.
    std::vector<std::shared_ptr<Account>> details;
    int addForms = 0;
};

// The navigator, recording the details asked for in the application's port.
class RecordingNavigator : public ScreenNavigator {
public:
    explicit RecordingNavigator(RecordingPort& port) : port_(port) {}
    void showContactDetails(const std::shared_ptr<Account>& account, ViewController&, View*) override
    {
        port_.details.push_back(account);
    }

private:
    RecordingPort& port_;
};

// Every case starts from an empty registry, default list settings, a recording application and
// an address book of its own (a folder of cards).
class ContactListTest : public modeltest::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ABPersonObject::onApplicationShutdown();
        for (const char* key : kListSettings)
            defaults().removeObjectForKey(QLatin1String(key));
        defaults().setString(cards.path(), QStringLiteral("addressBookFolder"));
        Preferences::invalidate();
        port = std::make_shared<RecordingPort>();
        ContactListPort::install(port);
        navigator = std::make_shared<RecordingNavigator>(*port);
        View::setAnimationsFinishAtOnce(true);
        Log::setLevel(Log::Error);
    }
    void TearDown() override
    {
        MenuController::sharedMenuController().setMenuVisible(false);
        MenuController::sharedMenuController().setMenuItems({});
        if (window != nullptr)
            window->setRootViewController(nullptr);
        window.reset();
        ContactListPort::install(nullptr);
        View::setAnimationsFinishAtOnce(false);
        for (const char* key : kListSettings)
            defaults().removeObjectForKey(QLatin1String(key));
        defaults().removeObjectForKey(QStringLiteral("addressBookFolder"));
        Preferences::invalidate();
        ABPersonObject::onApplicationShutdown();
        ModelTest::TearDown();
    }

    static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
    static void setSetting(const char* key, const QString& value)
    {
        defaults().setString(value, QLatin1String(key));
        Preferences::invalidate();
    }
    static void setFlag(const char* key, bool value)
    {
        defaults().setBool(value, QLatin1String(key));
        Preferences::invalidate();
    }

    // A roster entry as the session delivers it, applied through the registry's update entry.
    static std::shared_ptr<BuddyAccount> contact(const std::shared_ptr<UserAccount>& owner,
                                                 const QString& name, std::int32_t mode,
                                                 const QStringList& groups = {},
                                                 const QString& nickname = QString(),
                                                 const QString& status = QString())
    {
        auto s = state(owner, name, ModeOffline, groups);
        if (!nickname.isNull())
            s->setNickname(nickname);
        if (mode != ModeOffline) {
            s->setOnline(true);
            s->addResourceAllFields(QStringLiteral("home"), mode, status, 0);
        }
        return user().updateBuddyAccountForKey(s->key(), s);
    }
    // A presence change of a filed contact.
    static void setMode(const std::shared_ptr<BuddyAccount>& filed, std::int32_t mode)
    {
        contact(filed->userAccount(), filed->username(), mode, filed->groups(), filed->nickname());
    }
    // What the application posts after a batch of roster callbacks.
    static void postBuddyListChange() { BuddyListChangeNotification.post(); }

    // Address-book cards; the registry links contacts to them as they are filed.
    void writeCard(const QString& uid, const QString& name, const QStringList& handleLines) const
    {
        QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\n").arg(uid, name);
        for (const QString& line : handleLines)
            card += line + QStringLiteral("\r\n");
        card += QStringLiteral("END:VCARD\r\n");
        QFile f(QDir(cards.path()).filePath(uid + QStringLiteral(".vcf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(card.toUtf8());
    }
    static void readCards() { ABPersonObject::parseAddressBookForContacts(); }

    // A shown window with the controller as its root.
    void show(const std::shared_ptr<ViewController>& root, const QSizeF& size = QSizeF(360, 700))
    {
        window = std::make_shared<Window>(QRectF(QPointF(0, 0), size));
        window->setBackgroundColor(Color::whiteColor());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->widget()));
        settle();
    }
    // Lets zero-delay calls (and the ones they queue), layout and the paint they asked for run,
    // however slow the machine.
    void settle()
    {
        ptest::runDueCalls();
        ptest::runDueCalls();
        if (window != nullptr) {
            window->layoutIfNeeded();
            const auto* shown = dynamic_cast<WindowWidget*>(window->widget());
            ASSERT_TRUE(ptest::waitUntil([shown] { return shown == nullptr || !shown->holdsFrame(); }));
        }
    }
    QPoint centerOf(const View& view) const
    {
        window->layoutIfNeeded();
        return view.convertPointToView(view.bounds().center(), nullptr).toPoint();
    }
    void click(const View& view) { ptest::clickOn(&view, std::nullopt, window.get(), ptest::AfterClick::Nothing); }
    // Through the windowing system, which tells a double click and a right-click as a desktop does.
    void doubleClick(const View& view)
    {
        QTest::mouseDClick(window->widget()->windowHandle(), Qt::LeftButton, {}, centerOf(view));
    }
    void rightClick(const View& view)
    {
        QTest::mouseClick(window->widget()->windowHandle(), Qt::RightButton, {}, centerOf(view));
    }

    // The edit menu's command with that title, on screen.
    Button* menuCommand(const QString& title) const
    {
        window->layoutIfNeeded();
        for (const View::Ptr& tier : window->overlayLevel()->subviews())
            for (const View::Ptr& child : tier->subviews())
                if (auto* menu = dynamic_cast<MenuView*>(child.get()))
                    for (const std::shared_ptr<Button>& b : menu->buttons())
                        if (b->titleForState(ControlStateNormal) == title)
                            return b.get();
        return nullptr;
    }
    void clickMenuCommand(const QString& title)
    {
        Button* command = menuCommand(title);
        ASSERT_NE(command, nullptr) << title.toStdString();
        click(*command);
    }

    // The tiles on screen, top to bottom, with what they show.
    static std::vector<AccountTile*> visibleTiles(TableView& table)
    {
        std::vector<AccountTile*> tiles;
        for (const IndexPath& path : table.indexPathsForVisibleRows()) {
            if (auto* cell = dynamic_cast<TileTableViewCell*>(table.cellForRowAtIndexPath(path)))
                tiles.push_back(cell->tile());
        }
        return tiles;
    }
    static QStringList shownNames(TableView& table)
    {
        QStringList names;
        for (AccountTile* tile : visibleTiles(table))
            names << (tile->account() != nullptr ? tile->account()->display() : QStringLiteral("?"));
        return names;
    }
    // The rows of each section as the table has them.
    static std::vector<int> rowCounts(TableView& table)
    {
        std::vector<int> counts;
        for (int s = 0; s < table.numberOfSections(); ++s)
            counts.push_back(table.numberOfRowsInSection(s));
        return counts;
    }
    static void saveScreenshot(View& view, const QString& name)
    {
        EXPECT_FALSE(Screenshot::save(view, name).isEmpty()) << name.toStdString();
    }

    static constexpr const char* kListSettings[] = {
        "skin", "metaContact", "buddyListGrouped", "hideOfflineBuddies", "sortBy", "colorScheme"};

    QTemporaryDir cards;
    std::shared_ptr<RecordingPort> port;
    // Handed to the lists a case makes.
    std::shared_ptr<RecordingNavigator> navigator;
    std::shared_ptr<Window> window;
};

// The usual own accounts, both online: one Jabber, one AIM.
class TwoAccountsTest : public ContactListTest {
protected:
    void SetUp() override
    {
        ContactListTest::SetUp();
        jabber = account(ServiceJabber, QStringLiteral("me@jabber.example"));
        aim = account(ServiceAIM, QStringLiteral("me"));
    }

    std::shared_ptr<UserAccount> jabber;
    std::shared_ptr<UserAccount> aim;
};

} // namespace listtest
