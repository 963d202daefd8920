#include "engine/PellmixTransportSource.h"

#include <cmath>

void PellmixTransportSource::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    // Set before the read-ahead buffer is prepared, so that it fills from the right place.
    if (preparedRate > 0.0 && newSampleRate > 0.0 && newSampleRate != preparedRate)
        setNextReadPosition ((juce::int64)std::llround (getCurrentPosition() * newSampleRate));
    preparedRate = newSampleRate;
    juce::AudioTransportSource::prepareToPlay (samplesPerBlockExpected, newSampleRate);
}
