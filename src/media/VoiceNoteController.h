#pragma once

#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRecorder.h"
#include "shell/UIViewPelluneController.h"

#include <QString>

#include <memory>

class BarButtonItem;
class Button;
class ChatStream;
class ImageView;
class Label;
class Slider;
class Timer;
class View;

// The voice-note screen of one chat: records from the microphone as soon as it first shows,
// lets the user listen, and sends the recording as "vnote<local time>.wav". Its class methods
// set what the shared audio session is used for.
class VoiceNoteController : public UIViewPelluneController,
                            public AudioRecorderDelegate,
                            public AudioPlayerDelegate {
public:
    static constexpr qreal kMeterWidth = 242;
    static constexpr double kTick = 0.05;

    explicit VoiceNoteController(std::shared_ptr<ChatStream> chat);
    ~VoiceNoteController() override;

    static void setAudioCategoryToPlayback();
    static void setAudioCategoryToAmbient();
    static void setAudioCategoryToPlayAndRecordWithBluetoothEnabled();
    // The screen on screen now, if any.
    static VoiceNoteController* currentInstance();
    // "%d:%.2d.%d": minutes, seconds, tenths cut off.
    static QString formatTime(double seconds);
    // The meter bar's width for an average power in decibels.
    static qreal meterWidthForPower(float decibels);

    void recordOrStop();
    void playOrStop();
    void playbackSliderAction();
    void send();
    void cancel();
    // One tick of the 0.05 s timer: the time shown and the meter.
    void updateTimeAndMeter();

    void audioRecorderDidFinishRecording(AudioRecorder* recorder, bool successfully) override;
    void audioRecorderEncodeErrorDidOccur(AudioRecorder* recorder, const QString& error) override;
    void audioRecorderBeginInterruption();
    void audioPlayerDidFinishPlaying(AudioPlayer* player, bool successfully) override;
    void audioPlayerBeginInterruption();
    void audioPlayerEndInterruption();

    const std::shared_ptr<ChatStream>& chat() const { return chat_; }
    const QString& soundFilePath() const { return soundFilePath_; }
    AudioRecorder* audioRecorder() const { return recorder_.get(); }
    AudioPlayer* audioPlayer() const { return player_.get(); }
    Button* recordStopButton() const { return recordStopButton_.get(); }
    Button* playStopButton() const { return playStopButton_.get(); }
    BarButtonItem* sendButton() const { return sendButton_.get(); }
    Label* timeLabel() const { return timeLabel_.get(); }
    Label* promptLabel() const { return promptLabel_.get(); }
    Label* playbackElapsed() const { return playbackElapsed_.get(); }
    Label* playbackRemaining() const { return playbackRemaining_.get(); }
    Slider* playbackSlider() const { return playbackSlider_.get(); }
    View* levelMeter() const { return levelMeter_.get(); }
    bool isTimerRunning() const;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void layout();
    void startTimer();
    void stopTimer();
    void stopRecording();
    void stopPlayback();
    void endOfPlaying();
    void showPlayback(bool playing);
    void resetMeter();
    void setMeterLevel(qreal level);
    void doSendFile();

    std::unique_ptr<AudioRecorder> recorder_;
    std::unique_ptr<AudioPlayer> player_;
    QString soundFilePath_;
    std::shared_ptr<Button> recordStopButton_;
    std::shared_ptr<Button> playStopButton_;
    std::shared_ptr<ChatStream> chat_;
    std::shared_ptr<BarButtonItem> sendButton_;
    std::shared_ptr<Slider> playbackSlider_;
    std::shared_ptr<Label> playbackElapsed_;
    std::shared_ptr<Label> playbackRemaining_;
    std::shared_ptr<Label> promptLabel_;
    std::weak_ptr<Timer> recordingTimer_;
    std::shared_ptr<Label> timeLabel_;
    std::shared_ptr<ImageView> meterPlate_;
    std::shared_ptr<View> levelMeter_;
    bool displayed_ = false;
};
