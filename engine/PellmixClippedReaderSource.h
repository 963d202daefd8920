#pragma once
// The player's source of a file's samples: the framework's reader source, with every sample it
// reads limited to -1..1 and every one that is not finite (NaN, an infinity) made 0. A damaged
// file can decode to any value (the MP3 decoder gives hundreds of thousands for a false frame, a
// float WAV file holds whatever was written); limited here, none of it reaches the output or the
// engine's convolvers.
//
// Threading: as juce::AudioFormatReaderSource. The player's transport reads it ahead on the
// "audio file preview" thread, so the limiting happens there and costs the audio callback nothing.
#include <juce_audio_formats/juce_audio_formats.h>

class PellmixClippedReaderSource : public juce::AudioFormatReaderSource
{
public:
    using juce::AudioFormatReaderSource::AudioFormatReaderSource;

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
};
