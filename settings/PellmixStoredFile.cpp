/*
 * Reads and writes the program's own XML files and keeps a record, keyed by full path, of each
 * file found present but unreadable. read() hands the file to readXmlFile. On any problem other
 * than a missing file, it moves a plain regular file aside with keepAside, or else marks the path
 * as left in place. It then logs the outcome and stores a notice. write() checks that record and
 * will not write a path marked left in place. takeNotices() hands out the pending notices once,
 * and a later clean or missing read of the same path erases its record.
 */
#include "settings/PellmixStoredFile.h"

#include "platform/FileRename.h"

#include <map>
#include <sys/stat.h>

namespace
{
// The record of one refused path: leftInPlace is what stops write(), and notice waits for
// takeNotices.
struct Refused
{
    bool leftInPlace = false; // not to be written in this run
    juce::String notice;      // empty once told
};

// Guards refusedFiles across read, write and takeNotices.
juce::CriticalSection lock;
std::map<juce::String, Refused> refusedFiles; // by full path

// lstat does not follow a symbolic link, so a link to a regular file counts as not plain and is
// left in place rather than renamed.
bool isPlainRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
} // namespace

namespace PellmixStoredFile
{
juce::File keepAside (const juce::File& file, bool& gone)
{
    gone = false;
    const auto base = file.getFullPathName() + ".damaged";
    // Names tried are base, base.2, … base.999; when all are taken the result is File() with gone
    // false. Example: with "x.damaged" and "x.damaged.2" present, n = 3 yields "x.damaged.3".
    for (int n = 1; n < 1000; ++n)
    {
        const juce::File aside (n == 1 ? base : base + "." + juce::String (n));
        switch (renameWithoutReplacing (file, aside))
        {
            case RenameResult::renamed:
                return aside;
            case RenameResult::sourceMissing:
                gone = true;
                return {};
            case RenameResult::targetExists:
                continue;
            case RenameResult::failed:
                return {};
        }
    }
    return {};
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file, const juce::String& what,
                                        juce::int64 maxBytes, XmlFileProblem* why)
{
    auto problem = XmlFileProblem::none;
    auto document = readXmlFile (file, maxBytes, &problem);
    if (why != nullptr)
        *why = problem;

    // The lock is taken only after the file has been read, so the disk work happens outside it.
    const juce::ScopedLock scope (lock);
    const auto path = file.getFullPathName();
    // A readable or missing file clears an earlier refusal of the same path, which lets write() go
    // ahead again and drops any untold notice.
    if (problem == XmlFileProblem::none || problem == XmlFileProblem::missing)
    {
        refusedFiles.erase (path);
        return document;
    }

    const auto reason = "The " + what + " could not be read: it " + describe (problem) + ".\n" + path + "\n";
    Refused refused;
    bool gone = false;
    // Only a plain regular file is moved. Anything else, or a regular file that keepAside could
    // not move, ends in the left-in-place branch.
    const auto aside = isPlainRegularFile (file) ? keepAside (file, gone) : juce::File();
    if (aside != juce::File())
    {
        juce::Logger::writeToLog ("The " + what + " could not be read (it " + describe (problem) +
                                  "): " + path + "; kept as " + aside.getFullPathName());
        refused.notice =
            reason + "It was kept as \"" + aside.getFileName() + "\"; the program started without it.";
    }
    else if (gone)
    {
        // No notice is stored and leftInPlace stays false, so a later write may create the file
        // afresh.
        juce::Logger::writeToLog ("The " + what + " could not be read (it " + describe (problem) +
                                  "): " + path + "; another copy of the program has moved it");
    }
    else
    {
        refused.leftInPlace = true;
        juce::Logger::writeToLog ("The " + what + " could not be read (it " + describe (problem) +
                                  "): " + path + "; left in place, and not written while the program runs");
        refused.notice = reason + "It was left in place, and will not be written while the program runs.";
    }
    // Replaces any earlier record for the path, including a notice not yet taken.
    refusedFiles[path] = refused;
    return nullptr;
}

bool write (const juce::XmlElement& document, const juce::File& file, const juce::String& what)
{
    {
        const juce::ScopedLock scope (lock);
        const auto found = refusedFiles.find (file.getFullPathName());
        // A file that was kept aside does not block writing; only one left in place does.
        if (found != refusedFiles.end() && found->second.leftInPlace)
        {
            juce::Logger::writeToLog ("The " + what + " was not written: the unreadable file at " +
                                      file.getFullPathName() + " is left in place");
            return false;
        }
    }
    if (writeXmlFile (document, file))
        return true;
    juce::Logger::writeToLog ("The " + what + " could not be written: " + file.getFullPathName());
    return false;
}

juce::String takeNotices()
{
    const juce::ScopedLock scope (lock);
    juce::StringArray notices;
    for (auto& [path, refused] : refusedFiles)
    {
        if (refused.notice.isNotEmpty())
            notices.add (refused.notice);
        // Notices are cleared but the records stay, so a left-in-place path keeps blocking write()
        // after the user has been told.
        refused.notice.clear();
    }
    return notices.joinIntoString ("\n\n");
}
} // namespace PellmixStoredFile
