#pragma once

#include "app/PelluneApplication.h"
#include "media/MediaApplicationPort.h"

// The application object's movie player and idle time, for the viewers, and the movie player
// screen behind the application object's showMovie.
class MoviePresenter : public MediaPresenter, public MediaApplicationPort {
public:
    bool playMovie(const QUrl& url, bool isAudio, std::function<void()> finished) override;
    void showMovie(const QUrl& url, bool isAudio) override;
    int idleTimeInterval() const override;
};
