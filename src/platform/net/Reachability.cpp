/*
 * Watches one host through a shared provider and tells a callback when its flags differ from the
 * last ones seen. A provider's changed() names no host, so each observer asks again on a later
 * turn of the event loop and compares. An observer keeps the provider it was made with, even after
 * setProvider() installs another.
 */
#include "platform/net/Reachability.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/Tunable.h"
#include "platform/net/SystemReachabilityProvider.h"

#include <QPointer>

namespace {
std::shared_ptr<ReachabilityProvider>& providerSlot()
{
    static std::shared_ptr<ReachabilityProvider> provider;
    [[maybe_unused]] static const bool tracked = TunableRegistry::track(provider);
    return provider;
}
} // namespace

std::unique_ptr<Reachability> Reachability::forHost(const QString& host)
{
    if (host.isEmpty())
        return nullptr;
    return std::unique_ptr<Reachability>(new Reachability(host, provider()));
}

void Reachability::setProvider(std::shared_ptr<ReachabilityProvider> provider)
{
    providerSlot() = std::move(provider);
}

std::shared_ptr<ReachabilityProvider> Reachability::provider()
{
    if (!providerSlot())
        providerSlot() = std::make_shared<SystemReachabilityProvider>();
    return providerSlot();
}

Reachability::Reachability(QString host, std::shared_ptr<ReachabilityProvider> provider)
    : host_(std::move(host)), provider_(std::move(provider))
{
    // Queued: a provider that changes from inside some caller does not call back into it.
    connect(provider_.get(), &ReachabilityProvider::changed, this, &Reachability::onProviderChanged,
            Qt::QueuedConnection);
}

Reachability::~Reachability() = default;

std::optional<Reachability::Flags> Reachability::flags() const
{
    return provider_->flagsForHost(host_);
}

bool Reachability::isReachable(Flags flags)
{
    // Reachable with a connection required is 2 | 4 = 6 and fails; adding the WWAN bit makes it
    // pass.
    return (flags & FlagReachable) != 0 &&
           ((flags & FlagIsWWAN) != 0 || (flags & FlagConnectionRequired) == 0);
}

bool Reachability::isReachable() const
{
    const std::optional<Flags> f = flags();
    return f && isReachable(*f);
}

void Reachability::setChangeCallback(ChangeCallback callback)
{
    callback_ = std::move(callback);
    // The present flags become the baseline, so the callback hears only later changes, not the
    // current state.
    last_ = flags();
}

void Reachability::onProviderChanged()
{
    // A callback that spins a nested event loop can bring a change here; it is noted and checked
    // once that callback returns.
    if (delivering_) {
        recheck_ = true;
        return;
    }
    const QPointer<Reachability> alive(this);
    do {
        recheck_ = false;
        const std::optional<Flags> now = flags();
        // In a do-while, continue goes to the recheck_ test, so an unchanged answer ends the loop.
        if (now == last_ || !callback_)
            continue;
        last_ = now;
        // The copy stays valid if the callback replaces itself or destroys this observer.
        const ChangeCallback callback = callback_;
        delivering_ = true;
        guarded("Reachability change", [&] { callback(now.value_or(0)); });
        if (alive.isNull())
            return;
        delivering_ = false;
    } while (recheck_);
}
