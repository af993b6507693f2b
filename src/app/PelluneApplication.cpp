/*
 * Runs event dispatch and owns the desktop services, whose callbacks it turns into calls on the
 * delegate. User input passing through notify stamps the time from which idleTimeInterval counts.
 * Links go through openURL, which picks the movie player, the mail composer or the desktop
 * handler; the presenter, composer and audio session are raw pointers set from outside and may be
 * null. The services exist only between startDesktopServices and stopDesktopServices, so their
 * accessors can return null.
 */
#include "app/PelluneApplication.h"

#include "foundation/FileTypes.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/DispatchGuard.h"
#include "platform/core/MemoryWarning.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/ApplicationBadge.h"
#include "platform/desktop/BackgroundTasks.h"
#include "platform/desktop/LocalNotifications.h"
#include "platform/desktop/MemoryMonitor.h"
#include "platform/desktop/SleepMonitor.h"
#include "platform/ui/Window.h"
#include "shell/ApplicationObjectPort.h"
#include "shell/PelluneDelegate.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QInputEvent>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QThread>
#include <QUuid>
#include <QWidget>

#include <time.h>
#include <unistd.h>

namespace {

// Zero means not read yet; OSVersion fills it on the first call and later calls reuse it.
int& cachedOSVersion()
{
    static int version = 0;
    return version;
}

bool isUserEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// 1 January 2001 00:00 UTC in seconds since 1970.
constexpr double kReferenceDateOffset = 978307200.0;

} // namespace

PelluneApplication::PelluneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Idle time counts from launch, not from 2001, until the first event arrives.
    recordEvent();
}

PelluneApplication::~PelluneApplication()
{
    stopDesktopServices();
}

void PelluneApplication::startDesktopServices()
{
    // The sleep monitor is made first and dropped last, so its presence stands for the whole set.
    // Callers can therefore ask for a start before each use.
    if (sleep_)
        return;
    sleep_ = std::make_unique<SleepMonitor>();
    tasks_ = std::make_unique<BackgroundTasks>(*sleep_);
    badge_ = std::make_unique<ApplicationBadge>();
    notifications_ = std::make_unique<LocalNotifications>();
    // The notifications get a raw pointer to the badge, which has to outlive them;
    // stopDesktopServices keeps that order.
    notifications_->setBadge(badge_.get());
    // The monitor's argument is ignored: each report leads to the same full warning.
    memory_ = std::make_unique<MemoryMonitor>([this](int) { didReceiveMemoryWarning(); });
    // The window comes forward before the delegate handles the activation, so whatever the
    // delegate then shows appears in a visible window.
    notifications_->setActivationHandler([this](const QVariantMap& userInfo) {
        bringWindowForward();
        if (PelluneDelegate* delegate = pellune())
            delegate->didActivateLocalNotification(userInfo);
    });
    // Observers run before the monitor lets its own delay lock go, so a background task begun
    // here still holds the machine awake.
    sleep_->observe(
        [] {
            if (PelluneDelegate* delegate = pellune())
                delegate->applicationDidEnterBackground();
        },
        [] {
            if (PelluneDelegate* delegate = pellune())
                delegate->applicationDidBecomeActive();
        });
}

void PelluneApplication::stopDesktopServices()
{
    // Reverse of the order of creation: the notifications point at the badge and the tasks refer
    // to the sleep monitor, so each user goes before what it uses.
    memory_.reset();
    notifications_.reset();
    badge_.reset();
    tasks_.reset();
    sleep_.reset();
}

void PelluneApplication::didReceiveMemoryWarning()
{
    if (PelluneDelegate* delegate = pellune())
        delegate->applicationDidReceiveMemoryWarning();
    // Posted after the delegate has had its turn, and also when there is no delegate, so observing
    // caches do not depend on one.
    MemoryWarningNotification.post();
}

void PelluneApplication::bringWindowForward()
{
    const PelluneDelegate* delegate = pellune();
    Window* window = delegate ? delegate->window() : nullptr;
    QWidget* widget = window ? window->widget() : nullptr;
    if (widget == nullptr)
        return;
    // show() alone leaves a minimized window minimized, while showNormal() would also undo a
    // maximized state, so it is kept for the minimized case.
    if (widget->isMinimized())
        widget->showNormal();
    else
        widget->show();
    widget->raise();
    widget->activateWindow();
}

PelluneApplication* PelluneApplication::instance()
{
    // The cast gives null when no application object exists or when it is of another class, so
    // callers must check.
    return qobject_cast<PelluneApplication*>(QCoreApplication::instance());
}

double PelluneApplication::secondsSinceSystemStartup()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double PelluneApplication::secondsSinceReferenceDate()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

void PelluneApplication::recordEvent()
{
    lastEventTimestamp_ = secondsSinceSystemStartup();
    // The offset turns the monotonic stamp back into wall-clock time. With a wall clock of
    // 700000000 and 5000 seconds since startup it is 699995000, and lastEventSinceReferenceDate
    // adds the two to get 700000000 again.
    systemStartupTimestampOffset_ = secondsSinceReferenceDate() - lastEventTimestamp_;
    // The handled mark is a bare address that is compared and not dereferenced. Clearing it for
    // new input keeps a later event at the same address from passing as handled.
    lastHandledEvent_ = nullptr;
}

bool PelluneApplication::notify(QObject* receiver, QEvent* event)
{
    // Only a user's own input counts; a spontaneous event reaches notify once per target, the
    // propagation to parents does not reset the handled mark.
    if (event->spontaneous() && isUserEvent(event))
        recordEvent();
    bool result = false;
    // The thread test comes first so that other threads do not touch the timer or the depth.
    // Nested dispatches on the main thread also take this path: an outer event of 20 ms containing
    // one of 5 ms is reported once, as 20 ms.
    if (QThread::currentThread() != thread() || !eventTimer_ || timedDepth_ > 0) {
        guarded("event dispatch", [&] { result = QApplication::notify(receiver, event); });
        return result;
    }
    QElapsedTimer clock;
    clock.start();
    ++timedDepth_;
    guarded("event dispatch", [&] { result = QApplication::notify(receiver, event); });
    --timedDepth_;
    // Tested again because the event just dispatched may have removed the timer, and calling an
    // empty std::function throws.
    if (eventTimer_)
        eventTimer_(clock.nsecsElapsed());
    return result;
}

int PelluneApplication::idleTimeInterval() const
{
    // Both values are wall-clock seconds, so resetting the system clock shifts the result. The
    // fraction is dropped: 59.9 seconds gives 59, which isIdleForTimeInterval(59) does not yet
    // count as idle.
    return static_cast<int>(secondsSinceReferenceDate() - lastEventSinceReferenceDate());
}

bool PelluneApplication::isInBackgroundState() const
{
    // Versions below 40000 have no background state, whatever the sleep monitor says. Above that,
    // a missing monitor also means not in the background.
    if (!is_OS_4_or_higher())
        return false;
    return sleep_ && sleep_->isAsleep();
}

int PelluneApplication::OSVersionFromString(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 2) {
        // A single component has no minor part to read.
        Log::error(QStringLiteral("unable to parse version, default to 2.0"),
                   static_cast<const std::exception*>(nullptr));
        return 20000;
    }
    // "4.2" gives 4*10000 + 2*100 = 40200, just past the 40199 limit of is_OS_4_2_or_higher. Minor
    // and patch need to stay below 100, since "4.100" would give 50000, the same as "5.0".
    const int major = Util::toInt(parts[0], 2);
    const int minor = Util::toInt(parts[1], 0);
    const int patch = parts.size() >= 3 ? Util::toInt(parts[2], 0) : 0;
    return major * 10000 + minor * 100 + patch;
}

int PelluneApplication::OSVersion()
{
    int& cached = cachedOSVersion();
    if (cached != 0)
        return cached;
    // The kernel's release ("6.1.0-13-amd64") is the desktop's comparable system version.
    const QString version = QSysInfo::kernelVersion();
    Log::info([&] { return QStringLiteral("got OS version: %1").arg(version); });
    cached = OSVersionFromString(version);
    Log::info([&] { return QStringLiteral("os version set to %1").arg(cached); });
    return cached;
}

QString PelluneApplication::processInfo()
{
    QString text;
    text += QStringLiteral("processName: %1\n").arg(QCoreApplication::applicationName());
    text += QStringLiteral("processId: %1\n").arg(QCoreApplication::applicationPid());
    // A new id is made on each call, so two process dumps from one run carry different ids.
    text += QStringLiteral("globalId: %1\n").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Widened before multiplying, so the byte count does not overflow where long has 32 bits.
    text += QStringLiteral("memory: %1\n").arg(static_cast<qint64>(pages) * pageSize);
    // Values can hold tokens and passwords: only the names are written.
    text += QStringLiteral("environment\n");
    for (const QString& name : QProcessEnvironment::systemEnvironment().keys())
        text += name + QLatin1Char('\n');
    text += QStringLiteral("arguments:");
    for (const QString& argument : QCoreApplication::arguments())
        text += QLatin1Char(' ') + argument;
    return text;
}

void PelluneApplication::logProcessInfo()
{
    Log::info([&] { return QStringLiteral("--- PROCESS INFO ---\n%1").arg(processInfo()); });
}

void PelluneApplication::fireDeleteKeyEvent()
{
    DeleteKeyNotification.post(this);
}

bool PelluneApplication::openURL(const QUrl& url)
{
    bool audio = false;
    bool video = false;
    bool web = false;
    try {
        const QString extension = FileTypes::extension(url.path());
        const QString mime = extension.isNull() ? QString() : MimeMap().value(extension);
        const QString scheme = url.scheme();
        // The prefix test accepts https along with http. Other schemes skip the player even when
        // the extension is a media type.
        web = scheme.startsWith(QLatin1String("http")) || scheme.startsWith(QLatin1String("file"));
        audio = FileTypes::isAudio(mime);
        video = FileTypes::isVideo(mime);
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("check mime type error"), &e);
        // With both flags cleared the link skips the player and goes on to the mail and desktop
        // handlers, so a failed type check does not lose it.
        audio = video = false;
    }

    if (web && (audio || video)) {
        showMovie(url, audio);
        return true;
    }

    if (mailComposer_ != nullptr && mailComposer_->canSendMail() && url.scheme() == QLatin1String("mailto")) {
        // The text stays percent-encoded until it is split, so an escaped & or ? inside a value
        // does not cut it. For mailto:r?subject=Hi%20there&body=x the recipient is r, the subject
        // "Hi there" and the body x. Other fields are dropped, and a repeated field keeps its last
        // value.
        const QString full = url.toString(QUrl::FullyEncoded);
        const QString specifier = full.mid(full.indexOf(QLatin1Char(':')) + 1);
        const qsizetype question = specifier.indexOf(QLatin1Char('?'));
        const QString recipient = question >= 0 ? specifier.left(question) : specifier;
        QString subject;
        QString body;
        if (question >= 0) {
            const QStringList parts = specifier.mid(question + 1).split(QLatin1Char('&'));
            for (const QString& part : parts) {
                if (part.startsWith(QLatin1String("subject=")))
                    subject = QUrl::fromPercentEncoding(part.mid(8).toUtf8());
                else if (part.startsWith(QLatin1String("body=")))
                    body = QUrl::fromPercentEncoding(part.mid(5).toUtf8());
            }
        }
        emailTo(recipient, subject, body, QByteArray(), QString(), QString());
        return true;
    }

    // Reached by mailto links too when no composer can send.
    if (platformOpener_)
        return platformOpener_(url);
    return QDesktopServices::openUrl(url);
}

void PelluneApplication::showMovie(const QUrl& url, bool isAudio)
{
    // The category is chosen before playback starts, and moviePlayBackDidFinish sets it to ambient
    // when the player reports its end.
    if (audioSession_ != nullptr) {
        if (isAudio)
            audioSession_->setAudioCategoryToPlayAndRecordWithBluetoothEnabled();
        else
            audioSession_->setAudioCategoryToPlayback();
    }
    // A presenter that answers false lets the link fall through to the desktop. The callback
    // captures this object, so it must not be called after the application object is gone.
    if (mediaPresenter_ != nullptr &&
        mediaPresenter_->playMovie(url, isAudio, [this] { moviePlayBackDidFinish(); }))
        return;
    // No player of our own yet: the desktop's media player takes the link.
    if (platformOpener_)
        platformOpener_(url);
    else
        QDesktopServices::openUrl(url);
}

void PelluneApplication::moviePlayBackDidFinish()
{
    if (audioSession_ != nullptr)
        audioSession_->setAudioCategoryToAmbient();
    Log::info(QStringLiteral("RELEASED MOVIE PLAYER"));
}

void PelluneApplication::emailTo(const QString& recipient, const QString& subject, const QString& body,
                                 const QByteArray& attachment, const QString& mimeType,
                                 const QString& fileName)
{
    // Without a composer able to send, the request is dropped silently; openURL makes the same
    // test first so that it can fall back to the desktop.
    if (mailComposer_ == nullptr || !mailComposer_->canSendMail())
        return;
    // A null subject or body is replaced by an empty, non-null string, so the composer does not
    // have to tell the two apart.
    mailComposer_->compose(recipient, subject.isEmpty() ? QString(QLatin1String("")) : subject,
                           body.isEmpty() ? QString(QLatin1String("")) : body, attachment, mimeType,
                           fileName);
}
