#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class ApplicationBadge;
class BackgroundTasks;
class LocalNotifications;
class MemoryMonitor;
class QEvent;
class SleepMonitor;

// The screens this object hands media and mail to; the interface layer installs them. Without a
// movie player or a composer, links go to the desktop's own handler.
class MediaPresenter {
public:
    virtual ~MediaPresenter() = default;
    // Plays a URL; answers whether playback started. Calls `finished` when it ends.
    virtual bool playMovie(const QUrl& url, bool isAudio, std::function<void()> finished) = 0;
};

class MailComposer {
public:
    virtual ~MailComposer() = default;
    virtual bool canSendMail() const = 0;
    virtual void compose(const QString& recipient, const QString& subject, const QString& body,
                         const QByteArray& attachment, const QString& mimeType, const QString& fileName) = 0;
};

// The voice-note screen's shared audio-session settings, used around media playback.
class AudioSessionPort {
public:
    virtual ~AudioSessionPort() = default;
    virtual void setAudioCategoryToPlayback() = 0;
    virtual void setAudioCategoryToAmbient() = 0;
    virtual void setAudioCategoryToPlayAndRecordWithBluetoothEnabled() = 0;
};

// The application object: idle time from the last user event, the OS version number, the
// background test and the client's own URL opening, and the desktop's services of an
// application: the machine's sleep and wake (the background and active edges, told to the
// delegate), background tasks, local notifications and the badge.
class PelluneApplication : public QApplication {
    Q_OBJECT
public:
    PelluneApplication(int& argc, char** argv);
    ~PelluneApplication() override;

    static PelluneApplication* instance();

    static int OSVersion();
    // The version number of a version text: major*10000 + minor*100 + patch; 20000 when unparsable.
    static int OSVersionFromString(const QString& version);
    static bool is_OS_2_1_or_higher() { return true; }
    static bool is_OS_3_or_higher() { return true; }
    static bool is_OS_3_2_or_higher() { return OSVersion() > 30199; }
    static bool is_OS_4_or_higher() { return OSVersion() > 39999; }
    static bool is_OS_4_2_or_higher() { return OSVersion() > 40199; }
    static void logProcessInfo();
    static QString processInfo();

    bool notify(QObject* receiver, QEvent* event) override;

    double lastEventSinceSystemStartup() const { return lastEventTimestamp_; }
    double lastEventSinceReferenceDate() const { return lastEventTimestamp_ + systemStartupTimestampOffset_; }
    int idleTimeInterval() const;
    bool isIdleForTimeInterval(double seconds) const { return idleTimeInterval() > seconds; }
    void markHandled(const QEvent* event) { lastHandledEvent_ = event; }
    bool isHandled(const QEvent* event) const { return event != nullptr && event == lastHandledEvent_; }
    // The machine is going to sleep or asleep; hiding or unfocusing the window is not the
    // background.
    bool isInBackgroundState() const;
    void fireDeleteKeyEvent();

    // Made once the buses are known (tests point them at a daemon of their own first); the
    // services answer none before and after. Starting again does nothing.
    void startDesktopServices();
    void stopDesktopServices();
    SleepMonitor* sleepMonitor() const { return sleep_.get(); }
    BackgroundTasks* backgroundTasks() const { return tasks_.get(); }
    LocalNotifications* localNotifications() const { return notifications_.get(); }
    ApplicationBadge* badge() const { return badge_.get(); }
    MemoryMonitor* memoryMonitor() const { return memory_.get(); }
    // The desktop warned of low memory: the delegate hears it, then every cache that observes
    // the platform's memory warning lets go.
    void didReceiveMemoryWarning();
    // The delegate's window, shown, raised and given the focus.
    void bringWindowForward();

    bool openURL(const QUrl& url);
    void showMovie(const QUrl& url, bool isAudio);
    void moviePlayBackDidFinish();
    void emailTo(const QString& recipient, const QString& subject, const QString& body,
                 const QByteArray& attachment, const QString& mimeType, const QString& fileName);

    void setMediaPresenter(MediaPresenter* presenter) { mediaPresenter_ = presenter; }
    void setMailComposer(MailComposer* composer) { mailComposer_ = composer; }
    void setAudioSession(AudioSessionPort* session) { audioSession_ = session; }
    // The desktop's own URL handler (tests replace it so nothing is launched).
    void setPlatformUrlOpener(std::function<bool(const QUrl&)> opener)
    {
        platformOpener_ = std::move(opener);
    }

    // Told how long each event of the main thread took, nested ones inside their outer one (the
    // test driver's measure of the run loop); nothing is timed without it.
    void setEventTimer(std::function<void(qint64 nanoseconds)> timer) { eventTimer_ = std::move(timer); }

    // Seconds since the system started (monotonic) and since 1 January 2001 (wall clock).
    static double secondsSinceSystemStartup();
    static double secondsSinceReferenceDate();

private:
    void recordEvent();

    double lastEventTimestamp_ = 0;
    double systemStartupTimestampOffset_ = 0;
    const QEvent* lastHandledEvent_ = nullptr;
    MediaPresenter* mediaPresenter_ = nullptr;
    MailComposer* mailComposer_ = nullptr;
    AudioSessionPort* audioSession_ = nullptr;
    std::function<bool(const QUrl&)> platformOpener_;
    std::function<void(qint64)> eventTimer_;
    int timedDepth_ = 0;
    std::unique_ptr<SleepMonitor> sleep_;
    std::unique_ptr<BackgroundTasks> tasks_;
    std::unique_ptr<ApplicationBadge> badge_;
    std::unique_ptr<LocalNotifications> notifications_;
    std::unique_ptr<MemoryMonitor> memory_;
};
