#include "engine/PellmixMp3Probe.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
using PellmixMp3Probe::Result;

constexpr int chainLength = 4;
constexpr int shortestChain = 2;
// How far past the tag the framework's decoder looks for its first header.
constexpr int decoderSearch = 32768;
// The longest frame: MPEG-2.5 layer II at 160 kbit/s and 8000 Hz, padded.
constexpr int longestFrame = 2881;
constexpr int id3v1Length = 128;

struct Header
{
    int version = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;   // 1, 2 or 3
    int rateIndex = 0;
    int length = 0; // bytes of the frame, its header included
};

juce::uint32 wordAt (const juce::uint8* p)
{
    return ((juce::uint32)p[0] << 24) | ((juce::uint32)p[1] << 16) | ((juce::uint32)p[2] << 8) | p[3];
}

// The framework decoder's own test of a header, looser than the standard's: it takes the reserved
// version as MPEG-2.5 and the free-format bit rate.
bool decoderTakes (juce::uint32 h)
{
    return (h & 0xffe00000) == 0xffe00000 && ((h >> 17) & 3) != 0 && ((h >> 12) & 15) != 15 &&
           ((h >> 10) & 3) != 3 && (h & 3) != 2;
}

// The fields of a valid header and its frame's length; none for a reserved version, layer, bit
// rate, sample rate or emphasis, or the free-format bit rate.
std::optional<Header> parse (juce::uint32 h)
{
    // Bit rates in kbit/s by [MPEG-1 or not][layer - 1][index].
    static constexpr int kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static constexpr int rates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

    Header header;
    header.version = (int)((h >> 19) & 3);
    const int bitrateIndex = (int)((h >> 12) & 15);
    if (!decoderTakes (h) || header.version == 1 || bitrateIndex == 0)
        return std::nullopt;
    header.layer = 4 - (int)((h >> 17) & 3);
    header.rateIndex = (int)((h >> 10) & 3);
    const bool mpeg1 = header.version == 3;
    const int bitrate = 1000 * kbps[mpeg1 ? 0 : 1][header.layer - 1][bitrateIndex];
    const int rate = rates[header.version][header.rateIndex];
    const int padding = (int)((h >> 9) & 1);
    if (header.layer == 1)
        header.length = (12 * bitrate / rate + padding) * 4;
    else
        header.length = (header.layer == 3 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
    return header;
}

// Where the framework's decoder starts looking for audio after a leading ID3v2 tag: past its 10
// header bytes and the syncsafe size (a version 4 tag's footer, which can hold no sync word, is
// then scanned over like any other byte). The tag is recognised as the decoder does (which checks
// the revision byte, not the version); none when there is no such tag.
std::optional<juce::int64> afterTag (juce::InputStream& in)
{
    juce::uint8 tag[10] = {};
    if (in.read (tag, 10) != 10 || std::memcmp (tag, "ID3", 3) != 0 || tag[4] == 0xff ||
        ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
        return std::nullopt;
    const juce::int64 size = ((juce::int64)tag[6] << 21) | (tag[7] << 14) | (tag[8] << 7) | tag[9];
    return 10 + size;
}
} // namespace

namespace PellmixMp3Probe
{
Result probe (juce::InputStream& in)
{
    const auto fileSize = in.getTotalLength();
    in.setPosition (0);
    const auto tagEnd = afterTag (in);
    const juce::int64 start = tagEnd.value_or (0);

    // The decoder's search window and room for the chain after it.
    const auto wanted =
        std::clamp<juce::int64> (fileSize - start, 0, decoderSearch + chainLength * longestFrame);
    std::vector<juce::uint8> bytes ((size_t)wanted);
    int got = 0;
    if (wanted > 0 && in.setPosition (start))
        got = std::max (0, in.read (bytes.data(), (int)wanted));
    in.setPosition (0);
    const bool holdsFileEnd = start + got >= fileSize;

    // The header the decoder starts at: it reads up to the byte decoderSearch past where it began.
    int at = 0;
    const int searchEnd = std::min (got, decoderSearch + 1);
    while (at + 4 <= searchEnd && !decoderTakes (wordAt (&bytes[(size_t)at])))
        ++at;
    const bool found = at + 4 <= searchEnd;
    const Result broken = tagEnd.has_value() || (found && at == 0) ? Result::damaged : Result::notMpeg;
    if (!found)
        return broken;

    std::optional<Header> first;
    for (int chained = 0; chained < chainLength; ++chained)
    {
        const auto fromEnd = fileSize - start - at;
        if (at + 4 > got || (fromEnd == id3v1Length && std::memcmp (&bytes[(size_t)at], "TAG", 3) == 0))
            return holdsFileEnd && chained >= shortestChain ? Result::frames : broken;
        const auto header = parse (wordAt (&bytes[(size_t)at]));
        if (!header || (first && (header->version != first->version || header->layer != first->layer ||
                                  header->rateIndex != first->rateIndex)))
            return broken;
        if (!first)
            first = header;
        at += header->length;
    }
    return Result::frames;
}
} // namespace PellmixMp3Probe
