/*
 * Drives contact screens end to end: a fixture launches the client, signs accounts on to scripted
 * rosters, puts a screen at the window's root or in a form sheet, and lets a case check what came
 * of it. The rosters written in adjustScenario are what startSignedOn waits for, so the two have
 * to change together. Results are read back from the simulator's recorded calls, from card files
 * on disk and from the chats held by the recorder that SetUp installs. A case that uses alice or
 * jo calls startSignedOn first, as both are empty until then.
 */
#pragma once

// The new-chat form, the add-contact form and the contact details in the running client against
// the relay simulator: the accounts signed on with rosters the simulator keeps, the contact
// screens installed as the client installs them, an address book of cards in the documents
// folder, and the chats the screens open recorded where the chats pane would show them.

#include "AccountScreensTestSupport.h"

#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "model/Chat.h"
#include "model/MetaChat.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/PopoverView.h"
#include "platform/ui/Screenshot.h"
#include "screenkit/AccountServerCall.h"
#include "shell/ChatControllerInterface.h"
#include "shell/EditScreenCloser.h"

#include <QFile>

namespace ctest {

using namespace std::chrono_literals;

// The chats pane as these screens reach it: the chats asked to be shown.
class ChatRecordingPane : public atest::AccountsPopoverPane {
public:
    void showChatController(const std::shared_ptr<ChatControllerInterface>& controller,
                            ViewController* from) override
    {
        // A null controller adds no entry but still goes on to the base pane, so recording changes
        // nothing in what the base is told.
        if (controller != nullptr)
            shown.push_back(controller->chatStream());
        AccountsPopoverPane::showChatController(controller, from);
    }
    std::vector<std::shared_ptr<ChatStream>> shown;
};

class ChatRecorder : public atest::AccountsPopoverRecorder {
public:
    ChatRecorder() : recording(std::make_shared<ChatRecordingPane>()) { pane = recording; }
    std::shared_ptr<ChatRecordingPane> recording;
    // Bound to the vector inside the pane, so recording must stay declared above it and must not
    // be pointed at another pane later: the reference would stay with the old one.
    std::vector<std::shared_ptr<ChatStream>>& shown = recording->shown;
};

class ContactFlowTest : public atest::AccountScreensTest {
protected:
    void SetUp() override
    {
        ABPersonObject::onApplicationShutdown();
        AccountScreensTest::SetUp();
        chats = std::make_shared<ChatRecorder>();
        ChatScreensPort::install(chats);
        QDir().mkpath(cardFolder());
    }
    void TearDown() override
    {
        if (PopoverController* shown = PopoverController::visiblePopover())
            shown->dismissPopover(false);
        AccountScreensTest::TearDown();
        ABPersonObject::onApplicationShutdown();
    }

    void adjustScenario(SimScenario& scenario) override
    {
        for (SimAccount& account : scenario.accounts) {
            if (account.key() == QLatin1String("aim:alice")) {
                account.properties = {{QStringLiteral("privacy"), QStringLiteral("1")}};
                SimContact bob;
                bob.user = QStringLiteral("bob");
                bob.nickname = QStringLiteral("Bob");
                bob.groups = {QStringLiteral("Friends")};
                bob.mode = QStringLiteral("available");
                // Carries markup and an entity: as plain text it reads "At lunch & back at 2".
                bob.status = QStringLiteral("<b>At lunch</b> &amp; back at 2");
                bob.extended = {{QStringLiteral("profile"), QStringLiteral("<i>Tea</i> lover<br>Boston")}};
                // Carol gets no nickname, mode or status here, which leaves SimContact's defaults.
                // She is the last of alice's contacts, and startSignedOn waits for her by name.
                SimContact carol;
                carol.user = QStringLiteral("carol");
                carol.groups = {QStringLiteral("Work")};
                account.contacts = {bob, carol};
            } else if (account.key() == QLatin1String("jabber:jo@jabber.example")) {
                SimContact dave;
                dave.user = QStringLiteral("dave@jabber.example");
                dave.nickname = QStringLiteral("Dave");
                dave.mode = QStringLiteral("available");
                SimContact erin;
                erin.user = QStringLiteral("erin@jabber.example");
                erin.nickname = QStringLiteral("Erin");
                erin.mode = QStringLiteral("available");
                account.contacts = {dave, erin};
            }
        }
    }

    // The launch of an empty profile, then the accounts signed on with their rosters filed.
    void startSignedOn(const QStringList& keys = {QStringLiteral("aim:alice"),
                                                  QStringLiteral("jabber:jo@jabber.example")})
    {
        launch(false);
        // A form may be up after the launch of an empty profile; it is taken away without
        // animation so that it does not cover the screens a case shows.
        if (isPresenting())
            window->rootViewController()->dismissModalViewController(false);
        QList<std::shared_ptr<UserAccount>> accounts;
        for (const QString& key : keys) {
            // Splits at the first colon: "aim:alice" gives "aim" and "alice". The second call
            // takes all that follows, so a name with a colon of its own stays whole.
            const QString service = key.section(QLatin1Char(':'), 0, 0);
            accounts.append(ownAccount(ServiceFromString(service), key.section(QLatin1Char(':'), 1)));
        }
        signOn(accounts);
        alice = user().existingUserAccountFromKey(QStringLiteral("aim:alice"));
        jo = user().existingUserAccountFromKey(QStringLiteral("jabber:jo@jabber.example"));
        if (keys.contains(QStringLiteral("aim:alice"))) {
            // The roster may be filed later than the sign-on, so the last contact of the list is
            // awaited. A failed ASSERT returns from this helper but not from the case that called
            // it.
            ASSERT_TRUE(ptest::waitUntil([&] { return contactOf(alice, QStringLiteral("carol")) != nullptr; },
                                         kLimit));
        }
        if (keys.contains(QStringLiteral("jabber:jo@jabber.example"))) {
            ASSERT_TRUE(ptest::waitUntil(
                [&] { return contactOf(jo, QStringLiteral("erin@jabber.example")) != nullptr; }, kLimit));
        }
    }

    static std::shared_ptr<BuddyAccount> contactOf(const std::shared_ptr<UserAccount>& account,
                                                   const QString& name)
    {
        return account != nullptr ? user().buddyAccountByHandle(name, account) : nullptr;
    }

    // The contact a shown chat is with.
    static std::shared_ptr<BuddyAccount> contactOfStream(const std::shared_ptr<ChatStream>& stream)
    {
        // A metachat answers with its peer at the time of the call, a plain chat with its own
        // contact. A null stream fails both casts and gives null.
        if (const auto meta = std::dynamic_pointer_cast<MetaChat>(stream))
            return meta->currentPeerBuddyAccount();
        if (const auto chat = std::dynamic_pointer_cast<Chat>(stream))
            return chat->buddyAccount();
        return nullptr;
    }

    // The screen at the window's root, in a navigation controller.
    void showRoot(const std::shared_ptr<ViewController>& controller)
    {
        nav = std::make_shared<PelluneNavigationController>(controller);
        window->setRootViewController(nav);
        settle();
    }
    // A form presented as the client presents its forms.
    void present(const std::shared_ptr<ViewController>& form)
    {
        delegate->launchFormSheetModalController(EditScreenCloser::navigationControllerPelluneStyle(form),
                                                 nullptr, false);
        settle();
    }

    // The top screen of the visible popover's navigation.
    template <class T> T* popoverTop() const
    {
        // Null when no popover is visible, when its content is not a navigation controller, or
        // when the top screen is not a T.
        PopoverController* popover = PopoverController::visiblePopover();
        auto* stack = popover != nullptr
                          ? dynamic_cast<NavigationController*>(popover->contentViewController())
                          : nullptr;
        return stack != nullptr ? dynamic_cast<T*>(stack->topViewController()) : nullptr;
    }
    template <class T> T* waitForPopoverTop()
    {
        T* found = nullptr;
        // The wait's result is dropped: after a timeout, found holds the last look, which may be
        // null or a screen still animating.
        ptest::waitUntil([&] {
            settle();
            found = popoverTop<T>();
            return found != nullptr && !found->view()->isAnimating();
        });
        return found;
    }

    // The sim's latest call of that name once it came, with the value of a parameter.
    bool waitForCall(const QString& name, int count = 1)
    {
        // The total is compared with "at least", so a call made earlier satisfies it at once; to
        // await a second call, pass 2.
        return ptest::waitUntil([&] { return sim.callCount(name) >= count; }, kLimit);
    }
    QString lastParam(const QString& call, const QString& name) const
    {
        // Does not wait, so waitForCall goes first; with no such call the answer is a null string,
        // which compares equal to an empty one.
        const auto found = sim.lastCall(call);
        return found ? found->param(name) : QString();
    }

    static QString cardFolder()
    {
        return QDir(Paths::documentsPath()).filePath(QStringLiteral("AddressBook"));
    }
    static void writeCardFile(const QString& fileName, const QByteArray& bytes)
    {
        ptest::writeFile(QDir(cardFolder()).filePath(fileName), bytes);
    }
    static QByteArray cardFile(const QString& fileName)
    {
        return ptest::readFile(QDir(cardFolder()).filePath(fileName));
    }

    void screenshot(const QString& name)
    {
        EXPECT_FALSE(Screenshot::save(*window, name).isEmpty()) << name.toStdString();
    }

    std::shared_ptr<ChatRecorder> chats;
    std::shared_ptr<UserAccount> alice;
    std::shared_ptr<UserAccount> jo;
};

} // namespace ctest
