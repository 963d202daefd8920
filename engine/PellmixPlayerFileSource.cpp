/*
 * Plays a decoded audio file at the device's rate, with every position counted in device samples.
 * Decoded clamps each sample and zeroes samples that are not finite; the converter resamples it by
 * fileRate / deviceRate, or is bypassed when that ratio is 1. A new position or rate only sets
 * startConversion, and the next block seeks the file to position × ratio and flushes the
 * converter.
 */
#include "engine/PellmixPlayerFileSource.h"

#include <cmath>

namespace
{
// As many channels as the transport's own converter would take.
constexpr int maxChannels = 16;
} // namespace

// The reader source is told to delete the reader along with itself.
PellmixPlayerFileSource::Decoded::Decoded (juce::AudioFormatReader* reader)
    : file (reader, true)
{
}

void PellmixPlayerFileSource::Decoded::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    file.getNextAudioBlock (info);
    for (int c = 0; c < info.buffer->getNumChannels(); ++c)
    {
        float* samples = info.buffer->getWritePointer (c, info.startSample);
        for (int i = 0; i < info.numSamples; ++i)
            samples[i] =
                std::isfinite (samples[i]) ? juce::jlimit (-sampleBound, sampleBound, samples[i]) : 0.0f;
    }
}

PellmixPlayerFileSource::PellmixPlayerFileSource (juce::AudioFormatReader* reader, double countingRate)
    : decoded (reader)
    , converter (&decoded, false, maxChannels)
    , fileRate (reader->sampleRate)
{
    if (countingRate > 0.0 && fileRate > 0.0)
    {
        deviceRate = countingRate;
        ratio = fileRate / deviceRate;
    }
}

void PellmixPlayerFileSource::prepareToPlay (int samplesPerBlockExpected, double newDeviceRate)
{
    // position holds device samples, so it goes to file samples with the old ratio and back with
    // the new one: 48000 samples at a 44.1 kHz file on a 48 kHz device are 44100 file samples, and
    // stay 44100 at a new 44.1 kHz device rate.
    const double filePosition = (double)position * ratio;
    deviceRate = newDeviceRate > 0.0 && fileRate > 0.0 ? newDeviceRate : 0.0;
    ratio = deviceRate > 0.0 ? fileRate / deviceRate : 1.0;
    position = (juce::int64)std::llround (filePosition / ratio);
    converter.setResamplingRatio (ratio);
    converter.prepareToPlay (samplesPerBlockExpected, newDeviceRate);
    startConversion = true;
}

void PellmixPlayerFileSource::releaseResources()
{
    converter.releaseResources();
}

void PellmixPlayerFileSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (startConversion)
    {
        decoded.file.setNextReadPosition ((juce::int64)std::llround ((double)position * ratio));
        // Flushing drops the samples the converter buffered before the seek.
        converter.flushBuffers();
        startConversion = false;
    }
    if (ratio == 1.0)
        decoded.getNextAudioBlock (info);
    else
        converter.getNextAudioBlock (info);
    position += info.numSamples;
}

void PellmixPlayerFileSource::setNextReadPosition (juce::int64 newPosition)
{
    // The reader ahead sets the position it wants before each chunk: the one delivered so far
    // continues the conversion.
    if (newPosition != position)
    {
        position = newPosition;
        startConversion = true;
    }
}

juce::int64 PellmixPlayerFileSource::getNextReadPosition() const
{
    const auto p = position;
    const auto length = getTotalLength();
    // Only the reported position wraps when looping; position itself keeps counting.
    return isLooping() && length > 0 ? p % length : p;
}

juce::int64 PellmixPlayerFileSource::getTotalLength() const
{
    // Every device sample that the file's samples reach, the last one's included.
    const auto fileLength = decoded.file.getTotalLength();
    // For example, 44100 file samples at 44.1 kHz on a 48 kHz device give 48000, and any fraction
    // rounds up.
    return deviceRate > 0.0 ? (juce::int64)std::ceil ((double)fileLength * deviceRate / fileRate)
                            : fileLength;
}

bool PellmixPlayerFileSource::isLooping() const
{
    return decoded.file.isLooping();
}

void PellmixPlayerFileSource::setLooping (bool shouldLoop)
{
    decoded.file.setLooping (shouldLoop);
}
