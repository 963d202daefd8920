#include "engine/PellmixMp3Probe.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
using PellmixMp3Probe::Result;

constexpr int chainLength = 4;
// How far past the tag the framework's decoder looks for its first header.
constexpr int decoderSearch = 32768;
// The longest frame: MPEG-2.5 layer II at 160 kbit/s and 8000 Hz, padded.
constexpr int longestFrame = 2881;
constexpr int id3v1Length = 128;
constexpr int apeFooterLength = 32;
// A Lyrics3 tag ends in "LYRICS200" after 6 digits (version 2) or in "LYRICSEND" (version 1).
constexpr int lyrics3EndLength = 15;
// A version 1 Lyrics3 tag: "LYRICSBEGIN", at most 5100 bytes of lyrics, "LYRICSEND".
constexpr juce::int64 lyrics3v1Longest = 11 + 5100 + 9;
// ID3v1, APE and Lyrics3, in any order.
constexpr int mostTrailingTags = 3;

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

bool sameStream (const Header& a, const Header& b)
{
    return a.version == b.version && a.layer == b.layer && a.rateIndex == b.rateIndex;
}

// A leading ID3v2 tag, recognised as the framework's decoder does (by the revision byte, not the
// version). The decoder starts looking for audio at its `end`, past its 10 header bytes and the
// syncsafe size; a version 4 tag may have a `footer` of 10 bytes after that, which the decoder
// scans over like any other bytes (it holds no sync word).
struct LeadingTag
{
    juce::int64 end = 0;
    int footer = 0;
};

std::optional<LeadingTag> leadingTag (juce::InputStream& in)
{
    juce::uint8 tag[10] = {};
    if (in.read (tag, 10) != 10 || std::memcmp (tag, "ID3", 3) != 0 || tag[4] == 0xff ||
        ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
        return std::nullopt;
    const juce::int64 size = ((juce::int64)tag[6] << 21) | (tag[7] << 14) | (tag[8] << 7) | tag[9];
    return LeadingTag{10 + size, tag[3] == 4 && (tag[5] & 0x10) != 0 ? 10 : 0};
}

// The `n` bytes of `in` from `position`; none when they cannot all be read.
std::string bytesAt (juce::InputStream& in, juce::int64 position, juce::int64 n)
{
    std::string bytes;
    if (position >= 0 && n > 0 && in.setPosition (position))
    {
        bytes.resize ((size_t)n);
        if (in.read (bytes.data(), (int)n) != (int)n)
            bytes.clear();
    }
    return bytes;
}

bool startsWith (const std::string& bytes, const char* prefix)
{
    return bytes.rfind (prefix, 0) == 0;
}

// The length of the tag that ends at `end`, of those that follow the audio of MP3 files: an ID3v1
// tag (at the file's end only), an APE tag (found by its footer; version 1, or 2 with or without
// its header) or a Lyrics3 tag (version 2 found by the length before its end mark, version 1 by
// its begin mark at most 5100 bytes of lyrics back). 0 when none ends there, or when it would
// begin before `from`.
juce::int64 tagEndingAt (juce::InputStream& in, juce::int64 from, juce::int64 end, bool atFileEnd)
{
    const auto room = end - from;
    const auto last = [&] (juce::int64 n) { return n <= room ? bytesAt (in, end - n, n) : std::string(); };
    if (atFileEnd && startsWith (last (id3v1Length), "TAG"))
        return id3v1Length;
    const auto ape = last (apeFooterLength);
    if (startsWith (ape, "APETAGEX"))
    {
        // Its size counts the items and this footer; bit 31 of the flags marks a header before them.
        const auto* footer = reinterpret_cast<const juce::uint8*> (ape.data());
        const auto length = (juce::int64)juce::ByteOrder::littleEndianInt (footer + 12) +
                            ((footer[23] & 0x80) != 0 ? apeFooterLength : 0);
        return length >= apeFooterLength && length <= room ? length : 0;
    }
    const auto mark = last (lyrics3EndLength);
    if (mark.size() != lyrics3EndLength)
        return 0;
    if (mark.compare (6, 9, "LYRICS200") == 0 &&
        std::all_of (mark.begin(), mark.begin() + 6, [] (char c) { return std::isdigit ((unsigned char)c); }))
    {
        // The digits count the tag from its begin mark up to them.
        const auto length = std::stoll (mark.substr (0, 6)) + lyrics3EndLength;
        return length <= room && startsWith (bytesAt (in, end - length, 11), "LYRICSBEGIN") ? length : 0;
    }
    if (mark.compare (6, 9, "LYRICSEND") == 0)
    {
        const auto lyrics = last (std::min (room, lyrics3v1Longest));
        const auto begin = lyrics.rfind ("LYRICSBEGIN");
        return begin == std::string::npos ? 0 : (juce::int64) (lyrics.size() - begin);
    }
    return 0;
}

// Where the audio of a file of `fileSize` bytes ends: before the tags at its end, each found where
// the one after it begins, none of them before `from`.
juce::int64 audioEnd (juce::InputStream& in, juce::int64 from, juce::int64 fileSize)
{
    auto end = fileSize;
    for (int tags = 0; tags < mostTrailingTags; ++tags)
    {
        const auto length = tagEndingAt (in, from, end, end == fileSize);
        if (length == 0)
            break;
        end -= length;
    }
    return end;
}

bool allZero (const std::vector<juce::uint8>& bytes, juce::int64 from, juce::int64 to)
{
    return std::all_of (bytes.begin() + from, bytes.begin() + to, [] (juce::uint8 b) { return b == 0; });
}

Result probeFromStart (juce::InputStream& in)
{
    const auto fileSize = in.getTotalLength();
    const auto tag = leadingTag (in);
    const juce::int64 start = tag ? tag->end : 0;

    // The decoder's search window and room for the chain after it.
    const auto wanted =
        std::clamp<juce::int64> (fileSize - start, 0, decoderSearch + chainLength * longestFrame);
    std::vector<juce::uint8> bytes ((size_t)wanted);
    int got = 0;
    if (wanted > 0 && in.setPosition (start))
        got = std::max (0, in.read (bytes.data(), (int)wanted));

    // The header the decoder starts at: it reads up to the byte decoderSearch past where it began.
    int at = 0;
    const int searchEnd = std::min (got, decoderSearch + 1);
    while (at + 4 <= searchEnd && !decoderTakes (wordAt (&bytes[(size_t)at])))
        ++at;
    const bool found = at + 4 <= searchEnd;
    const Result broken = tag.has_value() || (found && at == 0) ? Result::damaged : Result::notMpeg;
    if (!found)
        return broken;

    const int first = at;
    int chained = 0;
    std::optional<Header> firstHeader;
    for (; chained < chainLength && at + 4 <= got; ++chained)
    {
        const auto header = parse (wordAt (&bytes[(size_t)at]));
        if (!header || (firstHeader && !sameStream (*header, *firstHeader)))
            break;
        firstHeader = firstHeader.value_or (*header);
        at += header->length;
    }
    if (chained == chainLength)
        return Result::frames;

    // A shorter chain is taken when it begins where the audio does (after nothing but zero bytes)
    // and ends where the audio does: at the file's end or at the tags after the audio, or, when 2
    // or more headers chain, cut by the file's end or followed by zero padding. A lone frame
    // before padding would be noise that ends in zeros about once in 10,000 such files (a header
    // at its start whose frame covers the noise).
    const int audioBegins = tag ? tag->footer : 0;
    if (chained == 0 || first < audioBegins || !allZero (bytes, audioBegins, first))
        return broken;
    const auto rest = fileSize - start;
    if (at == rest || (at + 4 > rest && chained >= 2))
        return Result::frames;
    const auto tail = audioEnd (in, start + at, fileSize) - start;
    const bool padded = chained >= 2 && at < tail && tail <= got && allZero (bytes, at, tail);
    return at == tail || padded ? Result::frames : broken;
}
} // namespace

namespace PellmixMp3Probe
{
Result probe (juce::InputStream& in)
{
    in.setPosition (0);
    const auto result = probeFromStart (in);
    in.setPosition (0);
    return result;
}
} // namespace PellmixMp3Probe
