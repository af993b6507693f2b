#include "app/AppEntry.h"

#include "app/ApplicationObjectAdapter.h"
#include "app/ApplicationUrlOpener.h"
#include "app/MoviePresenter.h"
#include "app/PelluneApplication.h"
#include "app/ProfileInUseNotice.h"
#include "app/TestHooks.h"
#include "app/VoiceNoteAudioSession.h"
#include "app/WindowPlacement.h"
#include "app/XdgMailComposer.h"
#include "chat/BubbleStyleProvider.h"
#include "chat/ChatScreens.h"
#include "chat/ScreenNavigator.h"
#include "contacts/ContactScreens.h"
#include "content/ContentSplicer.h"
#include "content/ForwardSender.h"
#include "content/LinkForwarder.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "foundation/Util.h"
#include "media/ForwardingScreens.h"
#include "media/LocationViewController.h"
#include "model/KeyringPort.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/DispatchGuard.h"
#include "platform/desktop/ProfileLock.h"
#include "platform/desktop/QuitSignals.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/ui/TouchEvent.h"
#include "platform/ui/Window.h"
#include "platform/web/WebEngineSetup.h"
#include "shell/Alerts.h"
#include "shell/DesktopKeyring.h"
#include "shell/GUIErrorAlerts.h"
#include "shell/GUIModeImages.h"
#include "shell/PelluneDelegate.h"
#include "shell/PelluneSplitViewController.h"
#include "store/StoreDomainPort.h"

#include <QCloseEvent>
#include <QCommandLineParser>
#include <QKeySequence>
#include <QShortcut>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

std::function<void(const PelluneException&)>& alertSlot()
{
    static auto* alert = new std::function<void(const PelluneException&)>();
    return *alert;
}

void onTerminate()
{
    // An exception that escaped every guard: log it (error entries are flushed) before dying.
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const PelluneException& e) {
            logExceptionHandler(e);
        } catch (const std::exception& e) {
            Log::error(QStringLiteral("UNEXPECTED EXCEPTION OCCURED"), &e);
        } catch (...) {
            Log::error(QStringLiteral("UNEXPECTED EXCEPTION OCCURED"), nullptr);
        }
    }
    Log::shutdown();
    std::abort();
}

} // namespace

void setExceptionAlert(std::function<void(const PelluneException&)> alert)
{
    alertSlot() = std::move(alert);
}

void logExceptionHandler(const PelluneException& exception)
{
    Log::error(QStringLiteral("UNEXPECTED EXCEPTION OCCURED"), &exception);
    if (!alertSlot() || QCoreApplication::instance() == nullptr)
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [exception] {
        guarded("exception alert", [&] {
            if (alertSlot())
                alertSlot()(exception);
        });
    });
}

void onExitHook()
{
    Log::info(QStringLiteral("program exited."));
    Log::shutdown();
}

namespace {

// Adds (or updates) an own account so that the next launch signs it on, writing the account
// archive the way the client itself does. The password comes on standard input, never on the
// command line. Answers the process's exit code.
int addAccountForNextLaunch(const QString& key)
{
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    const std::int32_t service = colon > 0 ? ServiceFromString(key.left(colon)) : ServiceZW;
    const QString username = colon > 0 ? key.mid(colon + 1).trimmed() : QString();
    if (service == ServiceZW || service == ServiceAddressBook || service == ServiceHoxa ||
        username.isEmpty()) {
        std::fprintf(stderr, "pellune: --add-account wants SERVICE:USER of a messaging service (aim, gtalk, "
                             "icq, jabber, msn, msim, sametime, yahoo, fbim)\n");
        return 2;
    }
    // A client on the profile would save its own accounts over these.
    ProfileLock profile(Util::docPath());
    if (profile.acquire(QString()) == ProfileLock::State::InUse) {
        std::fprintf(
            stderr,
            "pellune: the profile in %s is in use by Pellune IM (%s); quit it, then add the account\n",
            profile.folder().toLocal8Bit().constData(),
            profile.holder().describe().toLocal8Bit().constData());
        return 1;
    }
    const QString password = QTextStream(stdin).readLine();

    PelluneDelegate delegate;
    delegate.loadUserAccounts();
    std::shared_ptr<UserAccount> account =
        user().existingUserAccountFromKey(StringFromService(service) + QLatin1Char(':') + username.toLower());
    if (!account) {
        account = std::make_shared<UserAccount>(service, username);
        user().addUserAccount(account);
    }
    account->setPassword(password);
    // An account online at the last exit is signed on at launch.
    account->updateStatus(4, QString());
    if (!delegate.saveUserAccounts()) {
        std::fprintf(stderr, "pellune: the account could not be saved (see the log)\n");
        return 1;
    }
    return 0;
}

// The user's keyring for the archives' passwords while the application object lives (its bus
// connection must not outlive it).
class KeyringInstalled {
public:
    KeyringInstalled() { KeyringPort::install(std::make_shared<DesktopKeyring>()); }
    ~KeyringInstalled() { KeyringPort::install(nullptr); }
    KeyringInstalled(const KeyringInstalled&) = delete;
    KeyringInstalled& operator=(const KeyringInstalled&) = delete;
};

// Closing the window quits through the one quit path, which saves and signs off first.
class QuitOnClose : public QObject {
public:
    QuitOnClose(QWidget* window, QuitSignals& quit) : QObject(window), quit_(quit)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Quitting closes the windows: that close goes through.
        if (event->type() != QEvent::Close || quit_.isQuitting())
            return QObject::eventFilter(watched, event);
        event->ignore();
        quit_.requestQuit();
        return true;
    }

private:
    QuitSignals& quit_;
};

} // namespace

int pelluneMain(int argc, char** argv)
{
    QString accountToAdd;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version" || arg == "-v") {
            std::printf("Pellune IM %s\n", PELLUNE_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::printf("Usage: %s [options]\n\n"
                        "Pellune IM, a multi-account instant-messaging client.\n\n"
                        "Options:\n"
                        "  -h, --help     Show this help and exit.\n"
                        "  -v, --version  Show the version and exit.\n"
                        "  --add-account SERVICE:USER\n"
                        "                 Add the account (password on standard input) so that the\n"
                        "                 next launch signs it on, then exit.\n\n"
                        "Environment:\n"
                        "  PELLUNE_DOCUMENTS_DIR  folder of the database, archives and log\n"
                        "  PELLUNE_CONFIG_DIR     folder of the settings file\n",
                        argv[0]);
            return 0;
        }
        if (arg == "--add-account") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "pellune: --add-account wants SERVICE:USER\n");
                return 2;
            }
            accountToAdd = QString::fromLocal8Bit(argv[++i]);
        }
    }

    // The chosen log level holds from the first line on.
    Log::setLevel(Preferences::logLevel());
    Log::installPlatformSink();
    setUncaughtExceptionHandler(logExceptionHandler);
    std::set_terminate(onTerminate);
    std::atexit(onExitHook);

    if (!accountToAdd.isNull()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("PelluneIM"));
        const KeyringInstalled keyring;
        return addAccountForNextLaunch(accountToAdd);
    }

    WebEngineSetup::prepareBeforeApplication();
    PelluneApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("PelluneIM"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLUNE_VERSION));
    // A client killed outright keeps its log up to its last turn.
    Log::flushAtEachTurn();
    // One client per user: a later start hands its launch URL over and ends here, before the
    // store is opened.
    const std::unique_ptr<SingleInstance> instance = SingleInstance::claim(QCoreApplication::arguments());
    if (!instance)
        return 0;
    // One client per profile, whichever runtime folder it started from: a client holding it is
    // handed the launch, or the user is told who has it.
    ProfileLock profile(Util::docPath());
    if (profile.acquire(instance->socketPath()) == ProfileLock::State::InUse) {
        if (profile.holder().isOnThisHost() &&
            SingleInstance::handOffTo(profile.holder().socketPath, QCoreApplication::arguments()))
            return 0;
        // It may have quit meanwhile.
        if (profile.acquire(instance->socketPath()) == ProfileLock::State::InUse)
            return ProfileInUseNotice::run(profile);
    }
    const KeyringInstalled keyring;
    TextSplicerPort::install(std::make_shared<ContentSplicer>());
    BubbleStyleProvider::install();
    GUIErrorAlerts::install();
    GUIModeImages::install();
    StoreDomainPort::install();
    ApplicationObjectPort::install(std::make_shared<ApplicationObjectAdapter>());
    OpenURLPort::install(std::make_shared<ApplicationUrlOpener>());
    VoiceNoteAudioSession audioSession;
    app.setAudioSession(&audioSession);
    LocationViewController::setUrlOpener(
        [](const QUrl& url) { return PelluneApplication::instance()->openURL(url); });
    // How the screens open one another: chats, rooms, the new-chat form, contact details, file
    // screens. The application owns it and hands it to the screens it makes.
    const auto navigator = std::make_shared<ScreenNavigator>();
    ContactScreens::install(navigator);
    ChatScreens::install(navigator);
    // Audio and video of received files play in our own player, never in another program.
    auto movies = std::make_shared<MoviePresenter>();
    app.setMediaPresenter(movies.get());
    MediaApplicationPort::install(movies);
    ForwardingScreens::install(navigator);
    XdgMailComposer mailComposer;
    app.setMailComposer(&mailComposer);
    LocationViewController::setUrlForwarder([](const QString& url, BarButtonItem* sender) {
        ForwardSender from;
        from.item = sender;
        LinkForwarder::initWithUrl(url)->handleForward(from);
    });
    setExceptionAlert([](const PelluneException& e) { Alerts::showError(e); });
    // A view that consumed a touch marks the event on the application object.
    TouchEvent::setHandledHooks([](const QEvent* e) { PelluneApplication::instance()->markHandled(e); },
                                [](const QEvent* e) { return PelluneApplication::instance()->isHandled(e); });

    PelluneDelegate delegate;
    // The screens work with the delegate's parts from launch on; the navigator lets go of them,
    // and of the delegate's screens handed to it below, before the delegate goes.
    navigator->setParts(&delegate);
    const struct TakeBack {
        ScreenNavigator& navigator;
        ~TakeBack()
        {
            navigator.setScreens({});
            navigator.setParts(nullptr);
        }
    } takeBack{*navigator};
    PelluneDelegate::LaunchOptions options;
    options.url = QUrl(SingleInstance::launchUrl(QCoreApplication::arguments()));
    options.sourceApplication = QStringLiteral("command line");
    delegate.didFinishLaunchingWithOptions(options);
    // The chats open over the delegate's windows in its split view, which launch has made.
    if (PelluneSplitViewController* split = delegate.splitViewController())
        navigator->setScreens(
            {&delegate.chatWindows(),
             std::static_pointer_cast<PelluneSplitViewController>(split->shared_from_this()),
             [&delegate](const std::shared_ptr<ChatStream>& stream) { delegate.endChat(stream); }});
    instance->setLaunchHandler([&app, &delegate](const QUrl& url) {
        app.bringWindowForward();
        if (!url.isEmpty())
            delegate.handleOpenURL(url);
    });

    // The window's close and Quit, SIGTERM and SIGINT: sign off or detach, save, then leave.
    QuitSignals quit([&delegate] {
        if (QWidget* window = delegate.window() ? delegate.window()->widget() : nullptr)
            WindowPlacement::save(*window);
        delegate.applicationWillTerminate();
        QCoreApplication::quit();
    });
    if (QWidget* window = delegate.window() ? delegate.window()->widget() : nullptr) {
        WindowPlacement::restore(*window);
        new QuitOnClose(window, quit);
        auto* shortcut = new QShortcut(QKeySequence::Quit, window);
        shortcut->setContext(Qt::ApplicationShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &quit, [&quit] { quit.requestQuit(); });
    }

    const std::unique_ptr<QObject> testHooks = startTestHooks(quit);
    const int result = PelluneApplication::exec();
    app.stopDesktopServices();
    return result;
}
