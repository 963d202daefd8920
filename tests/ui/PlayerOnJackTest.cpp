// The player heard on a JACK dummy device, recorded by an independent JACK client: a target file's
// right channel dry at the volume law's level, a source file through a loaded blend (checked by the
// numpy oracle of the playback callback), the space key pausing and resuming in place, the sound
// coming back after a pause or a click on the position bar without a click, files that decode to
// any value refused or heard within full scale, and files at another rate than the device's heard
// as one clean tone.
#include "PlayerTestSupport.h"
#include "app/MainContentComponent.h"
#include "engine/EngineTestHelpers.h"
#include "engine/JackRecorder.h"
#include "ir/HostileAudioFiles.h"
#include "support/ListenerChecks.h"
#include "support/ToneFit.h"

#include <algorithm>
#include <limits>
#include <unistd.h>

using player_test::pump;
using player_test::pumpUntil;

namespace
{
constexpr int rate = 44100, period = 512;
const juce::KeyPress spaceBar (juce::KeyPress::spaceKey, {}, ' ');

class PlayerOnJack : public player_test::PlayerFixture
{
protected:
    explicit PlayerOnJack (int rateOfServer = rate)
        : PlayerFixture ({rateOfServer, period, 2, 4, true})
        , serverRate (rateOfServer)
    {
    }

    void SetUp() override
    {
        PlayerFixture::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE (recorder.open ("pellmix_player_recorder_" + std::to_string (getpid()), error)) << error;
        const auto outputs = recorder.findOutputs ("^JUCEJack[^:]*:out_");
        ASSERT_EQ (outputs.size(), 4u) << env.jack.ports().listing();
        ASSERT_TRUE (recorder.connect (outputs));
    }

    // Opens the entry paused, lets the read-ahead fill, then plays it: the first block sounds whole.
    void playPrefilled (PellmixPlayer& p, const PellmixPlayListEntry& entry)
    {
        p.loadEntry (entry, false);
        p.transportAction (PellmixPlayer::pauseAction);
        pump (300);
        p.transportAction (PellmixPlayer::playAction);
        ASSERT_TRUE (p.transportSource.isPlaying());
    }

    // Plays the entry once from its start (repeat "Off", a list of that one entry) until the player
    // stops, and gives what output 0 carried, recorded by a client of its own.
    void recordOnce (PellmixPlayer& p, const PellmixPlayListEntry& entry, std::vector<float>& out)
    {
        engine_test::JackRecorder heard{4, (size_t)serverRate * 8};
        std::string error;
        ASSERT_TRUE (heard.open (
            "pellmix_once_" + std::to_string (getpid()) + "_" + std::to_string (recordings++), error))
            << error;
        ASSERT_TRUE (heard.connect (heard.findOutputs ("^JUCEJack[^:]*:out_")));
        heard.start();
        ASSERT_NO_FATAL_FAILURE (playPrefilled (p, entry));
        ASSERT_TRUE (pumpUntil ([&] { return p.transportState == PellmixPlayer::stopped; }, 4000));
        pump (100);
        out = heard.finish()[0];
        EXPECT_FALSE (heard.overflowed());
    }

    // Puts the file in the target list (heard dry) and opens it paused: play then starts the
    // transport where it stands.
    void openPausedOnTarget (PellmixPlayer& p, const juce::File& file)
    {
        p.targetList->addFiles ({file.getFullPathName()});
        p.buttonClicked (p.listenTargetButton.get());
        ASSERT_EQ (config->listenedList.load(), 1);
        p.loadEntry (p.targetList->model->selectEntry (0), false);
        p.transportAction (PellmixPlayer::pauseAction);
    }

    static float gain() { return PellmixPlayer::gainForSliderValue (PellmixPlayer::startGainValue); }

    const int serverRate;
    engine_test::JackRecorder recorder{4, (size_t)rate * 8};
    int recordings = 0;
};

// The same on a server at 48 kHz, where files at 44.1 kHz are converted.
class PlayerOnJackAt48k : public PlayerOnJack
{
protected:
    PlayerOnJackAt48k()
        : PlayerOnJack (48000)
    {
    }
};

// Counts the samples of `rec` from `at` that differ from `expected` (first `count`).
int mismatches (const std::vector<float>& rec, long at, const std::vector<float>& expected, size_t begin,
                size_t count)
{
    int n = 0;
    for (size_t i = 0; i < count; ++i)
        if ((size_t)at + i >= rec.size() || begin + i >= expected.size() ||
            rec[(size_t)at + i] != expected[begin + i])
            ++n;
    return n;
}
} // namespace

TEST_F (PlayerOnJack, TargetRightEntryPlaysDryAtTheVolumeLawsLevel)
{
    // Left: a loud 500 Hz tone; right: the 0.25-amplitude 3 kHz tone that must be heard.
    const int length = rate * 2;
    juce::AudioBuffer<float> file (2, length);
    for (int i = 0; i < length; ++i)
    {
        file.setSample (0, i, 0.5f * (float)std::sin (2.0 * M_PI * 500.0 * i / rate));
        file.setSample (1, i, 0.25f * (float)std::sin (2.0 * M_PI * 3000.0 * i / rate));
    }
    player_test::writeAudio (media ("tone.wav"), file, rate);
    auto& p = build();
    p.targetList->addFiles ({media ("tone.wav").getFullPathName()});
    p.buttonClicked (p.listenTargetButton.get());
    ASSERT_EQ (config->listenedList.load(), 1);
    ASSERT_FALSE (config->processingEnabled.load());
    ASSERT_EQ (config->mainAudioOut.load(), 0);

    recorder.start();
    pump (200);
    ASSERT_NO_FATAL_FAILURE (playPrefilled (p, target().selectEntry (1)));
    EXPECT_EQ (config->playingChannel.load(), 2);
    pump (1200);
    const auto recording = recorder.finish();
    EXPECT_FALSE (recorder.overflowed());

    // Output 0 carries the right channel times the start gain, sample for sample (the tone's first
    // sample is 0: the file starts one sample before the first sound).
    std::vector<float> expected ((size_t)length);
    for (int i = 0; i < length; ++i)
        expected[(size_t)i] = file.getSample (1, i) * gain();
    const auto& out = recording[0];
    const long start = (long)pellmix_test::firstSound (out, 0) - (long)pellmix_test::firstSound (expected, 0);
    ASSERT_GT (start, 0) << "silence before the file";
    const size_t heard = std::min ((size_t)length, out.size() - (size_t)start);
    ASSERT_GT (heard, (size_t)rate / 2);
    EXPECT_EQ (mismatches (out, start, expected, 0, heard), 0);

    // Its level: RMS over whole periods of the tone.
    double sum = 0.0;
    const size_t n = (heard / 147) * 147; // 147 samples = 10 periods of 3 kHz at 44100 Hz
    for (size_t i = 0; i < n; ++i)
        sum += (double)out[(size_t)start + i] * out[(size_t)start + i];
    const double rms = std::sqrt (sum / (double)n);
    const double law = 0.25 * std::sqrt (0.5) * 1.0145;
    std::cout << "RMS on output 0: " << rms << " (expected " << law << ", " << 100.0 * (rms / law - 1.0)
              << " %)\n";
    RecordProperty ("rms", std::to_string (rms));
    EXPECT_NEAR (rms / law, 1.0, 0.005);

    for (int c = 1; c < 4; ++c)
        EXPECT_EQ (pellmix_test::firstSound (recording[(size_t)c], 0), recording[(size_t)c].size())
            << "output " << c << " is silent";
}

TEST_F (PlayerOnJack, SourceFilePlaysThroughTheLoadedBlend)
{
    pellmix_test::TempDir work{"pellmix-player-jack"};
    auto& engine = config->engine;
    ASSERT_TRUE (
        engine.loadIr (0, engine_test::writeWav (work.child ("ir0.wav"),
                                                 engine_test::decayingIr (1800, 48000.0, 1.0), 48000.0)));
    engine.setIrParameters (0, 2048, 0, 0.0f, false, -3.0f);
    ASSERT_TRUE (
        engine.loadIr (1, engine_test::writeWav (work.child ("ir1.wav"),
                                                 engine_test::decayingIr (2000, 96000.0, 1.5), 96000.0)));
    engine.setIrParameters (1, 2048, 0, 0.0f, true, 0.0f);

    const auto x = engine_test::noise (rate / 2, 5);
    engine_test::writeWav (media ("source.wav").getFullPathName().toStdString(), x, rate);
    auto& p = build(); // the device prepares the engine; the blend comes after
    engine.blend (nullptr, false, false);
    p.sourceList->addFiles ({media ("source.wav").getFullPathName()});
    p.buttonClicked (p.repeatButton.get()); // "Off": the single entry is heard once
    ASSERT_EQ (p.repeatMode, PellmixPlayer::repeatOff);
    ASSERT_TRUE (config->processingEnabled.load());

    recorder.start();
    pump (300); // the blend's crossfade passes in silence
    ASSERT_NO_FATAL_FAILURE (playPrefilled (p, source().selectEntry (0)));
    ASSERT_TRUE (pumpUntil ([&] { return p.transportState == PellmixPlayer::stopped; }, 4000));
    pump (300); // the convolution tail
    const auto recording = recorder.finish();
    EXPECT_FALSE (recorder.overflowed());

    // The oracle convolves what the transport hands on: the file times the start gain.
    std::vector<float> heard (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        heard[i] = x[i] * gain();
    for (int i = 0; i < 4; ++i)
        engine_test::writeFloats (work.child ("rec" + std::to_string (i) + ".f32"), recording[(size_t)i]);
    engine_test::writeFloats (work.child ("source.f32"), heard);
    engine_test::writeFloats (work.child ("irrate.f32"),
                              engine_test::irAtRate (engine.getSum().bands[0], rate));
    std::cout << pellmix_test::runPythonScript ("engine_jack_oracle.py",
                                                {work.path(), std::to_string (rate), "1", "0", "-1"});
}

TEST_F (PlayerOnJack, SpaceKeyPausesAndResumesAtTheSamePosition)
{
    // Every sample of the file is non-zero, so the recording shows exactly where sound is.
    const int length = rate * 3;
    auto x = engine_test::noise (length, 9);
    for (auto& v : x)
        v = 0.25f * (0.6f + v);
    engine_test::writeWav (media ("steps.wav").getFullPathName().toStdString(), x, rate);

    MainContentComponent content;
    ui_test::OnScreen contentScreen (content);
    auto& p = *content.getPlayer();
    ASSERT_NO_FATAL_FAILURE (openPausedOnTarget (p, media ("steps.wav")));

    recorder.start();
    pump (300);
    ASSERT_TRUE (contentScreen.key (spaceBar));
    EXPECT_EQ (p.transportState, PellmixPlayer::playing);
    pump (700);
    ASSERT_TRUE (contentScreen.key (spaceBar));
    EXPECT_EQ (p.transportState, PellmixPlayer::paused);
    const auto pausedAt = p.transportSource.getNextReadPosition();
    pump (500);
    EXPECT_EQ (p.transportSource.getNextReadPosition(), pausedAt) << "a paused transport keeps its place";
    ASSERT_TRUE (contentScreen.key (spaceBar));
    EXPECT_EQ (p.transportState, PellmixPlayer::playing);
    pump (700);
    const auto recording = recorder.finish();
    p.transportAction (PellmixPlayer::stopAction);

    std::vector<float> expected ((size_t)length);
    for (int i = 0; i < length; ++i)
        expected[(size_t)i] = x[(size_t)i] * gain();

    // Before the pause: the file from its start, its last 256 samples faded out by 1 down to 1/256
    // (the transport's stop), then silence.
    constexpr int fade = PellmixTransportSource::fadeLength;
    const auto& out = recording[0];
    const long start = (long)pellmix_test::firstSound (out, 0);
    ASSERT_GT (start, 0);
    const long end = (long)pellmix_test::firstSilence (out, (size_t)start);
    const long stoppedAt = end - start; // where the fade ended in the file
    ASSERT_GT (stoppedAt, rate / 3);
    auto fadedOut = expected;
    for (int k = 0; k < fade; ++k)
        fadedOut[(size_t)(stoppedAt - fade + k)] *= (float)(fade - k) / (float)fade;
    EXPECT_EQ (mismatches (out, start, fadedOut, 0, (size_t)stoppedAt), 0);

    // After the pause: silence, then the file again from where the sound stopped, faded in over
    // 256 samples as the pause faded it out (by 1/256 up to 1).
    const long resumed = (long)pellmix_test::firstSound (out, (size_t)end);
    ASSERT_GT (resumed, end + rate / 4) << "a gap of silence while paused";
    const size_t after = std::min (out.size() - (size_t)resumed, (size_t)(length - stoppedAt));
    ASSERT_GT (after, (size_t)rate / 4);
    auto fadedIn = expected;
    for (int k = 0; k < fade; ++k)
        fadedIn[(size_t)(stoppedAt + k)] *= (float)(k + 1) / (float)fade;
    EXPECT_EQ (mismatches (out, resumed, fadedIn, (size_t)stoppedAt, after), 0)
        << "the sound goes on at file sample " << stoppedAt;
    std::cout << "paused at file sample " << stoppedAt << " (transport position " << pausedAt
              << "), silent for " << resumed - end << " samples, resumed at sample " << stoppedAt << "\n";
    EXPECT_EQ (pausedAt, stoppedAt) << "the transport's position is where the sound stopped";
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ (pellmix_test::firstSound (recording[(size_t)c], 0), recording[(size_t)c].size())
            << "output " << c;
}

namespace
{
struct ComeBackCase
{
    const char* name;
    bool samePlace; // the sound comes back where the pause faded it out
    std::function<void (ui_test::OnScreen&, PellmixPlayer&)> event;
};

void PrintTo (const ComeBackCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlayerOnJackComesBack : public PlayerOnJack, public ::testing::WithParamInterface<ComeBackCase>
{
};
} // namespace

// Where the sound comes back in the middle of the file, it comes back with no more of a click than
// the pause makes: its high-frequency part in the recording, at the port, against the pause's.
TEST_P (PlayerOnJackComesBack, WithoutAClick)
{
    // 0.3 + 0.2 sin (441 Hz): never 0, so a step from silence is at least 0.1 high.
    const int length = rate * 6;
    std::vector<float> x ((size_t)length);
    for (int i = 0; i < length; ++i)
        x[(size_t)i] = 0.3f + 0.2f * (float)std::sin (2.0 * M_PI * 441.0 * i / rate);
    engine_test::writeWav (media ("tone.wav").getFullPathName().toStdString(), x, rate);

    MainContentComponent content;
    ui_test::OnScreen contentScreen (content);
    auto& p = *content.getPlayer();
    ASSERT_NO_FATAL_FAILURE (openPausedOnTarget (p, media ("tone.wav")));

    recorder.start();
    pump (300);
    ASSERT_TRUE (contentScreen.key (spaceBar));
    pump (700);
    ASSERT_NO_FATAL_FAILURE (GetParam().event (contentScreen, p));
    pump (700);
    const auto recording = recorder.finish();
    p.transportAction (PellmixPlayer::stopAction);

    const auto& out = recording[0];
    const size_t silence = pellmix_test::firstSilence (out, pellmix_test::firstSound (out, 0));
    const size_t onset = pellmix_test::firstSound (out, silence);
    ASSERT_LT (onset + 2048, out.size()) << "the sound came back";
    const double stopDb = pellmix_test::highFrequencyPeakDb (out, silence - 300, silence + 3);
    const double startDb = pellmix_test::highFrequencyPeakDb (out, onset, onset + 1024);
    const double steadyDb = pellmix_test::highFrequencyPeakDb (out, onset + 1024, onset + 2048);
    std::cout << GetParam().name << ": high-frequency peak " << startDb << " dB where the sound comes back, "
              << stopDb << " dB where it stopped, " << steadyDb << " dB in steady play\n";
    EXPECT_LT (steadyDb, -80.0) << "the tone plays on whole";
    // A step of 0.1 (the least this tone makes) comes out at -20 dB, one of 0.5 faded over 256
    // samples at -54 dB.
    EXPECT_LT (startDb, -45.0) << "a click where the sound comes back";
    if (GetParam().samePlace)
    {
        EXPECT_LT (startDb, stopDb + 1.0) << "the fade in is no harder than the pause's fade out";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Events, PlayerOnJackComesBack,
    ::testing::Values (ComeBackCase{"SpaceAfterSpace", true,
                                    [] (ui_test::OnScreen& screen, PellmixPlayer& p)
                                    {
                                        ASSERT_TRUE (screen.key (spaceBar));
                                        ASSERT_EQ (p.transportState, PellmixPlayer::paused);
                                        pump (500);
                                        ASSERT_TRUE (screen.key (spaceBar));
                                        ASSERT_EQ (p.transportState, PellmixPlayer::playing);
                                    }},
                       // Ahead of what the read-ahead holds: it reads from there first.
                       ComeBackCase{
                           "ClickOnThePositionBar", false,
                           [] (ui_test::OnScreen& screen, PellmixPlayer& p)
                           {
                               auto& bar = *p.targetProgressSlider;
                               auto* content = p.getParentComponent();
                               screen.click (content->getLocalPoint (
                                   &bar, juce::Point<float> (bar.getWidth() * 0.6f, bar.getHeight() / 2.0f)));
                               ASSERT_TRUE (p.transportSource.isPlaying());
                               ASSERT_GT (p.transportSource.getCurrentPosition(), 3.0) << "it seeked";
                           }}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Fake MP3 files, in whose bytes the decoder finds false frame headers, are refused with their
// reason; a real MP3 file, one cut in the middle of a frame and a float WAV file holding overs,
// infinities and NaN play, and what is heard is finite and never beyond full scale at the volume
// law's level.
TEST_F (PlayerOnJack, FilesThatDecodeToAnyValueAreRefusedOrHeardWithinFullScale)
{
    using Refusal = PellmixAudioOpener::Refusal;
    pellmix_test::TempDir work{"pellmix-player-jack"};
    const auto mp3 = hostile_audio::soxMp3 (work, rate, 1, "1");
    hostile_audio::writeBytes (media ("real.mp3").getFullPathName().toStdString(), mp3);
    hostile_audio::writeBytes (media ("cut.mp3").getFullPathName().toStdString(),
                               hostile_audio::cutInAFrame (mp3));
    // A sine of peak 0.5 with a spike every 1000 samples.
    const float spikes[] = {48000.0f, -7e8f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    std::vector<float> overs ((size_t)rate / 2);
    for (size_t i = 0; i < overs.size(); ++i)
        overs[i] = i % 1000 == 0 ? spikes[(i / 1000) % std::size (spikes)]
                                 : 0.5f * (float)std::sin (2.0 * M_PI * 440.0 * (double)i / rate);
    engine_test::writeWav (media ("overs.wav").getFullPathName().toStdString(), overs, rate);
    pellmix_test::TempDir hostile ("pellmix-hostile");
    hostile_audio::make (hostile, true);
    const struct
    {
        juce::File file;
        Refusal why;
        float peak; // before the volume
    } cases[] = {
        {media ("real.mp3"), Refusal::none, 0.5f},
        {media ("cut.mp3"), Refusal::none, 0.5f},
        {media ("overs.wav"), Refusal::none, 1.0f},
        {juce::File (hostile.child ("random-200KB.mp3")), Refusal::notAudio, 0.0f},
        {juce::File (hostile.child ("id3-then-random.mp3")), Refusal::damaged, 0.0f},
    };

    auto& p = build();
    p.buttonClicked (p.listenTargetButton.get()); // heard dry
    p.buttonClicked (p.repeatButton.get());       // "Off": the one entry is heard once
    ASSERT_EQ (p.repeatMode, PellmixPlayer::repeatOff);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        target().entries.clear();
        alerts.boxes.clear();
        const int added = p.targetList->addFiles ({c.file.getFullPathName()});
        if (c.why != Refusal::none)
        {
            EXPECT_EQ (added, 0);
            ASSERT_EQ (alerts.boxes.size(), 1u);
            EXPECT_EQ (alerts.boxes[0].message, c.file.getFullPathName() + " could not be read: it " +
                                                    PellmixAudioOpener::describe (c.why) + ".");
            continue;
        }
        ASSERT_EQ (added, 1);

        std::vector<float> out;
        ASSERT_NO_FATAL_FAILURE (recordOnce (p, target().selectEntry (0), out));

        const bool finite = std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x); });
        float peak = 0.0f;
        for (float x : out)
            peak = std::max (peak, std::abs (x));
        std::cout << c.file.getFileName() << ": heard peak " << peak << " (" << peak / gain()
                  << " before the volume), " << (finite ? "all finite" : "NOT FINITE") << "\n";
        EXPECT_TRUE (finite);
        EXPECT_LE (peak, gain());
        EXPECT_NEAR (peak / gain(), c.peak, 0.05f);
    }
}

// Files at 44.1 kHz on a 48 kHz device, played dry from the target list: a WAV file and an MP3 file
// of a 440 Hz tone of peak 0.5 at the starting volume, and a float WAV file of peak 1.5 at a volume
// near -12 dB. Each is heard as one clean tone for its whole length, never beyond its level.
TEST_F (PlayerOnJackAt48k, FilesAt44100HzAreHeardAsOneCleanTone)
{
    constexpr double fileRate = 44100.0, deviceRate = 48000.0;
    pellmix_test::TempDir work{"pellmix-player-jack"};
    hostile_audio::writeBytes (media ("tone.mp3").getFullPathName().toStdString(),
                               hostile_audio::soxMp3 (work, (int)fileRate, 1, "1"));
    engine_test::writeWav (media ("tone.wav").getFullPathName().toStdString(),
                           pellmix_test::sine ((int)fileRate, 440.0, fileRate, 0.5f), fileRate);
    engine_test::writeWav (media ("hot.wav").getFullPathName().toStdString(),
                           pellmix_test::sine ((int)fileRate, 440.0, fileRate, 1.5f), fileRate);
    const struct
    {
        const char* file;
        double volume; // the volume slider's value
        float amplitude;
    } cases[] = {
        {"tone.wav", PellmixPlayer::startGainValue, 0.5f},
        {"tone.mp3", PellmixPlayer::startGainValue, 0.5f},
        {"hot.wav", 58.0, 1.5f}, // -11.99 dB
    };

    auto& p = build();
    p.buttonClicked (p.listenTargetButton.get()); // heard dry
    p.buttonClicked (p.repeatButton.get());       // "Off": the one entry is heard once
    ASSERT_EQ (p.repeatMode, PellmixPlayer::repeatOff);
    ASSERT_EQ (getSharedAudioDeviceManager()->getCurrentAudioDevice()->getCurrentSampleRate(), deviceRate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        target().entries.clear();
        ASSERT_EQ (p.targetList->addFiles ({media (c.file).getFullPathName()}), 1);
        p.gainSlider->setValue (c.volume, juce::sendNotificationSync);
        const float level = c.amplitude * PellmixPlayer::gainForSliderValue (c.volume);

        std::vector<float> out;
        ASSERT_NO_FATAL_FAILURE (recordOnce (p, target().selectEntry (0), out));

        // The tone from its first to its last sound, less 60 ms at each end (an MP3 file's encoder
        // delay and padding, and the converter's first and last moments).
        float peak = 0.0f;
        long first = -1, last = -1;
        for (size_t i = 0; i < out.size(); ++i)
        {
            peak = std::max (peak, std::abs (out[i]));
            if (std::abs (out[i]) > 0.01f * level)
            {
                first = first < 0 ? (long)i : first;
                last = (long)i;
            }
        }
        ASSERT_GT (first, 0);
        const auto margin = (long)(0.06 * deviceRate);
        ASSERT_GT (last - first, 3 * margin);
        const auto fit = pellmix_test::fitTone (out.data() + first + margin,
                                                (size_t)(last - first - 2 * margin), 440.0, deviceRate);
        const double seconds = (double)(last - first + 1) / deviceRate;
        std::cout << c.file << ": error against the tone " << fit.errorDb << " dB, level " << fit.amplitude
                  << " (expected " << level << "), peak " << peak << ", heard for " << seconds << " s\n";
        EXPECT_LT (fit.errorDb, -60.0);
        EXPECT_NEAR (fit.amplitude, level, 0.06 * level);
        EXPECT_LE (peak, 1.02f * fit.amplitude);
        EXPECT_NEAR (seconds, 1.0, 0.01) << "the whole tone, and nothing after it";
    }
}
