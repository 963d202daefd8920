// The player's transport brings the sound back in the middle of a file with a fade in that
// mirrors its pause's fade out: after a pause, a seek while playing (forward, or back where the
// read-ahead has to read first), a seek while paused, and a device restart while playing. Through
// the player's own chain: the file source read ahead on its thread by the transport, and the
// playback callback, pulled block after block by a thread of the test's own in the device's place
// while the test's thread pauses, seeks and plays (so the suite also runs under ThreadSanitizer).
#include "PlayerTestHelpers.h"
#include "engine/PellmixPlayerFileSource.h"
#include "engine/PellmixTransportSource.h"
#include "support/ListenerChecks.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace engine_test;
using namespace std::chrono_literals;

namespace
{
constexpr double rate = 48000.0; // the file's and the device's: every sample heard is the file's own
constexpr int block = 512;
constexpr int fileLength = 4 * 48000;

// 0.3 + 0.2 sin (441 Hz): never 0, so every step from or to silence is at least 0.1 high.
float toneAt (juce::int64 i)
{
    return 0.3f + 0.2f * (float)std::sin (2.0 * M_PI * 441.0 * (double)i / rate);
}

// A float file of the tone on two channels that notes how far its latest read went.
class ToneReader : public juce::AudioFormatReader
{
public:
    ToneReader()
        : juce::AudioFormatReader (nullptr, "tone")
    {
        sampleRate = rate;
        numChannels = 2;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = fileLength;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (auto* d = reinterpret_cast<float*> (destChannels[c]))
                for (int i = 0; i < numSamples; ++i)
                    d[startOffsetInDestBuffer + i] = toneAt (startSampleInFile + i);
        lastReadEnd = startSampleInFile + numSamples;
        return true;
    }

    std::atomic<juce::int64> lastReadEnd{0};
};

// The chain, pulled by a thread in the device's place into `heard` (output 0). Before each block
// the thread waits until the file has been read up to it, so that nothing goes missing but where
// the read-ahead has not yet read from a new place (right after a seek), as on a device. A restart
// stops and starts the callback between two blocks, with a block of silence between them, as a
// device that restarts is heard.
class PulledChain
{
public:
    PulledChain()
        : reader (new ToneReader())
        , source (reader)
        , player (files.engine, routing.processingEnabled, routing.mainAudioOut, routing.playingChannel)
    {
        routing.processingEnabled = false; // dry: the file as the transport hands it on
        readAhead.startThread();
        transport.setSource (&source, 32768, &readAhead, 0.0, 16);
        player.setSource (&transport);
        player.audioDeviceAboutToStart (&device);
        heard.assign ((size_t)rate * 20, 0.0f);
        thread = std::thread ([this] { pull(); });
    }

    ~PulledChain()
    {
        stopPulling();
        player.audioDeviceStopped();
        transport.setSource (nullptr);
        player.setSource (nullptr);
    }

    size_t count() const { return heardCount.load(); }
    // Waits until the device has taken `samples` more.
    bool waitForMore (size_t samples)
    {
        const size_t end = count() + samples;
        return pellmix_test::waitUntil ([&] { return count() >= end; }, 20s, 1ms);
    }
    void restartDevice() { restartAsked = true; }
    std::vector<float> recording()
    {
        stopPulling();
        return {heard.begin(), heard.begin() + (long)count()};
    }

    juce::TimeSliceThread readAhead{"audio file preview"};
    ToneReader* reader;
    PellmixPlayerFileSource source;
    PellmixTransportSource transport;
    EngineWithFiles files;
    Routing routing;
    PellmixAudioSourcePlayer player;
    FakeDevice device{rate, block};

private:
    void stopPulling()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    void pull()
    {
        std::vector<float> out0 (block), out1 (block);
        float* outs[] = {out0.data(), out1.data()};
        while (running && count() + 2 * block <= heard.size())
        {
            if (restartAsked.exchange (false))
            {
                player.audioDeviceStopped();
                heardCount += block; // silence while the device restarts
                player.audioDeviceAboutToStart (&device);
            }
            pellmix_test::waitUntil (
                [&]
                {
                    return !running || !transport.isPlaying() ||
                           reader->lastReadEnd.load() >=
                               std::min<juce::int64> (transport.getNextReadPosition() + block, fileLength);
                },
                2s, 1ms);
            player.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, block, {});
            std::copy (out0.begin(), out0.end(), heard.begin() + (long)count());
            heardCount += block;
            std::this_thread::sleep_for (1ms);
        }
    }

    std::vector<float> heard;
    std::atomic<size_t> heardCount{0};
    std::atomic<bool> running{true}, restartAsked{false};
    std::thread thread;
};

struct FadeCase
{
    const char* name;
    bool samePlace; // the sound comes back where it stopped, faded out by the transport's stop
    std::function<void (PulledChain&)> event;
};

void PrintTo (const FadeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The player's seek: stopped, placed and started again while playing (only placed while paused).
void seekWhilePlaying (PellmixTransportSource& transport, double seconds)
{
    transport.stop();
    transport.setPosition (seconds);
    transport.start();
}

class TransportFadeConcurrency : public ::testing::TestWithParam<FadeCase>
{
};
} // namespace

TEST_P (TransportFadeConcurrency, SoundComesBackWithTheFadeThatItsPauseGoesWith)
{
    const auto& c = GetParam();
    PulledChain chain;
    auto& transport = chain.transport;
    transport.setPosition (0.5);
    transport.start();
    ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.3)));
    const size_t mark = chain.count();
    c.event (chain);
    ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.2)));
    const auto heard = chain.recording();

    const size_t silence = pellmix_test::firstSilence (heard, mark);
    const size_t onset = pellmix_test::firstSound (heard, silence);
    ASSERT_LT (onset + 2048, heard.size()) << "the sound came back";
    const double stopDb = pellmix_test::highFrequencyPeakDb (heard, silence - 300, silence + 3);
    const double startDb = pellmix_test::highFrequencyPeakDb (heard, onset, onset + 2 * block);
    std::cout << c.name << ": high-frequency peak " << startDb << " dB where the sound comes back, " << stopDb
              << " dB where it stopped\n";

    // The fade: the first 256 samples heard weigh the file by 1/256 up to 1, in even steps, and
    // then the file goes on whole.
    juce::int64 at = -1;
    const size_t whole = onset + PellmixTransportSource::fadeLength;
    for (juce::int64 p = 0; p + 64 < fileLength && at < 0; ++p)
        if (heard[whole] == toneAt (p) && heard[whole + 1] == toneAt (p + 1) &&
            heard[whole + 63] == toneAt (p + 63))
            at = p - PellmixTransportSource::fadeLength;
    ASSERT_GE (at, 0) << "the file is heard whole after the fade";
    for (int k = 0; k < PellmixTransportSource::fadeLength; ++k)
        ASSERT_EQ (heard[onset + (size_t)k], toneAt (at + k) * ((float)(k + 1) / 256.0f)) << "sample " << k;
    for (size_t i = whole; i < whole + 1024; ++i)
        ASSERT_EQ (heard[i], toneAt (at + (juce::int64) (i - onset))) << "sample " << i - onset;

    // A step of 0.1 (the least this tone makes) comes out at -20 dB, one of 0.5 faded over 256
    // samples at -54 dB.
    EXPECT_LT (startDb, -45.0) << "a click where the sound comes back";
    if (c.samePlace)
    {
        EXPECT_LT (startDb, stopDb + 1.0) << "the fade in is no harder than the pause's fade out";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Events, TransportFadeConcurrency,
    ::testing::Values (FadeCase{"ResumeAfterPause", true,
                                [] (PulledChain& chain)
                                {
                                    chain.transport.stop();
                                    ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.05)));
                                    chain.transport.start();
                                }},
                       FadeCase{"SeekAheadWhilePlaying", false,
                                [] (PulledChain& chain)
                                {
                                    auto& transport = chain.transport;
                                    seekWhilePlaying (transport, transport.getCurrentPosition() + 0.05);
                                }},
                       // Behind what the read-ahead holds: it reads from there first.
                       FadeCase{"SeekBackWhilePlaying", false,
                                [] (PulledChain& chain) { seekWhilePlaying (chain.transport, 0.1); }},
                       FadeCase{"SeekWhilePausedThenPlay", false,
                                [] (PulledChain& chain)
                                {
                                    chain.transport.stop();
                                    chain.transport.setPosition (2.5);
                                    ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.05)));
                                    chain.transport.start();
                                }},
                       FadeCase{"DeviceRestartWhilePlaying", false,
                                [] (PulledChain& chain) { chain.restartDevice(); }}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The file's own start is heard as it is: a start at its first sample has no fade.
TEST (TransportFadeAtTheStart, AStartAtTheFilesFirstSampleIsHeardUnfaded)
{
    PulledChain chain;
    chain.transport.start();
    ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.1)));
    const auto heard = chain.recording();
    const size_t onset = pellmix_test::firstSound (heard, 0);
    ASSERT_LT (onset + 512, heard.size());
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ (heard[onset + i], toneAt ((juce::int64)i)) << "sample " << i;
}
