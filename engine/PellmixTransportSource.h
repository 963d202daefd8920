#pragma once
// The player's transport: the framework's AudioTransportSource, whose stop fades the sound out
// over 256 samples, with the matching fade in where the sound comes back in the middle of a file:
// a start away from the file's first sample (a resume after a pause, a seek, a jump back to a
// loop's start) and the device starting again while it plays. A start at the file's first sample
// is heard as the file begins, unfaded.
//
// The fade is the stop's fade out turned round: the stop weighs the 256 samples after it by 1
// down to 1/256 in even steps, the fade in weighs the first 256 it lets through by 1/256 up to 1.
// It begins at the first sample that is not silence: after a seek the read-ahead may hand on
// silence until it has read from the new place, and sound that came after that at full amplitude
// would be a click just the same. Silence that lasts longer than half a second after the start is
// the file's own, and the fade is dropped.
//
// Its position in seconds also survives a device that starts again at another rate. The player's
// file source counts in samples at the device's rate (it converts the file's rate itself), and so
// does the read-ahead buffer in front of it, which keeps its count when the rate changes: 4 s at
// 96 kHz would become 8.7 s at 44.1 kHz, past the end of a 6 s file. On such a change the count is
// set again from the seconds reached.
//
// Threading: start() and prepareToPlay() hand their request (fade in, or none) to the audio
// thread through an atomic; prepareToPlay() runs while the device calls no audio callback (the
// device's start); getNextAudioBlock() runs on the audio thread and, besides the framework's own
// rendering (which takes the transport's lock), allocates nothing and waits for nothing. Everything else is
// the framework's.
#include "engine/PellmixRealtime.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

class PellmixTransportSource : public juce::AudioTransportSource
{
public:
    static constexpr int fadeLength = 256;
    static constexpr double longestSilenceBeforeFadeSeconds = 0.5;

    // Starts playing (hides the framework's start(), which is not virtual: the player calls it on
    // this type); fades in unless it starts at the file's first sample.
    void start();

    void prepareToPlay (int samplesPerBlockExpected, double deviceRate) override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    // Fades in the block from where the fade stands; returns when it is done.
    void fadeIn (const juce::AudioSourceChannelInfo& info) noexcept PELLMIX_NONBLOCKING;

    enum Request
    {
        noRequest,
        fadeRequested,
        noFadeRequested
    };
    std::atomic<int> request{noRequest};
    std::atomic<int> longestSilence{0}; // samples at the prepared rate
    // Audio thread only: samples of the fade still to come (0: none under way), and of silence
    // still allowed before it begins.
    int fadeLeft = 0;
    int silenceLeft = 0;
    double preparedRate = 0.0; // of the last prepareToPlay; 0 before the first
};
