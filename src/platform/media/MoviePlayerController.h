#pragma once

#include "platform/ui/ViewController.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QVideoWidget>

#include <functional>

// The application's own movie player: plays an audio or video file (a local file or a web
// address) full screen with a Done item; audio plays over a black screen. Playback ends at the
// end of the media, on an error (logged) or with Done, and then `finished` runs once.
class MoviePlayerController : public ViewController {
public:
    MoviePlayerController(const QUrl& url, bool isAudio, std::function<void()> finished);
    ~MoviePlayerController() override;

    const QUrl& url() const { return url_; }
    bool isAudio() const { return isAudio_; }
    QMediaPlayer* player() const { return player_; }
    bool hasFinished() const { return finishedOnce_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    // Stops playback and closes the player.
    void done();

private:
    void finish();

    QUrl url_;
    bool isAudio_;
    std::function<void()> finished_;
    bool finishedOnce_ = false;
    QPointer<QMediaPlayer> player_;
    QPointer<QAudioOutput> audio_;
    QPointer<QVideoWidget> video_;
};
