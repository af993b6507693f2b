/*
 * Turns logind's PrepareForSleep signal into willSleep and didWake calls for the registered
 * observers, and keeps a delay lock while awake so that they get time to act. The constructor
 * subscribes, then asks for the delay limit and the lock; both answers come through callbacks, and
 * until the limit is known the default counts. The signal handler flips asleep_, which the lock's
 * reply and sleepDeadline both go by. The lock is let go after the observers have run and asked
 * for again on waking.
 */
#include "platform/desktop/SleepMonitor.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/desktop/StableVisit.h"

#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <algorithm>

namespace {
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// One day, 86,400,000,000 microseconds. Even as nanoseconds (8.64e13) it fits a qint64, which
// sleepDeadline relies on when it multiplies by 1000.
constexpr qulonglong kLongestDelayUsec = 24ull * 3600 * 1000 * 1000;
} // namespace

// On an unusable bus nothing is subscribed or requested: asleep_ stays false, so the state stays
// Active, and observers can still register but are not called.
SleepMonitor::SleepMonitor(QDBusConnection systemBus, QObject* parent)
    : QObject(parent), bus_(std::move(systemBus))
{
    usable_ = DesktopBus::isUsable(bus_, QStringLiteral("sleep and wake (system bus)"));
    if (!usable_)
        return;
    // Only logind's own signal counts: the sender is checked against the name's owner.
    if (!bus_.connect(kLogind, kLogindPath, kManager, QStringLiteral("PrepareForSleep"), this,
                      SLOT(onPrepareForSleep(bool))))
        platformLog(
            PlatformLogLevel::Error,
            QStringLiteral("cannot watch logind's PrepareForSleep: %1").arg(bus_.lastError().message()));
    readDelayLimit();
    takeSleepLock();
}

SleepMonitor::~SleepMonitor()
{
    if (usable_)
        bus_.disconnect(kLogind, kLogindPath, kManager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
}

int SleepMonitor::observe(Callback willSleep, Callback didWake)
{
    // Tokens count up from 1 and are not reused, and the map is walked in key order, so observers
    // run in the order they registered.
    const int token = nextToken_++;
    observers_[token] = {std::move(willSleep), std::move(didWake)};
    return token;
}

void SleepMonitor::unobserve(int token)
{
    // An unknown token is ignored. Removal from inside a callback works too, because visitStable
    // looks each key up again before it visits it.
    observers_.erase(token);
}

QDeadlineTimer SleepMonitor::sleepDeadline() const
{
    if (!asleep_)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    // Microseconds to nanoseconds: the default of 5,000,000 becomes 5,000,000,000, a deadline five
    // seconds after the signal arrived.
    return QDeadlineTimer::addNSecs(sleepStart_, delayUsec_ * 1000);
}

void SleepMonitor::onPrepareForSleep(bool start)
{
    guarded("PrepareForSleep", [&] {
        // A repeated signal changes nothing, so observers see sleep and wake strictly in turn.
        if (start == asleep_)
            return;
        // The state and the start time are set before anyone is told: an observer may ask for
        // isAsleep or sleepDeadline from its willSleep callback.
        asleep_ = start;
        if (start) {
            sleepStart_ = QDeadlineTimer::current(Qt::PreciseTimer);
            platformLog(PlatformLogLevel::Info, QStringLiteral("the machine is going to sleep"));
            notify(true);
            // The observers took what they need; logind waits for nothing more of ours. An
            // observer that ran the loop may have seen the wake already (logind stopped waiting):
            // the lock is then kept for the next sleep.
            if (asleep_)
                lock_.release();
            return;
        }
        platformLog(PlatformLogLevel::Info, QStringLiteral("the machine woke up"));
        takeSleepLock();
        notify(false);
    });
}

void SleepMonitor::notify(bool willSleep)
{
    // An observer added during the visit is not called for this edge; one removed before its turn
    // is skipped.
    visitStable(observers_, [willSleep](int, const std::pair<Callback, Callback>& observer) {
        // A copy: the observer may remove itself while it runs.
        const Callback callback = willSleep ? observer.first : observer.second;
        if (callback)
            guarded(willSleep ? "willSleep" : "didWake", callback);
    });
}

void SleepMonitor::takeSleepLock()
{
    // One request and one lock at a time. This also covers a wake that arrives while willSleep
    // still runs: the old lock is still valid then, so no second one is requested.
    if (lockRequested_ || lock_.isValid())
        return;
    // The lock is a file descriptor, so a bus that cannot pass descriptors cannot deliver it.
    if (!(bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("the system bus passes no file descriptors: no sleep delay lock"));
        return;
    }
    // Set before the call, so that a sleep and wake before the reply do not lead to a second
    // request. Both reply paths clear it, which lets the next wake try again after a failure.
    lockRequested_ = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogind, kLogindPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Pellune IM")
         << QStringLiteral("Sending what is pending and signing off before sleep") << QStringLiteral("delay");
    DesktopBus::call(
        bus_, call, this, "logind Inhibit",
        [this](const QDBusMessage& reply) {
            lockRequested_ = false;
            const QVariantList args = reply.arguments();
            const auto fd =
                args.isEmpty() ? QDBusUnixFileDescriptor() : args.first().value<QDBusUnixFileDescriptor>();
            // An empty reply and one of another type both end up here as an invalid descriptor.
            if (!fd.isValid()) {
                platformLog(PlatformLogLevel::Error, QStringLiteral("logind answered no sleep delay lock"));
                return;
            }
            // A lock granted once the sleep began would only hold the machine up.
            if (asleep_)
                return;
            // The reply's descriptor is closed along with its QDBusUnixFileDescriptor, so the lock
            // needs a duplicate of its own to outlast this callback.
            lock_ = InhibitLock::duplicateOf(fd.fileDescriptor());
            platformLog(PlatformLogLevel::Info, QStringLiteral("holding a sleep delay lock"));
        },
        [this](const QDBusError& error) {
            lockRequested_ = false;
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("logind refused a sleep delay lock (%1: %2): background tasks are off")
                            .arg(error.name(), error.message()));
        });
}

void SleepMonitor::readDelayLimit()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kLogind, kLogindPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kManager << QStringLiteral("InhibitDelayMaxUSec");
    DesktopBus::call(
        bus_, call, this, "logind InhibitDelayMaxUSec",
        [this](const QDBusMessage& reply) {
            const QVariantList args = reply.arguments();
            // Properties.Get wraps its result in a variant, which has to be opened to reach the
            // number.
            const QVariant value = args.isEmpty() ? QVariant() : args.first().value<QDBusVariant>().variant();
            bool ok = false;
            const qulonglong usec = value.toULongLong(&ok);
            // The type is checked as well, since toULongLong would also accept a numeric string or
            // a smaller integer.
            if (!ok || value.userType() != QMetaType::ULongLong) {
                platformLog(PlatformLogLevel::Error,
                            QStringLiteral("logind's InhibitDelayMaxUSec is not a number: keeping %1 s")
                                .arg(inhibitDelayMax()));
                return;
            }
            // systemd writes "infinity" as the largest number; a day is as good as forever here.
            delayUsec_ = qint64(std::min<qulonglong>(usec, kLongestDelayUsec));
        },
        [this](const QDBusError& error) {
            platformLog(PlatformLogLevel::Error,
                        QStringLiteral("cannot read logind's delay limit (%1): keeping %2 s")
                            .arg(error.message())
                            .arg(inhibitDelayMax()));
        });
}
