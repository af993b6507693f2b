#pragma once

#include "model/InstalledPort.h"

#include <QUrl>

// What the screens ask of the application object to open a URL: it opens mail links in its
// composer, plays audio and video, and hands every other URL to the desktop. The application
// installs it; without one nothing opens and a line is logged.
class OpenURLPort : public InstalledPort<OpenURLPort> {
public:
    virtual ~OpenURLPort();
    virtual bool openURL(const QUrl& url) = 0;

    // Through the installed port; false without one.
    static bool open(const QUrl& url);
};
