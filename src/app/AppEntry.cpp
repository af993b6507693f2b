#include "app/AppEntry.h"

#include "app/PelluneApplication.h"
#include "chat/BubbleStyleProvider.h"
#include "content/ContentSplicer.h"
#include "foundation/Clock.h"
#include "foundation/Log.h"
#include "platform/core/DispatchGuard.h"
#include "platform/ui/TouchEvent.h"
#include "shell/GUIErrorAlerts.h"
#include "shell/GUIUtil.h"

#include <QCommandLineParser>
#include <QMainWindow>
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

int pelluneMain(int argc, char** argv)
{
    // Answer --help and --version without a display.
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
                        "  -v, --version  Show the version and exit.\n\n"
                        "Environment:\n"
                        "  PELLUNE_DOCUMENTS_DIR  folder of the database, archives and log\n"
                        "  PELLUNE_CONFIG_DIR     folder of the settings file\n",
                        argv[0]);
            return 0;
        }
    }

    Log::installPlatformSink();
    setUncaughtExceptionHandler(logExceptionHandler);
    std::set_terminate(onTerminate);
    std::atexit(onExitHook);

    PelluneApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("PelluneIM"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLUNE_VERSION));
    Clock::instance();
    TextSplicerPort::install(std::make_shared<ContentSplicer>());
    BubbleStyleProvider::install();
    GUIErrorAlerts::install();
    setExceptionAlert([](const PelluneException& e) { GUIUtil::showError(e); });
    // A view that consumed a touch marks the event on the application object.
    TouchEvent::setHandledHooks([](const QEvent* e) { PelluneApplication::instance()->markHandled(e); },
                                [](const QEvent* e) { return PelluneApplication::instance()->isHandled(e); });

    if (Log::isInfoEnabled())
        Log::info(QStringLiteral("PelluneIM =================================================================="));
    PelluneApplication::logProcessInfo();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Pellune IM"));
    window.resize(1024, 768);
    window.show();

    // For scripted runs: quit after the given milliseconds.
    const int quitAfter = qEnvironmentVariableIntValue("PELLUNE_QUIT_AFTER_MS");
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, &app, &QCoreApplication::quit);
    return PelluneApplication::exec();
}
