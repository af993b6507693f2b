// The registry's roster entry at two sizes: a roster of N contacts in 50 groups applied through
// the update entry, then one presence change per contact, while 500 chats are open, each followed
// the way a chat window follows its chat. The states arrive as the relay's callbacks deliver them,
// a batch at a time, each batch parsed just before it is applied; only the registry's work is
// timed. Per-contact cost should not grow with the roster: 10,000 contacts may cost at most 2.2
// times 5,000. Nor with the open chats: a notice reaches only its own observers, so 500 open chats
// may cost at most 1.5 times none.
#include "Figures.h"
#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/ChatStream.h"
#include "model/Group.h"
#include "model/ModelKeys.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/Lifetime.h"
#include "platform/core/NotificationCenter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int kGroups = 50;
constexpr int kCallbackSize = 100; // roster entries or presence changes per callback
constexpr int kSmall = 5000;
constexpr int kLarge = 10000;
constexpr double kLimit = 2.2;
constexpr int kCheckRounds = 15;
constexpr int kOpenChats = 500;
constexpr double kChatsLimit = 1.5;

using States = std::vector<std::shared_ptr<BuddyAccount>>;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What the parser makes of one callback: the states of contacts first..first+count-1.
States parse(const std::shared_ptr<UserAccount>& owner, int first, int count, std::int32_t mode)
{
    States states;
    states.reserve(static_cast<size_t>(count));
    for (int i = first; i < first + count; ++i) {
        auto s = std::make_shared<BuddyAccount>(owner, QStringLiteral("Contact %1").arg(i));
        s->addGroup(QStringLiteral("Group %1").arg(i % kGroups));
        s->setSubscription(QStringLiteral("both"));
        if (mode != ModeOffline) {
            s->setOnline(true);
            s->addResourceAllFields(QStringLiteral("home"), mode, QStringLiteral("status"), 0);
        }
        s->key();
        states.push_back(std::move(s));
    }
    return states;
}

// What a chat window follows of its chat: the peer's presence and icon, and the chat's posts,
// unread changes and pages.
struct ChatWindow {
    Lifetime lifetime;
    long notices = 0;
};

std::vector<std::unique_ptr<ChatWindow>> openChats(const std::shared_ptr<UserAccount>& owner, int count)
{
    std::vector<std::unique_ptr<ChatWindow>> windows;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (int i = 0; i < count; ++i) {
        const auto contact = user().buddyAccountFromKey(
            ModelKeys::contact(owner->key(), QStringLiteral("Contact %1").arg(i)), true);
        const auto stream = user().chatStreamForPeerAccount(contact, false);
        auto window = std::make_unique<ChatWindow>();
        long* notices = &window->notices;
        auto counted = [notices](const Notification&) { ++*notices; };
        stream->addBuddyStatusChangeObserver(window->lifetime, counted);
        stream->addBuddyIconChangeObserver(window->lifetime, counted);
        for (const QLatin1String name :
             {ChatMessagePostedNotification.name(), ChatUnreadChangeNotification.name(),
              ChatMessagesLoadedNotification.name()})
            center.addObserver(window->lifetime, name, stream, counted);
        windows.push_back(std::move(window));
    }
    return windows;
}

// Processor seconds the registry spends on a roster of count contacts and then one presence
// change for each, starting from an empty registry with one online account and `chats` open chats.
double rosterThenPresence(int count, int chats = kOpenChats)
{
    User::resetForTesting();
    auto owner = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("bench user"));
    owner->updateStatus(ModeAvailable, QString());
    user().addUserAccount(owner);
    const auto windows = openChats(owner, chats);
    double spent = 0;
    for (const std::int32_t mode : {ModeOffline, ModeAvailable}) {
        for (int first = 0; first < count; first += kCallbackSize) {
            const States states = parse(owner, first, std::min(kCallbackSize, count - first), mode);
            const double start = threadSeconds();
            for (const auto& s : states)
                user().updateBuddyAccountForKey(s->key(), s);
            spent += threadSeconds() - start;
        }
    }
    benchmark::DoNotOptimize(user().allBuddiesGroup()->onlineCount());
    for (const auto& window : windows)
        benchmark::DoNotOptimize(window->notices);
    return spent;
}

void BM_RosterThenPresence(benchmark::State& st)
{
    const int count = static_cast<int>(st.range(0));
    for (auto _ : st)
        st.SetIterationTime(rosterThenPresence(count));
    st.counters["per_contact"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RosterThenPresence)->Arg(kSmall)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("PELLUNE_DOCUMENTS_DIR", home.path().toUtf8());
    Log::setLevel(Log::Silent);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The growth check alternates the two sizes and keeps the median pass of each, so a busy
    // machine slows both alike instead of one more than the other.
    std::vector<double> smalls, larges, closeds;
    for (int round = 0; round < kCheckRounds; ++round) {
        smalls.push_back(rosterThenPresence(kSmall));
        larges.push_back(rosterThenPresence(kLarge));
        closeds.push_back(rosterThenPresence(kSmall, 0));
    }
    const double small = bench::median(smalls);
    const double large = bench::median(larges);
    const double closed = bench::median(closeds);
    const double ratio = large / small;
    const double chatsRatio = small / closed;
    std::printf("\nper contact (roster entry and one presence change): %.3f us at %d, %.3f us at %d\n",
                small * 1e6 / kSmall, kSmall, large * 1e6 / kLarge, kLarge);
    bench::figures().atMost("ratio " + std::to_string(kLarge) + " / " + std::to_string(kSmall) + " contacts",
                            ratio, kLimit);
    bench::figures().atMost("ratio " + std::to_string(kOpenChats) + " open chats / none at " +
                                std::to_string(kSmall) + " contacts",
                            chatsRatio, kChatsLimit);
    std::fflush(stdout);
    User::resetForTesting();
    return bench::figures().exitCode();
}
