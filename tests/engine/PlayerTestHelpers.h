#pragma once
// Pieces of the playback-callback tests: a device that only reports a rate and a block size, a
// two-channel source with a different known signal in each channel, a signal on a transport, and
// the player's whole chain of a file driven block by block.
#include "EngineTestHelpers.h"
#include "engine/PellmixAudioSourcePlayer.h"
#include "engine/PellmixPlayerFileSource.h"
#include "engine/PellmixTransportSource.h"

namespace engine_test
{
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (double r, int block)
        : juce::AudioIODevice ("fake", "fake")
        , rate (r)
        , blockSize (block)
    {
    }
    juce::StringArray getOutputChannelNames() override { return {"1", "2", "3", "4"}; }
    juce::StringArray getInputChannelNames() override { return {"1", "2"}; }
    juce::Array<double> getAvailableSampleRates() override { return {rate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {blockSize}; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 15; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate;
    int blockSize;
};

// Left channel: signal (t, 1), right channel: signal (t, 2), t counting from the first block.
class TwoChannelSource : public juce::AudioSource
{
public:
    static float signal (juce::int64 t, int channel)
    {
        return channel == 1 ? 0.5f * std::sin (0.01f * (float)t) : 0.3f * std::cos (0.037f * (float)t) + 0.1f;
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
        {
            float* d = info.buffer->getWritePointer (ch, info.startSample);
            for (int i = 0; i < info.numSamples; ++i)
                d[i] = ch < 2 ? signal (position + i, ch + 1) : 0.0f;
        }
        position += info.numSamples;
    }

    juce::int64 position = 0;
};

// The configuration fields the player reads.
struct Routing
{
    std::atomic<bool> processingEnabled{true};
    std::atomic<int> mainAudioOut{0};
    std::atomic<int> playingChannel{0};
};
// A mono signal on both channels of a transport, as the player plays a file: the source to give
// a PellmixAudioSourcePlayer. Played once, or round and round when `looping`.
struct TransportedSignal
{
    TransportedSignal (const std::vector<float>& samples, bool looping)
        : buffer (2, (int)samples.size())
        , memory (buffer, false, looping)
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, samples.data(), (int)samples.size());
        transport.setSource (&memory);
    }

    juce::AudioBuffer<float> buffer;
    juce::MemoryAudioSource memory;
    juce::AudioTransportSource transport;
};

// A float file of two channels in memory that repeats `values`: it notes how far its latest read
// went, and counts the reads made on any thread but the read-ahead's.
class ValuesReader : public juce::AudioFormatReader
{
public:
    ValuesReader (std::vector<float> v, juce::int64 length, double rate)
        : juce::AudioFormatReader (nullptr, "values")
        , values (std::move (v))
    {
        sampleRate = rate;
        numChannels = 2;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = length;
    }

    float at (juce::int64 position) const { return values[(size_t)position % values.size()]; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        auto* thread = juce::Thread::getCurrentThread();
        if (thread == nullptr || thread->getThreadName() != "audio file preview")
            ++readsElsewhere;
        for (int c = 0; c < numDestChannels; ++c)
            if (auto* d = reinterpret_cast<float*> (destChannels[c]))
                for (int i = 0; i < numSamples; ++i)
                    d[startOffsetInDestBuffer + i] = at (startSampleInFile + i);
        lastReadEnd = startSampleInFile + numSamples;
        return true;
    }

    const std::vector<float> values;
    std::atomic<int> readsElsewhere{0};
    std::atomic<juce::int64> lastReadEnd{0};
};

// The player's chain of a file, as the player builds it: the file source, read ahead on an "audio
// file preview" thread by a buffering source of 32768 samples, the transport, and the callback
// (no IR, processing off: output 0 carries the file's left channel at the transport's gain) on a
// device that the test drives block by block. The buffering source is the one the transport
// would make for itself, made here so that the test can wait for it before each block, as no
// device would: what is heard then never depends on the machine's load.
struct FileChain
{
    // Takes the reader.
    FileChain (juce::AudioFormatReader* reader, double deviceRate, int blockSize = 512, bool looping = false)
        : source (reader)
        , block (blockSize)
    {
        source.setLooping (looping);
        routing.processingEnabled = false;
        readAhead.startThread();
        transport.setSource (&buffering);
        player.setSource (&transport);
        startDevice (deviceRate);
        transport.start();
    }

    ~FileChain()
    {
        player.audioDeviceStopped();
        transport.setSource (nullptr);
        player.setSource (nullptr);
    }

    void startDevice (double deviceRate)
    {
        rate = deviceRate;
        FakeDevice device (deviceRate, block);
        player.audioDeviceAboutToStart (&device);
    }

    // The device stops and starts again at another rate, as when its settings change.
    void restartDevice (double deviceRate)
    {
        player.audioDeviceStopped();
        startDevice (deviceRate);
    }

    // The next `count` samples (whole blocks) of output 0, each block once the read-ahead holds it.
    std::vector<float> play (int count)
    {
        std::vector<float> heard, out0 ((size_t)block), out1 ((size_t)block);
        float* outs[] = {out0.data(), out1.data()};
        juce::AudioBuffer<float> probe (2, block);
        for (int done = 0; done < count; done += block)
        {
            EXPECT_TRUE (buffering.waitForNextAudioBlockReady (juce::AudioSourceChannelInfo (probe), 20000))
                << "the read-ahead holds the next block";
            player.audioDeviceIOCallbackWithContext (nullptr, 0, outs, 2, block, {});
            heard.insert (heard.end(), out0.begin(), out0.end());
        }
        return heard;
    }

    // Plays blocks until the transport reports the file's end.
    std::vector<float> playToTheEnd()
    {
        std::vector<float> heard;
        for (int guard = 0; !transport.hasStreamFinished() && guard < 100000; ++guard)
        {
            const auto part = play (block);
            heard.insert (heard.end(), part.begin(), part.end());
        }
        return heard;
    }

    juce::TimeSliceThread readAhead{"audio file preview"};
    PellmixPlayerFileSource source;
    juce::BufferingAudioSource buffering{&source, readAhead, false, 32768, 16};
    PellmixTransportSource transport;
    EngineWithFiles files;
    Routing routing;
    PellmixAudioSourcePlayer player{files.engine, routing.processingEnabled, routing.mainAudioOut,
                                    routing.playingChannel};
    const int block;
    double rate = 0.0;
};

} // namespace engine_test
