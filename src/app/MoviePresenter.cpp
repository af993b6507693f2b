/*
 * Joins the viewers and the application object in both directions. A viewer's showMovie goes to
 * the application object, which sets up audio and may call playMovie on its installed presenter to
 * open the full-screen player.
 */
#include "app/MoviePresenter.h"

#include "platform/media/MoviePlayerController.h"
#include "screenkit/ModalLaunch.h"
#include "shell/EditScreenCloser.h"
#include "shell/PelluneNavigationController.h"

bool MoviePresenter::playMovie(const QUrl& url, bool isAudio, std::function<void()> finished)
{
    auto player = std::make_shared<MoviePlayerController>(url, isAudio, std::move(finished));
    ModalLaunch::launchFullScreenModalController(EditScreenCloser::navigationControllerPelluneStyle(player),
                                                 true);
    // True keeps showMovie from also handing the link to the desktop.
    return true;
}

void MoviePresenter::showMovie(const QUrl& url, bool isAudio)
{
    if (PelluneApplication* application = PelluneApplication::instance())
        application->showMovie(url, isAudio);
}

int MoviePresenter::idleTimeInterval() const
{
    const PelluneApplication* application = PelluneApplication::instance();
    // Without an application object the user counts as just active.
    return application != nullptr ? application->idleTimeInterval() : 0;
}
