// The log's cut at start: whatever regular file the log is, a start leaves it within its cap.
#include "settings/PellmixLogFile.h"
#include "support/Fixtures.h"
#include "support/HostileFiles.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>

using namespace pellmix_test;

namespace
{
std::string lines (int from, int to, const std::string& lineEnd = "\n")
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "entry " + std::to_string (i) + " of an ordinary log" + lineEnd;
    return text;
}

bool writeBytes (const std::string& path, const std::string& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), (std::streamsize)bytes.size());
    return static_cast<bool> (out);
}

std::string readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
}

std::set<std::string> asideNames (const TempDir& dir)
{
    std::set<std::string> names;
    for (const auto& f : juce::File (dir.path()).findChildFiles (juce::File::findFiles, false, "*.damaged*"))
        names.insert (f.getFileName().toStdString());
    return names;
}

// True when `kept` is the end of `text`, from the start of a line on: after a LF, or after a CR
// that no LF follows (a CR LF is one line end).
bool endsWithLines (const std::string& text, const std::string& kept)
{
    if (kept.size() > text.size())
        return false;
    const auto at = text.size() - kept.size();
    const bool startsLine =
        at == 0 || text[at - 1] == '\n' || (text[at - 1] == '\r' && (at == text.size() || text[at] != '\n'));
    return text.compare (at, kept.size(), kept) == 0 && startsLine;
}

// Each start of the framework's logger writes this, after what the log held.
const std::string welcome =
    "\r\n**********************************************************\r\nVantrel Melvane\r\n";
} // namespace

// A table of logs as a start finds them: each start leaves at most the cap; what is kept is the
// log's last whole lines; a log that cannot be cut is kept aside once (through the stored files'
// naming) or, holding only NUL bytes, dropped, and the new log says which. The next start finds
// the log within its cap and changes nothing aside.
TEST (LogFile, EveryStartLeavesTheLogWithinItsCap)
{
    const auto cap = PellmixLogFile::maxBytes;
    const std::string ordinary = lines (1, 15000); // about 440 kB
    // Logs whose last 126976 bytes (the cap less the room for a start) begin within a line.
    const std::string midLine = lines (1, 12345);
    const std::string crLf = lines (1, 12345, "\r\n");
    const std::string crOnly = lines (1, 12345, "\r");
    const std::string hugeLine = "the first line\n" + std::string (200000, 'x');
    const std::string shortLog = lines (1, 300);
    const std::string fewLines = lines (1, 50);

    enum class Kept
    {
        all,       // the whole log as it was
        lastLines, // the last whole lines of `text`, more than half the cap of them
        nothing
    };
    struct Case
    {
        const char* name;
        std::string before; // the log's bytes; empty: a sparse file of 2 GiB
        Kept kept;
        std::string text;                // what the kept lines come from
        std::set<std::string> asideFrom; // ".damaged" files there before the start
        std::string asideTo;             // the name the log is kept as; empty: not kept aside
        std::string said;                // what the new log says; empty: nothing
    };
    const Case cases[] = {
        {"an ordinary log over the cap", ordinary, Kept::lastLines, ordinary, {}, {}, {}},
        {"a log cut within a line", midLine, Kept::lastLines, midLine, {}, {}, {}},
        {"a log of CR LF lines cut within a line", crLf, Kept::lastLines, crLf, {}, {}, {}},
        {"a log of CR lines cut within a line", crOnly, Kept::lastLines, crOnly, {}, {}, {}},
        {"one line longer than the cap",
         hugeLine,
         Kept::nothing,
         {},
         {},
         "VantrelMelvane.log.damaged",
         "kept as \"VantrelMelvane.log.damaged\" and a new log was started"},
        {"one line longer than the cap, a log kept aside before",
         hugeLine,
         Kept::nothing,
         {},
         {"VantrelMelvane.log.damaged"},
         "VantrelMelvane.log.damaged.2",
         "kept as \"VantrelMelvane.log.damaged.2\""},
        {"a sparse file of 2 GiB", {}, Kept::nothing, {}, {}, {}, "held only NUL bytes (2147483648 bytes"},
        {"NUL bytes before the last lines",
         std::string (1 << 20, '\0') + fewLines,
         Kept::all,
         fewLines,
         {},
         {},
         "The log held NUL bytes"},
        {"NUL bytes after the text",
         ordinary + std::string (300000, '\0'),
         Kept::lastLines,
         ordinary,
         {},
         {},
         "The log held NUL bytes"},
        {"a log under the cap", shortLog, Kept::all, shortLog, {}, {}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempDir dir ("pellmix-log");
        const auto path = dir.child ("VantrelMelvane.log");
        if (c.before.empty())
            ASSERT_TRUE (makeHostilePath (path, "sparse-2GiB"));
        else
            ASSERT_TRUE (writeBytes (path, c.before));
        for (const auto& name : c.asideFrom)
            ASSERT_TRUE (writeBytes (dir.child (name), "an earlier log"));

        const juce::File log (path);
        PellmixLogFile::open (log, "Vantrel Melvane").reset();
        if (log.getSize() > cap)
        {
            ADD_FAILURE() << "the start left " << log.getSize() << " bytes"; // not read, it may be 2 GiB
            continue;
        }

        const auto after = readBytes (path);
        const auto start = after.rfind (welcome);
        ASSERT_NE (start, std::string::npos);
        const auto kept = after.substr (0, start);
        const auto written = after.substr (start);
        switch (c.kept)
        {
            case Kept::all:
                EXPECT_TRUE (kept == c.text) << kept.size() << " bytes kept of " << c.text.size();
                break;
            case Kept::lastLines:
                EXPECT_GT (kept.size(), (size_t)cap / 2);
                EXPECT_TRUE (endsWithLines (c.text, kept)) << kept.size() << " bytes kept";
                break;
            case Kept::nothing:
                EXPECT_EQ (kept.size(), 0u);
                break;
        }
        if (c.said.empty())
            EXPECT_EQ (written.find ("The log"), std::string::npos) << written;
        else
            EXPECT_NE (written.find (c.said), std::string::npos) << written;

        auto aside = c.asideFrom;
        if (!c.asideTo.empty())
        {
            aside.insert (c.asideTo);
            EXPECT_EQ (readBytes (dir.child (c.asideTo)), c.before) << "kept aside as it was";
        }
        EXPECT_EQ (asideNames (dir), aside);
        for (const auto& name : c.asideFrom)
            EXPECT_EQ (readBytes (dir.child (name)), "an earlier log");

        // The next start finds an ordinary log: it keeps its last lines, says nothing and keeps
        // nothing more aside.
        PellmixLogFile::open (log, "Vantrel Melvane").reset();
        EXPECT_LE (log.getSize(), cap);
        EXPECT_EQ (asideNames (dir), aside);
        const auto next = readBytes (path);
        const auto nextStart = next.rfind (welcome);
        ASSERT_NE (nextStart, std::string::npos);
        EXPECT_TRUE (endsWithLines (after, next.substr (0, nextStart)));
        EXPECT_EQ (next.find ("The log", nextStart), std::string::npos);
    }
}
