// An account with a roster of 50,000 contacts signs on at launch, against the relay simulator on
// loopback: the longest event of the client's run loop from the end of the launch until the whole
// roster is in the registry, from then until the contacts archive is written, and in the next
// launch, which re-attaches the saved session and takes the roster from the archive, each with
// its 100 ms limit (the window keeps answering while the roster comes in and is saved). The simulator
// runs on a thread of its own, so its work of building and sending the batch is not counted as the
// client's.
#include "Figures.h"
#include "RelaySim.h"
#include "TimingApplication.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/ModelArchive.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "session/Server.h"
#include "session/SessionArchive.h"
#include "shell/PelluneDelegate.h"
#include "store/SQL.h"
#include "store/StoreDomainPort.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRoster = 50000;
constexpr int kRuns = 3;
constexpr double kLimitMs = 100;
constexpr qint64 kPatienceMs = 30000;

SimScenario scenario()
{
    SimAccount alice{.service = QStringLiteral("aim"),
                     .user = QStringLiteral("alice"),
                     .password = QStringLiteral("secret")};
    for (int i = 0; i < kRoster; ++i) {
        SimContact contact;
        contact.user = QStringLiteral("buddy%1").arg(i);
        contact.nickname = QStringLiteral("Buddy Number %1").arg(i);
        contact.groups = {QStringLiteral("Group %1").arg(i % 40)};
        contact.mode = i % 3 == 0 ? QStringLiteral("available") : QStringLiteral("offline");
        contact.status = i % 5 == 0 ? QStringLiteral("out for lunch") : QString();
        alice.contacts.append(contact);
    }
    SimScenario s;
    s.accounts = {alice};
    return s;
}

// The simulator on its own thread; its address once it listens.
class SimOnItsThread {
public:
    SimOnItsThread()
    {
        thread_.start();
        // Made on its thread, so that its timers and sockets belong there.
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                sim_ = new RelaySim;
                sim_->loadScenario(scenario());
                started_ = sim_->start();
                url_ = sim_->bootstrapUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~SimOnItsThread()
    {
        QThread* const home = QThread::currentThread();
        QMetaObject::invokeMethod(
            &context_,
            [this, home] {
                sim_->stop();
                delete sim_;
                context_.moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool started() const { return started_; }
    QString url() const { return url_; }

private:
    QThread thread_;
    QObject context_;
    RelaySim* sim_ = nullptr;
    bool started_ = false;
    QString url_;
};

void setPreference(const QString& key, const QVariant& value)
{
    UserDefaults::standardUserDefaults().setObject(value, key);
    Preferences::invalidate();
}

template <typename Predicate> bool spinUntil(Predicate done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kPatienceMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct Longest {
    double whileTaken = -1; // from the end of the launch until the last contact is in
    double ofTheSave = -1;  // from then until the contacts archive is written
    double reattaching = -1; // the next launch: from its end until the archived roster is in and
                             // the saved session is taken up again
};

// One launch into a fresh documents folder.
Longest takeRoster(bench::TimingApplication& app, const QString& folder, const QString& url)
{
    QDir().mkpath(folder);
    qputenv("PELLUNE_DOCUMENTS_DIR", folder.toUtf8());
    Paths::reset();
    SQL::setPersistence(nullptr);
    User::resetForTesting();
    setPreference(QStringLiteral("bootstrapUrl"), url);
    Longest longest;
    {
        // The account as the last exit left it: signed on, so the launch signs it on again.
        PelluneDelegate writer;
        writer.loadUserAccounts();
        const auto account = user().userAccountFromKey(QStringLiteral("aim:alice"));
        account->setPassword(QStringLiteral("secret"));
        account->updateStatus(4, QString());
        if (!writer.saveUserAccounts())
            return longest;
    }
    User::resetForTesting();
    auto delegate = std::make_unique<PelluneDelegate>();
    // The launch's own steps are not the roster's: counting starts once the session is made.
    app.countAfter([&] { return delegate->isLoaded() && delegate->server() != nullptr; });
    if (!delegate->didFinishLaunchingWithOptions())
        return longest;
    const QString last = QStringLiteral("aim:alice|buddy%1").arg(kRoster - 1);
    if (spinUntil([&] { return user().buddyAccountFromKey(last) != nullptr; }))
        longest.whileTaken = app.longestMs;
    app.restart();
    const QString archive = PelluneDelegate::path(QStringLiteral("pelluneIMBuddies"));
    if (spinUntil([&] { return QFileInfo(archive).size() > kRoster * 20; }))
        longest.ofTheSave = app.longestMs;
    app.countAfter({});
    // As the quit leaves it: the contacts and the session saved, the account online.
    delegate->saveState();
    delegate.reset();
    User::resetForTesting();
    SQL::setPersistence(nullptr);

    // The next start re-attaches: the roster comes from the archive, not from the server.
    delegate = std::make_unique<PelluneDelegate>();
    if (!delegate->didFinishLaunchingWithOptions())
        return longest;
    app.countFromNow();
    if (spinUntil([&] {
            return delegate->isLoaded() && delegate->server() != nullptr &&
                   delegate->server()->hasSessionToken() && user().buddyAccountFromKey(last) != nullptr;
        })) {
        // What the re-attach's answer brings in counts too.
        QElapsedTimer settle;
        settle.start();
        spinUntil([&] { return settle.elapsed() > 500; });
        longest.reattaching = app.longestMs;
    }
    app.countAfter({});
    std::fprintf(stderr, "longest event %.1f ms while taken, %.1f ms of the save, %.1f ms re-attaching\n",
                 longest.whileTaken, longest.ofTheSave, longest.reattaching);
    delegate.reset();
    User::resetForTesting();
    SQL::setPersistence(nullptr);
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings too stay in the benchmark's own folder.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    bench::TimingApplication app(argc, argv);
    Log::setLevel(Log::Silent);
    StoreDomainPort::install();
    registerModelArchiveClasses();
    registerSessionArchiveClasses();

    const std::string taken = "longest event while a 50,000-contact roster comes in (ms)";
    const std::string saved = "longest event while the 50,000 contacts are saved (ms)";
    const std::string reattached = "longest event of a re-attaching start with the 50,000 contacts (ms)";
    SimOnItsThread sim;
    std::vector<double> whileTaken;
    std::vector<double> ofTheSave;
    std::vector<double> reattaching;
    for (int run = 0; run < kRuns && sim.started(); ++run) {
        const Longest longest = takeRoster(app, home.path() + QStringLiteral("/run%1").arg(run), sim.url());
        if (longest.whileTaken < 0 || longest.ofTheSave < 0 || longest.reattaching < 0)
            break;
        whileTaken.push_back(longest.whileTaken);
        ofTheSave.push_back(longest.ofTheSave);
        reattaching.push_back(longest.reattaching);
    }
    if (whileTaken.size() < size_t(kRuns)) {
        bench::figures().notMeasured(taken);
        bench::figures().notMeasured(saved);
        bench::figures().notMeasured(reattached);
        return bench::figures().exitCode();
    }
    bench::figures().atMost(taken, bench::median(whileTaken), kLimitMs);
    bench::figures().atMost(saved, bench::median(ofTheSave), kLimitMs);
    bench::figures().atMost(reattached, bench::median(reattaching), kLimitMs);
    return bench::figures().exitCode();
}
