#pragma once
// The player's source of a file's samples: the framework's reader source, converted to the
// device's rate, with every sample limited to -1..1 and every one that is not finite (NaN, an
// infinity) made 0. A damaged file can decode to any value (the MP3 decoder gives hundreds of
// thousands for a false frame, a float WAV file holds whatever was written), and the rate
// converter's low-pass overshoots full-scale noise by up to 6 dB; limited after both, none of it
// reaches the output or the engine's convolvers.
//
// Positions and lengths are in samples at the device's rate (that of the last prepareToPlay, the
// file's own before it), so the transport that plays this source converts nothing itself.
//
// Threading: as any juce::PositionableAudioSource, one thread at a time. The player's transport
// reads it ahead on the "audio file preview" thread (its buffering source), so decoding, rate
// conversion and limiting happen there and cost the audio callback nothing; the buffering source
// stops reading before it prepares or releases this one.
#include <juce_audio_formats/juce_audio_formats.h>

class PellmixPlayerFileSource : public juce::PositionableAudioSource
{
public:
    // Takes the reader, and deletes it with itself.
    explicit PellmixPlayerFileSource (juce::AudioFormatReader* reader);

    void prepareToPlay (int samplesPerBlockExpected, double deviceRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool shouldLoop) override;

private:
    juce::AudioFormatReaderSource file;
    juce::ResamplingAudioSource converter;
    const double fileRate;
    double ratio = 1.0; // file samples per device sample
};
