#include "engine/PellmixPlayerFileSource.h"

#include <cmath>

namespace
{
// As many channels as the transport's own converter would take.
constexpr int maxChannels = 16;
} // namespace

PellmixPlayerFileSource::PellmixPlayerFileSource (juce::AudioFormatReader* reader)
    : file (reader, true)
    , converter (&file, false, maxChannels)
    , fileRate (reader->sampleRate)
{
}

void PellmixPlayerFileSource::prepareToPlay (int samplesPerBlockExpected, double deviceRate)
{
    ratio = deviceRate > 0.0 && fileRate > 0.0 ? fileRate / deviceRate : 1.0;
    converter.setResamplingRatio (ratio);
    converter.prepareToPlay (samplesPerBlockExpected, deviceRate);
}

void PellmixPlayerFileSource::releaseResources()
{
    converter.releaseResources();
}

void PellmixPlayerFileSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (ratio == 1.0)
        file.getNextAudioBlock (info);
    else
        converter.getNextAudioBlock (info);

    for (int c = 0; c < info.buffer->getNumChannels(); ++c)
    {
        float* samples = info.buffer->getWritePointer (c, info.startSample);
        for (int i = 0; i < info.numSamples; ++i)
            samples[i] = std::isfinite (samples[i]) ? juce::jlimit (-1.0f, 1.0f, samples[i]) : 0.0f;
    }
}

void PellmixPlayerFileSource::setNextReadPosition (juce::int64 newPosition)
{
    file.setNextReadPosition ((juce::int64) ((double)newPosition * ratio));
    converter.flushBuffers();
}

juce::int64 PellmixPlayerFileSource::getNextReadPosition() const
{
    return (juce::int64) ((double)file.getNextReadPosition() / ratio);
}

juce::int64 PellmixPlayerFileSource::getTotalLength() const
{
    return (juce::int64) ((double)file.getTotalLength() / ratio);
}

bool PellmixPlayerFileSource::isLooping() const
{
    return file.isLooping();
}

void PellmixPlayerFileSource::setLooping (bool shouldLoop)
{
    file.setLooping (shouldLoop);
}
