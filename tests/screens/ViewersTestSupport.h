/*
 * Builds the surroundings that the viewer cases share and takes them down again. SetUp fills
 * process-wide places, namely the user, the store, the database and the ports, and TearDown
 * empties them so that one case cannot see another's state. The helpers make a transfer that is
 * either complete or only offered by a link, and read the screen through home, the root on which
 * the viewers appear as modal screens.
 */
#pragma once

#include "../platform_ui/ControllerTestSupport.h"

#include "AlertAnswering.h"
#include "RelaySim.h"
#include "foundation/Log.h"
#include "media/ForwardingScreens.h"
#include "media/MediaApplicationPort.h"
#include "model/BuddyAccount.h"
#include "model/DomainPort.h"
#include "model/FileTransfer.h"
#include "model/ModelKeys.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/ui/NavigationController.h"
#include "shell/GUIErrorAlerts.h"
#include "store/Persistence.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include <QTemporaryDir>

#include <climits>
#include <memory>

// The application object's movie player and idle time, as the viewers see them.
class RecordingApplication : public MediaApplicationPort {
public:
    // Plays nothing; the cases check the address and the kind that were passed.
    void showMovie(const QUrl& url, bool isAudio) override { movies.push_back({url, isAudio}); }
    int idleTimeInterval() const override { return idle; }
    struct Movie {
        QUrl url;
        bool isAudio;
    };
    std::vector<Movie> movies;
    // Stands for a user who has been away as long as can be told. Cases about the bars set it to 0
    // for a busy user.
    int idle = INT_MAX;
};

// A shown window over a real store, one own account with a contact, the simulator's pages and
// documents, real alerts, and the forwarding screens.
class ViewersTest : public ctest::WindowTest {
protected:
    void SetUp() override
    {
        ctest::WindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(sim.start());
        User::resetForTesting();
        StoreDomainPort::install();
        // The database lies in the temporary folder, so each case starts with an empty one.
        SQL::setPersistence(std::make_unique<Persistence>(dir.filePath(QStringLiteral("PelluneIM.sql"))));
        GUIErrorAlerts::install();
        ForwardingScreens::install({});
        // Kept here besides being installed, so a case can change idle and read movies while the
        // viewers use the same object.
        application = std::make_shared<RecordingApplication>();
        MediaApplicationPort::install(application);
        me = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@example.org"));
        me->updateStatus(ModeAvailable, QString());
        user().addUserAccount(me);
        auto ann = std::make_shared<BuddyAccount>(me, QStringLiteral("ann@example.org"));
        ann->setNickname(QStringLiteral("Ann"));
        user().updateBuddyAccountForKey(ModelKeys::contact(me->key(), QStringLiteral("ann@example.org")),
                                        ann);
        home = std::make_shared<ViewController>();
        window->setRootViewController(home);
        settle();
    }
    void TearDown() override
    {
        // A loop, since another alert may show once one has been answered.
        while (ptest::showingAlert() != nullptr)
            ptest::answerAlert(QStringLiteral("OK"));
        if (home->modalViewController() != nullptr)
            home->dismissModalViewController(false);
        window->setRootViewController(nullptr);
        settle();
        // The ports are global and would otherwise keep this case's objects beyond its end.
        MediaApplicationPort::install(nullptr);
        LinkForwarderPort::install(nullptr);
        ErrorAlertPort::install(nullptr);
        DomainPort::setStore(nullptr);
        User::resetForTesting();
        // Let go while the temporary folder still exists, as that is removed with the fixture
        // after TearDown.
        SQL::setPersistence(nullptr);
        ctest::WindowTest::TearDown();
    }

    // An incoming file whose bytes all arrived, saved in the documents folder.
    std::shared_ptr<FileTransfer> received(const QString& name, const QByteArray& bytes)
    {
        auto t =
            FileTransfer::initForReceiveFile(me, QStringLiteral("ann@example.org"), name,
                                             std::uint32_t(bytes.size()), QStringLiteral("tk"), QString());
        // Follows the order of a real receipt: the bytes are added between connecting and done,
        // and done reports the full length.
        t->updateState(FileTransfer::StateConnecting, 0);
        t->appendDataForReceiving(bytes);
        t->updateState(FileTransfer::StateDone, t->length());
        return t;
    }
    // An incoming file offered by a link to the simulator's page of that name.
    std::shared_ptr<FileTransfer> byLink(const QString& name, const QString& page, std::uint32_t length)
    {
        auto t = FileTransfer::initForReceiveFile(me, QStringLiteral("ann@example.org"), name, length,
                                                  QString(), QString());
        t->setLinkURL(SimPages::url(sim.bootstrapUrl(), page));
        t->updateState(FileTransfer::StateLinkOnly, 0);
        return t;
    }
    // The screen on top of the modal navigation controller, if any.
    template <class T> T* presented() const
    {
        // A dynamic_cast of null gives null, so no modal screen, one of another kind and another
        // screen on top all end in nullptr.
        auto* nav = dynamic_cast<NavigationController*>(home->modalViewController());
        return nav != nullptr ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
    }
    QString alertText() const
    {
        // Also empty for an alert that has a title but no message; a case that needs to know
        // whether one shows asks showingAlert().
        AlertView* alert = ptest::showingAlert();
        return alert != nullptr ? alert->message() : QString();
    }

    // Declared first and so destroyed last, after the members below it.
    QTemporaryDir dir;
    RelaySim sim;
    std::shared_ptr<RecordingApplication> application;
    std::shared_ptr<UserAccount> me;
    std::shared_ptr<ViewController> home;
};
