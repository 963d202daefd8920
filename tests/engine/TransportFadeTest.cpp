// The player's transport fades the sound out over 256 samples wherever it stops it (a pause, the
// stop half of a seek), across as many device blocks as that takes, and keeps the place where the
// fade ended. It brings the sound back in the middle of a file with the fade in that mirrors it:
// after a pause, a seek while playing (forward, or back where the read-ahead has to read first), a
// seek while paused, and a device restart while playing, at the same rate or another. While the
// device is away it stops at once, and what it stopped stays silent when the device comes back.
// Through the player's own chain: the file source read ahead on its thread by the transport, and
// the playback callback, pulled block after block by a thread of the test's own in the device's
// place while the test's thread pauses, seeks and plays (so the suite also runs under
// ThreadSanitizer).
#include "PlayerTestHelpers.h"
#include "engine/PellmixPlayerFileSource.h"
#include "engine/PellmixTransportSource.h"
#include "support/ListenerChecks.h"
#include "support/ToneFit.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <tuple>
#include <utility>

using namespace engine_test;
using namespace std::chrono_literals;

namespace
{
constexpr double rate = 48000.0; // the file's, and the device's until a case changes it
constexpr int fileLength = 4 * 48000;
constexpr int fadeSamples = PellmixTransportSource::fadeLength;
constexpr double toneHz = 441.0;
constexpr int tonePeriod = 16000; // samples that hold whole periods of the tone (147)

// 0.3 + 0.2 sin (441 Hz): never 0, so every step from or to silence is at least 0.1 high.
std::vector<float> toneValues()
{
    std::vector<float> v (tonePeriod);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.3f + 0.2f * (float)std::sin (2.0 * M_PI * toneHz * (double)i / rate);
    return v;
}

// The chain, pulled by a thread in the device's place into `heard` (output 0). Before each block
// the thread waits until the file has been read up to it, so that nothing goes missing but where
// the read-ahead has not yet read from a new place (right after a seek), as on a device. A restart
// stops and starts the callback between two blocks, with a block of silence between them, as a
// device that restarts is heard; a device that goes away calls nothing until it comes back.
class PulledChain
{
public:
    explicit PulledChain (int blockSize)
        : reader (new ValuesReader (toneValues(), fileLength, rate))
        , source (reader)
        , player (files.engine, routing.processingEnabled, routing.mainAudioOut, routing.playingChannel)
        , block (blockSize)
    {
        routing.processingEnabled = false; // dry: the file as the transport hands it on
        readAhead.startThread();
        transport.setSource (&source, 32768, &readAhead, 0.0, 16);
        player.setSource (&transport);
        startDevice (rate);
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
    // The device restarts at `newRate`.
    void restartDevice (double newRate)
    {
        restartRate = newRate;
        restartAsked = true;
    }
    // The device goes away (its thread calls nothing more, as when a JACK server stops), or comes
    // back at the rate it had; each returns once the device's thread has done so.
    bool goAway()
    {
        awayAsked = true;
        return pellmix_test::waitUntil ([&] { return away.load(); }, 20s, 1ms);
    }
    bool comeBack()
    {
        backAsked = true;
        return pellmix_test::waitUntil ([&] { return !away.load(); }, 20s, 1ms);
    }
    // Where in `heard` the first block after the device came back begins.
    size_t cameBackAt() const { return returnedAt.load(); }
    std::vector<float> recording()
    {
        stopPulling();
        return {heard.begin(), heard.begin() + (long)count()};
    }
    float fileAt (juce::int64 position) const { return reader->at (position); }

    juce::TimeSliceThread readAhead{"audio file preview"};
    ValuesReader* reader;
    PellmixPlayerFileSource source;
    PellmixTransportSource transport;
    EngineWithFiles files;
    Routing routing;
    PellmixAudioSourcePlayer player;
    const int block;

private:
    void startDevice (double newRate)
    {
        deviceRate = newRate;
        FakeDevice device (newRate, block);
        player.audioDeviceAboutToStart (&device);
    }

    void stopPulling()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Whether the file has been read up to the end of the next block.
    bool nextBlockRead() const
    {
        const double end = transport.getCurrentPosition() + 2.0 * block / deviceRate;
        return reader->lastReadEnd.load() >=
               std::min<juce::int64> ((juce::int64)std::ceil (end * rate), fileLength);
    }

    void pull()
    {
        std::vector<float> out0 ((size_t)block), out1 ((size_t)block);
        float* outs[] = {out0.data(), out1.data()};
        while (running && count() + 2 * (size_t)block <= heard.size())
        {
            if (restartAsked.exchange (false))
            {
                player.audioDeviceStopped();
                heardCount += (size_t)block; // silence while the device restarts
                startDevice (restartRate);
            }
            if (awayAsked.exchange (false))
            {
                player.audioDeviceStopped();
                away = true;
            }
            if (backAsked.exchange (false))
            {
                startDevice (deviceRate);
                returnedAt = count();
                away = false;
            }
            if (away)
            {
                std::this_thread::sleep_for (1ms);
                continue;
            }
            pellmix_test::waitUntil ([&] { return !running || !transport.isPlaying() || nextBlockRead(); },
                                     2s, 1ms);
            player.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, block, {});
            std::copy (out0.begin(), out0.end(), heard.begin() + (long)count());
            heardCount += (size_t)block;
            std::this_thread::sleep_for (1ms);
        }
    }

    std::vector<float> heard;
    std::atomic<size_t> heardCount{0}, returnedAt{0};
    std::atomic<bool> running{true}, restartAsked{false}, awayAsked{false}, backAsked{false}, away{false};
    std::atomic<double> restartRate{rate};
    double deviceRate = rate; // the device thread's
    std::thread thread;
};

// Where in the file the whole sound heard just before `end` comes from: the position of the sample
// at `end`, the 64 samples before it being the file's own. -1 when they are not.
juce::int64 filePositionAt (const PulledChain& chain, const std::vector<float>& heard, size_t end)
{
    for (juce::int64 p = 64; p < 64 + tonePeriod; ++p)
        if (heard[end - 64] == chain.fileAt (p - 64) && heard[end - 63] == chain.fileAt (p - 63) &&
            heard[end - 1] == chain.fileAt (p - 1))
            return p;
    return -1;
}

bool samePlaceInTheTone (juce::int64 a, juce::int64 b)
{
    return ((a - b) % tonePeriod + tonePeriod) % tonePeriod == 0;
}

struct FadeCase
{
    const char* name;
    bool fadesOut;    // the transport's stop ends the sound
    bool samePlace;   // the sound comes back where the fade out ended
    double rateAfter; // the device's rate when the sound comes back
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

const FadeCase fadeCases[] = {
    {"ResumeAfterPause", true, true, rate,
     [] (PulledChain& chain)
     {
         chain.transport.stop();
         ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.05)));
         chain.transport.start();
     }},
    {"SeekAheadWhilePlaying", true, false, rate,
     [] (PulledChain& chain)
     {
         auto& transport = chain.transport;
         seekWhilePlaying (transport, transport.getCurrentPosition() + 0.05);
     }},
    // Behind what the read-ahead holds: it reads from there first.
    {"SeekBackWhilePlaying", true, false, rate,
     [] (PulledChain& chain) { seekWhilePlaying (chain.transport, 0.1); }},
    {"SeekWhilePausedThenPlay", true, false, rate,
     [] (PulledChain& chain)
     {
         chain.transport.stop();
         chain.transport.setPosition (2.5);
         ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.05)));
         chain.transport.start();
     }},
    {"DeviceRestartWhilePlaying", false, false, rate,
     [] (PulledChain& chain) { chain.restartDevice (rate); }},
    {"DeviceRestartAtAnotherRateWhilePlaying", false, false, 96000.0,
     [] (PulledChain& chain) { chain.restartDevice (96000.0); }},
};

class TransportFadeConcurrency : public ::testing::TestWithParam<std::tuple<int, FadeCase>>
{
};

// The first k in [0, count) at which heard[from + k] is not expected (k); -1 when none.
template <typename Expected>
int firstMismatch (const std::vector<float>& heard, size_t from, int count, Expected expected)
{
    for (int k = 0; k < count; ++k)
        if (heard[from + (size_t)k] != expected (k))
            return k;
    return -1;
}

// Where the sound stopped after `mark`: the file, heard whole up to `mark`, goes on whole until the
// fade out, whose 256 samples weigh it by 1 down to 1/256 in even steps. Returns where the fade
// ended in `heard` and in the file (faded.second < 0 when the file was not heard so).
std::pair<size_t, juce::int64> expectFadeOut (const PulledChain& chain, const std::vector<float>& heard,
                                              size_t mark)
{
    const auto atMark = filePositionAt (chain, heard, mark);
    EXPECT_GE (atMark, 0) << "the file is heard whole before the stop";
    if (atMark < 0)
        return {mark, -1};
    // The fade's first sample weighs the file by 1: the first one that differs is the fade's second.
    const auto whole = firstMismatch (heard, mark, (int)(heard.size() - mark),
                                      [&] (int k) { return chain.fileAt (atMark + k); });
    EXPECT_GT (whole, 0) << "the file goes on whole up to the fade";
    const size_t from = mark + (size_t)std::max (whole - 1, 0);
    const auto at = atMark + (juce::int64) (from - mark);
    const auto faded = [&] (int k)
    { return chain.fileAt (at + k) * ((float)(fadeSamples - k) / (float)fadeSamples); };
    EXPECT_EQ (firstMismatch (heard, from, fadeSamples, faded), -1) << "the fade out, sample by sample";
    return {from + fadeSamples, at + fadeSamples};
}

// The fade in where the sound comes back at the file's own rate: the first 256 samples heard weigh
// the file by 1/256 up to 1, in even steps, and then the file goes on whole. Returns where in the
// file the fade began.
juce::int64 expectFadeInOfTheFile (const PulledChain& chain, const std::vector<float>& heard, size_t onset)
{
    const auto whole = filePositionAt (chain, heard, onset + fadeSamples + 64);
    EXPECT_GE (whole, 0) << "the file is heard whole after the fade";
    const auto at = whole - fadeSamples - 64;
    if (whole < 0)
        return whole;
    const auto faded = [&] (int k)
    { return chain.fileAt (at + k) * (k < fadeSamples ? (float)(k + 1) / (float)fadeSamples : 1.0f); };
    EXPECT_EQ (firstMismatch (heard, onset, fadeSamples + 1024, faded), -1)
        << "the fade in and the file after it, sample by sample";
    return at;
}

// The same where the sound comes back converted to another rate: against the tone that fits what
// follows the fade.
void expectFadeInOfTheTone (const std::vector<float>& heard, size_t onset, double deviceRate)
{
    const size_t from = onset + fadeSamples;
    const auto fit = pellmix_test::fitTone (heard.data() + from, 4096, toneHz, deviceRate);
    std::cout << "after the fade: error against the tone " << fit.errorDb << " dB, amplitude "
              << fit.amplitude << ", offset " << fit.offset << "\n";
    EXPECT_LT (fit.errorDb, -60.0);
    EXPECT_NEAR (fit.amplitude, 0.2, 0.002);
    EXPECT_NEAR (fit.offset, 0.3, 0.003);
    const double w = 2.0 * M_PI * toneHz / deviceRate;
    double largest = 0.0;
    for (int k = 0; k < fadeSamples; ++k)
    {
        const double tone = fit.offset + fit.amplitude * std::sin (w * (double)(k - fadeSamples) + fit.phase);
        largest = std::max (largest, std::abs (heard[onset + (size_t)k] - tone * (k + 1) / fadeSamples));
    }
    EXPECT_LT (largest, 0.01) << "the fade in weighs the tone by 1/256 up to 1";
}
} // namespace

TEST_P (TransportFadeConcurrency, SoundStopsAndComesBackWithFades)
{
    const auto [block, c] = GetParam();
    PulledChain chain (block);
    auto& transport = chain.transport;
    transport.setPosition (0.5);
    transport.start();
    ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.3)));
    const size_t mark = chain.count();
    c.event (chain);
    ASSERT_TRUE (chain.waitForMore ((size_t)(c.rateAfter * 0.2)));
    const auto heard = chain.recording();

    // Where the sound stopped: the end of the fade out, or the block of silence of a restart.
    size_t stopped = mark;
    juce::int64 fadedOutAt = -1;
    if (c.fadesOut)
        std::tie (stopped, fadedOutAt) = expectFadeOut (chain, heard, mark);
    else
        stopped = pellmix_test::firstSilence (heard, mark);
    const size_t onset = pellmix_test::firstSound (heard, stopped);
    ASSERT_LT (onset + 8192, heard.size()) << "the sound came back";
    const double stopDb = pellmix_test::highFrequencyPeakDb (heard, stopped - 300, stopped + 3);
    const double startDb = pellmix_test::highFrequencyPeakDb (heard, onset, onset + 1024);
    std::cout << c.name << " at blocks of " << block << ": high-frequency peak " << startDb
              << " dB where the sound comes back, " << stopDb << " dB where it stopped, silent for "
              << onset - stopped << " samples between\n";
    if (c.fadesOut)
    {
        // A step of 0.5 faded over 256 samples comes out at -54 dB; over 64 at -42 dB.
        EXPECT_LT (stopDb, -50.0) << "a click where the sound stops";
    }
    if (c.rateAfter == rate)
    {
        const auto at = expectFadeInOfTheFile (chain, heard, onset);
        if (c.samePlace)
        {
            EXPECT_TRUE (samePlaceInTheTone (at, fadedOutAt))
                << "the sound goes on where the fade out ended, not " << at - fadedOutAt << " samples on";
        }
    }
    else
    {
        expectFadeInOfTheTone (heard, onset, c.rateAfter);
    }

    // A step of 0.1 (the least this tone makes) comes out at -20 dB, one of 0.5 faded over 256
    // samples at -54 dB. How hard a fade's corner sounds depends on the tone's level there (0.1 to
    // 0.5), so on where the event fell: the fade in may be no harder than one of the tone's peak.
    const double fadeOfThePeakDb = 20.0 * std::log10 (0.5 / fadeSamples);
    EXPECT_LT (startDb, -45.0) << "a click where the sound comes back";
    EXPECT_LT (startDb, fadeOfThePeakDb + 1.0) << "the fade in is no harder than a fade of the tone's peak";
}

INSTANTIATE_TEST_SUITE_P (Events, TransportFadeConcurrency,
                          ::testing::Combine (::testing::Values (64, 128, 512),
                                              ::testing::ValuesIn (fadeCases)),
                          [] (const auto& testInfo)
                          {
                              return std::string (std::get<1> (testInfo.param).name) + "AtBlocksOf" +
                                     std::to_string (std::get<0> (testInfo.param));
                          });

// The file's own start is heard as it is: a start at its first sample has no fade.
TEST (TransportFadeAtTheStart, AStartAtTheFilesFirstSampleIsHeardUnfaded)
{
    PulledChain chain (512);
    chain.transport.start();
    ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.1)));
    const auto heard = chain.recording();
    const size_t onset = pellmix_test::firstSound (heard, 0);
    ASSERT_LT (onset + 512, heard.size());
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ (heard[onset + i], chain.fileAt ((juce::int64)i)) << "sample " << i;
}

// The device goes away while the file plays (no block comes any more, as when a JACK server
// stops), and the player pauses or stops: the transport stops at once, as no block will come to
// fade out; when the device comes back nothing is heard and the place stays as it was left, until
// Play, which is heard from there (faded in, or from the file's start as it is).
TEST (TransportWhileTheDeviceIsAway, StopsAtOnceAndIsSilentWhenTheDeviceComesBack)
{
    const struct
    {
        const char* name;
        bool toStart; // the player's Stop: back to the file's start
    } cases[] = {{"pause", false}, {"stop", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PulledChain chain (512);
        auto& transport = chain.transport;
        transport.setPosition (0.5);
        transport.start();
        ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.3)));
        ASSERT_TRUE (chain.goAway());
        const auto cutAt = transport.getNextReadPosition();

        const auto before = juce::Time::getMillisecondCounterHiRes();
        transport.stop();
        const double stopMs = juce::Time::getMillisecondCounterHiRes() - before;
        if (c.toStart)
            transport.setPosition (0.0);
        EXPECT_FALSE (transport.isPlaying());
        const auto left = transport.getNextReadPosition();

        ASSERT_TRUE (chain.comeBack());
        ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.2)));
        const auto placeWhenBack = transport.getNextReadPosition();
        const size_t playAt = chain.count();
        transport.start();
        ASSERT_TRUE (chain.waitForMore ((size_t)(rate * 0.2)));
        const auto heard = chain.recording();

        const size_t back = chain.cameBackAt();
        float peak = 0.0f;
        for (size_t i = back; i < playAt; ++i)
            peak = std::max (peak, std::abs (heard[i]));
        const size_t onset = pellmix_test::firstSound (heard, back);
        std::cout << c.name << " while the device is away: stop() took " << stopMs
                  << " ms; while paused after the "
                  << "device came back: peak " << peak << ", place moved by " << placeWhenBack - left
                  << " samples\n";
        // The framework's stop waits up to 500 times 2 ms for a block.
        EXPECT_LT (stopMs, 500.0) << "the stop waited for a block that no device will ask for";
        EXPECT_EQ (peak, 0.0f) << "sound while paused";
        EXPECT_EQ (placeWhenBack, left) << "the place left is kept";
        ASSERT_GE (onset, playAt);
        ASSERT_LT (onset + 2048, heard.size()) << "Play is heard";
        if (c.toStart)
        {
            for (size_t i = 0; i < 512; ++i)
                ASSERT_EQ (heard[onset + i], chain.fileAt ((juce::int64)i)) << "sample " << i;
        }
        else
        {
            EXPECT_EQ (expectFadeInOfTheFile (chain, heard, onset) % tonePeriod, cutAt % tonePeriod)
                << "Play goes on where the device went away";
        }
    }
}
