/*
 * Records a voice note to one WAV file, plays it back and sends it to a chat. Recording starts by
 * itself when the screen first appears; after that recorder_ and player_ are the state, each
 * non-null while its activity is under way, and the two buttons toggle them. A repeating timer
 * feeds the time labels, slider and level meter from whichever is running. The finish callbacks
 * put the controls back, so stopping and ending naturally share the same clean-up. send() and
 * cancel() stop both activities before closing the screen.
 */
#include "media/VoiceNoteController.h"

#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "model/ChatStream.h"
#include "model/FileTransfer.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/graphics/Image.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"
#include "shell/AlertUtils.h"
#include "shell/Alerts.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/CellFactory.h"
#include "shell/EditScreenCloser.h"
#include "shell/ProfileArchives.h"
#include "shell/UICache.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Holds the controller now on screen without owning it: set in viewWillAppear() and cleared on
// disappearing or destruction. It returns a reference so that callers can assign to it.
VoiceNoteController*& shown()
{
    static VoiceNoteController* controller = nullptr;
    return controller;
}

constexpr qreal kFadeSeconds = 0.3;

} // namespace

VoiceNoteController::VoiceNoteController(std::shared_ptr<ChatStream> chat) : chat_(std::move(chat))
{
    setTitle(localized("title.voice.note", "Voice Note"));
    setContentSizeForViewInPopover(QSizeF(320, 232));
    navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonSystemItem::Cancel, [this](BarButtonItem*) { cancel(); }, lifetime()));
    sendButton_ = std::make_shared<BarButtonItem>(
        localized("button.send", "Send"), BarButtonItemStyle::Done, [this](BarButtonItem*) { send(); },
        lifetime());
    navigationItem()->setRightBarButtonItem(sendButton_);
    // Recorder, player and doSendFile() all use this one fixed path, so a note must be stopped
    // before it is played or read.
    soundFilePath_ = ProfileArchives::path(QStringLiteral("tmp_recording.wav"));
    Log::info([&] { return QStringLiteral("Recorded file path: %1").arg(soundFilePath_); });
}

VoiceNoteController::~VoiceNoteController()
{
    // Another controller may have appeared since, and its entry must stay, hence the comparison
    // before clearing.
    if (shown() == this)
        shown() = nullptr;
    stopTimer();
}

void VoiceNoteController::setAudioCategoryToPlayback()
{
    AudioSession::sharedInstance().setCategory(AudioSession::Category::Playback);
}

void VoiceNoteController::setAudioCategoryToAmbient()
{
    AudioSession::sharedInstance().setCategory(AudioSession::Category::Ambient);
}

void VoiceNoteController::setAudioCategoryToPlayAndRecordWithBluetoothEnabled()
{
    // Used for playback as well as recording; the stop methods go back to the ambient category
    // afterwards.
    AudioSession& session = AudioSession::sharedInstance();
    session.setCategory(AudioSession::Category::PlayAndRecord);
    session.setAllowBluetoothInput(true);
    session.setDefaultToSpeaker(true);
}

VoiceNoteController* VoiceNoteController::currentInstance()
{
    return shown();
}

QString VoiceNoteController::formatTime(double seconds)
{
    // Written as a negated comparison so that a value that is not a number also becomes zero,
    // along with negative times.
    if (!(seconds > 0))
        seconds = 0;
    // Time is cut down to whole tenths, not rounded: 75.38 gives 753 tenths, shown as "1:15.3".
    // The small addition makes up for binary fractions: 1.2999999999 would otherwise show as 1.2
    // instead of 1.3.
    const qint64 tenths = qint64(std::floor(seconds * 10 + 1e-6));
    const qint64 minutes = tenths / 600;
    const qint64 secs = (tenths / 10) % 60;
    return QStringLiteral("%1:%2.%3")
        .arg(QString::number(minutes), QStringLiteral("%1").arg(secs, 2, 10, QLatin1Char('0')),
             QString::number(tenths % 10));
}

qreal VoiceNoteController::meterWidthForPower(float decibels)
{
    // Maps -50 to 0 decibels linearly onto the width of the bar: -25 gives half of kMeterWidth,
    // -50 or less gives nothing, and 0 or more gives the full bar.
    const qreal level = std::clamp<qreal>((qreal(decibels) + 50.0) / 50.0, 0.0, 1.0);
    return level * kMeterWidth;
}

void VoiceNoteController::loadView()
{
    // Laid out at whatever size the popover gives it.
    auto view = std::make_shared<LayoutView>(QRectF(0, 0, 320, 232));
    view->setLayoutHandler([this] { layout(); });
    view->setBackgroundColor(BackgroundsAndColors::instance()->plainTableBackgroundColor);
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);

    promptLabel_ = std::make_shared<Label>();
    promptLabel_->setFont(UICache::boldSystemFontOfSize(16));
    promptLabel_->setTextColor(Color::darkGrayColor());
    promptLabel_->setShadowColor(Color::whiteColor());
    promptLabel_->setShadowOffset(QSizeF(0, 1));
    promptLabel_->setBackgroundColor(Color::clearColor());
    promptLabel_->setText(QStringLiteral("%1 %2").arg(localized("label.to.voice.note", "To:"),
                                                      chat_ ? chat_->title() : QString()));
    view->addSubview(promptLabel_);

    timeLabel_ = std::make_shared<Label>();
    timeLabel_->setTextAlignment(TextAlignment::Center);
    timeLabel_->setFont(UICache::boldSystemFontOfSize(40));
    timeLabel_->setTextColor(Color::redColor());
    timeLabel_->setBackgroundColor(Color::clearColor());
    timeLabel_->setText(QStringLiteral("00:00.0"));
    view->addSubview(timeLabel_);

    playbackSlider_ = std::make_shared<Slider>();
    playbackSlider_->setMinimumValue(0);
    // A provisional range; playOrStop() replaces it with the length of the note in seconds.
    playbackSlider_->setMaximumValue(100);
    playbackSlider_->setContinuous(true);
    playbackSlider_->setBackgroundColor(Color::clearColor());
    // The slider and its two labels share the strip of the time label, so they start invisible and
    // showPlayback() swaps them in.
    playbackSlider_->setAlpha(0);
    playbackSlider_->addAction(
        ControlEventValueChanged, [this] { playbackSliderAction(); }, lifetime());
    view->addSubview(playbackSlider_);

    // Iterates over the addresses of the members, so that the new labels are stored in the fields
    // themselves and not in copies.
    for (auto* label : {&playbackElapsed_, &playbackRemaining_}) {
        *label = std::make_shared<Label>();
        (*label)->setFont(UICache::systemFontOfSize(14));
        (*label)->setBackgroundColor(Color::clearColor());
        (*label)->setAlpha(0);
        view->addSubview(*label);
    }
    playbackElapsed_->setTextAlignment(TextAlignment::Right);
    playbackRemaining_->setTextAlignment(TextAlignment::Left);

    meterPlate_ = std::make_shared<ImageView>(Image::named(QStringLiteral("soundbar_plate_mono.png")));
    view->addSubview(meterPlate_);
    // The bar is cut to the level, not squeezed: a clipping view over the whole picture.
    levelMeter_ = std::make_shared<View>(QRectF(41, 106, 0, 26));
    levelMeter_->setBackgroundColor(Color::clearColor());
    levelMeter_->layer().setMasksToBounds(true);
    auto bar = std::make_shared<ImageView>(Image::named(QStringLiteral("soundbar_mono.png")));
    bar->setFrame(QRectF(0, 0, kMeterWidth, 26));
    levelMeter_->addSubview(bar);
    view->addSubview(levelMeter_);

    // Holds the local view by reference, which is valid because the lambda is called only within
    // loadView().
    const auto makeButton = [this, &view](const QString& title, std::function<void()> action) {
        auto button = CellFactory::buttonRoundedRect();
        button->setTitle(title);
        button->titleLabel()->setFont(UICache::boldSystemFontOfSize(18));
        button->setTitleColor(Color::lightGrayColor(), ControlStateDisabled);
        button->addAction(ControlEventTouchUpInside, std::move(action), lifetime());
        view->addSubview(button);
        return button;
    };
    playStopButton_ = makeButton(localized("button.play", "Play"), [this] { playOrStop(); });
    recordStopButton_ = makeButton(localized("button.record", "Record"), [this] { recordOrStop(); });
    setView(view);
    // Comes last, because layout() reads the bounds of view() and places controls that must all
    // exist by then.
    layout();
}

void VoiceNoteController::layout()
{
    const QRectF b = view()->bounds();
    const qreal w = b.width();
    promptLabel_->setFrame(QRectF(15, 15, w - 30, 20));
    timeLabel_->setFrame(QRectF(0, 40, w, 60));
    playbackSlider_->setFrame(QRectF(60, 68, w - 120, 7));
    playbackElapsed_->setFrame(QRectF(0, 61, 55, 20));
    playbackRemaining_->setFrame(QRectF(playbackSlider_->frame().right() + 5, 61, 55, 20));
    meterPlate_->setFrame(QRectF(38, 104, 248, 30));
    // The current width is kept, so a new layout during recording or playing does not disturb the
    // level shown.
    levelMeter_->setFrame(QRectF(41, 106, levelMeter_->frame().width(), 26));
    // Leaves 20 at each side and 20 between the buttons. At a width of 320 each is 130 wide,
    // starting at 20 and 170; rounding down keeps the width whole.
    const qreal buttonWidth = std::floor((w - 60) / 2);
    const qreal top = b.height() - 76;
    playStopButton_->setFrame(QRectF(20, top, buttonWidth, 50));
    recordStopButton_->setFrame(QRectF(buttonWidth + 40, top, buttonWidth, 50));
}

void VoiceNoteController::viewWillAppear(bool animated)
{
    UIViewPelluneController::viewWillAppear(animated);
    layout();
    // These defaults must be set before recordOrStop() below, which enables Send once recording
    // has started.
    recordStopButton_->setEnabled(true);
    playStopButton_->setEnabled(false);
    sendButton_->setEnabled(false);
    shown() = this;
    // Automatic recording happens on the first appearance only, so coming back to the screen does
    // not start over the note already made.
    if (!displayed_) {
        displayed_ = true;
        recordOrStop();
    }
}

void VoiceNoteController::viewDidAppear(bool animated)
{
    UIViewPelluneController::viewDidAppear(animated);
}

void VoiceNoteController::viewDidDisappear(bool animated)
{
    UIViewPelluneController::viewDidDisappear(animated);
    if (shown() == this)
        shown() = nullptr;
    // Covers closing by any other route. After send() or cancel() there is normally nothing left
    // to stop, and both calls return at once.
    stopPlayback();
    stopRecording();
}

// Recording

void VoiceNoteController::recordOrStop()
{
    // An existing recorder means the button now reads Stop. The recorder is let go in the finish
    // callback, not here.
    if (recorder_) {
        stopRecording();
        return;
    }
    setAudioCategoryToPlayAndRecordWithBluetoothEnabled();
    if (!AudioSession::sharedInstance().inputIsAvailable()) {
        Alerts::showError(localized("title.error", "Error"),
                          localized("error.audio.input.required",
                                    "Audio Input Device Required\n(e.g. headset with a microphone)"));
        setAudioCategoryToAmbient();
        return;
    }
    QString error;
    recorder_ = AudioRecorder::create(soundFilePath_, &error);
    // A failed preparation drops the recorder, so it takes the same error path as a failed
    // creation.
    if (recorder_ && !recorder_->prepareToRecord()) {
        error = QStringLiteral("the recording file cannot be written");
        recorder_.reset();
    }
    if (!recorder_) {
        Log::error([&] { return QStringLiteral("unable to start record: %1").arg(error); });
        return;
    }
    recorder_->setDelegate(this);
    // Without metering, the level read on each timer tick would have no measurement behind it.
    recorder_->setMeteringEnabled(true);
    AlertUtils::playStartRecordingAlert();
    AudioSession::sharedInstance().setActive(true);
    if (!recorder_->record()) {
        Log::error(QStringLiteral("unable to start record: the audio input did not start"));
        // Dropping the recorder lets the next tap try again; if it stayed, the tap would be taken
        // as a stop. The session and category are put back too.
        recorder_.reset();
        AudioSession::sharedInstance().setActive(false);
        setAudioCategoryToAmbient();
        return;
    }
    timeLabel_->setTextColor(Color::redColor());
    playStopButton_->setEnabled(false);
    recordStopButton_->setTitle(localized("button.stop", "Stop"));
    // Send works while recording is still running, since send() stops it first.
    sendButton_->setEnabled(true);
    startTimer();
}

void VoiceNoteController::stopRecording()
{
    // Makes the call harmless when nothing is being recorded, which send(), cancel() and
    // viewDidDisappear() rely on.
    if (!recorder_ || !recorder_->isRecording())
        return;
    recorder_->stop();
    AudioSession::sharedInstance().setActive(false);
    setAudioCategoryToAmbient();
}

void VoiceNoteController::audioRecorderDidFinishRecording(AudioRecorder*, bool)
{
    stopTimer();
    AlertUtils::playStopRecordingAlert();
    // The controls are created in loadView(), so they are touched only when the view exists.
    if (isViewLoaded()) {
        playStopButton_->setEnabled(true);
        recordStopButton_->setTitle(localized("button.record", "Record"));
        timeLabel_->setTextColor(UICache::colorWithRed(0.2f, 0.6f, 0.2f, 1.0f));
    }
    // From here on the next tap on the record button starts a new recording.
    recorder_.reset();
    resetMeter();
}

void VoiceNoteController::audioRecorderEncodeErrorDidOccur(AudioRecorder*, const QString& error)
{
    // Only logged: the recorder and the buttons are left as they are.
    Log::error([&] { return QStringLiteral("unable to record, encoding error: %1").arg(error); });
}

void VoiceNoteController::audioRecorderBeginInterruption()
{
    stopRecording();
    resetMeter();
}

// Playing

void VoiceNoteController::playOrStop()
{
    if (player_) {
        stopPlayback();
        return;
    }
    setAudioCategoryToPlayAndRecordWithBluetoothEnabled();
    player_ = AudioPlayer::create(soundFilePath_);
    if (!player_)
        return;
    player_->setDelegate(this);
    AudioSession::sharedInstance().setActive(true);
    player_->setMeteringEnabled(true);
    player_->prepareToPlay();
    if (!player_->play()) {
        // Drops the player so that the next tap tries to play again and is not taken as a stop.
        player_.reset();
        return;
    }
    // The slider runs in seconds, so its value serves directly as a playback position: a note of
    // 12.5 seconds gives a range of 0 to 12.5.
    playbackSlider_->setMaximumValue(float(player_->duration()));
    playbackSlider_->setValue(0);
    showPlayback(true);
    // Recording would write to the very file being played, so it is blocked until endOfPlaying().
    recordStopButton_->setEnabled(false);
    playStopButton_->setTitle(localized("button.stop", "Stop"));
    startTimer();
}

void VoiceNoteController::stopPlayback()
{
    if (!player_)
        return;
    player_->stop();
    player_.reset();
    AudioSession::sharedInstance().setActive(false);
    setAudioCategoryToAmbient();
    endOfPlaying();
}

void VoiceNoteController::endOfPlaying()
{
    // Shared by stopPlayback() and the natural end of the note, so the player may already be gone;
    // resetting it twice does no harm.
    stopTimer();
    player_.reset();
    if (isViewLoaded()) {
        recordStopButton_->setEnabled(true);
        playStopButton_->setTitle(localized("button.play", "Play"));
        showPlayback(false);
    }
    resetMeter();
}

void VoiceNoteController::audioPlayerDidFinishPlaying(AudioPlayer*, bool)
{
    endOfPlaying();
}

void VoiceNoteController::audioPlayerBeginInterruption()
{
    if (player_ && player_->isPlaying()) {
        Log::info(QStringLiteral("Pausing playback on interruption."));
        // The player is paused and kept, so that audioPlayerEndInterruption() can go on from the
        // same position.
        player_->pause();
        stopTimer();
    }
    resetMeter();
}

void VoiceNoteController::audioPlayerEndInterruption()
{
    Log::info(QStringLiteral("Resuming playback on end of interruption."));
    // Without a player there is nothing to resume. Otherwise the category and session are set
    // again before playing, and the timer stopped by the interruption is restarted.
    if (player_) {
        setAudioCategoryToPlayAndRecordWithBluetoothEnabled();
        AudioSession::sharedInstance().setActive(true);
        player_->play();
        startTimer();
    }
    resetMeter();
}

void VoiceNoteController::showPlayback(bool playing)
{
    View::animate(kFadeSeconds, [this, playing] {
        timeLabel_->setAlpha(playing ? 0 : 1);
        playbackSlider_->setAlpha(playing ? 1 : 0);
        playbackElapsed_->setAlpha(playing ? 1 : 0);
        playbackRemaining_->setAlpha(playing ? 1 : 0);
    });
}

void VoiceNoteController::playbackSliderAction()
{
    // Moves the position only during playback; while paused the slider has no effect on the
    // player.
    if (player_ && player_->isPlaying())
        player_->setCurrentTime(double(playbackSlider_->value()));
}

// The timer

void VoiceNoteController::startTimer()
{
    // Ends an earlier timer first, so that two of them do not update the screen side by side.
    stopTimer();
    recordingTimer_ = Timer::schedule(kTick, true, lifetime(), [this](Timer&) { updateTimeAndMeter(); });
}

void VoiceNoteController::stopTimer()
{
    // The field is a weak reference, so resetting it alone would not end the timer; it has to be
    // invalidated while it can still be reached.
    if (const auto timer = recordingTimer_.lock())
        timer->invalidate();
    recordingTimer_.reset();
}

bool VoiceNoteController::isTimerRunning() const
{
    const auto timer = recordingTimer_.lock();
    return timer && timer->isValid();
}

void VoiceNoteController::updateTimeAndMeter()
{
    if (!isViewLoaded())
        return;
    if (player_ && player_->isPlaying()) {
        const double now = player_->currentTime();
        playbackSlider_->setValue(float(now));
        playbackElapsed_->setText(formatTime(now));
        // At 4.2 seconds into a note of 12.5 the labels read "0:04.2" and "-0:08.3".
        playbackRemaining_->setText(QStringLiteral("-") +
                                    formatTime(std::max(0.0, player_->duration() - now)));
        player_->updateMeters();
        setMeterLevel(meterWidthForPower(player_->averagePowerForChannel(0)));
    } else if (recorder_ && recorder_->isRecording()) {
        timeLabel_->setText(formatTime(recorder_->currentTime()));
        recorder_->updateMeters();
        setMeterLevel(meterWidthForPower(recorder_->averagePowerForChannel(0)));
    }
}

void VoiceNoteController::setMeterLevel(qreal width)
{
    QRectF frame = levelMeter_->frame();
    frame.setWidth(width);
    levelMeter_->setFrame(frame);
}

void VoiceNoteController::resetMeter()
{
    // The meter is missing until loadView() has run, and callbacks may come before that.
    if (levelMeter_)
        setMeterLevel(0);
}

// Sending

void VoiceNoteController::send()
{
    // Both must stop before the file is read, so that the recording is no longer being written
    // when doSendFile() runs 0.1 seconds later.
    stopPlayback();
    stopRecording();
    // The call keeps the screen alive past its popover.
    const auto self = std::static_pointer_cast<VoiceNoteController>(shared_from_this());
    RunLoop::performLater(lifetime(), 0.1, [self] { self->doSendFile(); });
    EditScreenCloser::closeEditViewControllerForModal(*this, true);
}

void VoiceNoteController::doSendFile()
{
    QFile file(soundFilePath_);
    // A file that cannot be opened and one with no content both give empty data, and neither is
    // sent.
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (data.isEmpty()) {
        Log::error([&] {
            return QStringLiteral("voice note not sent, nothing recorded at %1").arg(soundFilePath_);
        });
        return;
    }
    if (chat_)
        chat_->sendFile(FileTransfer::fileName(QStringLiteral("vnote"), QStringLiteral("wav")), data);
}

void VoiceNoteController::cancel()
{
    // The same stops as in send(), but no sending is scheduled.
    stopPlayback();
    stopRecording();
    EditScreenCloser::closeEditViewControllerForModal(*this, true);
}
