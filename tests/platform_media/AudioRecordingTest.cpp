/*
 * Follows sound from a fake input device through resampling and mu-law coding into a wave file,
 * and back out through a player. The first tests take the codec, the file writer, the reader and
 * the resampler one at a time, and the later ones run a recorder and a player on top of them. Time
 * on the fake devices moves when a test feeds or advances them, so positions and lengths can be
 * checked closely without waiting. Finish callbacks arrive when the due calls are run, not inside
 * stop() or at the moment the sound ends.
 */
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MuLaw.h"
#include "platform/media/PcmConvert.h"
#include "platform/media/WaveReader.h"
#include "platform/media/WaveWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

#include "TestAudioDevices.h"
#include "TestSupport.h"

using mediatest::TestAudioDevices;

namespace {

// Serves as delegate for both recorder and player. It keeps each ok flag in a list, so a callback
// that comes twice shows up as well as one that is missing.
class Finished : public AudioRecorderDelegate, public AudioPlayerDelegate {
public:
    void audioRecorderDidFinishRecording(AudioRecorder*, bool ok) override { recorded.push_back(ok); }
    void audioPlayerDidFinishPlaying(AudioPlayer*, bool ok) override { played.push_back(ok); }
    std::vector<bool> recorded;
    std::vector<bool> played;
};

// An unreadable file gives an empty array, which then fails the caller's comparison.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(MuLawTest, CodesRoundTripWithinTheirStep)
{
    // Both signs, values around zero, and the two ends of the 16-bit range, which is one step
    // longer on the negative side.
    const std::int16_t cases[] = {0, 1, -1, 100, -100, 1000, -1000, 8000, -8000, 32767, -32768};
    for (std::int16_t s : cases) {
        const int back = MuLaw::decode(MuLaw::encode(s));
        // The step grows with the magnitude: about 1/16 of it, never less than a few units.
        EXPECT_LE(std::abs(back - std::clamp<int>(s, -32635, 32635)), std::max(8, std::abs(int(s)) / 16))
            << s;
    }
    EXPECT_EQ(MuLaw::encode(0), 0xFF) << "silence is all ones";
}

TEST(WaveWriterTest, TheFileIsACompleteWaveFileAtEveryStep)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rec.wav"));
    WaveWriter writer(12000);
    ASSERT_TRUE(writer.open(path));
    // Opening alone already writes a valid header that announces zero samples.
    EXPECT_EQ(bytesOf(path), WaveWriter::header(12000, 0));
    // 1200 samples are a tenth of a second at 12000 a second.
    const std::vector<std::int16_t> piece(1200, 4000);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(writer.write(piece));
        // Read while still open: a copy taken now is a whole recording of what came so far.
        const auto sound = WaveReader::read(path);
        ASSERT_TRUE(sound) << n;
        EXPECT_EQ(sound->formatTag, 7);
        EXPECT_EQ(sound->sampleRate, 12000);
        EXPECT_EQ(sound->channels, 1);
        EXPECT_EQ(sound->samples.size(), std::size_t(1200 * n));
        // 250 is 4000 / 16, the coding error allowed at this loudness.
        EXPECT_NEAR(sound->samples.back(), 4000, 250);
        // Mu-law takes one byte per sample, so the file grows by 1200 bytes with each piece.
        EXPECT_EQ(bytesOf(path).size(), WaveWriter::kHeaderSize + 1200 * n);
    }
    ASSERT_TRUE(writer.finish());
    // The sample count in the header has to match the three pieces: 3 * 1200 = 3600.
    EXPECT_EQ(bytesOf(path).left(WaveWriter::kHeaderSize), WaveWriter::header(12000, 3600));
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFileInfo(path).permissions() & others, 0) << "a voice note is the owner's alone";
}

TEST(WaveReaderTest, OnlyWaveFilesOfKnownFormatsRead)
{
    // The header announces two samples and two bytes follow. The other cases are made from this
    // file by changing or cutting it.
    const QByteArray good = WaveWriter::header(12000, 2) + QByteArray("\xFF\x7F", 2);
    QByteArray pcm24 = good;
    // Bytes 20 and 34 are the low bytes of the format tag and of the bits per sample in a wave
    // header. Changing both makes a well-formed file of a kind the reader does not take.
    pcm24[20] = 1;  // PCM
    pcm24[34] = 24; // 24 bits a sample
    const struct {
        const char* what;
        QByteArray bytes;
        bool reads;
    } cases[] = {
        {"mu-law", good, true},
        {"empty", QByteArray(), false},
        {"no RIFF", QByteArray("RIFX") + good.mid(4), false},
        {"24-bit", pcm24, false},
        {"header only, cut in the format", good.left(30), false},
        {"data cut short keeps what is there", good.left(WaveWriter::kHeaderSize + 1), true},
    };
    for (const auto& c : cases) {
        QString error;
        const auto sound = WaveReader::parse(c.bytes, &error);
        EXPECT_EQ(bool(sound), c.reads) << c.what << ": " << error.toStdString();
        // A refused file must also say why.
        if (!c.reads) {
            EXPECT_FALSE(error.isEmpty()) << c.what;
        }
    }
    const auto sox = WaveReader::read(mediatest::dataFile(QStringLiteral("voice-like.wav")));
    ASSERT_TRUE(sox) << "the sox-made sound";
    EXPECT_EQ(sox->sampleRate, 22050);
    EXPECT_EQ(sox->channels, 2);
    EXPECT_EQ(sox->samples.size(), 22050u);
}

TEST(PcmConvertTest, ResamplingInPiecesMatchesResamplingAtOnce)
{
    // 2205 samples at 22050 a second last a tenth of a second, which makes about 1200 at 12000.
    std::vector<float> ramp(2205);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / float(ramp.size());
    LinearResampler whole(22050, 12000);
    const std::vector<float> once = whole.push(ramp);
    LinearResampler pieces(22050, 12000);
    std::vector<float> joined;
    // 97 does not divide 2205: there are 22 full pieces and a last one of 71. Output samples
    // therefore fall between pieces, and the resampler has to carry its position and the last
    // input sample from one push to the next.
    for (std::size_t at = 0; at < ramp.size(); at += 97) {
        const std::size_t n = std::min<std::size_t>(97, ramp.size() - at);
        const auto part = pieces.push(std::span<const float>(ramp.data() + at, n));
        joined.insert(joined.end(), part.begin(), part.end());
    }
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
    // count.
    ASSERT_EQ(joined.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i)
        ASSERT_NEAR(joined[i], once[i], 1e-5) << i;
    EXPECT_NEAR(double(once.size()), 1200.0, 1.0);

    // No samples give the floor of the scale, not the logarithm of zero.
    EXPECT_EQ(PcmConvert::averagePower({}), -160.0f);
    const std::vector<std::int16_t> full(100, 32767);
    // Full scale is 0 dB, so quieter sounds have negative values.
    EXPECT_NEAR(PcmConvert::averagePower(full), 0.0f, 0.01f);
}

class AudioRecordingTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("tmp_recording.wav")); }
    QTemporaryDir dir;
    Finished finished;
};

TEST_F(AudioRecordingTest, ARecordingTakesTheInputAt12000MonoMuLaw)
{
    // Declared first and so destroyed last, which keeps the fake devices in place for as long as
    // the recorder exists.
    TestAudioDevices devices;
    EXPECT_TRUE(AudioSession::sharedInstance().inputIsAvailable());
    auto recorder = AudioRecorder::create(path());
    ASSERT_TRUE(recorder);
    recorder->setDelegate(&finished);
    recorder->setMeteringEnabled(true);
    ASSERT_TRUE(recorder->prepareToRecord());
    ASSERT_TRUE(recorder->record());
    ASSERT_NE(TestAudioDevices::input(), nullptr);
    // Delivers three quarters of a second of sound at once. The recorder's clock follows the
    // samples it received, not real time.
    TestAudioDevices::input()->feed(0.75);
    EXPECT_NEAR(recorder->currentTime(), 0.75, 0.001);
    recorder->updateMeters();
    EXPECT_GT(recorder->averagePowerForChannel(0), -20.0f) << "a loud sweep";
    EXPECT_LT(recorder->averagePowerForChannel(0), 0.0f);
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(finished.recorded.empty()) << "told on a later turn";
    // Runs the queued callback. Code that stops a recorder cannot count on its delegate having
    // been told when stop() returns.
    ptest::runDueCalls();
    EXPECT_EQ(finished.recorded, std::vector<bool>{true});

    const auto sound = WaveReader::read(path());
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->formatTag, 7);
    EXPECT_EQ(sound->sampleRate, 12000);
    EXPECT_EQ(sound->channels, 1);
    // 0.75 s * 12000 = 9000 samples, with a little room for the edges of the resampling.
    EXPECT_NEAR(double(sound->samples.size()), 9000.0, 2.0);
    EXPECT_GT(PcmConvert::averagePower(sound->samples), -20.0f) << "the sound, not silence";

    // A second recording replaces the first.
    auto again = AudioRecorder::create(path());
    // Works without prepareToRecord(), so that call is optional.
    ASSERT_TRUE(again->record());
    TestAudioDevices::input()->feed(0.25);
    again->stop();
    // 0.25 and not 1.0 seconds: the old content is gone, not added to.
    EXPECT_NEAR(WaveReader::read(path())->duration(), 0.25, 0.001);
}

TEST_F(AudioRecordingTest, WithoutInputNoRecorderAndWithoutFileNoPlayer)
{
    // Devices without an input. Creating a recorder fails at once, so there is no object whose
    // record() could fail later.
    TestAudioDevices devices(false);
    EXPECT_FALSE(AudioSession::sharedInstance().inputIsAvailable());
    QString error;
    EXPECT_FALSE(AudioRecorder::create(path(), &error));
    EXPECT_EQ(error, QStringLiteral("no audio input"));
    EXPECT_FALSE(AudioPlayer::create(path(), &error)) << "nothing recorded yet";
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AudioRecordingTest, PlayingFollowsTheOutputAndTellsTheEnd)
{
    TestAudioDevices devices;
    {
        // The recorder lives in a block of its own and is gone before the player opens the file.
        auto recorder = AudioRecorder::create(path());
        ASSERT_TRUE(recorder->record());
        TestAudioDevices::input()->feed(1.0);
        recorder->stop();
    }
    auto player = AudioPlayer::create(path());
    ASSERT_TRUE(player);
    player->setDelegate(&finished);
    player->setMeteringEnabled(true);
    EXPECT_NEAR(player->duration(), 1.0, 0.001);
    ASSERT_TRUE(player->play());
    ASSERT_NE(TestAudioDevices::output(), nullptr);
    TestAudioDevices::output()->advance(0.4);
    EXPECT_NEAR(player->currentTime(), 0.4, 0.001);
    player->updateMeters();
    EXPECT_GT(player->averagePowerForChannel(0), -20.0f);

    player->setCurrentTime(0.9);
    // Moving the position does not interrupt the playing.
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.9, 0.001);
    player->pause();
    EXPECT_NEAR(player->currentTime(), 0.9, 0.001);
    ASSERT_TRUE(player->play());
    // Only 0.1 seconds are left, so 0.5 runs past the end. Had play() started over after the
    // pause, the sound would stop at 0.5 and no finish would be reported.
    TestAudioDevices::output()->advance(0.5);
    EXPECT_TRUE(finished.played.empty());
    ptest::runDueCalls();
    EXPECT_EQ(finished.played, std::vector<bool>{true});
    EXPECT_FALSE(player->isPlaying());
}
