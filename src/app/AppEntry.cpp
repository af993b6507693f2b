#include "app/AppEntry.h"

#include "app/ApplicationObjectAdapter.h"
#include "app/PelluneApplication.h"
#include "app/XdgMailComposer.h"
#include "chat/BubbleStyleProvider.h"
#include "contacts/ContactScreens.h"
#include "content/ContentSplicer.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/Service.h"
#include "model/User.h"
#include "model/UserAccount.h"
#include "platform/core/DispatchGuard.h"
#include "platform/ui/TouchEvent.h"
#include "shell/GUIErrorAlerts.h"
#include "shell/GUIUtil.h"
#include "shell/PelluneDelegate.h"
#include "store/StoreDomainPort.h"

#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>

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
            if (Log::isErrorEnabled())
                Log::error(QStringLiteral("UNEXPECTED EXCEPTION OCCURED"), &e);
        } catch (...) {
            if (Log::isErrorEnabled())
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
    if (Log::isErrorEnabled())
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
    if (Log::isInfoEnabled())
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
    if (service == ServiceZW || service == ServiceAddressBook || service == ServiceHoxa || username.isEmpty()) {
        std::fprintf(stderr, "pellune: --add-account wants SERVICE:USER of a messaging service (aim, gtalk, "
                             "icq, jabber, msn, msim, sametime, yahoo, fbim)\n");
        return 2;
    }
    const QString password = QTextStream(stdin).readLine();

    PelluneDelegate delegate;
    delegate.loadUserAccounts();
    std::shared_ptr<UserAccount> account = user().existingUserAccountFromKey(
        StringFromService(service) + QLatin1Char(':') + username.toLower());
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
        return addAccountForNextLaunch(accountToAdd);
    }

    PelluneApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("PelluneIM"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLUNE_VERSION));
    TextSplicerPort::install(std::make_shared<ContentSplicer>());
    BubbleStyleProvider::install();
    GUIErrorAlerts::install();
    StoreDomainPort::install();
    ApplicationObjectPort::install(std::make_shared<ApplicationObjectAdapter>());
    ContactScreens::install();
    XdgMailComposer mailComposer;
    app.setMailComposer(&mailComposer);
    setExceptionAlert([](const PelluneException& e) { GUIUtil::showError(e); });
    // A view that consumed a touch marks the event on the application object.
    TouchEvent::setHandledHooks([](const QEvent* e) { PelluneApplication::instance()->markHandled(e); },
                                [](const QEvent* e) { return PelluneApplication::instance()->isHandled(e); });

    PelluneDelegate delegate;
    delegate.didFinishLaunchingWithOptions();

    // For scripted runs: quit after the given milliseconds.
    const int quitAfter = qEnvironmentVariableIntValue("PELLUNE_QUIT_AFTER_MS");
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, &app, &QCoreApplication::quit);
    return PelluneApplication::exec();
}
