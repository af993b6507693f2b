/*
 * Plays one media address inside a view controller and reports the end through a callback. The
 * constructor creates the player and connects its signals, loadView adds a video surface unless
 * the media is audio, and playback starts once the view has appeared. End of media, invalid media,
 * an error, Done and destruction all lead to finish(), whose flag limits the callback to one run.
 */
#include "platform/media/MoviePlayerController.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/PlatformLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoWidget>

MoviePlayerController::MoviePlayerController(const QUrl& url, bool isAudio, std::function<void()> finished)
    : url_(url), isAudio_(isAudio), finished_(std::move(finished))
{
    setTitle(url.fileName());
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Done, [this](BarButtonItem*) { done(); }, lifetime()));
    // The player has no parent, so the destructor deletes it; the audio output is its child and
    // goes with it.
    player_ = new QMediaPlayer();
    audio_ = new QAudioOutput(player_);
    player_->setAudioOutput(audio_);
    QObject::connect(player_, &QMediaPlayer::mediaStatusChanged, player_,
                     [this](QMediaPlayer::MediaStatus status) {
                         guarded("movie status", [&] {
                             // Bad media can raise both this status and an error; finish() ignores
                             // the second. Neither closes the view, which only done() does.
                             if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                                 finish();
                         });
                     });
    QObject::connect(
        player_, &QMediaPlayer::errorOccurred, player_, [this](QMediaPlayer::Error, const QString& why) {
            guarded("movie error", [&] {
                platformLog(PlatformLogLevel::Error, QStringLiteral("movie player failed: %1").arg(why));
                finish();
            });
        });
}

MoviePlayerController::~MoviePlayerController()
{
    if (player_) {
        // The signals are cut before stop(), so a status change cannot call into a controller that
        // is being destroyed.
        player_->disconnect();
        player_->stop();
        delete player_;
    }
    finish();
}

void MoviePlayerController::loadView()
{
    ViewController::loadView();
    view()->setBackgroundColor(Color::blackColor());
    if (!isAudio_) {
        video_ = new QVideoWidget(view()->widget());
        video_->setGeometry(QRect(QPoint(0, 0), view()->widget()->size()));
        // Mouse events pass through the video surface to the view beneath it.
        video_->setAttribute(Qt::WA_TransparentForMouseEvents);
        video_->show();
        player_->setVideoOutput(video_);
    }
}

void MoviePlayerController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // The view may have been resized since loadView, so the surface is fitted again.
    if (video_)
        video_->setGeometry(QRect(QPoint(0, 0), view()->widget()->size()));
    // A view that appears again must not restart a file that is playing or has already ended.
    if (player_ && player_->playbackState() != QMediaPlayer::PlayingState && !finishedOnce_) {
        player_->setSource(url_);
        player_->play();
    }
}

void MoviePlayerController::done()
{
    if (player_)
        player_->stop();
    finish();
    dismissModalViewController(true);
}

void MoviePlayerController::finish()
{
    if (finishedOnce_)
        return;
    // The flag is set before the callback, so a callback that leads back here does not run twice.
    finishedOnce_ = true;
    if (finished_)
        finished_();
}
