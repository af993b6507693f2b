/*
 * Drives the voice note screen by clicking its buttons, from recording through playback to the
 * file that arrives at the simulator. The fixture shows the screen in a popover, and a test
 * creates its TestAudioDevices before calling open(), because recording starts during opening,
 * without a tap. Time is moved by hand: a test feeds seconds to the input or advances the output,
 * then calls updateTimeAndMeter() where it wants fresh labels, so the times compared do not depend
 * on the clock. The formatting test at the end needs no window and calls the static functions
 * directly.
 */
#include "MediaTestSupport.h"

#include "../platform_media/TestAudioDevices.h"

#include "media/VoiceNoteController.h"
#include "platform/media/AudioSession.h"
#include "platform/media/WaveReader.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screenshot.h"
#include "platform/ui/Slider.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PopoverControllerPelluneCategory.h"

#include "AlertAnswering.h"

#include <QRegularExpression>

using mediatest::MediaScreenTest;
using mediatest::TestAudioDevices;

class VoiceNoteControllerTest : public MediaScreenTest {
protected:
    // The screen in a popover from the chat's attachment corner, as the chat window opens it.
    void open()
    {
        // May be called more than once in a test: the three members are simply replaced, so a
        // second call starts with a fresh controller and a fresh recording.
        controller = std::make_shared<VoiceNoteController>(bob);
        nav = std::make_shared<PelluneNavigationController>(controller);
        popover = PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(nav);
        auto anchor = std::make_shared<View>(QRectF(600, 700, 40, 40));
        window->addSubview(anchor);
        PopoverControllerPelluneCategory::presentPopoverFromRectAndUpdateContentSize(
            *popover, anchor->bounds(), anchor.get());
        // Layout is forced here so that the clicks and frame checks that follow find the views in
        // place instead of waiting for a later layout pass.
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        // The popover is still null if a test ended before open(). It is dismissed without
        // animation, then the references go from the outermost object to the controller, and the
        // base class tears down last because the popover was shown in its window.
        if (popover)
            popover->dismissPopover(false);
        popover.reset();
        nav.reset();
        controller.reset();
        MediaScreenTest::TearDown();
    }
    std::shared_ptr<VoiceNoteController> controller;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<PopoverController> popover;
};

TEST_F(VoiceNoteControllerTest, RecordListenAndSend)
{
    // Declared before open(), since the recorder looks for its input while the screen opens. Being
    // local, the devices are already gone when TearDown() runs.
    TestAudioDevices devices;
    open();
    ASSERT_NE(controller->audioRecorder(), nullptr) << "recording starts without a tap";
    EXPECT_TRUE(controller->audioRecorder()->isRecording());
    EXPECT_EQ(controller->recordStopButton()->titleForState(ControlStateNormal), QStringLiteral("Stop"));
    EXPECT_FALSE(controller->playStopButton()->isEnabled());
    EXPECT_TRUE(controller->sendButton()->isEnabled());
    EXPECT_TRUE(controller->isTimerRunning());
    EXPECT_EQ(controller->promptLabel()->text(), QStringLiteral("To: ") + bob->title());
    EXPECT_EQ(AudioSession::sharedInstance().category(), AudioSession::Category::PlayAndRecord);

    // 1.25 seconds of sound shows as 0:01.2 below: tenths are cut off, not rounded.
    TestAudioDevices::input()->feed(1.25);
    controller->updateTimeAndMeter();
    EXPECT_EQ(controller->timeLabel()->text(), QStringLiteral("0:01.2"));
    EXPECT_GT(controller->levelMeter()->frame().width(), 100) << "a loud sweep";
    Screenshot::save(*window, QStringLiteral("media-voice-note-recording"));

    clickView(controller->recordStopButton());
    // Runs the calls that have fallen due after the tap, so the checks below see the stopped
    // state.
    ptest::runDueCalls();
    EXPECT_EQ(controller->audioRecorder(), nullptr);
    EXPECT_FALSE(controller->isTimerRunning());
    EXPECT_EQ(controller->recordStopButton()->titleForState(ControlStateNormal), QStringLiteral("Record"));
    EXPECT_TRUE(controller->playStopButton()->isEnabled());
    EXPECT_EQ(controller->levelMeter()->frame().width(), 0);
    EXPECT_EQ(AudioSession::sharedInstance().category(), AudioSession::Category::Ambient);
    // Kept as raw bytes, because the end of the test compares them with what the simulator
    // received.
    const QByteArray recorded = ptest::readFile(controller->soundFilePath());
    const auto sound = WaveReader::parse(recorded);
    ASSERT_TRUE(sound) << "a whole WAVE file the moment recording stopped";
    EXPECT_EQ(sound->formatTag, 7);
    EXPECT_EQ(sound->sampleRate, 12000);
    EXPECT_NEAR(sound->duration(), 1.25, 0.001);

    clickView(controller->playStopButton());
    ASSERT_NE(controller->audioPlayer(), nullptr);
    EXPECT_EQ(controller->playbackSlider()->alpha(), 1);
    EXPECT_EQ(controller->timeLabel()->alpha(), 0);
    EXPECT_FALSE(controller->recordStopButton()->isEnabled());
    // Half a second into 1.25 leaves 0.75, which the remaining label cuts to -0:00.7; elapsed and
    // remaining as shown therefore add up to 1.2, not 1.25.
    TestAudioDevices::output()->advance(0.5);
    controller->updateTimeAndMeter();
    EXPECT_EQ(controller->playbackElapsed()->text(), QStringLiteral("0:00.5"));
    EXPECT_EQ(controller->playbackRemaining()->text(), QStringLiteral("-0:00.7"));
    EXPECT_NEAR(controller->playbackSlider()->maximumValue(), 1.25, 0.001);
    Screenshot::save(*window, QStringLiteral("media-voice-note-playing"));
    // Together with the earlier half second this makes 2.5, well beyond the 1.25 recorded, so
    // playback must reach its end. The due calls then let the screen drop the player and restore
    // its buttons.
    TestAudioDevices::output()->advance(2.0);
    ptest::runDueCalls();
    EXPECT_EQ(controller->audioPlayer(), nullptr) << "played to its end";
    EXPECT_EQ(controller->playStopButton()->titleForState(ControlStateNormal), QStringLiteral("Play"));
    EXPECT_EQ(controller->timeLabel()->alpha(), 1);
    EXPECT_TRUE(controller->recordStopButton()->isEnabled());

    clickView(controller->sendButton()->view());
    EXPECT_FALSE(popover->isPopoverVisible()) << "the screen closes at once";
    // Checked before receivedFile(), as the send comes after the screen has closed: at this moment
    // the popover is gone and no name has been sent yet.
    EXPECT_TRUE(chatWindow.sentNames.isEmpty());
    const auto file = receivedFile(QStringLiteral("^vnote\\d{10}\\.wav$"));
    ASSERT_TRUE(file) << "sent 0.1 s later, received whole at the simulator";
    EXPECT_EQ(file->data, recorded);
}

TEST_F(VoiceNoteControllerTest, SendWhileRecordingStopsFirstAndCancelSendsNothing)
{
    TestAudioDevices devices;
    open();
    TestAudioDevices::input()->feed(0.5);
    // Stop is not tapped first, so sending has to end the recording itself. That the received
    // bytes parse as a WAVE of 0.5 seconds shows the file was finished before it was sent.
    clickView(controller->sendButton()->view());
    const auto file = receivedFile(QStringLiteral("^vnote\\d{10}\\.wav$"));
    ASSERT_TRUE(file);
    const auto sound = WaveReader::parse(file->data);
    ASSERT_TRUE(sound);
    EXPECT_NEAR(sound->duration(), 0.5, 0.001);

    // Both counts are taken after the first send, so that the file already received does not blur
    // the comparison after Cancel.
    const int before = int(sim.receivedFiles().size());
    const auto messages = bob->messageCount();
    open();
    TestAudioDevices::input()->feed(0.3);
    clickView(nav->topViewController()->navigationItem()->leftBarButtonItem()->view());
    EXPECT_FALSE(popover->isPopoverVisible());
    ptest::runDueCalls();
    EXPECT_EQ(bob->messageCount(), messages) << "Cancel sends nothing";
    EXPECT_EQ(int(sim.receivedFiles().size()), before);
}

TEST_F(VoiceNoteControllerTest, WithoutMicrophoneTheScreenSaysSo)
{
    // With false there is no input device, which has to be settled before open() because the
    // screen tries to record at once.
    TestAudioDevices devices(false);
    open();
    ASSERT_NE(ptest::showingAlert(), nullptr);
    EXPECT_EQ(ptest::showingAlert()->message(),
              QStringLiteral("Audio Input Device Required\n(e.g. headset with a microphone)"));
    Screenshot::save(*window, QStringLiteral("media-voice-note-no-microphone"));
    EXPECT_TRUE(ptest::answerAlert(QStringLiteral("OK")));
    EXPECT_EQ(controller->audioRecorder(), nullptr);
    EXPECT_FALSE(controller->sendButton()->isEnabled());
    EXPECT_EQ(AudioSession::sharedInstance().category(), AudioSession::Category::Ambient);
    // Nothing was recorded, so there is nothing to play, and a click on the button must leave the
    // player null.
    clickView(controller->playStopButton());
    EXPECT_EQ(controller->audioPlayer(), nullptr) << "disabled";
}

TEST(VoiceNoteFormatTest, TimesAndMeter)
{
    // 75.36 is one minute and 15.36 seconds, cut to 1:15.3. Seconds are padded to two digits and
    // minutes are not, a negative time counts as zero, and ten minutes simply take two digits.
    const struct {
        double seconds;
        const char* shown;
    } times[] = {{75.36, "1:15.3"}, {5, "0:05.0"}, {0, "0:00.0"}, {-1, "0:00.0"}, {600.05, "10:00.0"}};
    for (const auto& t : times)
        EXPECT_EQ(VoiceNoteController::formatTime(t.seconds), QLatin1String(t.shown)) << t.seconds;
    // The width grows linearly from 0 at -50 dB to 242 at 0 dB: -25 gives (-25 + 50) / 50 * 242 =
    // 121. Values outside that range are held at its ends, as -160 and 6 show.
    const struct {
        float db;
        qreal width;
    } meter[] = {{-160, 0}, {-50, 0}, {-25, 121}, {0, 242}, {6, 242}};
    for (const auto& m : meter)
        EXPECT_DOUBLE_EQ(VoiceNoteController::meterWidthForPower(m.db), m.width) << m.db;
}
