#pragma once

#include "model/InstalledPort.h"

#include <QUrl>

// What the viewers ask of the application object, which sits above them: its movie player and
// how long the user has been idle. The application installs it at start-up; without it audio and
// video open nothing (logged) and the user counts as idle.
class MediaApplicationPort : public InstalledPort<MediaApplicationPort> {
public:
    virtual ~MediaApplicationPort();

    virtual void showMovie(const QUrl& url, bool isAudio) = 0;
    // Whole seconds since the last user event.
    virtual int idleTimeInterval() const = 0;
};
