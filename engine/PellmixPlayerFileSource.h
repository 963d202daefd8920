#pragma once
// The player's source of a file's samples: the framework's reader source, converted to the
// device's rate. Every decoded sample that is not finite (NaN, an infinity) is made 0 and every
// other one held within +-sampleBound, a level no real file reaches: a damaged file can decode to
// any value (the MP3 decoder gives hundreds of thousands for a false frame), and none of that
// reaches the converter's filters, the output or the engine's convolvers. A hot float file (peaks
// beyond full scale) passes unchanged; the limit to -1..1 is the callback's, after the volume.
//
// Positions and lengths are in samples at the device's rate: that of the last prepareToPlay, and
// before it the rate the source is made with (the transport's last device rate, the file's own
// when none ran yet), so that the transport that plays this source converts nothing itself, and a
// file opened while the device is away has the length it will have when the device is back. The
// position is what this source has delivered: reading on from there continues one conversion, so
// a reader ahead (the transport's buffering source, which compares positions before each chunk)
// gets one continuous signal across its chunks and the file's end. A move to another position
// starts a new conversion there, as does every prepareToPlay; a new device rate keeps the place
// in the file.
//
// Threading: as any juce::PositionableAudioSource, one thread at a time. The player's transport
// reads it ahead on the "audio file preview" thread (its buffering source), so decoding and rate
// conversion happen there and cost the audio callback nothing; the buffering source stops reading
// before it prepares or releases this one.
#include <juce_audio_formats/juce_audio_formats.h>

class PellmixPlayerFileSource : public juce::PositionableAudioSource
{
public:
    // +24 dB over full scale.
    static constexpr float sampleBound = 16.0f;

    // Takes the reader, and deletes it with itself. Counts at `countingRate` until prepared (the
    // file's rate when 0).
    explicit PellmixPlayerFileSource (juce::AudioFormatReader* reader, double countingRate = 0.0);

    void prepareToPlay (int samplesPerBlockExpected, double deviceRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool shouldLoop) override;

private:
    // The file's samples, bounded as above.
    class Decoded : public juce::AudioSource
    {
    public:
        explicit Decoded (juce::AudioFormatReader* reader);
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

        juce::AudioFormatReaderSource file;
    };

    Decoded decoded;
    juce::ResamplingAudioSource converter;
    const double fileRate;
    double deviceRate = 0.0;     // counted in; 0: file samples
    double ratio = 1.0;          // file samples per device sample
    juce::int64 position = 0;    // the next device sample to deliver
    bool startConversion = true; // the next block starts a conversion at `position`
};
