// The playback callback in process: routing of the chosen file channel to a channel or pair,
// processing on and off, silence elsewhere, and blocks larger than prepared; and the player's
// file source, which converts a file to the device's rate and bounds what it decodes, with the
// limit to full scale after the volume.
#include "PlayerTestHelpers.h"
#include "support/ToneFit.h"

#include <gtest/gtest.h>

#include <limits>

using namespace engine_test;

namespace
{
constexpr double deviceRate = 96000.0; // no resampling: the blended impulse plays as a gain
constexpr float processedGain = 0.459375f;

// The expected content of one output: processed chosen channel, dry chosen channel or silence.
enum class Expect
{
    processed,
    dry,
    silent
};

struct PlayerRig
{
    EngineWithFiles files;
    Routing routing;
    TwoChannelSource source;
    PellmixAudioSourcePlayer player{files.engine, routing.processingEnabled, routing.mainAudioOut,
                                    routing.playingChannel};

    explicit PlayerRig (int block, bool withIr = true)
    {
        if (withIr)
        {
            files.load (0, impulse (8, 0));
            files.engine.blend (nullptr, false, false);
        }
        player.setSource (&source);
        FakeDevice device (deviceRate, block);
        player.audioDeviceAboutToStart (&device);
    }

    ~PlayerRig() { player.setSource (nullptr); }

    // One device block over numOutputs outputs (filled with garbage first).
    std::vector<std::vector<float>> callback (int numOutputs, int n)
    {
        std::vector<std::vector<float>> outs ((size_t)numOutputs, std::vector<float> ((size_t)n, 42.0f));
        std::vector<float*> pointers;
        for (auto& o : outs)
            pointers.push_back (o.data());
        std::vector<float> in0 ((size_t)n, 0.25f), in1 ((size_t)n, -0.25f);
        const float* ins[] = {in0.data(), in1.data()};
        player.audioDeviceIOCallbackWithContext (ins, 2, pointers.data(), numOutputs, n, {});
        return outs;
    }
};
} // namespace

TEST (PlayerRouting, ChannelsPairsProcessingAndSilence)
{
    struct Case
    {
        const char* name;
        int mainOut, playing, numOutputs;
        bool processing;
        int heard;                   // file channel heard: 1 left, 2 right
        std::vector<Expect> outputs; // per output
    };
    const auto P = Expect::processed, D = Expect::dry, S = Expect::silent;
    const Case cases[] = {
        {"single channel 2, left", 2, 1, 4, true, 1, {S, S, P, S}},
        {"mono plays the left channel", 3, 0, 4, true, 1, {S, S, S, P}},
        {"pair 1/2", 101, 0, 4, true, 1, {S, P, P, S}},
        {"right channel on output 0", 0, 2, 4, true, 2, {P, S, S, S}},
        {"right channel on output 1, in place", 1, 2, 4, true, 2, {S, P, S, S}},
        {"processing off", 0, 0, 4, false, 1, {D, S, S, S}},
        {"processing off on pair 0/1, right", 100, 2, 4, false, 2, {D, D, S, S}},
        {"pair 2/3 is the last pair", 102, 1, 4, true, 1, {S, S, P, P}},
        {"99 names nothing", 99, 0, 4, true, 1, {S, S, S, S}},
        {"no channel 4", 4, 0, 4, true, 1, {S, S, S, S}},
        {"no pair 3/4", 103, 0, 4, true, 1, {S, S, S, S}},
        {"none", -1, 0, 4, true, 1, {S, S, S, S}},
        {"right on a one-output device uses output 0", 0, 2, 1, true, 1, {P}},
        {"no pair on a one-output device", 100, 0, 1, true, 1, {S}},
        {"no outputs", 0, 0, 0, true, 1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlayerRig rig (256);
        rig.routing.mainAudioOut = c.mainOut;
        rig.routing.playingChannel = c.playing;
        rig.routing.processingEnabled = c.processing;
        const auto outs = rig.callback (c.numOutputs, 256);
        ASSERT_EQ (outs.size(), c.outputs.size());
        for (size_t o = 0; o < outs.size(); ++o)
            for (int i = 0; i < 256; ++i)
            {
                const float x = TwoChannelSource::signal (i, c.heard);
                const float expected = c.outputs[o] == P ? x * processedGain : c.outputs[o] == D ? x : 0.0f;
                ASSERT_NEAR (outs[o][(size_t)i], expected, 1e-6) << "output " << o << ", sample " << i;
            }
        // The engine runs whenever the selection names an output, processing on or off.
        const bool routed =
            std::any_of (c.outputs.begin(), c.outputs.end(), [&] (Expect e) { return e != S; });
        EXPECT_EQ (
            rig.files.engine.getChangeTime (PellmixEngine::outputSpectrum, 0, false).toMilliseconds() != 0,
            routed);
    }
}

// Blocks larger than the device's block size at start are processed in pieces; the stream of
// the pair stays one continuous processed signal.
TEST (PlayerRouting, BlocksLargerThanPreparedAreProcessedInPieces)
{
    PlayerRig rig (128);
    rig.routing.mainAudioOut = 100;
    std::vector<float> left, right;
    for (int n : {128, 1000, 77, 300})
    {
        const auto outs = rig.callback (3, n);
        left.insert (left.end(), outs[0].begin(), outs[0].end());
        right.insert (right.end(), outs[1].begin(), outs[1].end());
        for (float v : outs[2])
            ASSERT_EQ (v, 0.0f);
    }
    ASSERT_EQ (left.size(), 1505u);
    EXPECT_EQ (left, right);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR (left[i], TwoChannelSource::signal ((juce::int64)i, 1) * processedGain, 1e-6) << i;
}

// Without any IR the engine passes the dry signal whatever the processing switch says.
TEST (PlayerRouting, NoIrPlaysDry)
{
    PlayerRig rig (64, false);
    const auto outs = rig.callback (2, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (outs[0][(size_t)i], TwoChannelSource::signal (i, 1), 1e-7);
}

// Processing switched on or off between two blocks: the next block ramps from the signal that
// was heard to the other (the engine runs in every block, so both exist), on every routing and
// over the whole block when it is processed in pieces; the block after it is wholly the new one.
TEST (PlayerRouting, ProcessingSwitchIsRampedOverOneBlock)
{
    struct Case
    {
        const char* name;
        int mainOut, playing, numOutputs, n;
        std::vector<int> heardOn; // outputs that carry the chosen channel
    };
    const Case cases[] = {
        {"in place on output 0", 0, 0, 2, 128, {0}},
        {"copied to output 2", 2, 1, 4, 128, {2}},
        {"the right channel on pair 1/2", 101, 2, 4, 128, {1, 2}},
        {"a block larger than prepared", 0, 0, 2, 300, {0}},
    };
    for (const auto& c : cases)
        for (bool on : {false, true})
        {
            SCOPED_TRACE (testing::Message() << c.name << (on ? ", switched on" : ", switched off"));
            PlayerRig rig (128);
            rig.routing.mainAudioOut = c.mainOut;
            rig.routing.playingChannel = c.playing;
            rig.routing.processingEnabled = !on;
            const int channel = c.playing == 2 ? 2 : 1;
            const auto level = [&] (bool processed) { return processed ? processedGain : 1.0f; };

            for (int k = 0; k < 3; ++k)
            {
                if (k == 1)
                    rig.routing.processingEnabled = on;
                const auto outs = rig.callback (c.numOutputs, c.n);
                for (int o : c.heardOn)
                    for (int i = 0; i < c.n; ++i)
                    {
                        const float x = TwoChannelSource::signal (k * c.n + i, channel);
                        const float w = (float)i / (float)(c.n - 1);
                        const float expected = k == 0   ? x * level (!on)
                                               : k == 2 ? x * level (on)
                                                        : x * (level (!on) * (1.0f - w) + level (on) * w);
                        ASSERT_NEAR (outs[(size_t)o][(size_t)i], expected, 1e-6)
                            << "block " << k << ", output " << o << ", sample " << i;
                    }
            }
        }
}

namespace
{
// Plays `values` (repeated, on two channels, as a file at `fileRate`) through the player's chain
// at deviceRate with the transport's gain at `gain`. Returns output 0 from its second block on
// (the transport's gain ramps in over the first); `readsElsewhere` counts the file reads made on
// any thread but the read-ahead's.
std::vector<float> playAsAFile (const std::vector<float>& values, double fileRate, int blocks, float gain,
                                int& readsElsewhere)
{
    constexpr int block = 512;
    const int length = (int)std::ceil ((blocks + 1) * block * fileRate / deviceRate) + 64;
    auto* reader = new ValuesReader (values, length, fileRate);
    FileChain chain (reader, deviceRate, block);
    chain.transport.setGain (gain);
    chain.play (block);
    const auto heard = chain.play (blocks * block);
    readsElsewhere = reader->readsElsewhere.load();
    return heard;
}
} // namespace

// What the player takes from a file whose decoder returns any value (a false MP3 frame, a float
// WAV file): samples that are not finite become 0 and garbage far beyond full scale is held to a
// bound no real file reaches, while real values, a hot float file's overs among them, pass
// unchanged to the volume. At a low volume each is heard as it left the source. All of it is read
// on the read-ahead thread.
TEST (PlayerFileSource, DamagedValuesAreBoundedAndRealOnesPassToTheVolume)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float bound = PellmixPlayerFileSource::sampleBound;
    const struct
    {
        float read, passed;
    } table[] = {
        {0.5f, 0.5f},
        {-0.25f, -0.25f},
        {1.0f, 1.0f},
        {-1.0f, -1.0f},
        {1.5f, 1.5f},
        {-1.5f, -1.5f},
        {6.0f, 6.0f},
        {48000.0f, bound},
        {7e8f, bound},
        {-7e8f, -bound},
        {inf, 0.0f},
        {-inf, 0.0f},
        {1e-40f, 1e-40f}, // a denormal passes unchanged
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {-0.0f, 0.0f},
    };
    std::vector<float> values;
    for (const auto& row : table)
        values.push_back (row.read);

    const float gain = 1.0f / 64.0f; // -36 dB: the bound itself is heard below full scale
    int readsElsewhere = -1;
    const auto heard = playAsAFile (values, deviceRate, 8, gain, readsElsewhere);
    EXPECT_LE (bound * gain, 1.0f);
    for (size_t i = 0; i < heard.size(); ++i)
    {
        const auto& row = table[(i + 512) % std::size (table)];
        ASSERT_FLOAT_EQ (heard[i], row.passed * gain) << "sample " << i << " read as " << row.read;
    }
    EXPECT_EQ (readsElsewhere, 0) << "the file is read on the read-ahead thread only";
}

// A file at another rate than the device: the converter's low-pass overshoots full-scale noise (by
// up to 6 dB), and none of that is heard beyond full scale, the output being limited last.
TEST (PlayerFileSource, AFileAtAnotherRateStaysWithinFullScaleAfterItsConversion)
{
    const auto random = pellmix_test::noise (4096, 11);
    std::vector<float> values;
    for (float v : random)
        values.push_back (v < 0.0f ? -1.0f : 1.0f); // noise with every sample at full scale
    for (const double fileRate : {44100.0, 48000.0, 192000.0, 22050.0})
    {
        SCOPED_TRACE (testing::Message() << fileRate << " Hz file on a " << deviceRate << " Hz device");
        int readsElsewhere = -1;
        const auto heard = playAsAFile (values, fileRate, 16, 1.0f, readsElsewhere);
        float peak = 0.0f;
        for (float v : heard)
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::abs (v));
        }
        EXPECT_LE (peak, 1.0f);
        EXPECT_GT (peak, 0.9f) << "the file is heard";
        EXPECT_EQ (readsElsewhere, 0) << "the file is read and converted on the read-ahead thread only";
    }
}

// A float file whose peaks reach 1.5 (+3.5 dB) is heard as it is at a volume that takes it below
// full scale, at the device's rate or another; at a volume that takes it beyond, the output is
// limited to full scale.
TEST (PlayerFileSource, AHotFloatFileIsLimitedOnlyAfterTheVolume)
{
    const struct
    {
        const char* name;
        double fileRate;
        float gainDb, peak; // the peak heard
    } cases[] = {
        {"-12 dB at the device's rate", deviceRate, -12.0f, 1.5f * juce::Decibels::decibelsToGain (-12.0f)},
        {"-12 dB at 44.1 kHz", 44100.0, -12.0f, 1.5f * juce::Decibels::decibelsToGain (-12.0f)},
        {"+6 dB at the device's rate", deviceRate, 6.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto tone = pellmix_test::sine ((int)c.fileRate, 440.0, c.fileRate, 1.5f);
        int readsElsewhere = -1;
        const auto heard =
            playAsAFile (tone, c.fileRate, 64, juce::Decibels::decibelsToGain (c.gainDb), readsElsewhere);
        float peak = 0.0f;
        for (float v : heard)
            peak = std::max (peak, std::abs (v));
        EXPECT_NEAR (peak, c.peak, 0.01f * c.peak);
        EXPECT_LE (peak, 1.0f);
        if (c.peak < 1.0f)
        {
            const auto fit = pellmix_test::fitTone (heard.data(), heard.size(), 440.0, deviceRate);
            std::cout << c.name << ": peak " << peak << ", error against the tone " << fit.errorDb << " dB\n";
            EXPECT_LT (fit.errorDb, -60.0) << "a clean tone, not one clipped";
        }
    }
}
