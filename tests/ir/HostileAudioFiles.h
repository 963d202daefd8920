#pragma once
// Audio files that readers must refuse at once, with what each is and why it is refused: things
// that are not regular files (a named pipe with no writer, a folder, a link to /dev/zero), a 2 GiB
// sparse file, headers that lie (channel counts of -32768 and 65535, no whole frame; 38-byte AIFF
// files of a lone COMM chunk declaring 0 bits per sample or 2^31 - 1 frames; a 12-bit WAV, which
// the framework reads as silence) and the fuzz seeds whose chunks declare gigabytes (a "cue "
// chunk of 1.9 GB, an RF64 "bext" chunk of 4 GB), and for the player two fake MP3 files, 200 KB
// of random bytes with and without an ID3v2 tag before them, in which the MP3 decoder finds
// false frame headers and decodes samples in the hundreds of thousands.
// Shared by the IR slot and player tests; each file is described by a stamp so that a test can
// check that reading left it as it was. Also the pieces of MP3 files for the tests that play
// them: a file written by sox, an ID3v2 tag, and a cut in the middle of a frame.
#include "IrTestSupport.h"
#include "engine/PellmixAudioOpener.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hostile_audio
{
using Refusal = PellmixAudioOpener::Refusal;

struct Case
{
    std::string name;
    Refusal why;
};

using ir_test::readBytes;
using ir_test::writeBytes;

inline std::string seed (const std::string& name)
{
    return std::string (PELLMIX_SOURCE_DIR) + "/fuzz/audio/seeds/" + name;
}

// Appends the low `bytes` bytes of `value`, little-endian.
inline void putLE (std::vector<uint8_t>& b, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back ((uint8_t)(value >> (8 * i)));
}

// A PCM WAV file (format tag `format`: 1 integer, 3 float) whose data chunk holds `frames` frames
// of `channels` channels of `bits` bits, as the framework counts them (channels * bits / 8 bytes a
// frame, at least one).
inline std::vector<uint8_t> pcmWav (int frames, int channels = 1, uint32_t rate = 44100, int bits = 16,
                                    int format = 1)
{
    const uint32_t frameBytes = (uint32_t)(channels * bits / 8);
    const uint32_t dataBytes = (uint32_t)frames * std::max (frameBytes, 1u);
    std::vector<uint8_t> b{'R', 'I', 'F', 'F'};
    putLE (b, 36 + dataBytes + (dataBytes & 1), 4);
    b.insert (b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLE (b, 16, 4);
    putLE (b, (uint64_t)format, 2);
    putLE (b, (uint64_t)channels, 2);
    putLE (b, rate, 4);
    putLE (b, (uint64_t)rate * frameBytes, 4);
    putLE (b, frameBytes, 2);
    putLE (b, (uint64_t)bits, 2);
    b.insert (b.end(), {'d', 'a', 't', 'a'});
    putLE (b, dataBytes, 4);
    for (uint32_t i = 0; i < dataBytes; ++i)
        b.push_back ((uint8_t)(i * 37));
    if ((dataBytes & 1) != 0)
        b.push_back (0);
    return b;
}

// `n` bytes of noise, the same for the same seed.
inline std::vector<uint8_t> randomBytes (size_t n, uint32_t seed)
{
    std::mt19937 generator (seed);
    std::vector<uint8_t> bytes (n);
    for (auto& b : bytes)
        b = (uint8_t)generator();
    return bytes;
}

// An ID3v2 tag of the given major version (3 or 4) with one title frame and `padding` zero bytes
// after it, and with the footer that version 4 allows when `footer` is set.
inline std::vector<uint8_t> id3v2Tag (int version, bool footer = false, int padding = 0)
{
    const std::vector<uint8_t> frame{'T', 'I', 'T', '2', 0, 0, 0, 6, 0, 0, 0, 't', 'i', 't', 'l', 'e'};
    const auto size = (uint32_t)(frame.size() + (size_t)padding);
    // The tag's header ("ID3") or footer ("3DI"): version, revision, flags and the syncsafe size.
    const auto headerOrFooter = [&] (const char* id)
    {
        return std::array<uint8_t, 10>{(uint8_t)id[0],
                                       (uint8_t)id[1],
                                       (uint8_t)id[2],
                                       (uint8_t)version,
                                       0,
                                       (uint8_t)(footer ? 0x10 : 0),
                                       (uint8_t)((size >> 21) & 0x7f),
                                       (uint8_t)((size >> 14) & 0x7f),
                                       (uint8_t)((size >> 7) & 0x7f),
                                       (uint8_t)(size & 0x7f)};
    };
    // Written in place: GCC 12 at -O3 takes range inserts into a small vector that grows for
    // reads past its end (-Warray-bounds, -Wstringop-overread).
    std::vector<uint8_t> tag (10 + size + (footer ? 10 : 0), 0);
    const auto header = headerOrFooter ("ID3");
    std::copy (header.begin(), header.end(), tag.begin());
    std::copy (frame.begin(), frame.end(), tag.begin() + 10);
    if (footer)
    {
        const auto end = headerOrFooter ("3DI");
        std::copy (end.begin(), end.end(), tag.end() - 10);
    }
    return tag;
}

// An MP3 file written by sox: a 440 Hz sine of peak 0.5, `options` before the output file (its
// encoding: "-C", "-4.2" for a VBR file, "-t", "mp2" for layer II).
inline std::vector<uint8_t> soxMp3 (const pellmix_test::TempDir& dir, int rate, int channels,
                                    const std::string& length, std::vector<std::string> options = {})
{
    const auto path = dir.child ("sox-output.mp3");
    std::vector<std::string> argv{"sox", "-n", "-r", std::to_string (rate), "-c", std::to_string (channels)};
    argv.insert (argv.end(), options.begin(), options.end());
    argv.insert (argv.end(), {path, "synth", length, "sine", "440", "vol", "0.5"});
    const auto result = pellmix_test::run (argv);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    auto bytes = readBytes (path);
    std::remove (path.c_str());
    return bytes;
}

// The MP3 file cut 100 bytes into the frame that begins in its middle (found by its first
// frame's header, the padding bit aside).
inline std::vector<uint8_t> cutInAFrame (std::vector<uint8_t> mp3)
{
    const auto header = [&mp3] (size_t at)
    { return mp3[at] == mp3[0] && mp3[at + 1] == mp3[1] && (mp3[at + 2] | 2) == (mp3[2] | 2); };
    size_t at = mp3.size() / 2;
    while (at + 4 < mp3.size() && !header (at))
        ++at;
    EXPECT_LT (at + 100, mp3.size()) << "no frame in the second half";
    mp3.resize (std::min (at + 100, mp3.size()));
    return mp3;
}

// Makes the hostile files in `dir`. With `forPlayer`, also those that only the player's formats
// take by their extension (MP3).
inline std::vector<Case> make (const pellmix_test::TempDir& dir, bool forPlayer)
{
    std::vector<Case> cases{
        {"fifo.wav", Refusal::notRegular},
        {"folder.wav", Refusal::notRegular},
        {"zero.wav", Refusal::notRegular},
        {"sparse-2GiB.wav", Refusal::notAudio},
        {"lying-channels.aiff", Refusal::badChannels},
        {"lying-channels.wav", Refusal::badChannels},
        {"no-frames.wav", Refusal::noAudio},
        {"rf64-bext-4GB.wav", Refusal::damaged},
        {"cue-chunk-1.9GB.wav", Refusal::damaged},
        {"zero-bits.aiff", Refusal::damaged},
        {"2G-frames.aiff", Refusal::damaged},
        {"12-bit.wav", Refusal::damaged},
    };
    if (forPlayer)
    {
        cases.push_back ({"text.mp3", Refusal::notAudio});
        cases.push_back ({"sparse-2GiB.mp3", Refusal::notAudio});
        cases.push_back ({"random-200KB.mp3", Refusal::notAudio});
        // The tag marks the file as MP3, whose audio then does not decode.
        cases.push_back ({"id3-then-random.mp3", Refusal::damaged});
    }

    const auto at = [&dir] (const char* name) { return dir.child (name); };
    EXPECT_EQ (::mkfifo (at ("fifo.wav").c_str(), 0644), 0);
    EXPECT_EQ (::mkdir (at ("folder.wav").c_str(), 0755), 0);
    EXPECT_EQ (::symlink ("/dev/zero", at ("zero.wav").c_str()), 0);
    for (const char* sparse : {"sparse-2GiB.wav", "sparse-2GiB.mp3"})
    {
        writeBytes (at (sparse), {});
        EXPECT_EQ (::truncate (at (sparse).c_str(), 2LL << 30), 0);
    }
    const auto copySeed = [&at] (const char* name, const char* seedName)
    {
        const auto bytes = readBytes (seed (seedName));
        EXPECT_FALSE (bytes.empty()) << seedName;
        writeBytes (at (name), bytes);
    };
    copySeed ("lying-channels.aiff", "regression-lying-channels.aiff");
    copySeed ("lying-channels.wav", "regression-lying-channels.wav");
    copySeed ("rf64-bext-4GB.wav", "regression-rf64-bext-4GB.wav");
    copySeed ("cue-chunk-1.9GB.wav", "regression-cue-chunk-1.9GB.wav");
    copySeed ("zero-bits.aiff", "regression-aiff-zero-bits.aiff");
    copySeed ("2G-frames.aiff", "regression-aiff-2G-frames.aiff");
    copySeed ("12-bit.wav", "regression-wav-12-bit.wav");
    writeBytes (at ("no-frames.wav"), pcmWav (0));
    const std::string text = "This is not audio.\n";
    writeBytes (at ("text.mp3"), std::vector<uint8_t> (text.begin(), text.end()));
    const auto noise = randomBytes (200 * 1024, 29);
    writeBytes (at ("random-200KB.mp3"), noise);
    auto tagged = id3v2Tag (3, false, 1000);
    tagged.insert (tagged.end(), noise.begin(), noise.end());
    writeBytes (at ("id3-then-random.mp3"), tagged);
    return cases;
}

// This process's address space in KiB.
inline long processSizeKb()
{
    long sizeKb = 0;
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmSize:", 0) == 0)
            sizeKb = std::stol (line.substr (7));
    return sizeKb;
}

// Limits this process's address space to 1 GiB above its size while it lives, so that a reader
// that allocates what a lying header declares (gigabytes) fails at once instead of taking the
// machine's memory.
class ScopedAddressSpaceLimit
{
public:
    ScopedAddressSpaceLimit()
    {
        ::getrlimit (RLIMIT_AS, &previous);
        const rlim_t limit = (rlim_t)(processSizeKb() + (1L << 20)) * 1024;
        rlimit bounded{limit, previous.rlim_max};
        ::setrlimit (RLIMIT_AS, &bounded);
    }
    ~ScopedAddressSpaceLimit() { ::setrlimit (RLIMIT_AS, &previous); }

private:
    rlimit previous{};
};

// Runs `body` in a child process under an address-space limit of 1 GiB above this process's size
// and with a 20-second alarm, so that a reader that allocates what a header declares, or blocks,
// ends the child instead of the test. Returns the child's exit status (0 to 255), or -N when
// signal N ended it (SIGALRM: it hung; SIGSEGV, SIGABRT: an allocation failed under the limit).
template <typename Body>
int runBounded (Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const ScopedAddressSpaceLimit limit;
        ::alarm (20);
        ::_exit (body());
    }
    int result = 0;
    if (pid < 0 || ::waitpid (pid, &result, 0) != pid)
        return -1000;
    return WIFEXITED (result) ? WEXITSTATUS (result) : -WTERMSIG (result);
}

// What a path is, as lstat and (for a small regular file) its bytes tell.
struct Stamp
{
    mode_t mode = 0;
    off_t size = 0;
    long mtimeNs = 0;
    std::vector<uint8_t> bytes;

    explicit Stamp (const std::string& path)
    {
        struct stat info
        {
        };
        if (::lstat (path.c_str(), &info) != 0)
            return;
        mode = info.st_mode;
        size = info.st_size;
        mtimeNs = info.st_mtim.tv_sec * 1000000000L + info.st_mtim.tv_nsec;
        if (S_ISREG (info.st_mode) && info.st_size < (1 << 20))
            bytes = readBytes (path);
    }
    bool operator== (const Stamp& o) const
    {
        return mode == o.mode && size == o.size && mtimeNs == o.mtimeNs && bytes == o.bytes;
    }
};
} // namespace hostile_audio
