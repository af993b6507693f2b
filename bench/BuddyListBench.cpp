// The buddy list at scale, against itself at half the size and against the bare library:
//  - sign-on: a roster of N contacts in 100 groups arrives through the application delegate's
//    server-event hub (contactChangesReceived: the registry's update entry, then the buddy-list
//    notice) a callback of 100 entries at a time, until the shown list has reloaded and painted;
//    10,000 contacts may cost at most 2.2 times 5,000;
//  - then 1,000 presence changes in one second: the longest single event of the main loop is
//    printed, at most 20 ms;
//  - a search keystroke over N contacts (one pass, results table filled): 10,000 at most 2.2
//    times 5,000;
//  - the first paint of the 10,000-contact list against a bare QListView over a
//    QStandardItemModel of the same sorted names, each over items made before the time runs: at
//    most 1.1 times the bare time.
#include "Figures.h"
#include "chat/ScreenNavigator.h"
#include "contacts/BuddyListController.h"
#include "contacts/BuddySearchDelegate.h"
#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/Group.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "shell/PelluneDelegate.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int kGroups = 100;
constexpr int kCallbackSize = 100;
constexpr int kSmall = 5000;
constexpr int kLarge = 10000;
constexpr int kCheckRounds = 5;
constexpr int kPresenceChanges = 1000;
constexpr int kPresenceTicks = 100; // over one second
// Near what the list takes (about three quarters of the bare list's first paint, a few ms for
// an event of the presence burst), with room for noise.
constexpr double kFirstPaintLimit = 1.1;
constexpr double kPresenceLimitMs = 20;

using States = std::vector<std::shared_ptr<BuddyAccount>>;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Times each event the main loop delivers, outermost only.
class TimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        if (measuring)
            longest = std::max(longest, double(clock.nsecsElapsed()) / 1e6);
        --depth_;
        return handled;
    }
    bool measuring = false;
    double longest = 0; // ms

private:
    int depth_ = 0;
};

QString nameOf(int i)
{
    // Names that do not sort in roster order.
    return QStringLiteral("Contact %1").arg((i * 7919) % 100003, 6, 10, QLatin1Char('0'));
}

// What the parser makes of one roster callback.
States parse(const std::shared_ptr<UserAccount>& owner, int first, int count, std::int32_t mode)
{
    States states;
    states.reserve(size_t(count));
    for (int i = first; i < first + count; ++i) {
        auto s = std::make_shared<BuddyAccount>(owner, QStringLiteral("c%1@jabber.example").arg(i));
        s->setNickname(nameOf(i));
        s->addGroup(QStringLiteral("Group %1").arg(i % kGroups, 3, 10, QLatin1Char('0')));
        s->setSubscription(QStringLiteral("both"));
        if (mode != ModeOffline) {
            s->setOnline(true);
            s->addResourceAllFields(QStringLiteral("home"), mode, QString(), 0);
        }
        s->key();
        states.push_back(std::move(s));
    }
    return states;
}

std::shared_ptr<UserAccount> freshRegistry()
{
    User::resetForTesting();
    auto owner = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("me@jabber.example"));
    owner->updateStatus(ModeAvailable, QString());
    user().addUserAccount(owner);
    return owner;
}

// The hub the session hands its callbacks to. Its save of the contacts (a few seconds after a
// change) is pushed out of the measured work: it is the archive's cost, not the list's.
PelluneDelegate& hub()
{
    static PelluneDelegate delegate;
    return delegate;
}

void deliver(const States& states)
{
    hub().serverEvents().contactChangesReceived(QList<std::shared_ptr<BuddyAccount>>(states.begin(), states.end()));
}

// The whole list on screen in a window of its own.
struct ShownList {
    ShownList()
    {
        list = BuddyListController::initForAllBuddies(std::make_shared<ScreenNavigator>());
        window = std::make_shared<Window>(QRectF(0, 0, 320, 748));
        window->setRootViewController(list);
        window->makeKeyAndVisible();
        paint();
    }
    ~ShownList() { window->setRootViewController(nullptr); }
    void paint()
    {
        QCoreApplication::processEvents();
        window->layoutIfNeeded();
        window->widget()->repaint();
    }
    std::shared_ptr<BuddyListController> list;
    std::shared_ptr<Window> window;
};

// Processor seconds from the first roster callback to the painted list.
double signOn(int count, ShownList** keep = nullptr)
{
    const auto owner = freshRegistry();
    auto shown = std::make_unique<ShownList>();
    double spent = 0;
    for (int first = 0; first < count; first += kCallbackSize) {
        const States states = parse(owner, first, std::min(kCallbackSize, count - first), ModeAvailable);
        const double start = threadSeconds();
        deliver(states);
        spent += threadSeconds() - start;
    }
    const double start = threadSeconds();
    shown->paint();
    spent += threadSeconds() - start;
    benchmark::DoNotOptimize(shown->list->tableView()->numberOfSections());
    if (keep != nullptr)
        *keep = shown.release();
    return spent;
}

void BM_SignOnToPaintedList(benchmark::State& st)
{
    for (auto _ : st)
        st.SetIterationTime(signOn(int(st.range(0))));
}
BENCHMARK(BM_SignOnToPaintedList)->Arg(kSmall)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMillisecond);

// A roster of count contacts, all online, without a list shown.
void fileRoster(int count)
{
    const auto owner = freshRegistry();
    for (int first = 0; first < count; first += kCallbackSize) {
        for (const auto& s : parse(owner, first, std::min(kCallbackSize, count - first), ModeAvailable))
            user().updateBuddyAccountForKey(s->key(), s);
    }
}

// The standalone search over the whole list's contacts, its results on screen.
struct Search {
    Search()
    {
        shown.list->tableView();
        search = std::make_unique<BuddySearchDelegate>(shown.list.get(),
                                                       std::weak_ptr<AccountTileActionDelegate>());
        search->setUpSearchViewsForController(*shown.list, nullptr);
        search->filter(QStringLiteral("x")); // takes the candidates
    }
    ShownList shown;
    std::unique_ptr<BuddySearchDelegate> search;
};

const QStringList kKeystrokes{
    QStringLiteral("c"),          QStringLiteral("co"), QStringLiteral("con"), QStringLiteral("contact 0"),
    QStringLiteral("contact 01"), QStringLiteral("7"),  QStringLiteral("77"),  QStringLiteral("c1@")};

// Processor seconds of one round of keystrokes, each filtered and its results laid out.
double keystrokes(Search& s)
{
    const double start = threadSeconds();
    for (const QString& text : kKeystrokes) {
        s.search->filter(text);
        s.shown.window->layoutIfNeeded();
    }
    return (threadSeconds() - start) / double(kKeystrokes.size());
}

void BM_SearchKeystroke(benchmark::State& st)
{
    fileRoster(int(st.range(0)));
    Search s;
    for (auto _ : st)
        st.SetIterationTime(keystrokes(s));
}
BENCHMARK(BM_SearchKeystroke)->Arg(kSmall)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Processor seconds from making the list to its first paint, sorting included.
double firstPaintOfList()
{
    for (const auto& group : user().groups())
        group->resetCache();
    user().allBuddiesGroup()->resetCache();
    user().offlineGroup()->resetCache();
    const double start = threadSeconds();
    ShownList shown;
    const double spent = threadSeconds() - start;
    benchmark::DoNotOptimize(shown.list->tableView()->cellsInUse());
    return spent;
}

// The same names as the list shows them, sorted, in a bare Qt model made before the time runs,
// as the registry's contacts are made before ours.
std::unique_ptr<QStandardItemModel> bareModel(const QStringList& sortedNames)
{
    auto model = std::make_unique<QStandardItemModel>();
    model->setRowCount(int(sortedNames.size()));
    for (int i = 0; i < sortedNames.size(); ++i)
        model->setItem(i, new QStandardItem(sortedNames[i]));
    return model;
}

// A bare Qt list over that model, from its making to its first paint.
double firstPaintOfBareList(QStandardItemModel& model)
{
    const double start = threadSeconds();
    QListView view;
    view.setModel(&model);
    view.resize(320, 748);
    view.show();
    QCoreApplication::processEvents();
    view.repaint();
    return threadSeconds() - start;
}

QStringList sortedNames()
{
    QStringList names;
    for (const auto& contact : user().allBuddiesGroup()->buddyAccountsOnlineViewSortedByName())
        names << contact->display();
    return names;
}

void BM_FirstPaintBuddyList(benchmark::State& st)
{
    fileRoster(int(st.range(0)));
    for (auto _ : st)
        st.SetIterationTime(firstPaintOfList());
}
BENCHMARK(BM_FirstPaintBuddyList)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstPaintBareListView(benchmark::State& st)
{
    fileRoster(int(st.range(0)));
    const auto model = bareModel(sortedNames());
    for (auto _ : st)
        st.SetIterationTime(firstPaintOfBareList(*model));
}
BENCHMARK(BM_FirstPaintBareListView)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMillisecond);

// 1,000 presence changes over one second on the shown list of kLarge contacts: mostly away and
// back, a tenth going offline and coming back (which moves rows); the buddy-list notice follows
// each callback. Answers the longest single event in ms.
double presenceBurst(TimingApplication& app)
{
    ShownList* raw = nullptr;
    signOn(kLarge, &raw);
    std::unique_ptr<ShownList> shown(raw);
    const auto owner = user().allIMAccounts().front();
    int tick = 0;
    int next = 0;
    QTimer timer;
    timer.setInterval(1000 / kPresenceTicks);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const int perTick = kPresenceChanges / kPresenceTicks;
        States callback;
        for (int i = 0; i < perTick; ++i, ++next) {
            const int who = (next * 37) % kLarge;
            const std::int32_t mode =
                next % 10 == 0 ? ModeOffline : ((next / kLarge) % 2 == 0 ? ModeAway : ModeAvailable);
            for (auto& s : parse(owner, who, 1, mode))
                callback.push_back(std::move(s));
        }
        deliver(callback);
        if (++tick == kPresenceTicks)
            timer.stop();
    });
    app.longest = 0;
    app.measuring = true;
    timer.start();
    QElapsedTimer wall;
    wall.start();
    while (timer.isActive() && wall.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    shown->paint();
    app.measuring = false;
    return app.longest;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("PELLUNE_DOCUMENTS_DIR", home.path().toUtf8());
    Log::setLevel(Log::Silent);
    View::setAnimationsFinishAtOnce(true);
    ProfileArchives::setSaveDelay(3600);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The checks alternate the two sides and keep the median pass of each, so a busy machine
    // slows both alike and one noisy pass does not count.
    std::vector<double> signOnSmalls, signOnLarges;
    for (int round = 0; round < kCheckRounds; ++round) {
        signOnSmalls.push_back(signOn(kSmall));
        signOnLarges.push_back(signOn(kLarge));
    }
    const double signOnSmall = bench::median(signOnSmalls);
    const double signOnLarge = bench::median(signOnLarges);
    std::vector<double> searchSmalls, searchLarges;
    {
        fileRoster(kSmall);
        Search small;
        fileRoster(kLarge);
        Search large;
        for (int round = 0; round < kCheckRounds * 4; ++round) {
            searchSmalls.push_back(keystrokes(small));
            searchLarges.push_back(keystrokes(large));
        }
        // The small search's candidates outlive the registry they came from; only the timing
        // above used them.
    }
    const double searchSmall = bench::median(searchSmalls);
    const double searchLarge = bench::median(searchLarges);
    std::vector<double> oursPasses, barePasses;
    {
        fileRoster(kLarge);
        const auto model = bareModel(sortedNames());
        for (int round = 0; round < kCheckRounds; ++round) {
            oursPasses.push_back(firstPaintOfList());
            barePasses.push_back(firstPaintOfBareList(*model));
        }
    }
    const double ours = bench::median(oursPasses);
    const double bare = bench::median(barePasses);
    const double longest = presenceBurst(app);

    std::printf("\nsign-on to the painted list: %.1f ms at %d, %.1f ms at %d contacts\n", signOnSmall * 1e3,
                kSmall, signOnLarge * 1e3, kLarge);
    bench::figures().atMost("ratio sign-on 10000 / 5000 contacts", signOnLarge / signOnSmall, 2.2);
    std::printf("search keystroke: %.1f us at %d, %.1f us at %d contacts\n", searchSmall * 1e6, kSmall,
                searchLarge * 1e6, kLarge);
    bench::figures().atMost("ratio search keystroke 10000 / 5000 contacts", searchLarge / searchSmall, 2.2);
    std::printf("first paint of 10000 contacts: %.1f ms, bare QListView %.1f ms\n", ours * 1e3, bare * 1e3);
    bench::figures().atMost("ratio first paint buddy list / bare QListView", ours / bare, kFirstPaintLimit);
    bench::figures().atMost("longest single event during " + std::to_string(kPresenceChanges) +
                                " presence changes in one second, ms",
                            longest, kPresenceLimitMs);
    std::fflush(stdout);
    User::resetForTesting();
    return bench::figures().exitCode();
}
