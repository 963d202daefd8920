// A file whose rate is not the device's, played through the player's whole chain (the file source
// read ahead on its thread, the transport, the callback): one continuous tone across the
// read-ahead's chunks, a seek, a restart of the device at another rate, the file's end and its
// loops.
#include "PlayerTestHelpers.h"
#include "ir/HostileAudioFiles.h"
#include "support/ToneFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine_test;

namespace
{
constexpr double toneHz = 440.0;
constexpr double fileSeconds = 1.2;

juce::AudioFormatReader* openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* reader = formats.createReaderFor (file);
    EXPECT_NE (reader, nullptr) << file.getFullPathName();
    return reader;
}

// A mono sine at `rate`: a float WAV file of `length` samples (fileSeconds when not given) at
// `frequency` and peak `amplitude`, or an MP3 file of fileSeconds at 440 Hz and peak 0.5 written
// by sox.
juce::File writeToneFile (const pellmix_test::TempDir& dir, double rate, bool mp3, float amplitude,
                          int length = -1, double frequency = toneHz)
{
    if (mp3)
    {
        const juce::File file (dir.child ("tone.mp3"));
        hostile_audio::writeBytes (file.getFullPathName().toStdString(),
                                   hostile_audio::soxMp3 (dir, (int)rate, 1, std::to_string (fileSeconds)));
        return file;
    }
    return writeWav (
        dir.child ("tone.wav"),
        pellmix_test::sine (length > 0 ? length : (int)(fileSeconds * rate), frequency, rate, amplitude),
        rate);
}

// The fit of heard[from, to) to the tone at `rate`.
pellmix_test::ToneFit fitStretch (const std::vector<float>& heard, size_t from, size_t to, double rate)
{
    return pellmix_test::fitTone (heard.data() + from, to - from, toneHz, rate);
}

// How far, in seconds, the tone of a stretch stands from where it should be in the file: its phase
// against the phase the first stretch gives at file time `expected` (within half a period).
double timeError (const pellmix_test::ToneFit& stretch, double expected, const pellmix_test::ToneFit& first,
                  double firstTime)
{
    const double w = 2.0 * M_PI * toneHz;
    const double d = stretch.phase - (first.phase + w * (expected - firstTime));
    return std::remainder (d, 2.0 * M_PI) / w;
}

struct RateCase
{
    const char* name;
    double fileRate, deviceRate, restartRate;
    bool mp3;
    float amplitude;
};

// Against the best-fitting tone, in every stretch: the converter alone gives -76 to -80 dB here.
constexpr double maxErrorDb = -60.0;
} // namespace

// The file plays from its start over several read-ahead chunks (2048 samples each), is sought
// forward, goes on across a restart of the device at another rate (its position in seconds kept)
// and plays to its end, then silence. Each stretch between these events is one clean tone at the
// file's place; the transport's length and position stay in the file's seconds.
TEST (PlayerFileSourceConcurrency, AFileAtAnotherRatePlaysAsOneContinuousTone)
{
    const RateCase cases[] = {
        {"44.1 kHz WAV on a 48 kHz device, then 96 kHz", 44100.0, 48000.0, 96000.0, false, 0.99f},
        {"48 kHz WAV on a 44.1 kHz device, then 48 kHz", 48000.0, 44100.0, 48000.0, false, 0.99f},
        {"22.05 kHz WAV on a 96 kHz device, then 44.1 kHz", 22050.0, 96000.0, 44100.0, false, 0.99f},
        {"192 kHz WAV on a 48 kHz device, then 44.1 kHz", 192000.0, 48000.0, 44100.0, false, 0.99f},
        {"48 kHz WAV on a 48 kHz device, then 44.1 kHz", 48000.0, 48000.0, 44100.0, false, 0.99f},
        {"44.1 kHz MP3 on a 48 kHz device, then 96 kHz", 44100.0, 48000.0, 96000.0, true, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pellmix_test::TempDir dir ("pellmix-player-rate");
        auto* reader = openReader (writeToneFile (dir, c.fileRate, c.mp3, c.amplitude));
        ASSERT_NE (reader, nullptr);
        const double fileLength = (double)reader->lengthInSamples / c.fileRate;
        FileChain chain (reader, c.deviceRate);
        const double r1 = c.deviceRate, r2 = c.restartRate;
        // The length reaches the device sample that the file's last sample falls in.
        EXPECT_GE (chain.transport.getLengthInSeconds(), fileLength - 1e-9);
        EXPECT_LT (chain.transport.getLengthInSeconds(), fileLength + 1.0 / r1);

        // From the start, then from a seek forward.
        auto heard = chain.play ((int)(0.3 * r1));
        const size_t seekAt = heard.size();
        chain.transport.setPosition (0.55);
        const double seekTime = (double)(juce::int64) (0.55 * r1) / r1;
        const auto second = chain.play ((int)(0.2 * r1));
        heard.insert (heard.end(), second.begin(), second.end());
        const size_t restartAt = heard.size();

        // The device restarts at another rate; the file goes on where it was heard.
        const double before = chain.transport.getCurrentPosition();
        chain.restartDevice (r2);
        const double after = chain.transport.getCurrentPosition();
        EXPECT_NEAR (after, before, 0.5e-3) << "the position in seconds survives the restart";
        EXPECT_GE (chain.transport.getLengthInSeconds(), fileLength - 1e-9);
        EXPECT_LT (chain.transport.getLengthInSeconds(), fileLength + 1.0 / r2);
        const auto rest = chain.playToTheEnd();
        heard.insert (heard.end(), rest.begin(), rest.end());
        const size_t finishedAt = heard.size();
        const auto tail = chain.play ((int)(0.1 * r2));
        heard.insert (heard.end(), tail.begin(), tail.end());
        const double restartTime = seekTime + (double)(restartAt - seekAt) / r1;
        const size_t endAt = restartAt + (size_t)std::llround ((fileLength - restartTime) * r2);

        // Each stretch, less the first moments of a conversion (re)started, and the file's first
        // and last moments (an MP3 file's encoder delay and padding).
        const size_t settle1 = (size_t)(0.01 * r1), settle2 = (size_t)(0.01 * r2);
        const size_t firstFrom = (size_t)(0.06 * r1);
        const auto first = fitStretch (heard, firstFrom, seekAt, r1);
        const auto sought = fitStretch (heard, seekAt + settle1, restartAt, r1);
        const auto restarted = fitStretch (heard, restartAt + settle2, endAt - (size_t)(0.06 * r2), r2);
        const double firstTime = (double)firstFrom / r1;
        const double soughtError = timeError (sought, seekTime + (double)settle1 / r1, first, firstTime);
        const double restartedError =
            timeError (restarted, restartTime + (double)settle2 / r2, first, firstTime);

        float peak = 0.0f, tailPeak = 0.0f;
        for (size_t i = 0; i < heard.size(); ++i)
        {
            peak = std::max (peak, std::abs (heard[i]));
            if (i >= endAt + settle2)
                tailPeak = std::max (tailPeak, std::abs (heard[i]));
        }
        std::cout << c.name << ": error against the tone " << first.errorDb << " dB from the start, "
                  << sought.errorDb << " dB after the seek (" << soughtError * 1e3 << " ms off), "
                  << restarted.errorDb << " dB after the restart (" << restartedError * 1e3
                  << " ms off); position " << before << " s before the restart, " << after
                  << " s after; finished at " << restartTime + (double)(finishedAt - restartAt) / r2
                  << " s of " << fileLength << " s; peak " << peak << ", after the end " << tailPeak << "\n";

        for (const auto* fit : {&first, &sought, &restarted})
        {
            EXPECT_LT (fit->errorDb, maxErrorDb);
            EXPECT_NEAR (fit->amplitude, first.amplitude, 0.01 * first.amplitude);
        }
        EXPECT_NEAR (first.amplitude, c.amplitude, 0.06 * c.amplitude);
        // The framework's MP3 reader lands 1.12 ms (49 samples at 44.1 kHz) late after a seek ahead
        // of where it decodes, wherever it seeks to; a frame off would be 26 ms.
        const double placeTolerance = c.mp3 ? 2e-3 : 0.1e-3;
        EXPECT_NEAR (soughtError, 0.0, placeTolerance) << "the seek lands where it was asked";
        EXPECT_NEAR (restartedError, 0.0, placeTolerance) << "the restart goes on where the sound was";
        EXPECT_LE (peak, c.amplitude * 1.05f);
        EXPECT_LT (tailPeak, 1e-3f) << "silence after the file's end";
        EXPECT_NEAR ((double)finishedAt, (double)endAt, chain.block + 2.0)
            << "the transport ends with the file";
    }
}

// A looping file (here of whole periods of its tone) plays on across its end as one tone: the
// conversion goes on through the file's start again, over the read-ahead's chunks.
TEST (PlayerFileSourceConcurrency, ALoopingFileAtAnotherRatePlaysOnAcrossItsEnd)
{
    pellmix_test::TempDir dir ("pellmix-player-rate");
    constexpr double loopHz = 441.0; // 100 samples a period at 44.1 kHz
    auto* reader = openReader (writeToneFile (dir, 44100.0, false, 0.9f, 4400, loopHz));
    ASSERT_NE (reader, nullptr);
    FileChain chain (reader, 48000.0, 512, true);
    const auto heard = chain.play (24000); // five loops
    const size_t from = 480;
    const auto fit = pellmix_test::fitTone (heard.data() + from, heard.size() - from, loopHz, 48000.0);
    std::cout << "looping: error against the tone " << fit.errorDb << " dB\n";
    EXPECT_LT (fit.errorDb, maxErrorDb);
    EXPECT_NEAR (fit.amplitude, 0.9, 0.01);
    EXPECT_FALSE (chain.transport.hasStreamFinished());
}
