// The registry's roster entry at two sizes: a roster of N contacts in 50 groups applied through
// the update entry, then one presence change per contact. The states arrive as the relay's
// callbacks deliver them, a batch at a time, each batch parsed just before it is applied; only the
// registry's work is timed. Per-contact cost should not grow with the roster: 10,000 contacts may
// cost at most 2.2 times 5,000.
#include "foundation/Log.h"
#include "model/BuddyAccount.h"
#include "model/Group.h"
#include "model/Resource.h"
#include "model/User.h"
#include "model/UserAccount.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

namespace {

constexpr int kGroups = 50;
constexpr int kCallbackSize = 100; // roster entries or presence changes per callback
constexpr int kSmall = 5000;
constexpr int kLarge = 10000;
constexpr double kLimit = 2.2;
constexpr int kCheckRounds = 15;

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

// Processor seconds the registry spends on a roster of count contacts and then one presence
// change for each, starting from an empty registry with one online account.
double rosterThenPresence(int count)
{
    User::resetForTesting();
    auto owner = std::make_shared<UserAccount>(ServiceJabber, QStringLiteral("bench user"));
    owner->updateStatus(ModeAvailable, QString());
    user().addUserAccount(owner);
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

    // The growth check alternates the two sizes and keeps the fastest pass of each, so a busy
    // machine slows both alike instead of one more than the other.
    double small = std::numeric_limits<double>::max();
    double large = std::numeric_limits<double>::max();
    for (int round = 0; round < kCheckRounds; ++round) {
        small = std::min(small, rosterThenPresence(kSmall));
        large = std::min(large, rosterThenPresence(kLarge));
    }
    const double ratio = large / small;
    std::printf("\nper contact (roster entry and one presence change): %.3f us at %d, %.3f us at %d\n",
                small * 1e6 / kSmall, kSmall, large * 1e6 / kLarge, kLarge);
    std::printf("ratio %d / %d contacts: %.3f (limit <= %.1f)%s\n", kLarge, kSmall, ratio, kLimit,
                ratio <= kLimit ? "" : "  ABOVE LIMIT");
    std::fflush(stdout);
    User::resetForTesting();
    return 0;
}
