#pragma once
// The player's transport: the framework's, whose position in seconds survives a device that
// starts again at another rate. The player's file source counts in samples at the device's rate
// (it converts the file's rate itself), and so does the read-ahead buffer in front of it, which
// keeps its count when the rate changes: 4 s at 96 kHz would become 8.7 s at 44.1 kHz, past the
// end of a 6 s file. On such a change the count is set again from the seconds reached.
//
// Threading: as juce::AudioTransportSource. prepareToPlay runs while the device calls no audio
// callback (the device's start); the framework's lock guards the position it reads and sets.
#include <juce_audio_devices/juce_audio_devices.h>

class PellmixTransportSource : public juce::AudioTransportSource
{
public:
    void prepareToPlay (int samplesPerBlockExpected, double newSampleRate) override;

private:
    double preparedRate = 0.0; // of the last prepareToPlay; 0 before the first
};
