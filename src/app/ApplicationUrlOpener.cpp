/*
 * Hands a link to the application object and answers false when there is none.
 */
#include "app/ApplicationUrlOpener.h"

#include "app/PelluneApplication.h"

bool ApplicationUrlOpener::openURL(const QUrl& url)
{
    PelluneApplication* application = PelluneApplication::instance();
    return application != nullptr && application->openURL(url);
}
