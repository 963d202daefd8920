#include "engine/PellmixTransportSource.h"

#include <algorithm>
#include <cmath>

void PellmixTransportSource::start()
{
    // A fade still under way (or waiting for sound) from an earlier start belongs to that start.
    if (!isPlaying())
        request = getNextReadPosition() > 0 ? fadeRequested : noFadeRequested;
    juce::AudioTransportSource::start();
}

void PellmixTransportSource::prepareToPlay (int samplesPerBlockExpected, double deviceRate)
{
    // Set before the read-ahead buffer is prepared, so that it fills from the right place.
    if (preparedRate > 0.0 && deviceRate > 0.0 && deviceRate != preparedRate)
        setNextReadPosition ((juce::int64)std::llround (getCurrentPosition() * deviceRate));
    preparedRate = deviceRate;
    juce::AudioTransportSource::prepareToPlay (samplesPerBlockExpected, deviceRate);
    longestSilence = (int)(deviceRate * longestSilenceBeforeFadeSeconds);
    // The device starts (again) while the transport plays: the sound comes back from silence.
    if (isPlaying())
        request = fadeRequested;
}

void PellmixTransportSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    juce::AudioTransportSource::getNextAudioBlock (info);
    switch (request.exchange (noRequest))
    {
        case fadeRequested:
            fadeLeft = fadeLength;
            silenceLeft = longestSilence.load();
            break;
        case noFadeRequested:
            fadeLeft = 0;
            break;
        default:
            break;
    }
    if (fadeLeft > 0)
        fadeIn (info);
}

void PellmixTransportSource::fadeIn (const juce::AudioSourceChannelInfo& info) noexcept
{
    auto& buffer = *info.buffer;
    const int channels = buffer.getNumChannels();
    int from = 0;
    if (fadeLeft == fadeLength)
    {
        // Not begun: it begins at the first sample of any channel that is not silence.
        from = info.numSamples;
        for (int c = 0; c < channels; ++c)
        {
            const float* samples = buffer.getReadPointer (c, info.startSample);
            for (int i = 0; i < from; ++i)
                if (samples[i] != 0.0f)
                    from = i;
        }
        if (from == info.numSamples)
        {
            silenceLeft -= info.numSamples;
            if (silenceLeft <= 0)
                fadeLeft = 0;
            return;
        }
    }

    const int n = std::min (fadeLeft, info.numSamples - from);
    const int done = fadeLength - fadeLeft;
    for (int c = 0; c < channels; ++c)
    {
        float* samples = buffer.getWritePointer (c, info.startSample + from);
        for (int i = 0; i < n; ++i)
            samples[i] *= (float)(done + i + 1) / (float)fadeLength;
    }
    fadeLeft -= n;
}
