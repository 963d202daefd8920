#pragma once
// Checks the start of an MP3 file before the framework's decoder reads it. That decoder skips a
// leading ID3v2 tag, takes the first four bytes within 32 KiB that look like a frame header as the
// start of the audio, and decodes whatever follows: in random bytes it finds such false headers
// and returns samples in the hundreds of thousands. A file is taken only when the header the
// decoder starts at begins a chain of frames, as careful decoders check before they trust a
// header: 4 valid headers, each where the previous frame's length puts it, all of the same MPEG
// version, layer and sample rate (the bit rate and channel mode may change from frame to frame).
// A valid header has none of the reserved values and no free-format bit rate (whose frames have
// no length to check). A random 32-bit word is such a header about once in 7,000, and one that
// also lies where the previous frame ends and matches it about once in 200,000, so 4 in a row
// come by chance about once in 10^16 files; every encoder's file chains from its first frame.
// A file too short for 4 frames (LAME writes 2 for a single sample, a layer II encoder 1 for up
// to 1152 samples) is taken when its frames begin where its audio does (after nothing but zero
// bytes) and end where it does: at the file's end or at the tags that follow MP3 audio (ID3v1,
// APE, Lyrics3), or, when at least 2 headers chain, with the last frame cut by the file's end or
// followed by zero padding (before any such tags).
//
// At most the tag's header, 32 KiB plus 4 frames of the file and, for a short file, its trailing
// tags' headers and footers (5 KiB for a Lyrics3 version 1 tag) are read, whatever its size.
//
// Threading: no shared state; any thread but the audio thread (it allocates and reads the file).
#include <juce_core/juce_core.h>

namespace PellmixMp3Probe
{
enum class Result
{
    frames,  // the decoder's first header begins a chain of frames
    damaged, // the file marks itself as MPEG audio (a leading ID3v2 tag, or a frame header where
             // its audio begins) but its frames do not chain
    notMpeg  // nothing in it marks it as MPEG audio
};

// Probes `in` from its start, and leaves it at its start.
Result probe (juce::InputStream& in);
} // namespace PellmixMp3Probe
