/*
 * Tells the user that another process holds the profile, then ends this start. The message goes to
 * the log and stderr first, then into an alert on a small window of its own. run() spins the event
 * loop itself, so the application object must already exist, and dismissing the alert requests the
 * quit.
 */
#include "app/ProfileInUseNotice.h"

#include "app/PelluneApplication.h"
#include "app/TestHooks.h"
#include "foundation/Log.h"
#include "platform/desktop/ProfileLock.h"
#include "platform/desktop/QuitSignals.h"
#include "platform/graphics/Color.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

#include <QWidget>

#include <cstdio>

namespace {
constexpr qreal kWindowWidth = 520;
constexpr qreal kWindowHeight = 340;

class QuitWhenDismissed : public AlertViewDelegate {
public:
    explicit QuitWhenDismissed(QuitSignals& quit) : quit_(quit) {}
    void alertViewDidDismissWithButtonIndex(AlertView*, int) override { quit_.requestQuit(); }

private:
    // A reference only: the QuitSignals object has to outlive this delegate.
    QuitSignals& quit_;
};
} // namespace

QString ProfileInUseNotice::message(const ProfileLock& lock)
{
    const ProfileLock::Holder& holder = lock.holder();
    // The extra sentence appears only for a holder on another host with a process id above zero;
    // otherwise %3 is filled with nothing.
    const QString where =
        holder.isOnThisHost() || holder.processId <= 0
            ? QString()
            : QStringLiteral(" Pellune IM on another computer cannot be brought forward from here.");
    // The three-argument arg() replaces all markers in one pass, so a folder name containing "%2"
    // is left as it is.
    return QStringLiteral(
               "Pellune IM already runs with the profile in %1 (%2), and this start could not reach "
               "it.%3 Only one Pellune IM at a time may use a profile: quit the other one, then start "
               "Pellune IM again.")
        .arg(lock.folder(), holder.describe(), where);
}

int ProfileInUseNotice::run(const ProfileLock& lock)
{
    const QString text = message(lock);
    Log::error([&] { return QStringLiteral("profile in use, not started: %1").arg(text); });
    std::fprintf(stderr, "pellune: %s\n", text.toLocal8Bit().constData());

    QuitSignals quit;
    const auto window = std::make_shared<Window>(QRectF(0, 0, kWindowWidth, kWindowHeight));
    window->setBackgroundColor(Color::blackColor());
    window->makeKeyAndVisible();
    if (QWidget* widget = window->widget())
        widget->setWindowTitle(QStringLiteral("Pellune IM"));
    // Held in a local until the loop ends, so the delegate stays alive whatever kind of reference
    // the alert keeps.
    const auto dismissed = std::make_shared<QuitWhenDismissed>(quit);
    const auto alert = std::make_shared<AlertView>(title(), text, nullptr, QStringLiteral("OK"));
    alert->setDelegate(std::static_pointer_cast<AlertViewDelegate>(dismissed));
    alert->show();

    const std::unique_ptr<QObject> testHooks = startTestHooks(quit);
    PelluneApplication::exec();
    // The loop's own result is ignored, so the caller gets this code however the loop ended.
    return kExitCode;
}
