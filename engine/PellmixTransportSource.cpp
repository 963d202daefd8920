#include "engine/PellmixTransportSource.h"

#include <algorithm>
#include <cmath>

bool PellmixTransportSource::isPlaying() const noexcept
{
    // The framework's flag falls at the file's end.
    return playing.load() && juce::AudioTransportSource::isPlaying();
}

void PellmixTransportSource::start()
{
    // A fade still under way (or waiting for sound) from an earlier start belongs to that start.
    if (isPlaying())
        return;
    request = getNextReadPosition() > 0 ? fadeInRequested : noFadeRequested;
    playing = true;
    // The framework's transport runs on under a stop of ours; it stops itself at the file's end.
    if (juce::AudioTransportSource::isPlaying())
        sendChangeMessage();
    else
        juce::AudioTransportSource::start();
}

void PellmixTransportSource::stop()
{
    if (!playing.exchange (false) || !juce::AudioTransportSource::isPlaying())
        return;
    // With no device running, or one that has not taken the last request (no block came since),
    // no block will fade out: silent at once.
    bool faded = false;
    if (deviceRuns.load() && request.load() == noRequest)
    {
        fadedOut = false;
        request = fadeOutRequested;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)stopWaitMs;
        while (!fadedOut.load() && deviceRuns.load() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);
        faded = fadedOut.load();
    }
    if (!faded)
        request = silenceRequested;
    sendChangeMessage();
}

void PellmixTransportSource::prepareToPlay (int samplesPerBlockExpected, double deviceRate)
{
    // Set before the read-ahead buffer is prepared, so that it fills from the right place.
    const double lastRate = preparedRate.load();
    if (lastRate > 0.0 && deviceRate > 0.0 && deviceRate != lastRate)
        setNextReadPosition ((juce::int64)std::llround (getCurrentPosition() * deviceRate));
    preparedRate = deviceRate;
    juce::AudioTransportSource::prepareToPlay (samplesPerBlockExpected, deviceRate);
    longestSilence = (int)(deviceRate * longestSilenceBeforeFadeSeconds);
    // The device starts (again): what plays comes back from silence, and what does not stays silent.
    request = isPlaying() ? fadeInRequested : silenceRequested;
    deviceRuns = true;
}

void PellmixTransportSource::releaseResources()
{
    deviceRuns = false;
    juce::AudioTransportSource::releaseResources();
}

void PellmixTransportSource::takeRequest() noexcept
{
    switch (request.exchange (noRequest))
    {
        case fadeInRequested:
            sounding = true;
            fadeInLeft = fadeLength;
            fadeOutLeft = 0;
            silenceLeft = longestSilence.load();
            break;
        case noFadeRequested:
            sounding = true;
            fadeInLeft = 0;
            fadeOutLeft = 0;
            break;
        case fadeOutRequested:
            if (sounding)
                fadeOutLeft = fadeLength;
            else
                becomeSilent();
            break;
        case silenceRequested:
            becomeSilent();
            break;
        default:
            break;
    }
}

void PellmixTransportSource::becomeSilent() noexcept
{
    sounding = false;
    fadeInLeft = fadeOutLeft = 0;
    fadedOut = true;
}

void PellmixTransportSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    takeRequest();
    if (!sounding || !juce::AudioTransportSource::isPlaying())
    {
        // Stopped, or past the file's end: the file is read no further. The framework's transport
        // still renders a block of no samples, which reads nothing and keeps its volume current,
        // as it does while stopped (its next block would ramp from the volume of its last one).
        if (fadeOutLeft > 0)
            becomeSilent();
        juce::AudioTransportSource::getNextAudioBlock (
            juce::AudioSourceChannelInfo (info.buffer, info.startSample, 0));
        info.clearActiveBufferRegion();
        return;
    }

    // The fade out's last block reads no more of the file than the fade takes, so that a start
    // goes on where the sound stopped.
    const int n = fadeOutLeft > 0 ? std::min (fadeOutLeft, info.numSamples) : info.numSamples;
    const juce::AudioSourceChannelInfo part (info.buffer, info.startSample, n);
    juce::AudioTransportSource::getNextAudioBlock (part);
    if (fadeInLeft > 0)
        fadeIn (part);
    if (fadeOutLeft > 0)
    {
        fadeOut (part);
        if (n < info.numSamples)
            info.buffer->clear (info.startSample + n, info.numSamples - n);
    }
}

void PellmixTransportSource::fadeIn (const juce::AudioSourceChannelInfo& info) noexcept
{
    auto& buffer = *info.buffer;
    const int channels = buffer.getNumChannels();
    int from = 0;
    if (fadeInLeft == fadeLength)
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
                fadeInLeft = 0;
            return;
        }
    }

    const int n = std::min (fadeInLeft, info.numSamples - from);
    const int done = fadeLength - fadeInLeft;
    for (int c = 0; c < channels; ++c)
    {
        float* samples = buffer.getWritePointer (c, info.startSample + from);
        for (int i = 0; i < n; ++i)
            samples[i] *= (float)(done + i + 1) / (float)fadeLength;
    }
    fadeInLeft -= n;
}

void PellmixTransportSource::fadeOut (const juce::AudioSourceChannelInfo& info) noexcept
{
    auto& buffer = *info.buffer;
    const int done = fadeLength - fadeOutLeft;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer (c, info.startSample);
        for (int i = 0; i < info.numSamples; ++i)
            samples[i] *= (float)(fadeLength - done - i) / (float)fadeLength;
    }
    fadeOutLeft -= info.numSamples;
    if (fadeOutLeft <= 0)
        becomeSilent();
}
