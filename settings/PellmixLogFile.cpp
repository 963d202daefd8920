#include "settings/PellmixLogFile.h"

#include "settings/PellmixStoredFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr off_t chunkBytes = 1 << 16;

// The log opened for reading, without blocking on whatever the path names.
struct Descriptor
{
    explicit Descriptor (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    const int fd;
};

// Reads `n` bytes at `at`; false when fewer could be read.
bool readAt (int fd, char* out, off_t at, off_t n)
{
    while (n > 0)
    {
        const auto got = ::pread (fd, out, (size_t)n, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        at += got;
        n -= got;
    }
    return true;
}

// The stretches of the file that hold data, in order; the holes between them read as NUL bytes.
// The whole file when the file system cannot tell.
std::vector<std::pair<off_t, off_t>> dataStretches (int fd, off_t size)
{
    std::vector<std::pair<off_t, off_t>> stretches;
    for (off_t at = 0; at < size;)
    {
        const off_t data = ::lseek (fd, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole to the end
        if (data < 0)
            return {{0, size}};
        const off_t hole = ::lseek (fd, data, SEEK_HOLE);
        const off_t end = hole <= data ? size : std::min (hole, size);
        stretches.emplace_back (data, end);
        at = end;
    }
    return stretches;
}

// The end of the last byte that is not NUL: 0 when there is none, -1 when the file could not be
// read. Reads backwards, from the last stretch of data.
off_t endOfText (int fd, off_t size)
{
    std::vector<char> buffer ((size_t)chunkBytes);
    const auto stretches = dataStretches (fd, size);
    for (auto s = stretches.rbegin(); s != stretches.rend(); ++s)
        for (off_t end = s->second; end > s->first;)
        {
            const off_t begin = std::max (s->first, end - chunkBytes);
            if (!readAt (fd, buffer.data(), begin, end - begin))
                return -1;
            for (off_t i = end - begin; i > 0; --i)
                if (buffer[(size_t)i - 1] != 0)
                    return begin + i;
            end = begin;
        }
    return 0;
}

// The log could not be cut: it is kept aside (or, failing that, removed) and a new one started.
juce::String startAfresh (const juce::File& file, juce::int64 kept, const juce::String& reason)
{
    const auto what = "The log could not be cut to its last whole lines within " + juce::String (kept) +
                      " bytes (" + reason + ")";
    bool gone = false;
    const auto aside = PellmixStoredFile::keepAside (file, gone);
    if (aside != juce::File())
        return what + ": it was kept as " + aside.getFileName().quoted() + " and a new log was started.";
    if (gone)
        return {}; // another copy of the program moved it and started the log afresh
    if (file.deleteFile())
        return what + " nor kept aside: it was removed and a new log was started.";
    return what + ", kept aside or removed: it goes on from where it was.";
}
} // namespace

namespace PellmixLogFile
{
juce::String cut (const juce::File& file, juce::int64 cap)
{
    const off_t limit = (off_t)std::max<juce::int64> (1, cap - startRoom);
    std::vector<char> bytes; // the last `limit` bytes of text, and the byte before them
    bool fromStart = false;  // bytes[0] is the file's first byte
    bool nulTail = false;    // NUL bytes follow the text
    {
        const Descriptor log (file);
        struct stat info
        {
        };
        if (log.fd < 0 || ::fstat (log.fd, &info) != 0 || !S_ISREG (info.st_mode) || info.st_size <= limit)
            return {};

        const off_t end = endOfText (log.fd, info.st_size);
        if (end < 0)
            return startAfresh (file, limit, "it could not be read");
        if (end == 0)
        {
            if (!file.deleteFile())
                return startAfresh (file, limit, "it held only NUL bytes");
            return "The log held only NUL bytes (" + juce::String ((juce::int64)info.st_size) +
                   " bytes, as an interrupted write leaves): it was removed and a new log was started.";
        }
        const off_t from = std::max<off_t> (0, end - limit - 1);
        bytes.resize ((size_t)(end - from));
        if (!readAt (log.fd, bytes.data(), from, end - from))
            return startAfresh (file, limit, "it could not be read");
        fromStart = from == 0;
        nulTail = end < info.st_size;
    }

    // Kept: the longest stretch that fits, starts a line (after a line end or a NUL byte) and
    // holds no NUL byte. A line ends with LF, CR LF or a lone CR: never cut between CR and LF.
    const size_t n = bytes.size();
    size_t k = n - std::min (n, (size_t)limit);
    for (size_t i = n; i > k; --i)
        if (bytes[i - 1] == 0)
        {
            k = i;
            break;
        }
    const auto startsLine = [&] (size_t i)
    {
        if (i == 0)
            return fromStart;
        const char before = bytes[i - 1];
        return before == '\n' || before == 0 || (before == '\r' && bytes[i] != '\n');
    };
    while (k < n && !startsLine (k))
        ++k;
    if (k == n)
        return startAfresh (file, limit, "its last line alone is longer");

    if (!file.replaceWithData (bytes.data() + k, n - k))
        return startAfresh (file, limit, "it could not be written");
    if (!nulTail && (k == 0 || bytes[k - 1] != 0))
        return {};
    return "The log held NUL bytes, as an interrupted write leaves: it was cut to its last whole lines "
           "without them (" +
           juce::String ((juce::int64) (n - k)) + " bytes).";
}

std::unique_ptr<juce::FileLogger> open (const juce::File& file, const juce::String& welcome, juce::int64 cap)
{
    const auto said = cut (file, cap);
    auto logger = std::make_unique<juce::FileLogger> (file, welcome, cap);
    if (said.isNotEmpty())
        logger->logMessage (said);
    return logger;
}
} // namespace PellmixLogFile
