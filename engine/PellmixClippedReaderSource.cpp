/*
 * Fills the block from the framework's reader source, then limits each written sample to -1..1 and
 * makes any non-finite sample 0.
 */
#include "engine/PellmixClippedReaderSource.h"

#include <cmath>

void PellmixClippedReaderSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    juce::AudioFormatReaderSource::getNextAudioBlock (info);
    for (int c = 0; c < info.buffer->getNumChannels(); ++c)
    {
        // Only the requested range of each channel is rewritten; samples outside it stay as the
        // caller left them.
        float* samples = info.buffer->getWritePointer (c, info.startSample);
        for (int i = 0; i < info.numSamples; ++i)
            samples[i] = std::isfinite (samples[i]) ? juce::jlimit (-1.0f, 1.0f, samples[i]) : 0.0f;
    }
}
