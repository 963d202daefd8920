#pragma once
// The player's transport: the framework's AudioTransportSource (the read-ahead buffer, the volume,
// positions and lengths), with its own start and stop, so that the sound always stops and comes
// back through fades of 256 samples, whatever the device's block size:
// - stop() (a pause, a stop, the stop half of a seek) fades the sound out over the next 256
//   samples, across as many blocks as that takes, weighing them by 1 down to 1/256 in even steps,
//   and keeps the place where the fade ended: the file is read no further until a start;
// - a start away from the file's first sample (a resume after a pause, a seek, a jump back to a
//   loop's start) and the device starting again while it plays fade the sound in, weighing the
//   first 256 samples let through by 1/256 up to 1. A start at the file's first sample is heard
//   as the file begins, unfaded.
// The fade in begins at the first sample that is not silence: after a seek the read-ahead may hand
// on silence until it has read from the new place, and sound that came after that at full
// amplitude would be a click just the same. Silence that lasts longer than half a second after
// the start is the file's own, and the fade is dropped.
//
// While no device runs (released, and not prepared since) no block will come to fade out, and a
// stop stops at once; what it stopped stays silent when the device comes back. The framework's own
// stop is never used (it renders one more block, faded over at most that block, even when the
// device comes back long after, and waits up to a second for a block that no device asks for):
// the framework's transport stays started under a stop of this one, which no longer asks it for
// the file's samples, and stops only by itself at the file's end.
//
// Its position in seconds also survives a device that starts again at another rate. The player's
// file source counts in samples at the device's rate (it converts the file's rate itself), and so
// does the read-ahead buffer in front of it, which keeps its count when the rate changes: 4 s at
// 96 kHz would become 8.7 s at 44.1 kHz, past the end of a 6 s file. On such a change the count is
// set again from the seconds reached.
//
// Threading: start() and stop() belong to the thread that controls the transport (the player's
// message thread); isPlaying() reads atomics, on any thread. The three hide the framework's, which
// are not virtual, so the player calls them on this type. start() and prepareToPlay() hand their
// request (fade in, none, silence) to the audio thread through an atomic; stop() hands it the fade
// out and waits until the audio thread has played it (at most stopWaitMs, as the framework's stop
// waits for its block), unless no device runs or the audio thread has not taken the last request
// (no block came since). prepareToPlay() and releaseResources() run while the device calls no
// audio callback. getNextAudioBlock() runs on the audio thread and, besides the framework's own
// rendering (which takes the transport's lock), allocates nothing and waits for nothing.
// Everything else is the framework's.
#include "engine/PellmixRealtime.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

class PellmixTransportSource : public juce::AudioTransportSource
{
public:
    static constexpr int fadeLength = 256;
    static constexpr double longestSilenceBeforeFadeSeconds = 0.5;
    static constexpr int stopWaitMs = 1000;

    // Starts playing; fades in unless it starts at the file's first sample.
    void start();
    // Fades out and stops, keeping the place where the fade ended.
    void stop();
    // Started, and neither stopped nor at the end of the file since.
    bool isPlaying() const noexcept;

    // The device rate of the last prepareToPlay; 0 before the first.
    double getPreparedRate() const noexcept { return preparedRate.load(); }

    void prepareToPlay (int samplesPerBlockExpected, double deviceRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    enum Request
    {
        noRequest,
        fadeInRequested,
        noFadeRequested,
        fadeOutRequested,
        silenceRequested
    };
    void takeRequest() noexcept PELLMIX_NONBLOCKING;
    // Fades in the block from where the fade stands.
    void fadeIn (const juce::AudioSourceChannelInfo& info) noexcept PELLMIX_NONBLOCKING;
    // Fades out the block from where the fade stands; the block holds no more than the fade's rest.
    void fadeOut (const juce::AudioSourceChannelInfo& info) noexcept PELLMIX_NONBLOCKING;
    void becomeSilent() noexcept PELLMIX_NONBLOCKING;

    std::atomic<bool> playing{false}; // started and not stopped (the framework's flag tells the end)
    std::atomic<int> request{noRequest};
    std::atomic<bool> fadedOut{true}; // the audio thread is silent since the last fade out asked
    std::atomic<bool> deviceRuns{false};
    std::atomic<int> longestSilence{0}; // samples at the prepared rate
    std::atomic<double> preparedRate{0.0};
    // Audio thread only: whether the file is heard, samples of the fade in and of the fade out
    // still to come (0: none under way), and of silence still allowed before the fade in begins.
    bool sounding = false;
    int fadeInLeft = 0;
    int fadeOutLeft = 0;
    int silenceLeft = 0;
};
